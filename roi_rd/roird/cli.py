"""The command line of roi_rd: the bd, plot and frames commands.

Every mistake of the user (an option, a report, a curve, an output that
cannot be written) ends the run with one line on the standard error,
`roi_rd: error: <message>`, and exit status 1; warnings are lines that begin
with `warning: `. A run ended by a signal (a closed pipe, Ctrl-C) ends as the
signal's default action has it, without a message.
"""

import argparse
import json
import os
import signal
import sys

from .bd import METHODS, Curve, bjontegaard
from .errors import RdError
from .metrics import (DEFAULT_FRAME_MEASURES, DEFAULT_RD_METRICS, parse_frame_metric,
                      parse_metric)
from .reports import POOLS, read_report
from .version import VERSION

PROGRAM = "roi_rd"


class _Parser(argparse.ArgumentParser):
    """An argument parser whose errors are RdErrors: one line, exit status 1."""

    def error(self, message):
        raise RdError(f"{message} (see '{self.prog} --help')")


def _unique(items):
    seen = []
    for item in items:
        if item not in seen:
            seen.append(item)
    return seen


def _build_parser():
    parser = _Parser(
        prog=PROGRAM, allow_abbrev=False,
        description="Bjontegaard deltas and plots from the reports of roi_quality.",
        epilog="Run 'roi_rd <command> --help' for the options of a command; "
               "'man roi_rd' describes them in full.")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {VERSION}")
    commands = parser.add_subparsers(dest="command", metavar="command",
                                     title="commands")

    def rd_options(sub):
        sub.add_argument("--anchor", nargs="+", action="extend", required=True, metavar="REPORT",
                         help="reports of the anchor, one per rate (four or more)")
        sub.add_argument("--test", nargs="+", action="extend", required=True, metavar="REPORT",
                         help="reports of the method under test, one per rate (four or more)")
        sub.add_argument("--metric", nargs="+", action="extend", metavar="NAME",
                         help="figures to compare, such as roi_psnr_y or frame_ssim_yuv "
                              f"(default: {', '.join(DEFAULT_RD_METRICS)}, those that every "
                              "report holds)")
        sub.add_argument("--pool", choices=POOLS, default="mean",
                         help="the pooled figure of a JSON report: the mean over the frames "
                              "(default) or the overall PSNR of the summed errors")
        sub.add_argument("--method", choices=METHODS, default="pchip",
                         help="pchip: piecewise cubic Hermite interpolation, as the common test "
                              "conditions compute it (default); cubic: one fitted cubic "
                              "polynomial")

    bd = commands.add_parser(
        "bd", allow_abbrev=False, help="BD-rate and BD-PSNR (or BD-SSIM) of each metric",
        description="For each metric, the BD-rate (%) and the BD-PSNR (dB) or BD-SSIM of the "
                    "test against the anchor.")
    rd_options(bd)
    bd.add_argument("--json", action="store_true", help="print one JSON object instead of a table")

    plot = commands.add_parser(
        "plot", allow_abbrev=False, help="rate-distortion curves, one panel per metric",
        description="Draws the rate-distortion curves of anchor and test, one panel per metric "
                    "with its BD-rate in the title.")
    rd_options(plot)
    plot.add_argument("-o", "--output", required=True, metavar="FILE",
                      help="the plot: .png, .svg or .pdf")

    frames = commands.add_parser(
        "frames", allow_abbrev=False, help="per-frame figures of reports",
        description="Draws the per-frame figures of the reports over the frame number, one line "
                    "per report and region.")
    frames.add_argument("reports", nargs="+", metavar="REPORT", help="reports of roi_quality")
    frames.add_argument("--metric", nargs="+", action="extend", metavar="NAME",
                        help="a measure and component such as psnr_y, psnr_yuv or ssim_u (every "
                             "region), or a full name such as roi_psnr_u (one region); one panel "
                             "each (default: psnr_y)")
    frames.add_argument("-o", "--output", required=True, metavar="FILE",
                        help="the plot: .png, .svg or .pdf")
    return parser


def _warn(message):
    print(f"warning: {message}", file=sys.stderr)


def _rd_inputs(args):
    """Reports, metrics and curves of `bd` and `plot`: [(metric, anchor, test)]."""
    # The command line is checked before any report is read.
    metrics = [parse_metric(name) for name in _unique(args.metric or [])]
    anchor = [read_report(path) for path in args.anchor]
    test = [read_report(path) for path in args.test]
    if not metrics:
        everything = anchor + test
        metrics = [parse_metric(name) for name in DEFAULT_RD_METRICS
                   if all(r.has(parse_metric(name)) for r in everything)]
        if not metrics:
            raise RdError("the reports share none of the default metrics "
                          f"({', '.join(DEFAULT_RD_METRICS)}): choose some with --metric")
    return [(metric,
             Curve.from_reports("anchor", metric, anchor, args.pool),
             Curve.from_reports("test", metric, test, args.pool)) for metric in metrics]


def _table(deltas):
    header = ("metric", "BD-rate (%)", "BD-PSNR (dB) / BD-SSIM")
    rows = [(d.metric.name, f"{d.bd_rate:+.4f}",
             f"{d.bd_quality:+.6f}" if d.metric.is_ssim else f"{d.bd_quality:+.4f}")
            for d in deltas]
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(3)]
    lines = []
    for row in [header] + rows:
        lines.append(f"{row[0]:<{widths[0]}}  {row[1]:>{widths[1]}}  {row[2]:>{widths[2]}}")
    return "\n".join(lines) + "\n"


def _json(args, deltas, curves):
    def points(curve):
        return [{"report": path, "rate_kbps": rate, "quality": quality}
                for rate, quality, path in curve.points]

    metrics = {}
    for delta, (_, anchor, test) in zip(deltas, curves):
        entry = {"bd_rate_percent": delta.bd_rate}
        entry["bd_ssim" if delta.metric.is_ssim else "bd_psnr_db"] = delta.bd_quality
        entry["quality_range"] = list(delta.quality_range)
        entry["rate_range_kbps"] = list(delta.rate_range)
        entry["anchor"] = points(anchor)
        entry["test"] = points(test)
        metrics[delta.metric.name] = entry
    doc = {"tool": PROGRAM, "version": VERSION, "method": args.method, "pool": args.pool,
           "anchor": list(args.anchor), "test": list(args.test), "metrics": metrics}
    return json.dumps(doc, indent=2) + "\n"


def _run_bd(args):
    curves = _rd_inputs(args)
    deltas = [bjontegaard(anchor, test, args.method) for _, anchor, test in curves]
    sys.stdout.write(_json(args, deltas, curves) if args.json else _table(deltas))


def _run_plot(args):
    from . import plots
    plots.output_format(args.output)
    curves = _rd_inputs(args)
    plots.save(plots.rd_plot(curves, args.method, _warn), args.output)


def _frame_group_title(name, metrics):
    if len(metrics) == 1:
        return f"{name} per frame"
    measure = metrics[0].measure.upper()
    component = metrics[0].component.upper()
    if component == "YUV":
        component = "YUV, (6 Y + U + V) / 8"
    return f"{measure} of {component} per frame: roi, background and frame"


def _run_frames(args):
    from . import plots
    plots.output_format(args.output)
    names = _unique(args.metric or DEFAULT_FRAME_MEASURES)
    parsed = [parse_frame_metric(name) for name in names]
    reports = [read_report(path) for path in args.reports]
    groups = []
    for name, metrics in zip(names, parsed):
        for report in reports:
            # A measure draws the regions a report holds (a standard report
            # holds roi only); a full name must be in every report.
            if not any(report.has(m) for m in metrics):
                report.require(metrics[0])
        groups.append((_frame_group_title(name, metrics), metrics))
    for report in reports:
        if report.frame_count() == 0:
            raise RdError(f"report '{report.path}' holds no frames to draw")
    plots.save(plots.frames_plot(reports, groups), args.output)


def main(argv):
    # A closed output pipe and Ctrl-C end the run as they end other programs.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    try:
        parser = _build_parser()
        args = parser.parse_args(argv)
        if args.command is None:
            raise RdError("a command is needed: bd, plot or frames (see 'roi_rd --help')")
        {"bd": _run_bd, "plot": _run_plot, "frames": _run_frames}[args.command](args)
        sys.stdout.flush()
    except RdError as e:
        print(f"{PROGRAM}: error: {e}", file=sys.stderr)
        return 1
    except ModuleNotFoundError as e:
        print(f"{PROGRAM}: error: {e}: the plots need matplotlib (Debian: apt-get install "
              f"python3-matplotlib)", file=sys.stderr)
        return 1
    except OSError as e:
        # Reports and plots turn their faults into RdErrors: this is the
        # standard output, which could not take the table or the JSON object
        # (a full disk, say).
        print(f"{PROGRAM}: error: cannot write the standard output: {e.strerror or e}",
              file=sys.stderr)
        # What is left in the buffer goes nowhere, rather than failing again at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0
