"""Fixture reports of roi_quality, in its two forms, for the tests of roi_rd.

json_report() builds a JSON report with every key that `roi_quality --json`
writes; standard_report() the tab-separated text that it prints.
"""

import json
import math

REGIONS = ("roi", "background", "frame")
PLANES = ("y", "u", "v")
# Offsets of the U and V PSNR from the Y PSNR of a region, in dB.
PLANE_OFFSET = {"y": 0.0, "u": 2.0, "v": 2.5}
# Per-frame deviations from a figure's mean (they sum to 0, so the mean holds).
FRAME_WIGGLE = (-0.3, 0.1, 0.2, -0.1, 0.1)


def _ssim_of(psnr):
    """A plausible SSIM rising with the PSNR, below 1."""
    return 1.0 - 10.0 ** (-psnr / 20.0)


def json_report(rate, roi=38.0, background=36.0, frame=36.5, ssim=False, frames=5,
                pooled=None, frame_values=None, overall_offset=-0.15):
    """A JSON report of `frames` frames whose Y PSNR means are roi, background and frame.

    `pooled` overrides pooled figures: {name: {"mean": value, ...}} (a value may
    be None for an undefined figure); `frame_values` overrides per-frame values:
    {name: [value per frame]}.
    """
    base = {"roi": roi, "background": background, "frame": frame}
    means = {}
    for region in REGIONS:
        for plane in PLANES:
            means[f"{region}_psnr_{plane}"] = base[region] + PLANE_OFFSET[plane]
            if ssim:
                means[f"{region}_ssim_{plane}"] = _ssim_of(base[region] + PLANE_OFFSET[plane])
    frame_list = []
    for i in range(frames):
        wiggle = FRAME_WIGGLE[i % len(FRAME_WIGGLE)] if frames >= len(FRAME_WIGGLE) else 0.0
        metrics = {}
        for name, mean in means.items():
            value = mean + (wiggle / 1000.0 if "_ssim_" in name else wiggle)
            if frame_values and name in frame_values:
                value = frame_values[name][i]
            metrics[name] = value
        sums = {}
        for region in REGIONS:
            for plane in PLANES:
                n = 4096 if plane == "y" else 1024
                psnr = metrics[f"{region}_psnr_{plane}"]
                ssd = 0 if psnr is None else round(255.0 ** 2 * n / 10.0 ** (psnr / 10.0))
                sums[f"{region}_ssd_{plane}"] = ssd
                sums[f"{region}_n_{plane}"] = n
        ids = {"1": {f"psnr_{p}": metrics[f"roi_psnr_{p}"] for p in PLANES}}
        if ssim:
            ids["1"].update({f"ssim_{p}": metrics[f"roi_ssim_{p}"] for p in PLANES})
        frame_list.append({"frameNum": i, "originalFrame": i, "rects": 1, "metrics": metrics,
                           "sums": sums, "ids": ids})

    def pool(name, values):
        defined = [v for v in values if v is not None]
        entry = {"mean": sum(defined) / len(defined) if defined else None,
                 "min": min(defined) if defined else None,
                 "max": max(defined) if defined else None}
        if "_ssim_" not in name:
            entry["overall"] = None if entry["mean"] is None else entry["mean"] + overall_offset
        entry["frames"] = len(defined)
        return entry

    pooled_metrics = {name: pool(name, [f["metrics"][name] for f in frame_list]) for name in means}
    if frames == 0:
        pooled_metrics = {name: {"mean": None, "min": None, "max": None, "frames": 0,
                                 **({} if "_ssim_" in name else {"overall": None})}
                          for name in means}
    for name, entry in (pooled or {}).items():
        pooled_metrics.setdefault(name, {}).update(entry)
    id_pooled = {"1": {k: pool(k, [f["ids"]["1"][k] for f in frame_list])
                       for k in frame_list[0]["ids"]["1"]}} if frame_list else {}
    return {
        "tool": "roi_quality", "version": "1.0.0",
        "params": {"width": 64, "height": 48, "compared_width": 64, "compared_height": 48,
                   "bit_depth": 8, "peak": 255, "spatial_stages": 0, "temporal_stages": 0,
                   "skip": 0, "original": "org.yuv", "reconstructed": "rec.yuv",
                   "roi": "roi.txt", "stream": None if rate is None else "s.bin",
                   "fps": None if rate is None else 25},
        "frames": frame_list,
        "pooled_metrics": pooled_metrics,
        "ids": id_pooled,
        "frame_count": frames,
        "bit_rate_kbps": rate,
    }


def write_json(path, report):
    with open(path, "w") as f:
        json.dump(report, f, indent=1)
    return str(path)


def _fixed4(value):
    """A number as roi_quality prints it: four decimals, halves up; inf, -inf, nan."""
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    scaled = math.floor(value * 10000.0 + 0.5)
    sign = "-" if scaled < 0 else ""
    scaled = abs(scaled)
    return f"{sign}{scaled // 10000}.{scaled % 10000:04d}"


def standard_report(rate, frame_lines):
    """The standard report: frame_lines [(Y, U, V)], the summary of their means, with the rate."""
    lines = [f"{i}\t" + "\t".join(_fixed4(v) for v in values)
             for i, values in enumerate(frame_lines)]
    n = len(frame_lines)
    means = [sum(values[k] for values in frame_lines) / n if n else math.nan for k in range(3)]
    summary = "\t".join(_fixed4(v) for v in means)
    if rate is not None:
        summary = _fixed4(rate) + "\t" + summary
    return "".join(line + "\n" for line in lines) + "\n" + summary + "\n\n"


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)
    return str(path)
