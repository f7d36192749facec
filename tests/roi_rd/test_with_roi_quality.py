"""roi_rd on the reports of the real roi_quality: four rates of an anchor and of a
test, measured by the built roi_quality (ROI_QUALITY_PROGRAM) into JSON reports
and standard reports, then `roi_rd bd` and `roi_rd plot` on them.
"""

import json
import os
import subprocess

import numpy as np
import pytest
from scipy.interpolate import PchipInterpolator

W, H, FRAMES = 64, 48, 4
QUALITY = os.environ.get("ROI_QUALITY_PROGRAM")

pytestmark = pytest.mark.skipif(QUALITY is None, reason="ROI_QUALITY_PROGRAM is not set")


def frames_of(rng, noise):
    """The original's frames plus Gaussian noise of `noise`, clipped to bytes."""
    return np.clip(np.rint(ORIGINAL + rng.normal(0.0, noise, ORIGINAL.shape)), 0, 255).astype(np.uint8)


ys, xs = np.mgrid[0:H, 0:W]
_luma = [(128 + 60 * np.sin(xs / 5.0 + f) * np.cos(ys / 7.0)).astype(np.float64) for f in range(FRAMES)]
_chroma = [(128 + 30 * np.cos(xs[::2, ::2] / 4.0 - f)).astype(np.float64) for f in range(FRAMES)]
ORIGINAL = np.concatenate([np.concatenate([l.ravel(), c.ravel(), c.ravel()])
                           for l, c in zip(_luma, _chroma)])

# Two rectangles per frame; the test curve is the anchor's quality at 0.85 of its rate.
ROI = "".join("%d 1 8 8 24 16 2 36 20 20 24\n" % f for f in range(FRAMES))
NOISES = [9.0, 6.0, 4.0, 2.5]
ANCHOR_BYTES = [2000, 4000, 8000, 16000]


def measure(tmp_path, name, noise, stream_bytes, seed):
    """roi_quality's JSON report and standard report of one reconstruction."""
    org = tmp_path / "org.yuv"
    if not org.exists():
        ORIGINAL.astype(np.uint8).tofile(org)
        (tmp_path / "roi.txt").write_text(ROI)
    rec = tmp_path / (name + ".yuv")
    frames_of(np.random.default_rng(seed), noise).tofile(rec)
    stream = tmp_path / (name + ".bin")
    stream.write_bytes(b"s" * stream_bytes)
    json_path = tmp_path / (name + ".json")
    args = [QUALITY, "--json=%s" % json_path, str(W), str(H), str(org), str(rec),
            str(tmp_path / "roi.txt"), "0", "0", "0", str(stream), "25"]
    completed = subprocess.run(args, capture_output=True, text=True, check=True)
    text_path = tmp_path / (name + ".txt")
    text_path.write_text(completed.stdout)
    return json_path, text_path


def bd_rate(anchor, test):
    """BD-rate of (rate, quality) points, as the common test conditions form it."""
    def integral(points, low, high):
        points = sorted(points, key=lambda p: p[1])
        q = np.array([p[1] for p in points])
        r = np.log10([p[0] for p in points])
        return PchipInterpolator(q, r).integrate(low, high)
    low = max(min(p[1] for p in anchor), min(p[1] for p in test))
    high = min(max(p[1] for p in anchor), max(p[1] for p in test))
    return (10 ** ((integral(test, low, high) - integral(anchor, low, high)) / (high - low)) - 1) * 100


@pytest.fixture
def reports(tmp_path):
    anchor = [measure(tmp_path, "a%d" % k, NOISES[k], ANCHOR_BYTES[k], 10 + k) for k in range(4)]
    test = [measure(tmp_path, "t%d" % k, NOISES[k], int(ANCHOR_BYTES[k] * 0.85), 10 + k)
            for k in range(4)]
    return anchor, test


def points(paths, metric):
    result = []
    for path in paths:
        report = json.loads(path.read_text())
        result.append((report["bit_rate_kbps"], report["pooled_metrics"][metric]["mean"]))
    return result


def test_bd_of_json_reports_is_that_of_their_pooled_means(reports, roi_rd):
    anchor, test = reports
    run = roi_rd("bd", "--json", "--anchor", *[a for a, _ in anchor], "--test", *[t for t, _ in test])
    assert run.status == 0, run.err
    result = json.loads(run.out)["metrics"]
    assert set(result) >= {"roi_psnr_y", "background_psnr_y", "frame_psnr_y", "roi_psnr_yuv"}
    for metric in ("roi_psnr_y", "background_psnr_y", "frame_psnr_y"):
        expected = bd_rate(points([a for a, _ in anchor], metric), points([t for t, _ in test], metric))
        assert result[metric]["bd_rate_percent"] == pytest.approx(expected, abs=1e-9), metric
        # The same quality at 0.85 of the rate.
        assert result[metric]["bd_rate_percent"] == pytest.approx(-15.0, abs=1e-6), metric


def test_standard_reports_give_the_roi_figures(reports, roi_rd):
    anchor, test = reports
    from_json = roi_rd("bd", "--json", "--metric", "roi_psnr_y", "--anchor",
                       *[a for a, _ in anchor], "--test", *[t for t, _ in test])
    from_text = roi_rd("bd", "--json", "--metric", "roi_psnr_y", "--anchor",
                       *[a for _, a in anchor], "--test", *[t for _, t in test])
    assert from_json.status == 0, from_json.err
    assert from_text.status == 0, from_text.err
    j = json.loads(from_json.out)["metrics"]["roi_psnr_y"]
    t = json.loads(from_text.out)["metrics"]["roi_psnr_y"]
    # The standard report rounds to four decimals and its rate to 0.0001 kbit/s.
    assert t["bd_rate_percent"] == pytest.approx(j["bd_rate_percent"], abs=1e-3)
    assert t["bd_psnr_db"] == pytest.approx(j["bd_psnr_db"], abs=1e-3)


def test_plot_of_the_reports(reports, roi_rd, tmp_path):
    anchor, test = reports
    out = tmp_path / "rd.png"
    run = roi_rd("plot", "--anchor", *[a for a, _ in anchor], "--test", *[t for t, _ in test],
                 "-o", out)
    assert run.status == 0, run.err
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    frames = tmp_path / "frames.png"
    run = roi_rd("frames", anchor[0][0], test[0][0], "-o", frames)
    assert run.status == 0, run.err
    assert frames.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
