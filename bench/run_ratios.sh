#!/usr/bin/env bash
# Whole-process CPU time (user + system) of roi_quality and roi_overlay against
# the plain programs that only move the same bytes (bench/io_floor.cpp,
# bench/copy_floor.cpp), on generated 1920x1080 sequences whose
# reconstructions are lossy copies made by tools/roi_sample_gen.
#
#   bench/run_ratios.sh [--runs N] [--frames N] [build-dir]
#
# Without a build directory it configures and builds build/ratios (Release,
# benchmarks on, tests off). Every case runs the floor and the tool in turn,
# N times each (default 7) after one warm-up run of each, and reports the
# medians, their ratio, the median of the ratios of each floor run and the
# tool run right after it ("pairs", which a slow drift of the machine's speed
# moves less) and the tool's largest peak resident set size. The sequences
# (about 1 GB) live in a temporary directory under $TMPDIR (default /tmp),
# removed at the end. Uses at most 2 build jobs unless ROI_BUILD_JOBS says
# otherwise. Exits with status 1 when a ratio of the medians exceeds its
# target.
set -euo pipefail

root="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)"
runs=7
frames=60
build=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    -h | --help) sed -n '2,18p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) build="$1"; shift ;;
    esac
done
if [[ "$runs" -lt 5 ]]; then
    echo "run_ratios.sh: use at least 5 runs per case" >&2
    exit 2
fi

if [[ -z "$build" ]]; then
    build="$root/build/ratios"
    echo "== Building $build" >&2
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DROI_BUILD_BENCHMARKS=ON \
        -DROI_STATIC_CXX_RUNTIME=ON \
        -DROI_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "${ROI_BUILD_JOBS:-2}" --target roi_quality roi_overlay \
        roi_sample_gen io_floor copy_floor cpu_time >/dev/null
fi
build="$(cd -- "$build" && pwd)"
quality="$build/roi_quality/roi_quality"
overlay="$build/roi_overlay/roi_overlay"
gen="$build/tools/roi_sample_gen"
io_floor="$build/bench/io_floor"
copy_floor="$build/bench/copy_floor"
cpu_time="$build/bench/cpu_time"
for program in "$quality" "$overlay" "$gen" "$io_floor" "$copy_floor" "$cpu_time"; do
    if [[ ! -x "$program" ]]; then
        echo "run_ratios.sh: $program is missing; build with -DROI_BUILD_BENCHMARKS=ON" >&2
        exit 2
    fi
done

# A disk-backed file system: its page cache moves large reads faster than a
# memory file system such as /dev/shm does, which gives the lower floor.
base="${TMPDIR:-/tmp}"
work="$(mktemp -d "$base/roi_ratios.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT

# ---------------------------------------------------------------------------
# Sequences: one 1080p original; reconstructions at 1080p, 540p and 270p; a
# 1088p original with its 240x136 reconstruction for three stages (1080 is
# not a multiple of 16).

echo "== Generating $frames frames per sequence in $work" >&2
generate() { # dir w h s [bit-depth]
    mkdir -p "$1"
    "$gen" "$1" "$2" "$3" "$frames" "$4" "${5:-8}" >/dev/null
}
generate "$work/s0" 1920 1080 0
generate "$work/s1" 1920 1080 1
generate "$work/s2" 1920 1080 2
generate "$work/s3" 1920 1088 3
generate "$work/b10s0" 1920 1080 0 10
generate "$work/b10s1" 1920 1080 1 10
rm -f "$work/b10s1/original.yuv"
org1080_10="$work/b10s0/original.yuv"
# The same 8-bit frames as Y4M: a header, and "FRAME" before every frame.
to_y4m() { # raw w h out
    local frame=$(($2 * $3 * 3 / 2)) i
    {
        printf 'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' "$2" "$3"
        for ((i = 0; i < frames; ++i)); do
            printf 'FRAME\n'
            dd if="$1" bs="$frame" skip="$i" count=1 status=none
        done
    } >"$4"
}
to_y4m "$work/s0/original.yuv" 1920 1080 "$work/original.y4m"
to_y4m "$work/s0/reconstructed.yuv" 1920 1080 "$work/reconstructed.y4m"
# The generator writes the same original for every s; keep one.
rm -f "$work/s1/original.yuv" "$work/s2/original.yuv"
org1080="$work/s0/original.yuv"
org1088="$work/s3/original.yuv"

# ROI description files.
roi_full() { # w h file: one rectangle over the whole picture on every line
    local i
    for ((i = 0; i < frames; ++i)); do
        echo "$i 1 0 0 $1 $2"
    done >"$3"
}
roi_many() { # w h file: 13 rectangles of 64x64 per line, on a grid, moving
    local i k columns=$(($1 / 64)) rows=$(($2 / 64)) line
    for ((i = 0; i < frames; ++i)); do
        line="$i"
        for ((k = 0; k < 13; ++k)); do
            line+=" $((k % 8 + 1)) $((((k * 5 + i) % columns) * 64)) $(((k * 3 % rows) * 64)) 64 64"
        done
        echo "$line"
    done >"$3"
}
roi_three() { # file: three rectangles of a 1920x1080 picture on every line
    local i
    for ((i = 0; i < frames; ++i)); do
        echo "$i 1 16 16 640 360 2 960 540 800 400 3 0 0 1920 1080"
    done >"$1"
}
roi_full 1920 1080 "$work/full1080.txt"
roi_full 960 540 "$work/full540.txt"
roi_full 480 270 "$work/full270.txt"
roi_full 240 136 "$work/full136.txt"
roi_many 1920 1080 "$work/many1080.txt"
roi_many 960 540 "$work/many540.txt"
roi_many 480 270 "$work/many270.txt"
roi_three "$work/three1080.txt"

# ---------------------------------------------------------------------------
# Measurement

# CPU seconds (user + system) and peak RSS (KiB) of one run.
one_run() {
    local report
    if [[ "$1" == "$cpu_time_pipe" ]]; then
        report="$("$cpu_time" --stdin-pipe "${@:2}")"
    else
        report="$("$cpu_time" "$@")"
    fi
    read -r user system rss status <<<"$report"
    if [[ "$status" != 0 ]]; then
        echo "run_ratios.sh: '$*' ended with status $status" >&2
        exit 2
    fi
    echo "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.6f", u + s }') $rss"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Marks a tool command whose first argument is the file to pipe into it.
cpu_time_pipe="--stdin-pipe"
failed=0
printf '%-44s %10s %10s %7s %7s %7s %9s\n' "case" "floor ms" "tool ms" "ratio" "pairs" "target" "peak MiB"
measure() { # name target floor-command... -- tool-command...
    local name="$1" target="$2"
    shift 2
    local floor_cmd=() tool_cmd=()
    while [[ "$1" != "--" ]]; do
        floor_cmd+=("$1")
        shift
    done
    shift
    tool_cmd=("$@")
    one_run "${floor_cmd[@]}" >/dev/null
    one_run "${tool_cmd[@]}" >/dev/null
    local floor_times=() tool_times=() pair_ratios=() peak=0 r result
    for ((r = 0; r < runs; ++r)); do
        result="$(one_run "${floor_cmd[@]}")"
        floor_times+=("${result% *}")
        result="$(one_run "${tool_cmd[@]}")"
        tool_times+=("${result% *}")
        pair_ratios+=("$(awk -v f="${floor_times[r]}" -v t="${tool_times[r]}" 'BEGIN { printf "%.6f", t / f }')")
        if [[ "${result#* }" -gt "$peak" ]]; then
            peak="${result#* }"
        fi
    done
    local floor_median tool_median pair_median
    floor_median="$(printf '%s\n' "${floor_times[@]}" | median)"
    tool_median="$(printf '%s\n' "${tool_times[@]}" | median)"
    pair_median="$(printf '%s\n' "${pair_ratios[@]}" | median)"
    local verdict
    verdict="$(awk -v f="$floor_median" -v t="$tool_median" -v q="$pair_median" -v g="$target" \
        -v p="$peak" -v n="$name" \
        'BEGIN { r = t / f; printf "%-44s %10.1f %10.1f %7.3f %7.3f %7.2f %9.1f%s\n", n, f * 1000, t * 1000, r, q, g, p / 1024, (r > g) ? "  OVER" : "" }')"
    echo "$verdict"
    if [[ "$verdict" == *OVER ]]; then
        failed=1
    fi
}

measure "roi_quality s=0, 1 rectangle" 1.25 \
    "$io_floor" "$org1080" 1920 1080 "$work/s0/reconstructed.yuv" 1920 1080 -- \
    "$quality" 1920 1080 "$org1080" "$work/s0/reconstructed.yuv" "$work/full1080.txt" 0
measure "roi_quality s=0, 13 rectangles of 64x64" 1.25 \
    "$io_floor" "$org1080" 1920 1080 "$work/s0/reconstructed.yuv" 1920 1080 -- \
    "$quality" 1920 1080 "$org1080" "$work/s0/reconstructed.yuv" "$work/many1080.txt" 0
measure "roi_quality s=1 (rec 960x540), 1 rectangle" 2.0 \
    "$io_floor" "$org1080" 1920 1080 "$work/s1/reconstructed.yuv" 960 540 -- \
    "$quality" 1920 1080 "$org1080" "$work/s1/reconstructed.yuv" "$work/full540.txt" 1
measure "roi_quality s=1 (rec 960x540), 13 x 64x64" 2.0 \
    "$io_floor" "$org1080" 1920 1080 "$work/s1/reconstructed.yuv" 960 540 -- \
    "$quality" 1920 1080 "$org1080" "$work/s1/reconstructed.yuv" "$work/many540.txt" 1
measure "roi_quality s=2 (rec 480x270), 1 rectangle" 2.0 \
    "$io_floor" "$org1080" 1920 1080 "$work/s2/reconstructed.yuv" 480 270 -- \
    "$quality" 1920 1080 "$org1080" "$work/s2/reconstructed.yuv" "$work/full270.txt" 2
measure "roi_quality s=2 (rec 480x270), 13 x 64x64" 2.0 \
    "$io_floor" "$org1080" 1920 1080 "$work/s2/reconstructed.yuv" 480 270 -- \
    "$quality" 1920 1080 "$org1080" "$work/s2/reconstructed.yuv" "$work/many270.txt" 2
measure "roi_quality s=3, 1920x1088 (rec 240x136)" 2.0 \
    "$io_floor" "$org1088" 1920 1088 "$work/s3/reconstructed.yuv" 240 136 -- \
    "$quality" 1920 1088 "$org1088" "$work/s3/reconstructed.yuv" "$work/full136.txt" 3
# At 10 bits a frame is twice the bytes; the floor reads the same bytes as
# frames of twice the width.
measure "roi_quality 10-bit s=0, 1 rectangle" 1.25 \
    "$io_floor" "$org1080_10" 3840 1080 "$work/b10s0/reconstructed.yuv" 3840 1080 -- \
    "$quality" --bit-depth=10 1920 1080 "$org1080_10" "$work/b10s0/reconstructed.yuv" \
    "$work/full1080.txt" 0
measure "roi_quality 10-bit s=1 (rec 960x540), 1 rect" 2.0 \
    "$io_floor" "$org1080_10" 3840 1080 "$work/b10s1/reconstructed.yuv" 1920 540 -- \
    "$quality" --bit-depth=10 1920 1080 "$org1080_10" "$work/b10s1/reconstructed.yuv" \
    "$work/full540.txt" 1
# Against the tool itself: the same frames as Y4M, and the original piped in.
measure "roi_quality Y4M against raw, s=0" 1.05 \
    "$quality" 1920 1080 "$org1080" "$work/s0/reconstructed.yuv" "$work/full1080.txt" 0 -- \
    "$quality" 1920 1080 "$work/original.y4m" "$work/reconstructed.y4m" "$work/full1080.txt" 0
measure "roi_quality original piped against read, s=0" 1.1 \
    "$quality" 1920 1080 "$org1080" "$work/s0/reconstructed.yuv" "$work/full1080.txt" 0 -- \
    "$cpu_time_pipe" "$org1080" "$quality" 1920 1080 - "$work/s0/reconstructed.yuv" \
    "$work/full1080.txt" 0
# The reports: every PSNR figure of every frame into a JSON file; and the
# SSIM figures against Debian's ffmpeg and its ssim filter on one thread.
measure "roi_quality --json, s=0, 13 x 64x64" 1.3 \
    "$io_floor" "$org1080" 1920 1080 "$work/s0/reconstructed.yuv" 1920 1080 -- \
    "$quality" --json="$work/report.json" 1920 1080 "$org1080" "$work/s0/reconstructed.yuv" \
    "$work/many1080.txt" 0
if command -v ffmpeg >/dev/null; then
    measure "roi_quality --ssim against ffmpeg ssim, 1 rect" 0.5 \
        "$(command -v ffmpeg)" -nostdin -v error -threads 1 -filter_threads 1 \
        -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$work/s0/reconstructed.yuv" \
        -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$org1080" -lavfi ssim -f null - -- \
        "$quality" --ssim --json="$work/ssim.json" 1920 1080 "$org1080" \
        "$work/s0/reconstructed.yuv" "$work/full1080.txt" 0
else
    echo "(no ffmpeg on the PATH: the SSIM case is left out)"
fi
measure "roi_overlay, 3 rectangles" 1.2 \
    "$copy_floor" 1920 1080 "$org1080" "$work/copy.yuv" -- \
    "$overlay" 1920 1080 "$org1080" "$work/three1080.txt" "$work/overlay.yuv"
measure "roi_overlay, 13 rectangles of 64x64" 1.2 \
    "$copy_floor" 1920 1080 "$org1080" "$work/copy.yuv" -- \
    "$overlay" 1920 1080 "$org1080" "$work/many1080.txt" "$work/overlay.yuv"

echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) logical CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
