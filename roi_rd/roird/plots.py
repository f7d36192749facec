"""Plots: rate-distortion curves with their Bjontegaard deltas, and per-frame figures.

Figures are drawn on matplotlib's Agg canvas, without pyplot and without a
display, and saved as PNG, SVG or PDF by the extension of the output's name.
Sizes are fixed, so that a plot is the same from one run to the next:

- rate-distortion plot: one panel of 5 x 4 inches per metric, three panels to
  a row (fewer with fewer metrics); PNG at 100 dots per inch, so six metrics
  make a 1500 x 800 picture.
- per-frame plot: one panel of 10 x 4 inches per measure, one under another;
  PNG at 100 dots per inch, 1000 x 400 per panel.
"""

import logging
import math
import os
import tempfile

import numpy as np

from .bd import bjontegaard, fitted_log_rate
from .errors import RdError

FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf"}
DPI = 100
RD_PANEL_INCHES = (5.0, 4.0)
RD_COLUMNS = 3
FRAMES_PANEL_INCHES = (10.0, 4.0)

# Region colours of the per-frame plot; each report gets its own line style.
REGION_COLOURS = {"roi": "tab:red", "background": "tab:blue", "frame": "tab:gray"}
REPORT_STYLES = ("-", "--", ":", "-.")
# Up to this many frames a per-frame line marks its points too.
MARKED_FRAMES = 60


def output_format(path):
    """The file format of an output name; RdError for an unknown extension."""
    ext = os.path.splitext(path)[1].lower()
    if ext not in FORMATS:
        raise RdError(f"output '{path}' must end in .png, .svg or .pdf (the extension chooses "
                      f"the format)")
    return FORMATS[ext]


def _matplotlib():
    """matplotlib with the Agg backend, imported on first use (bd needs none of it)."""
    # Without a writable configuration directory matplotlib works from a
    # temporary one and says so on the standard error; that is no concern of
    # a user of this program.
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    import matplotlib
    matplotlib.use("Agg")
    # Fixed element ids in SVG files, so that the same plot gives the same bytes.
    matplotlib.rcParams["svg.hashsalt"] = "roi_rd"
    from matplotlib.figure import Figure
    from matplotlib import ticker
    return Figure, ticker


def save(figure, path):
    """Writes the figure to `path`, complete or not at all.

    The file is written beside its destination under a temporary name and
    renamed into place; a destination that exists and is not a regular file
    (/dev/null, a pipe) is written in place.
    """
    fmt = output_format(path)
    # No time stamps in the vector formats: the same plot gives the same bytes.
    metadata = {"svg": {"Date": None}, "pdf": {"CreationDate": None}}.get(fmt)
    in_place = os.path.exists(path) and not os.path.isfile(path)
    try:
        if in_place:
            with open(path, "wb") as f:
                figure.savefig(f, format=fmt, dpi=DPI, metadata=metadata)
            return
        directory = os.path.dirname(path) or "."
        fd, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(path) + ".")
        try:
            with os.fdopen(fd, "wb") as f:
                figure.savefig(f, format=fmt, dpi=DPI, metadata=metadata)
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(temporary, 0o666 & ~umask)
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
    except OSError as e:
        raise RdError(f"cannot write output '{path}': {e.strerror or e}") from None


def _grid(count):
    columns = min(RD_COLUMNS, count)
    rows = math.ceil(count / columns)
    return rows, columns


def _log_rate_axis(ax, ticker, anchor, test):
    """A log axis of rates labelled in plain kbit/s: 1, 2 and 5 times the powers of ten,
    every whole multiple when the rates span less than a factor of 5."""
    rates = np.concatenate([anchor.rates, test.rates])
    ax.set_xscale("log")
    subs = (1.0, 2.0, 5.0) if rates.max() >= 5.0 * rates.min() else np.arange(1.0, 10.0)
    ax.xaxis.set_major_locator(ticker.LogLocator(base=10.0, subs=subs))
    ax.xaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: f"{value:g}"))
    ax.xaxis.set_minor_locator(ticker.LogLocator(base=10.0, subs=np.arange(1.0, 10.0)))
    ax.xaxis.set_minor_formatter(ticker.NullFormatter())


def rd_plot(curves, method, warn):
    """The rate-distortion figure: [(metric, anchor Curve, test Curve)], one panel each.

    A metric whose deltas cannot be computed is drawn all the same, its points
    joined by straight lines, with "BD-rate undefined" in its title; `warn`
    receives the reason.
    """
    Figure, ticker = _matplotlib()
    rows, columns = _grid(len(curves))
    figure = Figure(figsize=(RD_PANEL_INCHES[0] * columns, RD_PANEL_INCHES[1] * rows),
                    dpi=DPI, layout="constrained")
    axes = figure.subplots(rows, columns, squeeze=False)
    for index, (metric, anchor, test) in enumerate(curves):
        ax = axes[index // columns][index % columns]
        try:
            delta = bjontegaard(anchor, test, method)
        except RdError as e:
            delta = None
            warn(str(e))
        for curve, colour, marker in ((anchor, "tab:blue", "o"), (test, "tab:orange", "s")):
            rates, qualities = curve.rates, curve.qualities
            label = f"{curve.role} ({len(curve.points)} reports)"
            if delta is not None:
                dense = np.linspace(qualities.min(), qualities.max(), 200)
                ax.plot(10.0 ** fitted_log_rate(curve, method, dense), dense, color=colour,
                        linewidth=1.5)
            else:
                ax.plot(rates, qualities, color=colour, linewidth=1.0, linestyle="--")
            ax.plot(rates, qualities, linestyle="none", marker=marker, color=colour, label=label)
        _log_rate_axis(ax, ticker, anchor, test)
        ax.set_xlabel("bit rate (kbit/s, log scale)")
        ax.set_ylabel(metric.quality_label())
        if delta is None:
            subtitle = "BD-rate undefined"
        elif metric.is_ssim:
            subtitle = f"BD-rate {delta.bd_rate:+.2f} %, BD-SSIM {delta.bd_quality:+.5f}"
        else:
            subtitle = f"BD-rate {delta.bd_rate:+.2f} %, BD-PSNR {delta.bd_quality:+.3f} dB"
        ax.set_title(f"{metric.name} ({method})\n{subtitle}", fontsize=11)
        ax.grid(True, which="major", alpha=0.4)
        ax.grid(True, which="minor", alpha=0.15)
        ax.legend(loc="lower right", fontsize=9)
    for index in range(len(curves), rows * columns):
        axes[index // columns][index % columns].set_visible(False)
    return figure


def _report_labels(reports):
    """Short names of the reports for a legend: base names, or paths when those repeat."""
    names = [os.path.basename(r.path) for r in reports]
    if len(set(names)) < len(names):
        return [r.path for r in reports]
    return names


def frames_plot(reports, groups):
    """The per-frame figure: one panel per group of metrics, one line per report and metric.

    `groups` is [(title, [Metric])]; a metric a report does not hold is left
    out for that report (the caller has checked that each group draws
    something). Undefined and infinite values leave gaps in the lines.
    """
    Figure, ticker = _matplotlib()
    figure = Figure(figsize=(FRAMES_PANEL_INCHES[0], FRAMES_PANEL_INCHES[1] * len(groups)),
                    dpi=DPI, layout="constrained")
    axes = figure.subplots(len(groups), 1, squeeze=False)
    labels = _report_labels(reports)
    for (title, metrics), row in zip(groups, axes):
        ax = row[0]
        for number, (report, label) in enumerate(zip(reports, labels)):
            style = REPORT_STYLES[number % len(REPORT_STYLES)]
            for metric in metrics:
                if not report.has(metric):
                    continue
                frames, values = report.frame_series(metric)
                marker = "." if report.frame_count() <= MARKED_FRAMES else None
                ax.plot(frames, values, linestyle=style, marker=marker, linewidth=1.2,
                        color=REGION_COLOURS[metric.region], label=f"{label}: {metric.region}")
        ax.set_title(title, fontsize=11)
        ax.set_xlabel("frame number")
        ax.set_ylabel(metrics[0].quality_label())
        ax.xaxis.set_major_locator(ticker.MaxNLocator(integer=True))
        ax.grid(True, alpha=0.4)
        ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=9)
    return figure
