"""Bjontegaard deltas of two rate-distortion curves.

A curve is a set of (rate, quality) points, one per coded rate of a sequence.
With x = log10(rate):

- BD-rate: x is interpolated as a function of the quality on each curve, both
  are integrated over the overlap [low, high] of the two quality ranges, and
  BD-rate = (10^((integral_test - integral_anchor) / (high - low)) - 1) * 100:
  the change of rate, in percent, that the test needs for the same quality.
- BD-PSNR (BD-SSIM for SSIM figures): the axes swapped, the quality is
  interpolated as a function of x and integrated over the overlap of the two
  log-rate ranges; the mean difference test - anchor.

Two interpolations are offered:

- pchip: on the points sorted by the interpolation's abscissa, the piecewise
  cubic Hermite interpolant whose slopes are the Fritsch-Carlson ones that
  keep it monotonic (scipy.interpolate.PchipInterpolator), integrated exactly,
  piece by piece. It is the method of the common test conditions of current
  video coding standards.
- cubic: the original method, one polynomial of degree three fitted to all
  the points by least squares (an interpolation with four points), integrated
  exactly.
"""

import math

import numpy as np
from numpy.polynomial import Polynomial
from scipy.interpolate import PchipInterpolator

from .errors import RdError

METHODS = ("pchip", "cubic")
MIN_POINTS = 4


def format_quality(metric, value):
    return f"{value:.6f}" if metric.is_ssim else f"{value:.4f} dB"


class Curve:
    """The points of one curve of one metric, sorted by rate.

    `role` is "anchor" or "test"; each point keeps the report it came from,
    for the messages.
    """

    def __init__(self, role, metric, points):
        self.role = role
        self.metric = metric
        self.points = sorted(points, key=lambda p: p[0])

    @classmethod
    def from_reports(cls, role, metric, reports, pool):
        return cls(role, metric,
                   [(r.bit_rate(), r.pooled_figure(metric, pool), r.path) for r in reports])

    @property
    def label(self):
        return f"{self.role} curve of {self.metric.name}"

    @property
    def rates(self):
        return np.array([p[0] for p in self.points], dtype=float)

    @property
    def qualities(self):
        return np.array([p[1] for p in self.points], dtype=float)

    def check(self):
        """RdError unless the curve is fit for a Bjontegaard delta."""
        n = len(self.points)
        if n < MIN_POINTS:
            raise RdError(f"{self.label} has {n} point{'s' if n != 1 else ''}: at least "
                          f"{MIN_POINTS} (four rates) are needed")
        for (r0, q0, p0), (r1, q1, p1) in zip(self.points, self.points[1:]):
            if r0 == r1:
                raise RdError(f"{self.label} has two points of equal rate, {r0:g} kbit/s "
                              f"('{p0}' and '{p1}')")
            if not q1 > q0:
                raise RdError(f"{self.label}: the quality does not rise with the rate: "
                              f"{format_quality(self.metric, q0)} at {r0:g} kbit/s ('{p0}'), "
                              f"{format_quality(self.metric, q1)} at {r1:g} kbit/s ('{p1}')")


def _interpolant(method, x, y):
    """The interpolant of y over x (x rising), as a function with an exact integral."""
    if method == "pchip":
        return PchipInterpolator(x, y)
    fit = Polynomial.fit(x, y, 3)
    return fit


def _integral(method, function, low, high):
    if method == "pchip":
        return float(function.integrate(low, high))
    antiderivative = function.integ()
    return float(antiderivative(high) - antiderivative(low))


def _mean_difference(method, x_anchor, y_anchor, x_test, y_test, low, high):
    """Mean of y_test - y_anchor over [low, high], each interpolated over its own x."""
    anchor = _integral(method, _interpolant(method, x_anchor, y_anchor), low, high)
    test = _integral(method, _interpolant(method, x_test, y_test), low, high)
    return (test - anchor) / (high - low)


def _overlap(a, b):
    return max(a.min(), b.min()), min(a.max(), b.max())


class Delta:
    """The Bjontegaard deltas of a test curve against an anchor curve."""

    def __init__(self, metric, bd_rate, bd_quality, quality_range, rate_range):
        self.metric = metric
        self.bd_rate = bd_rate            # percent
        self.bd_quality = bd_quality      # dB, or SSIM units
        self.quality_range = quality_range
        self.rate_range = rate_range      # kbit/s


def bjontegaard(anchor, test, method="pchip"):
    """BD-rate and BD-quality of `test` against `anchor` (two Curves of one metric)."""
    if method not in METHODS:
        raise ValueError(method)
    anchor.check()
    test.check()
    metric = anchor.metric
    qa, qt = anchor.qualities, test.qualities
    xa, xt = np.log10(anchor.rates), np.log10(test.rates)

    low, high = _overlap(qa, qt)
    if not high > low:
        raise RdError(f"the quality ranges of the anchor curve "
                      f"({format_quality(metric, qa.min())} to {format_quality(metric, qa.max())}) "
                      f"and the test curve ({format_quality(metric, qt.min())} to "
                      f"{format_quality(metric, qt.max())}) of {metric.name} do not overlap")
    # Quality rises with the rate, so the points are sorted by quality too.
    bd_rate = (10.0 ** _mean_difference(method, qa, xa, qt, xt, low, high) - 1.0) * 100.0

    x_low, x_high = _overlap(xa, xt)
    if not x_high > x_low:
        raise RdError(f"the rate ranges of the anchor curve ({anchor.rates.min():g} to "
                      f"{anchor.rates.max():g} kbit/s) and the test curve "
                      f"({test.rates.min():g} to {test.rates.max():g} kbit/s) of {metric.name} "
                      f"do not overlap")
    bd_quality = _mean_difference(method, xa, qa, xt, qt, x_low, x_high)

    if not (math.isfinite(bd_rate) and math.isfinite(bd_quality)):
        raise RdError(f"the Bjontegaard deltas of {metric.name} are not finite numbers "
                      f"(curves too far apart)")
    return Delta(metric, bd_rate, bd_quality, (float(low), float(high)),
                 (float(10.0 ** x_low), float(10.0 ** x_high)))


def fitted_log_rate(curve, method, qualities):
    """log10 of the rate on the interpolant of a checked curve, at the given qualities."""
    return _interpolant(method, curve.qualities, np.log10(curve.rates))(qualities)
