"""The command line of roi_rd as a user meets it: output of bd, defaults, usage errors."""

import json
import re
import subprocess

import pytest

from conftest import PROGRAM, SOURCE_ROOT
from curves import THIRD, write_curve
from test_bd import polyfit_deltas, scipy_deltas

# Anchor and test whose Y PSNR of each region is the third set's quality moved
# by a region's own offset, so that every region has its own deltas.
OFFSETS = {"roi": 1.0, "background": -1.5, "frame": 0.0}


def write_region_curve(directory, prefix, points, shift=0.0, ssim=False):
    """Reports whose roi, background and frame Y means follow `points` (+ offsets)."""
    paths = []
    for i, (rate, quality) in enumerate(points):
        paths += write_curve(directory, f"{prefix}{i}_", [(rate, quality + OFFSETS["roi"])],
                             roi=quality + OFFSETS["roi"],
                             background=quality + OFFSETS["background"] + shift,
                             frame=quality + OFFSETS["frame"], ssim=ssim)
    return paths


@pytest.fixture
def third(tmp_path):
    """The third set as JSON reports: anchor and test paths."""
    anchor = write_region_curve(tmp_path, "a", THIRD["anchor"])
    test = write_region_curve(tmp_path, "t", THIRD["test"], shift=-0.4)
    return anchor, test


def test_bd_table(roi_rd, third):
    anchor, test = third
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test)
    assert run.status == 0 and run.err == "", run.err
    lines = run.out.splitlines()
    assert lines[0] == "metric               BD-rate (%)  BD-PSNR (dB) / BD-SSIM"
    names = [line.split()[0] for line in lines[1:]]
    assert names == ["roi_psnr_y", "background_psnr_y", "frame_psnr_y", "roi_psnr_yuv",
                     "background_psnr_yuv", "frame_psnr_yuv"]
    # Every column is aligned: the numbers end where their headers end.
    for line in lines[1:]:
        assert len(line) == len(lines[0])
        assert re.fullmatch(r"\S+ +[+-]\d+\.\d{4} +[+-]\d+\.\d{4}", line), line
    rate, psnr = scipy_deltas(THIRD["anchor"], THIRD["test"])
    assert lines[3].split()[1:] == [f"{rate:+.4f}", f"{psnr:+.4f}"]          # frame_psnr_y
    # A constant offset of the quality shifts both curves alike: the same deltas.
    assert lines[1].split()[1:] == lines[3].split()[1:]
    assert lines[2].split()[1:] != lines[3].split()[1:]                      # background shifted


def test_bd_json(roi_rd, third):
    anchor, test = third
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--json", "--metric", "frame_psnr_y",
                 "frame_psnr_yuv", "--method", "cubic")
    assert run.status == 0 and run.err == "", run.err
    doc = json.loads(run.out)
    assert doc["tool"] == "roi_rd" and doc["method"] == "cubic" and doc["pool"] == "mean"
    assert doc["anchor"] == anchor and doc["test"] == test
    assert list(doc["metrics"]) == ["frame_psnr_y", "frame_psnr_yuv"]
    entry = doc["metrics"]["frame_psnr_y"]
    rate, psnr = polyfit_deltas(THIRD["anchor"], THIRD["test"])
    assert entry["bd_rate_percent"] == pytest.approx(rate, abs=1e-9)
    assert entry["bd_psnr_db"] == pytest.approx(psnr, abs=1e-9)
    assert entry["quality_range"] == pytest.approx([31.0, 40.2])
    # The points of each curve, sorted by rate, with the reports they came from.
    assert [p["rate_kbps"] for p in entry["anchor"]] == sorted(r for r, _ in THIRD["anchor"])
    first = min(range(5), key=lambda i: THIRD["anchor"][i][0])
    assert entry["anchor"][0]["report"] == anchor[first]
    assert entry["anchor"][0]["quality"] == pytest.approx(THIRD["anchor"][first][1])


def test_bd_ssim_and_pool_overall(roi_rd, tmp_path):
    anchor = write_region_curve(tmp_path, "a", THIRD["anchor"], ssim=True)
    test = write_region_curve(tmp_path, "t", THIRD["test"], ssim=True)
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_ssim_yuv",
                 "--metric", "roi_psnr_y", "roi_ssim_yuv", "--json")
    assert run.status == 0, run.err
    metrics = json.loads(run.out)["metrics"]
    assert list(metrics) == ["roi_ssim_yuv", "roi_psnr_y"]
    assert "bd_ssim" in metrics["roi_ssim_yuv"] and "bd_psnr_db" not in metrics["roi_ssim_yuv"]
    assert 0 < metrics["roi_ssim_yuv"]["bd_ssim"] < 0.01
    table = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_ssim_y")
    assert re.fullmatch(r"roi_ssim_y +[+-]\d+\.\d{4} +\+0\.\d{6}", table.out.splitlines()[1])
    # The fixture's overall PSNR is the mean less 0.15 dB in every report: same deltas.
    mean = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_psnr_y", "--json")
    overall = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_psnr_y",
                     "--pool", "overall", "--json")
    assert overall.status == 0, overall.err
    m = json.loads(mean.out)["metrics"]["roi_psnr_y"]
    o = json.loads(overall.out)["metrics"]["roi_psnr_y"]
    assert o["bd_rate_percent"] == pytest.approx(m["bd_rate_percent"], abs=1e-9)
    assert o["quality_range"][0] == pytest.approx(m["quality_range"][0] - 0.15)


def test_order_of_the_reports_does_not_matter(roi_rd, third):
    anchor, test = third
    one = roi_rd("bd", "--anchor", *anchor, "--test", *test)
    two = roi_rd("bd", "--test", *reversed(test), "--anchor", *anchor[2:], "--anchor",
                 *anchor[:2])
    assert one.status == 0 and one.out == two.out


def test_curve_errors_name_the_curve(roi_rd, third):
    anchor, test = third
    run = roi_rd("bd", "--anchor", *anchor[:3], "--test", *test)
    assert run.error_line() == ("anchor curve of roi_psnr_y has 3 points: at least 4 (four "
                                "rates) are needed")


USAGE_ERRORS = [
    ([], "a command is needed: bd, plot or frames (see 'roi_rd --help')"),
    (["frob"], "argument command: invalid choice: 'frob' (choose from 'bd', 'plot', 'frames') "
               "(see 'roi_rd --help')"),
    (["bd"], "the following arguments are required: --anchor, --test (see 'roi_rd bd --help')"),
    (["bd", "--anchor", "a.json"], "the following arguments are required: --test (see 'roi_rd "
                                   "bd --help')"),
    (["bd", "--anchor", "a", "--test", "t", "--pool", "median"],
     "argument --pool: invalid choice: 'median' (choose from 'mean', 'overall') (see 'roi_rd bd "
     "--help')"),
    (["bd", "--anchor", "a", "--test", "t", "--method", "linear"],
     "argument --method: invalid choice: 'linear' (choose from 'pchip', 'cubic') (see 'roi_rd bd "
     "--help')"),
    (["bd", "--anchor", "a", "--test", "t", "--frob"],
     "unrecognized arguments: --frob (see 'roi_rd --help')"),
    (["bd", "--anch", "a", "--test", "t"],
     "the following arguments are required: --anchor (see 'roi_rd bd --help')"),
    (["bd", "--anchor", "a", "--test", "t", "--metric", "roi_psnr"],
     "unknown metric 'roi_psnr': a metric is <region>_<measure>_<component> with region roi, "
     "background or frame, measure psnr or ssim, component y, u, v or yuv (as roi_psnr_y)"),
    (["plot", "--anchor", "a", "--test", "t"],
     "the following arguments are required: -o/--output (see 'roi_rd plot --help')"),
    (["plot", "--anchor", "a", "--test", "t", "-o", "rd.jpg"],
     "output 'rd.jpg' must end in .png, .svg or .pdf (the extension chooses the format)"),
    (["frames", "-o", "f.png"],
     "the following arguments are required: REPORT (see 'roi_rd frames --help')"),
    (["frames", "r.json", "-o", "f.png", "--metric", "psnr"],
     "unknown metric 'psnr': give a measure and component such as psnr_y, psnr_yuv or ssim_u "
     "(every region), or a full name such as roi_psnr_u (one region)"),
]


@pytest.mark.parametrize("args, message", USAGE_ERRORS,
                         ids=[" ".join(a) or "nothing" for a, _ in USAGE_ERRORS])
def test_usage_errors(roi_rd, args, message):
    # The reports named do not exist: these errors come before any is read.
    assert roi_rd(*args).error_line() == message


def test_help_and_version(roi_rd):
    for args in (["--help"], ["bd", "--help"], ["plot", "--help"], ["frames", "--help"]):
        run = roi_rd(*args)
        assert run.status == 0 and run.err == "" and run.out.startswith("usage: roi_rd")
    run = roi_rd("--help")
    for command in ("bd", "plot", "frames"):
        assert f"    {command} " in run.out
    cmake = (SOURCE_ROOT / "CMakeLists.txt").read_text()
    version = re.search(r"project\(roi_tools VERSION (\S+)", cmake).group(1)
    run = roi_rd("--version")
    assert (run.status, run.out, run.err) == (0, f"roi_rd {version}\n", "")


DATA = SOURCE_ROOT / "tests" / "roi_rd" / "data"


@pytest.mark.parametrize("form, vector", [("txt", 0), ("json", 1)])
def test_shipped_reports(roi_rd, form, vector):
    # The fixture reports of the install tests carry the published vectors:
    # standard reports the first, JSON reports (with SSIM figures) the second.
    from curves import PUBLISHED
    anchor = sorted(str(p) for p in DATA.glob(f"anchor_*.{form}"))
    test = sorted(str(p) for p in DATA.glob(f"test_*.{form}"))
    assert len(anchor) == 4 and len(test) == 4
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test)
    assert run.status == 0, run.err
    expected = "bd_standard.expected" if form == "txt" else "bd_json.expected"
    assert run.out == (DATA / expected).read_text()
    run = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "roi_psnr_y", "--json")
    bd_rate = json.loads(run.out)["metrics"]["roi_psnr_y"]["bd_rate_percent"]
    assert bd_rate == pytest.approx(PUBLISHED[vector]["bd_rate"], abs=1e-9)


def test_a_full_standard_output(roi_rd, third):
    anchor, test = third
    with open("/dev/full", "w") as full:
        completed = subprocess.run([PROGRAM, "bd", "--anchor", *anchor, "--test", *test, "--json"],
                                   stdout=full, stderr=subprocess.PIPE, text=True, timeout=120)
    assert completed.returncode == 1
    assert completed.stderr == ("roi_rd: error: cannot write the standard output: No space left "
                                "on device\n")


@pytest.mark.parametrize("module, args, message", [
    ("numpy", ["--version"], "roi_rd: error: No module named 'numpy' in {python}: roi_rd needs "
                             "Python 3 with numpy, scipy and matplotlib (Debian: apt-get install "
                             "python3-numpy python3-scipy python3-matplotlib)\n"),
    ("matplotlib", ["frames", "r.json", "-o", "f.png"],
     "roi_rd: error: No module named 'matplotlib': the plots need matplotlib (Debian: apt-get "
     "install python3-matplotlib)\n"),
])
def test_a_python_without_the_modules(roi_rd, tmp_path, module, args, message):
    # A package of that name that cannot be imported stands for a missing one.
    fake = tmp_path / "fake" / module
    fake.mkdir(parents=True)
    (fake / "__init__.py").write_text(f"raise ModuleNotFoundError(\"No module named '{module}'\", "
                                      f"name='{module}')\n")
    if module == "matplotlib":
        write_curve(tmp_path, "r", [(100.0, 30.0)])
        (tmp_path / "r1.json").rename(tmp_path / "r.json")
    run = roi_rd(*args, env_extra={"PYTHONPATH": str(tmp_path / "fake")})
    assert run.status == 1 and run.out == ""
    assert run.err == message.format(python="/usr/bin/python3")
