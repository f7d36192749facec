"""The Bjontegaard deltas: published vectors, scipy itself, the cubic fit, the bad curves."""

import json

import numpy as np
import pytest
from scipy.interpolate import PchipInterpolator

from curves import PUBLISHED, THIRD, write_curve
from roird.bd import Curve, bjontegaard
from roird.errors import RdError
from roird.metrics import parse_metric

ROI_Y = parse_metric("roi_psnr_y")


def curve(role, points, metric=ROI_Y):
    return Curve(role, metric, [(r, q, f"{role}{i + 1}") for i, (r, q) in enumerate(points)])


def scipy_deltas(anchor, test):
    """BD-rate and BD-PSNR straight from scipy's PchipInterpolator and its exact integral."""
    ra, qa = np.array(anchor).T
    rt, qt = np.array(test).T
    la, lt = np.log10(ra), np.log10(rt)

    def mean_difference(xa, ya, xt, yt):
        low, high = max(xa.min(), xt.min()), min(xa.max(), xt.max())
        ia, it = np.argsort(xa), np.argsort(xt)
        a = PchipInterpolator(xa[ia], ya[ia]).integrate(low, high)
        t = PchipInterpolator(xt[it], yt[it]).integrate(low, high)
        return (t - a) / (high - low)

    return ((10 ** mean_difference(qa, la, qt, lt) - 1) * 100, mean_difference(la, qa, lt, qt))


def polyfit_deltas(anchor, test):
    """The same with one least-squares cubic per curve (numpy.polyfit, numpy.polyint)."""
    ra, qa = np.array(anchor).T
    rt, qt = np.array(test).T
    la, lt = np.log10(ra), np.log10(rt)

    def mean_difference(xa, ya, xt, yt):
        low, high = max(xa.min(), xt.min()), min(xa.max(), xt.max())
        pa, pt = np.polyint(np.polyfit(xa, ya, 3)), np.polyint(np.polyfit(xt, yt, 3))
        a = np.polyval(pa, high) - np.polyval(pa, low)
        t = np.polyval(pt, high) - np.polyval(pt, low)
        return (t - a) / (high - low)

    return ((10 ** mean_difference(qa, la, qt, lt) - 1) * 100, mean_difference(la, qa, lt, qt))


@pytest.mark.parametrize("vector", PUBLISHED, ids=["first", "second"])
def test_published_vectors(vector):
    delta = bjontegaard(curve("anchor", vector["anchor"]), curve("test", vector["test"]))
    assert delta.bd_rate == pytest.approx(vector["bd_rate"], abs=1e-9)


@pytest.mark.parametrize("vector", PUBLISHED, ids=["first", "second"])
@pytest.mark.parametrize("form", ["json", "standard"])
def test_published_vectors_from_reports(roi_rd, tmp_path, vector, form):
    # The vectors' figures have four decimals, as a standard report prints them.
    anchor = write_curve(tmp_path, "a", vector["anchor"], form)
    test = write_curve(tmp_path, "t", vector["test"], form)
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_psnr_y", "--json")
    assert run.status == 0, run.err
    assert run.err == ""
    result = json.loads(run.out)["metrics"]["roi_psnr_y"]
    assert result["bd_rate_percent"] == pytest.approx(vector["bd_rate"], abs=1e-9)
    assert result["bd_psnr_db"] == pytest.approx(scipy_deltas(vector["anchor"], vector["test"])[1],
                                                 abs=1e-12)


def test_third_set_against_scipy():
    expected_rate, expected_psnr = scipy_deltas(THIRD["anchor"], THIRD["test"])
    delta = bjontegaard(curve("anchor", THIRD["anchor"]), curve("test", THIRD["test"]))
    assert delta.bd_rate == pytest.approx(expected_rate, abs=1e-9)
    assert delta.bd_quality == pytest.approx(expected_psnr, abs=1e-12)
    # The test needs less rate for the same quality, and gives more quality at the same rate.
    assert delta.bd_rate < -5 and delta.bd_quality > 0.5
    assert delta.quality_range == (31.0, 40.2)
    assert delta.rate_range == pytest.approx((600.0, 9500.0))


def test_swapping_anchor_and_test_inverts_the_rate_ratio():
    forward = bjontegaard(curve("anchor", THIRD["anchor"]), curve("test", THIRD["test"]))
    backward = bjontegaard(curve("anchor", THIRD["test"]), curve("test", THIRD["anchor"]))
    assert (1 + forward.bd_rate / 100) * (1 + backward.bd_rate / 100) == pytest.approx(1, abs=1e-12)
    assert backward.bd_quality == pytest.approx(-forward.bd_quality, abs=1e-12)


@pytest.mark.parametrize("points", [PUBLISHED[0], PUBLISHED[1], THIRD],
                         ids=["first", "second", "third"])
def test_cubic_method_against_polyfit(points):
    expected_rate, expected_psnr = polyfit_deltas(points["anchor"], points["test"])
    delta = bjontegaard(curve("anchor", points["anchor"]), curve("test", points["test"]), "cubic")
    assert delta.bd_rate == pytest.approx(expected_rate, abs=1e-9)
    assert delta.bd_quality == pytest.approx(expected_psnr, abs=1e-9)


def test_cubic_differs_from_pchip_on_the_published_vector():
    # The published figure is the piecewise one's; a single cubic misses it.
    vector = PUBLISHED[1]
    delta = bjontegaard(curve("anchor", vector["anchor"]), curve("test", vector["test"]), "cubic")
    assert abs(delta.bd_rate - vector["bd_rate"]) > 0.01


def test_identical_curves_give_zero():
    delta = bjontegaard(curve("anchor", THIRD["anchor"]), curve("test", THIRD["anchor"]))
    assert delta.bd_rate == pytest.approx(0, abs=1e-12)
    assert delta.bd_quality == pytest.approx(0, abs=1e-12)


def test_a_constant_rate_factor_is_found_exactly():
    # The test needs 0.8 times the rate at every quality: a BD-rate of -20 %.
    test = [(r * 0.8, q) for r, q in THIRD["anchor"]]
    for method in ("pchip", "cubic"):
        delta = bjontegaard(curve("anchor", THIRD["anchor"]), curve("test", test), method)
        assert delta.bd_rate == pytest.approx(-20.0, abs=1e-9)


ANCHOR = [(1000.0, 32.0), (2000.0, 35.0), (4000.0, 38.0), (8000.0, 41.0)]


@pytest.mark.parametrize("anchor, test, message", [
    (ANCHOR[:3], ANCHOR,
     "anchor curve of roi_psnr_y has 3 points: at least 4 (four rates) are needed"),
    (ANCHOR, [(1000.0, 32.1), (2000.0, 35.1), (2000.0, 36.0), (8000.0, 41.1)],
     "test curve of roi_psnr_y has two points of equal rate, 2000 kbit/s ('test2' and 'test3')"),
    ([(1000.0, 32.0), (2000.0, 35.0), (4000.0, 34.5), (8000.0, 41.0)], ANCHOR,
     "anchor curve of roi_psnr_y: the quality does not rise with the rate: 35.0000 dB at "
     "2000 kbit/s ('anchor2'), 34.5000 dB at 4000 kbit/s ('anchor3')"),
    (ANCHOR, [(1000.0, 32.0), (2000.0, 35.0), (4000.0, 35.0), (8000.0, 41.0)],
     "test curve of roi_psnr_y: the quality does not rise with the rate: 35.0000 dB at "
     "2000 kbit/s ('test2'), 35.0000 dB at 4000 kbit/s ('test3')"),
    (ANCHOR, [(r, q + 10.0) for r, q in ANCHOR],
     "the quality ranges of the anchor curve (32.0000 dB to 41.0000 dB) and the test curve "
     "(42.0000 dB to 51.0000 dB) of roi_psnr_y do not overlap"),
    (ANCHOR, [(r / 100.0, q) for r, q in ANCHOR],
     "the rate ranges of the anchor curve (1000 to 8000 kbit/s) and the test curve (10 to 80 "
     "kbit/s) of roi_psnr_y do not overlap"),
], ids=["three points", "equal rates", "falling quality", "flat quality", "quality apart",
        "rates apart"])
def test_bad_curves(anchor, test, message):
    with pytest.raises(RdError) as error:
        bjontegaard(curve("anchor", anchor), curve("test", test))
    assert str(error.value) == message


def test_ranges_that_only_touch_do_not_overlap():
    test = [(r, q + 9.0) for r, q in ANCHOR]   # 41 to 50 against 32 to 41
    with pytest.raises(RdError, match="quality ranges .* do not overlap"):
        bjontegaard(curve("anchor", ANCHOR), curve("test", test))


def test_ssim_curves_name_their_figures_without_db():
    ssim = parse_metric("frame_ssim_yuv")
    bad = [(1000.0, 0.95), (2000.0, 0.97), (4000.0, 0.96), (8000.0, 0.99)]
    with pytest.raises(RdError) as error:
        bjontegaard(curve("anchor", bad, ssim), curve("test", bad, ssim))
    assert str(error.value) == ("anchor curve of frame_ssim_yuv: the quality does not rise with "
                                "the rate: 0.970000 at 2000 kbit/s ('anchor2'), 0.960000 at "
                                "4000 kbit/s ('anchor3')")
