#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset) when needed, writes their seed
# corpus into <build>/fuzz-seeds/<target>/, runs every target for the given
# number of seconds and prints the executions and coverage of each.
#
#   tests/fuzz/run_fuzzers.sh <seconds-per-target> [<target>...]
#
# Environment:
#   ROI_FUZZ_BUILD_DIR  build directory (default build/fuzz, the preset's)
#   ROI_FUZZ_PARALLEL   targets run at the same time (default 1)
#   ROI_BUILD_JOBS      parallel build jobs (default 2)
#
# New inputs a run finds go to <build>/fuzz-corpus/<target>/ and are reused
# by the next run; an input that breaks a property or crashes is kept as
# <build>/fuzz-artifacts/<target>-crash-* and ends the script with status 1.
set -euo pipefail

if (($# < 1)) || ! [[ $1 =~ ^[0-9]+$ ]] || (($1 < 1)); then
    echo "usage: $0 <seconds-per-target> [<target>...]" >&2
    exit 2
fi
seconds=$1
shift

root="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${ROI_FUZZ_BUILD_DIR:-$root/build/fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
parallel="${ROI_FUZZ_PARALLEL:-1}"
jobs="${ROI_BUILD_JOBS:-2}"
all_targets=(roi_reader overlay_draw frame_psnr downsample y4m frame_figures)
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")

cd "$root"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake --preset fuzz -B "$build"
fi
cmake --build "$build" --target roi_fuzzers -j "$jobs"

bin="$build/tests/fuzz"
seeds="$build/fuzz-seeds"
"$bin/roi_fuzz_corpus_gen" "$seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}"

mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"
run_one() {
    local target=$1
    mkdir -p "$build/fuzz-corpus/$target"
    "$bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
        -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-artifacts/$target-" \
        "$build/fuzz-corpus/$target" "$seeds/$target" >"$build/fuzz-logs/$target.log" 2>&1
}

declare -A status
pending=("${targets[@]}")
while ((${#pending[@]})); do
    batch=("${pending[@]:0:$parallel}")
    pending=("${pending[@]:$parallel}")
    pids=()
    for target in "${batch[@]}"; do
        echo "== fuzz_$target: ${seconds} s" >&2
        run_one "$target" &
        pids+=($!)
    done
    for k in "${!batch[@]}"; do
        if wait "${pids[$k]}"; then
            status[${batch[$k]}]=ok
        else
            status[${batch[$k]}]=FAILED
        fi
    done
done

failed=0
printf '\n%-14s %-7s %12s %8s %7s %7s %10s\n' target result executions exec/s cov ft corpus
for target in "${targets[@]}"; do
    log="$build/fuzz-logs/$target.log"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
    printf '%-14s %-7s %12s %8s %7s %7s %10s\n' "$target" "${status[$target]}" \
        "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
    if [[ ${status[$target]} != ok ]]; then
        failed=1
    fi
done
echo "(cov: instrumented edges reached; ft: coverage features; corpus: inputs/bytes kept)"
if ((failed)); then
    for target in "${targets[@]}"; do
        if [[ ${status[$target]} != ok ]]; then
            echo >&2
            echo "== fuzz_$target failed; end of $build/fuzz-logs/$target.log:" >&2
            tail -n 40 "$build/fuzz-logs/$target.log" >&2
        fi
    done
    exit 1
fi
