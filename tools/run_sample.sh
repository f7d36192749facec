#!/usr/bin/env bash
# Quick start: builds the tools, writes a synthetic sample (a 352x288 sequence
# of 30 frames, a distorted reconstruction of it, its ROI description and a
# stand-in coded stream) into build/sample/, marks the ROI rectangles up in a
# copy of the sequence and measures the reconstruction's quality inside them.
#
# Runs from any current directory. Set ROI_BUILD_JOBS to limit the number of
# parallel build jobs.
set -euo pipefail

root="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

echo "== Configuring and building the release preset"
cmake --preset release
cmake --build --preset release -j "${ROI_BUILD_JOBS:-$(nproc)}"

bin="build/release"
sample="build/sample"
mkdir -p "$sample"

echo
echo "== Generating the sample into $sample/"
"$bin/tools/roi_sample_gen" "$sample" 352 288 30

echo
echo "== Drawing the ROI rectangles"
"$bin/roi_overlay/roi_overlay" 352 288 "$sample/original.yuv" "$sample/roi.txt" \
    "$sample/overlay.yuv"
echo "Marked-up sequence: $root/$sample/overlay.yuv"
echo "To view it, open it in a raw-video player as pixel format yuv420p (I420),"
echo "size 352x288 (30 frames); the reconstruction $sample/reconstructed.yuv"
echo "plays the same way."

echo
echo "== ROI quality of the reconstruction"
echo "(per frame: index, PSNR of Y, U, V in dB inside the rectangles;"
echo " then the bit rate of $sample/stream.bin in kbit/s at 30 frames/s and the averages)"
"$bin/roi_quality/roi_quality" 352 288 "$sample/original.yuv" "$sample/reconstructed.yuv" \
    "$sample/roi.txt" 0 0 0 "$sample/stream.bin" 30
