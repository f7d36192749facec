"""Rate-distortion curves of the tests, and fixture reports that carry them."""

import reportgen

# The two published test vectors of the Bjontegaard delta rate (rate in
# kbit/s, PSNR in dB) and their BD-rate in percent, piecewise cubic method.
PUBLISHED = [
    {
        "anchor": [(108048.8736, 43.6471), (61279.976, 40.3953), (33905.6656, 37.247),
                   (18883.6928, 34.2911)],
        "test": [(108061.2784, 43.6768), (61299.9936, 40.4232), (33928.7472, 37.2761),
                 (18910.912, 34.3147)],
        "bd_rate": -0.465215420752807,
    },
    {
        "anchor": [(40433.8848, 37.5761), (7622.7456, 35.3756), (2394.488, 33.8977),
                   (1017.6184, 32.0603)],
        "test": [(40370.12, 37.5982), (7587.0024, 35.4025), (2390.0944, 33.9194),
                 (1017.0984, 32.0822)],
        "bd_rate": -1.8779823450567612,
    },
]

# A third set: five and six points, listed out of order, whose quality and
# rate ranges overlap only in part.
THIRD = {
    "anchor": [(2400.0, 36.1), (600.0, 31.0), (9500.0, 40.2), (1200.0, 33.9), (4800.0, 38.3)],
    "test": [(800.0, 32.4), (3000.0, 37.6), (350.0, 29.0), (6100.0, 39.9), (1500.0, 35.5),
             (12000.0, 41.0)],
}


def write_curve(directory, prefix, points, form="json", metric="roi_psnr_y", **report_args):
    """One report per (rate, quality) point, the quality in `metric`; returns the paths.

    form "json" writes JSON reports (the other figures from report_args),
    "standard" standard reports whose roi Y mean is the quality.
    """
    paths = []
    for i, (rate, quality) in enumerate(points):
        path = directory / f"{prefix}{i + 1}.{'json' if form == 'json' else 'txt'}"
        if form == "json":
            report = reportgen.json_report(rate, **report_args)
            report["pooled_metrics"][metric]["mean"] = quality
            paths.append(reportgen.write_json(path, report))
        else:
            text = reportgen.standard_report(rate, [(quality, quality + 2.0, quality + 2.5)])
            paths.append(reportgen.write_text(path, text))
    return paths
