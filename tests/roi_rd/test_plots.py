"""The plot and frames commands: files written in each format, at the expected size."""

import os
import threading

import numpy as np
import pytest
from matplotlib.image import imread

import reportgen
from curves import THIRD, write_curve
from test_cli import write_region_curve


@pytest.fixture
def third(tmp_path):
    anchor = write_region_curve(tmp_path, "a", THIRD["anchor"], ssim=True)
    test = write_region_curve(tmp_path, "t", THIRD["test"], shift=-0.4, ssim=True)
    return anchor, test


def png_size(path):
    """Width and height of a PNG read back as an image; it must not be blank."""
    image = imread(path)
    assert image.ndim == 3 and image.shape[2] in (3, 4)
    # Curves, text and axes: many colours, not one background.
    assert len(np.unique(image.reshape(-1, image.shape[2]), axis=0)) > 50
    return image.shape[1], image.shape[0]


def test_rd_plot_png(roi_rd, tmp_path, third):
    anchor, test = third
    out = tmp_path / "rd.png"
    run = roi_rd("plot", "--anchor", *anchor, "--test", *test, "-o", out)
    assert (run.status, run.out, run.err) == (0, "", "")
    # Six default metrics: two rows of three 500 x 400 panels.
    assert png_size(out) == (1500, 800)
    # No temporary file is left beside it.
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".")) == []


@pytest.mark.parametrize("metrics, size", [(["roi_psnr_y"], (500, 400)),
                                            (["roi_psnr_y", "roi_ssim_y"], (1000, 400)),
                                            (["roi_psnr_y", "roi_psnr_u", "roi_psnr_v",
                                              "roi_ssim_yuv"], (1500, 800))])
def test_rd_plot_panels(roi_rd, tmp_path, third, metrics, size):
    anchor, test = third
    out = tmp_path / "rd.png"
    run = roi_rd("plot", "--anchor", *anchor, "--test", *test, "--metric", *metrics, "-o", out)
    assert run.status == 0, run.err
    assert png_size(out) == size


@pytest.mark.parametrize("name, magic", [("rd.svg", b"<?xml"), ("rd.PDF", b"%PDF-"),
                                         ("rd.png", b"\x89PNG\r\n\x1a\n")])
def test_formats_by_extension(roi_rd, tmp_path, third, name, magic):
    anchor, test = third
    out = tmp_path / name
    assert roi_rd("plot", "--anchor", *anchor, "--test", *test, "-o", out).status == 0
    assert out.read_bytes().startswith(magic)
    frames = tmp_path / ("f" + name)
    assert roi_rd("frames", anchor[0], "-o", frames).status == 0
    assert frames.read_bytes().startswith(magic)


def test_vector_plots_are_reproducible(roi_rd, tmp_path, third):
    anchor, test = third
    for name in ("one.svg", "two.svg", "one.pdf", "two.pdf"):
        run = roi_rd("plot", "--anchor", *anchor, "--test", *test, "-o", tmp_path / name)
        assert run.status == 0, run.err
    assert (tmp_path / "one.svg").read_bytes() == (tmp_path / "two.svg").read_bytes()
    assert (tmp_path / "one.pdf").read_bytes() == (tmp_path / "two.pdf").read_bytes()


def test_plot_titles_carry_the_deltas(roi_rd, tmp_path, third):
    anchor, test = third
    out = tmp_path / "rd.svg"
    run = roi_rd("plot", "--anchor", *anchor, "--test", *test, "--metric", "frame_psnr_y",
                 "roi_ssim_y", "-o", out)
    assert run.status == 0, run.err
    bd = roi_rd("bd", "--anchor", *anchor, "--test", *test, "--metric", "frame_psnr_y",
                "roi_ssim_y")
    rate_psnr = float(bd.out.splitlines()[1].split()[1])
    rate_ssim = float(bd.out.splitlines()[2].split()[1])
    # matplotlib keeps text as text in SVG with svg.fonttype none; by default
    # it draws glyphs, and the title is in a comment before them.
    svg = out.read_text()
    assert f"BD-rate {rate_psnr:+.2f} %, BD-PSNR" in svg
    assert f"BD-rate {rate_ssim:+.2f} %, BD-SSIM" in svg
    assert "bit rate (kbit/s, log scale)" in svg and "PSNR (dB)" in svg


def test_rd_plot_of_a_bad_curve_warns_and_draws(roi_rd, tmp_path, third):
    anchor, test = third
    spoiled = write_curve(tmp_path, "bad", [(700.0, 30.0), (1400.0, 29.0), (2800.0, 35.0),
                                            (5600.0, 38.0)])
    out = tmp_path / "rd.svg"
    run = roi_rd("plot", "--anchor", *spoiled, "--test", *test, "--metric", "roi_psnr_y", "-o", out)
    assert run.status == 0 and run.out == ""
    assert run.err == (f"warning: anchor curve of roi_psnr_y: the quality does not "
                       f"rise with the rate: 30.0000 dB at 700 kbit/s ('{spoiled[0]}'), 29.0000 dB "
                       f"at 1400 kbit/s ('{spoiled[1]}')\n")
    assert "BD-rate undefined" in out.read_text()
    # A report without a bit rate is still an error.
    no_rate = reportgen.write_json(tmp_path / "norate.json", reportgen.json_report(None))
    run = roi_rd("plot", "--anchor", *anchor[:4], no_rate, "--test", *test, "-o", out)
    assert run.error_line().startswith(f"report '{no_rate}' has no bit rate")


def test_frames_png(roi_rd, tmp_path):
    reports = []
    for name, drop in (("anchor.json", None), ("test.json", 3)):
        roi = [38.0, 38.2, 38.1, 38.3, 38.0, 37.9, 38.1, 38.2]
        if drop is not None:
            roi[drop] = 33.0        # the region drops in one frame
        doc = reportgen.json_report(500.0, frames=8, ssim=True,
                                    frame_values={"roi_psnr_y": roi,
                                                  "background_psnr_y": [36.0] * 4 + [None] * 4})
        reports.append(reportgen.write_json(tmp_path / name, doc))
    out = tmp_path / "frames.png"
    run = roi_rd("frames", *reports, "-o", out)
    assert (run.status, run.out, run.err) == (0, "", "")
    assert png_size(out) == (1000, 400)
    out2 = tmp_path / "frames2.png"
    run = roi_rd("frames", *reports, "--metric", "psnr_yuv", "ssim_y", "roi_psnr_u", "-o", out2)
    assert run.status == 0, run.err
    assert png_size(out2) == (1000, 1200)


def test_frames_of_standard_reports_draw_the_roi(roi_rd, tmp_path):
    text = reportgen.standard_report(100.0, [(38.0, 40.0, 41.0), (37.0, 40.0, 41.0),
                                             (float("inf"), 40.0, 41.0)])
    report = reportgen.write_text(tmp_path / "r.txt", text)
    out = tmp_path / "frames.png"
    run = roi_rd("frames", report, "-o", out)
    assert run.status == 0, run.err
    assert png_size(out) == (1000, 400)
    run = roi_rd("frames", report, "--metric", "frame_psnr_y", "-o", out)
    assert run.error_line().startswith(f"report '{report}' is a standard report of roi_quality, "
                                       f"which holds only roi_psnr_y")
    run = roi_rd("frames", report, "--metric", "ssim_y", "-o", out)
    assert run.error_line().startswith(f"report '{report}' is a standard report")


def test_frames_errors(roi_rd, tmp_path):
    plain = reportgen.write_json(tmp_path / "plain.json", reportgen.json_report(100.0))
    empty = reportgen.write_json(tmp_path / "empty.json", reportgen.json_report(100.0, frames=0))
    out = tmp_path / "f.png"
    assert roi_rd("frames", plain, "--metric", "ssim_yuv", "-o", out).error_line() == (
        f"report '{plain}' holds no roi_ssim_y: it has no SSIM figures (roi_quality writes them "
        f"with --ssim)")
    assert roi_rd("frames", plain, empty, "-o", out).error_line() == (
        f"report '{empty}' holds no frames to draw")
    assert not out.exists()


def test_outputs_that_cannot_be_written(roi_rd, tmp_path, third):
    anchor, test = third
    target = tmp_path / "no" / "such" / "dir" / "rd.png"
    run = roi_rd("plot", "--anchor", *anchor, "--test", *test, "-o", target)
    assert run.error_line() == f"cannot write output '{target}': No such file or directory"
    # An existing plot stays as it was when a run fails.
    out = tmp_path / "keep.png"
    out.write_bytes(b"old")
    run = roi_rd("plot", "--anchor", *anchor, "--test", tmp_path / "missing.json", "-o", out)
    assert run.status == 1 and out.read_bytes() == b"old"


def test_an_output_that_is_a_pipe_is_written_in_place(roi_rd, tmp_path, third):
    anchor, _ = third
    fifo = tmp_path / "pipe.svg"
    os.mkfifo(fifo)
    received = []

    def read_all():
        with open(fifo, "rb") as f:
            received.append(f.read())

    reader = threading.Thread(target=read_all)
    reader.start()
    run = roi_rd("frames", anchor[0], "-o", fifo)
    reader.join(timeout=60)
    assert run.status == 0, run.err
    assert received and received[0].startswith(b"<?xml")
    assert fifo.is_fifo()
