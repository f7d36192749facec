"""Reading the reports of roi_quality.

Two forms are read, told apart by their first character that is not white
space: `{` begins the JSON report of `roi_quality --json=FILE`; anything else
is taken for the standard report, the tab-separated text that roi_quality
prints on its standard output:

    <i> TAB <Y> TAB <U> TAB <V>        one line per frame
                                       an empty line
    [<rate> TAB] <Y> TAB <U> TAB <V>   the summary: the bit rate when a coded
                                       stream was given, the means of Y, U, V
                                       an empty line

The standard report holds the PSNR inside the rectangles only: its figures are
roi_psnr_y, roi_psnr_u and roi_psnr_v (and the derived roi_psnr_yuv), pooled by
their mean. Values that are not finite (inf, nan; null in JSON) are undefined.
"""

import json
import math

import numpy as np

from .errors import RdError
from .metrics import PLANES, YUV_WEIGHTS, Metric, parse_metric

JSON = "json"
STANDARD = "standard"

POOLS = ("mean", "overall")

# The figures a standard report holds, pooled by their mean.
STANDARD_METRICS = tuple(Metric("roi", "psnr", plane) for plane in PLANES)


def _number(value):
    """A finite float, or None for an undefined figure (null, inf, nan)."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(value)
    value = float(value)
    return value if math.isfinite(value) else None


class Report:
    """One report: its bit rate, pooled figures and per-frame figures."""

    def __init__(self, path, kind, rate, pooled, frames):
        self.path = path
        self.kind = kind
        # kbit/s; None when the report has none.
        self._rate = rate
        # {figure name: {"mean": value, "overall": value, ...}}, values as in the file
        self._pooled = pooled
        # [(frame number, {figure name: value})]
        self._frames = frames

    # --- what a report holds ---------------------------------------------------

    def _plane_names(self, metric):
        if metric.component == "yuv":
            return [metric.plane(p).name for p in PLANES]
        return [metric.name]

    def has(self, metric):
        """Whether the report holds the figure (its planes, for a yuv figure)."""
        return all(name in self._pooled for name in self._plane_names(metric))

    def require(self, metric):
        """RdError, naming the report and the figure, unless the report holds the figure."""
        for name in self._plane_names(metric):
            if name not in self._pooled:
                raise self._missing(name)

    def _missing(self, name):
        metric = parse_metric(name)
        if self.kind == STANDARD:
            return RdError(f"report '{self.path}' is a standard report of roi_quality, which "
                           f"holds only roi_psnr_y, roi_psnr_u and roi_psnr_v (and roi_psnr_yuv), "
                           f"not {name}: use its JSON report (roi_quality --json=FILE)")
        if metric.is_ssim:
            return RdError(f"report '{self.path}' holds no {name}: it has no SSIM figures "
                           f"(roi_quality writes them with --ssim)")
        return RdError(f"report '{self.path}' holds no {name}")

    # --- the figures of `bd` and `plot` ----------------------------------------

    def bit_rate(self):
        """The bit rate in kbit/s; RdError when the report has none."""
        if self._rate is None:
            raise RdError(f"report '{self.path}' has no bit rate (roi_quality reports one when it "
                          f"is given the coded stream and the frame rate)")
        if not (math.isfinite(self._rate) and self._rate > 0):
            raise RdError(f"report '{self.path}' has a bit rate of {self._rate:g} kbit/s, "
                          f"which is not a number above 0")
        return self._rate

    def pooled_figure(self, metric, pool):
        """The figure pooled over the frames by `pool` (mean or overall)."""
        if metric.component == "yuv":
            return sum(YUV_WEIGHTS[p] * self.pooled_figure(metric.plane(p), pool) for p in PLANES)
        name = metric.name
        if pool == "overall":
            if metric.is_ssim:
                raise RdError(f"{name} has no overall figure (SSIM is pooled by its mean, min "
                              f"and max only): use --pool mean")
            if self.kind == STANDARD:
                raise RdError(f"report '{self.path}' is a standard report of roi_quality, which "
                              f"holds means only: --pool overall needs its JSON report "
                              f"(roi_quality --json=FILE)")
        if name not in self._pooled:
            raise self._missing(name)
        entry = self._pooled[name]
        if pool not in entry:
            raise RdError(f"report '{self.path}' has no {pool} of {name}")
        value = entry[pool]
        if value is None:
            raise RdError(f"report '{self.path}': {name} ({pool}) is undefined "
                          f"(null in the report: no frame defines it, or it is infinite)")
        if not math.isfinite(value):
            raise RdError(f"report '{self.path}': {name} ({pool}) is undefined "
                          f"({value!r} in the report)")
        return value

    # --- the figures of `frames` -------------------------------------------------

    def frame_count(self):
        return len(self._frames)

    def frame_series(self, metric):
        """Frame numbers and the figure of each frame, NaN where it is undefined."""
        self.require(metric)
        numbers = np.array([number for number, _ in self._frames], dtype=float)
        if metric.component == "yuv":
            values = sum(YUV_WEIGHTS[p] * self.frame_series(metric.plane(p))[1] for p in PLANES)
            return numbers, values
        values = []
        for number, figures in self._frames:
            value = figures.get(metric.name)
            values.append(math.nan if value is None else value)
        return numbers, np.array(values, dtype=float)


# --- reading ------------------------------------------------------------------


def read_report(path):
    """Reads the report at `path` in either form; RdError for anything wrong with it."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise RdError(f"cannot read report '{path}': {e.strerror or e}") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise RdError(f"report '{path}' is not a text file: neither a JSON nor a standard "
                      f"report of roi_quality") from None
    stripped = text.lstrip()
    if not stripped:
        raise RdError(f"report '{path}' is empty")
    if stripped.startswith("{"):
        return _read_json(path, text)
    return _read_standard(path, text)


def _malformed(path, what):
    return RdError(f"report '{path}' is not a JSON report of roi_quality: {what}")


def _read_json(path, text):
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        raise RdError(f"report '{path}' is not valid JSON: {e.msg} at line {e.lineno}, "
                      f"column {e.colno}") from None
    if not isinstance(doc, dict) or doc.get("tool") != "roi_quality":
        raise _malformed(path, 'it has no "tool": "roi_quality"')

    rate = doc.get("bit_rate_kbps")
    if rate is not None:
        if isinstance(rate, bool) or not isinstance(rate, (int, float)):
            raise _malformed(path, "bit_rate_kbps is not a number")
        rate = float(rate)

    pooled_doc = doc.get("pooled_metrics")
    if not isinstance(pooled_doc, dict):
        raise _malformed(path, "pooled_metrics is not an object")
    pooled = {}
    for name, entry in pooled_doc.items():
        if not isinstance(entry, dict):
            raise _malformed(path, f"pooled_metrics.{name} is not an object")
        figures = {}
        for pool in POOLS:
            if pool in entry:
                value = entry[pool]
                if value is not None and (isinstance(value, bool)
                                          or not isinstance(value, (int, float))):
                    raise _malformed(path, f"pooled_metrics.{name}.{pool} is not a number")
                figures[pool] = None if value is None else float(value)
        pooled[name] = figures

    frames_doc = doc.get("frames", [])
    if not isinstance(frames_doc, list):
        raise _malformed(path, "frames is not a list")
    frames = []
    for i, frame in enumerate(frames_doc):
        if not isinstance(frame, dict) or not isinstance(frame.get("metrics"), dict):
            raise _malformed(path, f"frame {i} has no metrics object")
        number = frame.get("frameNum", i)
        if isinstance(number, bool) or not isinstance(number, int):
            raise _malformed(path, f"frame {i} has a frameNum that is not a whole number")
        figures = {}
        for name, value in frame["metrics"].items():
            try:
                figures[name] = _number(value)
            except TypeError:
                raise _malformed(path, f"metric {name} of frame {number} is not a number") from None
        frames.append((number, figures))
    return Report(path, JSON, rate, pooled, frames)


def _field(path, line_number, text):
    """A number of the standard report: four decimals, or inf, -inf, nan."""
    try:
        value = float(text)
    except ValueError:
        raise RdError(f"report '{path}', line {line_number}: '{text}' is not a number: neither a "
                      f"JSON nor a standard report of roi_quality") from None
    return value


def _read_standard(path, text):
    lines = text.split("\n")
    # A final line feed ends the last line; a carriage return before a line
    # feed (a file that went through a Windows editor) is not part of a field.
    if lines and lines[-1] == "":
        lines.pop()
    lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    while lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise RdError(f"report '{path}' is empty")
    summary_number = len(lines)
    summary = lines[-1].split("\t")
    body = lines[:-1]
    if body and body[-1] == "":
        body.pop()
    elif body:
        raise RdError(f"report '{path}', line {summary_number - 1}: an empty line should come "
                      f"before the summary line: neither a JSON nor a standard report of "
                      f"roi_quality")
    if len(summary) not in (3, 4):
        fields = f"{len(summary)} field{'s' if len(summary) != 1 else ''}"
        raise RdError(f"report '{path}', line {summary_number}: the summary line has {fields} "
                      f"instead of 3 or 4 (bit rate, Y, U, V): neither a JSON nor a standard "
                      f"report of roi_quality")
    values = [_field(path, summary_number, f) for f in summary]
    rate = None
    if len(values) == 4:
        rate = values.pop(0)
    names = [m.name for m in STANDARD_METRICS]
    pooled = {name: {"mean": value} for name, value in zip(names, values)}

    frames = []
    for i, line in enumerate(body):
        fields = line.split("\t")
        if len(fields) != 4:
            raise RdError(f"report '{path}', line {i + 1}: a frame line has {len(fields)} fields "
                          f"instead of 4 (index, Y, U, V): neither a JSON nor a standard report "
                          f"of roi_quality")
        try:
            number = int(fields[0])
        except ValueError:
            raise RdError(f"report '{path}', line {i + 1}: '{fields[0]}' is not a frame index: "
                          f"neither a JSON nor a standard report of roi_quality") from None
        figures = {}
        for name, field in zip(names, fields[1:]):
            value = _field(path, i + 1, field)
            figures[name] = value if math.isfinite(value) else None
        frames.append((number, figures))
    return Report(path, STANDARD, rate, pooled, frames)
