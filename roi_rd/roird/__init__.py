"""Rate-distortion analysis of roi_quality reports: Bjontegaard deltas and plots."""
