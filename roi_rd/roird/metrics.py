"""Names of the figures of a roi_quality report.

A figure is named <region>_<measure>_<component>: the region is roi (inside the
rectangles), background (outside them) or frame (the whole picture), the
measure psnr or ssim, the component y, u, v or yuv. The yuv figures are not in
the reports: they are the weighted mean (6 Y + U + V) / 8 of the three planes.
"""

from .errors import RdError

REGIONS = ("roi", "background", "frame")
MEASURES = ("psnr", "ssim")
COMPONENTS = ("y", "u", "v", "yuv")
PLANES = ("y", "u", "v")

# Weights of Y, U and V in a yuv figure.
YUV_WEIGHTS = {"y": 6.0 / 8.0, "u": 1.0 / 8.0, "v": 1.0 / 8.0}

ALL_METRICS = tuple(f"{r}_{m}_{c}" for m in MEASURES for r in REGIONS for c in COMPONENTS)

# What `bd` and `plot` compute when no --metric is given.
DEFAULT_RD_METRICS = ("roi_psnr_y", "background_psnr_y", "frame_psnr_y",
                      "roi_psnr_yuv", "background_psnr_yuv", "frame_psnr_yuv")

# What `frames` draws when no --metric is given: the Y PSNR of each region.
DEFAULT_FRAME_MEASURES = ("psnr_y",)


class Metric:
    """A parsed figure name."""

    def __init__(self, region, measure, component):
        self.region = region
        self.measure = measure
        self.component = component

    @property
    def name(self):
        return f"{self.region}_{self.measure}_{self.component}"

    @property
    def is_ssim(self):
        return self.measure == "ssim"

    def plane(self, plane):
        """The figure of one plane of the same region and measure."""
        return Metric(self.region, self.measure, plane)

    def quality_label(self):
        """Axis label of the figure's values."""
        return "SSIM" if self.is_ssim else "PSNR (dB)"

    def __eq__(self, other):
        return isinstance(other, Metric) and self.name == other.name

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return f"Metric({self.name!r})"


def parse_metric(name):
    """The Metric of a full figure name such as roi_psnr_y; RdError otherwise."""
    parts = name.split("_")
    if len(parts) == 3 and parts[0] in REGIONS and parts[1] in MEASURES and parts[2] in COMPONENTS:
        return Metric(*parts)
    raise RdError(f"unknown metric '{name}': a metric is <region>_<measure>_<component> with "
                  f"region roi, background or frame, measure psnr or ssim, component y, u, v "
                  f"or yuv (as roi_psnr_y)")


def parse_frame_metric(name):
    """The metrics that `frames --metric NAME` draws.

    NAME is a measure and component (psnr_u: that figure of every region) or a
    full figure name (roi_psnr_u: that region only).
    """
    parts = name.split("_")
    if len(parts) == 2 and parts[0] in MEASURES and parts[1] in COMPONENTS:
        return [Metric(region, parts[0], parts[1]) for region in REGIONS]
    try:
        return [parse_metric(name)]
    except RdError:
        raise RdError(f"unknown metric '{name}': give a measure and component such as psnr_y, "
                      f"psnr_yuv or ssim_u (every region), or a full name such as roi_psnr_u "
                      f"(one region)") from None
