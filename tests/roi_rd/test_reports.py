"""Reading the reports of roi_quality: both forms, the figures taken from them, their faults."""

import json
import math

import pytest

import reportgen
from curves import write_curve
from roird.errors import RdError
from roird.metrics import parse_metric
from roird.reports import JSON, STANDARD, read_report

# A standard report as roi_quality prints it for a 64x48 sample of five frames
# with a coded stream at 25 frames per second.
STANDARD_TEXT = ("0\t41.8420\t42.4240\t42.3242\n"
                 "1\t41.7378\t41.8914\t42.0224\n"
                 "2\t41.3749\t41.2725\t42.0429\n"
                 "3\t41.5721\t41.6266\t42.0583\n"
                 "4\t41.6418\t42.3462\t41.4662\n"
                 "\n"
                 "15.3600\t41.6337\t41.9121\t41.9828\n"
                 "\n")


def m(name):
    return parse_metric(name)


def test_standard_report(tmp_path):
    report = read_report(reportgen.write_text(tmp_path / "r.txt", STANDARD_TEXT))
    assert report.kind == STANDARD
    assert report.bit_rate() == 15.36
    assert report.pooled_figure(m("roi_psnr_y"), "mean") == 41.6337
    assert report.pooled_figure(m("roi_psnr_v"), "mean") == 41.9828
    assert report.pooled_figure(m("roi_psnr_yuv"), "mean") == pytest.approx(
        (6 * 41.6337 + 41.9121 + 41.9828) / 8, abs=1e-12)
    frames, values = report.frame_series(m("roi_psnr_u"))
    assert list(frames) == [0, 1, 2, 3, 4]
    assert list(values) == [42.4240, 41.8914, 41.2725, 41.6266, 42.3462]
    assert report.has(m("roi_psnr_yuv")) and not report.has(m("frame_psnr_y"))
    assert not report.has(m("roi_ssim_y"))


def test_standard_report_with_carriage_returns(tmp_path):
    text = STANDARD_TEXT.replace("\n", "\r\n")
    report = read_report(reportgen.write_text(tmp_path / "r.txt", text))
    assert report.bit_rate() == 15.36 and report.frame_count() == 5


def test_standard_report_of_undefined_frames(tmp_path):
    # inf where a plane has no difference, nan for a line without rectangles.
    text = ("0\tinf\tinf\tinf\n1\tnan\tnan\tnan\n2\t40.0000\t41.0000\t42.0000\n"
            "\n10.0000\tinf\tinf\tinf\n\n")
    report = read_report(reportgen.write_text(tmp_path / "r.txt", text))
    _, values = report.frame_series(m("roi_psnr_y"))
    assert math.isnan(values[0]) and math.isnan(values[1]) and values[2] == 40.0
    with pytest.raises(RdError, match=r"roi_psnr_y \(mean\) is undefined \(inf in the report\)"):
        report.pooled_figure(m("roi_psnr_y"), "mean")


def test_json_report(tmp_path):
    doc = reportgen.json_report(1234.5, roi=38.0, background=36.0, frame=36.5, ssim=True)
    report = read_report(reportgen.write_json(tmp_path / "r.json", doc))
    assert report.kind == JSON
    assert report.bit_rate() == 1234.5
    assert report.pooled_figure(m("background_psnr_y"), "mean") == pytest.approx(36.0)
    assert report.pooled_figure(m("background_psnr_y"), "overall") == pytest.approx(35.85)
    # (6 Y + U + V) / 8 with U = Y + 2 and V = Y + 2.5 in the fixture.
    assert report.pooled_figure(m("frame_psnr_yuv"), "mean") == pytest.approx(36.5 + 4.5 / 8)
    assert report.pooled_figure(m("frame_psnr_yuv"), "overall") == pytest.approx(
        36.5 + 4.5 / 8 - 0.15)
    ssim = {p: doc["pooled_metrics"][f"roi_ssim_{p}"]["mean"] for p in "yuv"}
    assert report.pooled_figure(m("roi_ssim_yuv"), "mean") == pytest.approx(
        (6 * ssim["y"] + ssim["u"] + ssim["v"]) / 8)
    frames, values = report.frame_series(m("frame_psnr_y"))
    assert list(frames) == [0, 1, 2, 3, 4]
    assert list(values) == pytest.approx([36.2, 36.6, 36.7, 36.4, 36.6])


def test_json_null_frame_figures_are_gaps(tmp_path):
    doc = reportgen.json_report(100.0, frame_values={"roi_psnr_u": [40.0, None, 41.0, 40.0, 39.0]})
    report = read_report(reportgen.write_json(tmp_path / "r.json", doc))
    _, values = report.frame_series(m("roi_psnr_yuv"))
    assert not math.isnan(values[0]) and math.isnan(values[1])


def bd_args(tmp_path, anchor, test, *extra):
    return ("bd", "--anchor", *anchor, "--test", *test, *extra)


RATES = [(1000.0, 32.0), (2000.0, 35.0), (4000.0, 38.0), (8000.0, 41.0)]


def json_curves(tmp_path, **report_args):
    anchor = write_curve(tmp_path, "a", RATES, **report_args)
    test = write_curve(tmp_path, "t", [(r * 0.9, q) for r, q in RATES], **report_args)
    return anchor, test


def standard_curves(tmp_path):
    anchor = write_curve(tmp_path, "a", RATES, "standard")
    test = write_curve(tmp_path, "t", [(r * 0.9, q) for r, q in RATES], "standard")
    return anchor, test


def replace_json(path, change):
    with open(path) as f:
        doc = json.load(f)
    change(doc)
    with open(path, "w") as f:
        json.dump(doc, f)


def test_both_forms_give_the_same_deltas(roi_rd, tmp_path):
    (tmp_path / "j").mkdir()
    (tmp_path / "s").mkdir()
    anchor_j, test_j = json_curves(tmp_path / "j")
    anchor_s, test_s = standard_curves(tmp_path / "s")
    j = roi_rd(*bd_args(tmp_path, anchor_j, test_j, "--metric", "roi_psnr_y", "--json"))
    s = roi_rd(*bd_args(tmp_path, anchor_s, test_s, "--metric", "roi_psnr_y", "--json"))
    assert j.status == 0 and s.status == 0, (j.err, s.err)
    bd_j = json.loads(j.out)["metrics"]["roi_psnr_y"]["bd_rate_percent"]
    bd_s = json.loads(s.out)["metrics"]["roi_psnr_y"]["bd_rate_percent"]
    assert bd_j == pytest.approx(-10.0, abs=1e-9) and bd_s == pytest.approx(-10.0, abs=1e-9)


def test_json_and_standard_reports_mix(roi_rd, tmp_path):
    anchor, _ = json_curves(tmp_path)
    _, test = standard_curves(tmp_path)
    run = roi_rd(*bd_args(tmp_path, anchor, test))
    assert run.status == 0, run.err
    # Only what every report holds: the roi figures.
    assert [line.split()[0] for line in run.out.splitlines()[1:]] == ["roi_psnr_y", "roi_psnr_yuv"]


def no_rate_standard(path):
    with open(path) as f:
        lines = f.read().split("\n")
    lines[-3] = lines[-3].split("\t", 1)[1]
    with open(path, "w") as f:
        f.write("\n".join(lines))


# Faults of a report: how the third test report is spoiled, and the message.
REPORT_FAULTS = [
    ("json no rate", "json", lambda p: replace_json(p, lambda d: d.update(bit_rate_kbps=None)),
     [], "report '{t3}' has no bit rate (roi_quality reports one when it is given the coded "
         "stream and the frame rate)"),
    ("json rate absent", "json", lambda p: replace_json(p, lambda d: d.pop("bit_rate_kbps")),
     [], "report '{t3}' has no bit rate (roi_quality reports one when it is given the coded "
         "stream and the frame rate)"),
    ("json zero rate", "json", lambda p: replace_json(p, lambda d: d.update(bit_rate_kbps=0)),
     [], "report '{t3}' has a bit rate of 0 kbit/s, which is not a number above 0"),
    ("standard no rate", "standard", no_rate_standard,
     [], "report '{t3}' has no bit rate (roi_quality reports one when it is given the coded "
         "stream and the frame rate)"),
    ("json null metric", "json",
     lambda p: replace_json(p, lambda d: d["pooled_metrics"]["frame_psnr_y"].update(mean=None)),
     [], "report '{t3}': frame_psnr_y (mean) is undefined (null in the report: no frame "
         "defines it, or it is infinite)"),
    ("json null plane of yuv", "json",
     lambda p: replace_json(p, lambda d: d["pooled_metrics"]["roi_psnr_v"].update(mean=None)),
     ["--metric", "roi_psnr_yuv"],
     "report '{t3}': roi_psnr_v (mean) is undefined (null in the report: no frame defines it, "
     "or it is infinite)"),
    ("json null overall", "json",
     lambda p: replace_json(p, lambda d: d["pooled_metrics"]["roi_psnr_y"].update(overall=None)),
     ["--pool", "overall"], "report '{t3}': roi_psnr_y (overall) is undefined (null in the report: "
                            "no frame defines it, or it is infinite)"),
    ("standard nan", "standard",
     lambda p: reportgen.write_text(p, "\n5000.0000\tnan\tnan\tnan\n\n"),
     [], "report '{t3}': roi_psnr_y (mean) is undefined (nan in the report)"),
    ("json without ssim", "json", lambda p: None, ["--metric", "roi_ssim_y"],
     "report '{a1}' holds no roi_ssim_y: it has no SSIM figures (roi_quality writes them with "
     "--ssim)"),
    ("standard background", "standard", lambda p: None, ["--metric", "background_psnr_y"],
     "report '{a1}' is a standard report of roi_quality, which holds only roi_psnr_y, "
     "roi_psnr_u and roi_psnr_v (and roi_psnr_yuv), not background_psnr_y: use its JSON "
     "report (roi_quality --json=FILE)"),
    ("standard overall", "standard", lambda p: None, ["--pool", "overall"],
     "report '{a1}' is a standard report of roi_quality, which holds means only: --pool "
     "overall needs its JSON report (roi_quality --json=FILE)"),
    ("ssim overall", "ssim", lambda p: None, ["--pool", "overall", "--metric", "roi_ssim_y"],
     "roi_ssim_y has no overall figure (SSIM is pooled by its mean, min and max only): use "
     "--pool mean"),
    ("not json", "json", lambda p: reportgen.write_text(p, '{"tool": "roi_quality", '),
     [], "report '{t3}' is not valid JSON: Expecting property name enclosed in double quotes "
         "at line 1, column 25"),
    ("other json", "json", lambda p: reportgen.write_text(p, '{"tool": "other"}'),
     [], "report '{t3}' is not a JSON report of roi_quality: it has no \"tool\": \"roi_quality\""),
    ("json figure not a number", "json",
     lambda p: replace_json(p, lambda d: d["pooled_metrics"]["roi_psnr_y"].update(mean="38")),
     [], "report '{t3}' is not a JSON report of roi_quality: pooled_metrics.roi_psnr_y.mean is "
         "not a number"),
    ("empty", "json", lambda p: reportgen.write_text(p, " \n"), [], "report '{t3}' is empty"),
    ("binary", "json", lambda p: open(p, "wb").write(b"\x00\xff\xfe\x00"), [],
     "report '{t3}' is not a text file: neither a JSON nor a standard report of roi_quality"),
    ("text of another program", "standard",
     lambda p: reportgen.write_text(p, "PSNR y:38.1 u:40.2\n"), [],
     "report '{t3}', line 1: the summary line has 1 field instead of 3 or 4 (bit rate, Y, U, "
     "V): neither a JSON nor a standard report of roi_quality"),
    ("standard bad number", "standard",
     lambda p: reportgen.write_text(p, "0\t38.1\t40\t41\n\n100.0\t38.1x\t40\t41\n\n"), [],
     "report '{t3}', line 3: '38.1x' is not a number: neither a JSON nor a standard report of "
     "roi_quality"),
    ("standard frame line", "standard",
     lambda p: reportgen.write_text(p, "0\t38.1\t40\n\n100.0\t38.1\t40\t41\n\n"), [],
     "report '{t3}', line 1: a frame line has 3 fields instead of 4 (index, Y, U, V): neither a "
     "JSON nor a standard report of roi_quality"),
    ("standard no empty line", "standard",
     lambda p: reportgen.write_text(p, "0\t38.1\t40\t41\n100.0\t38.1\t40\t41\n\n"), [],
     "report '{t3}', line 1: an empty line should come before the summary line: neither a JSON "
     "nor a standard report of roi_quality"),
]


@pytest.mark.parametrize("form, spoil, extra, message",
                         [case[1:] for case in REPORT_FAULTS], ids=[c[0] for c in REPORT_FAULTS])
def test_report_faults(roi_rd, tmp_path, form, spoil, extra, message):
    if form == "standard":
        anchor, test = standard_curves(tmp_path)
    else:
        anchor, test = json_curves(tmp_path, ssim=(form == "ssim"))
    spoil(test[2])
    run = roi_rd(*bd_args(tmp_path, anchor, test, *extra))
    assert run.error_line() == message.format(t3=test[2], a1=anchor[0])


def test_files_that_cannot_be_read(roi_rd, tmp_path):
    anchor, test = json_curves(tmp_path)
    missing = tmp_path / "missing.json"
    run = roi_rd(*bd_args(tmp_path, anchor, test[:3] + [missing]))
    assert run.error_line() == f"cannot read report '{missing}': No such file or directory"
    run = roi_rd(*bd_args(tmp_path, anchor, test[:3] + [tmp_path]))
    assert run.error_line() == f"cannot read report '{tmp_path}': Is a directory"
