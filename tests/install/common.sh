# Helpers of the install and package tests, sourced by their scripts.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed"
    done
}

# A scratch directory, removed when the script ends, under the directory
# given (programs are run from there, which a noexec /tmp would forbid) or
# else under TMPDIR.
make_scratch() {
    local parent=${1:-${TMPDIR:-/tmp}}
    mkdir -p "$parent"
    scratch=$(mktemp -d "$parent/roi-install-test.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# Checks a roi_quality report of `frames` frames with a coded stream: frame
# lines "i<TAB>Y<TAB>U<TAB>V", an empty line, "rate<TAB>Y<TAB>U<TAB>V", an
# empty line; every value a finite number with four decimals.
check_report() {
    local report=$1 frames=$2
    awk -F '\t' -v frames="$frames" '
        function number(v) { return v ~ /^-?[0-9]+\.[0-9][0-9][0-9][0-9]$/ }
        NR <= frames {
            if (NF != 4 || $1 != NR - 1 || !number($2) || !number($3) || !number($4)) {
                print "bad frame line " NR ": " $0; bad = 1
            }
            next
        }
        NR == frames + 1 || NR == frames + 3 {
            if ($0 != "") { print "line " NR " is not empty: " $0; bad = 1 }
            next
        }
        NR == frames + 2 {
            if (NF != 4 || !number($1) || !number($2) || !number($3) || !number($4)) {
                print "bad summary line: " $0; bad = 1
            }
            next
        }
        { print "extra line " NR ": " $0; bad = 1 }
        END {
            if (NR != frames + 3) { print NR " lines instead of " frames + 3; bad = 1 }
            exit bad
        }' "$report" >&2 || fail "malformed report $report"
}

# Runs the programs of directory `bin` on a generated sample in `dir` and
# checks their exit status, their output and that they produce what the
# programs of the build tree produce.
#   run_tools <bin> <dir> <roi_sample_gen> <built roi_quality> <built roi_overlay>
run_tools() {
    local bin=$1 dir=$2 sample_gen=$3 built_quality=$4 built_overlay=$5
    local w=64 h=48 frames=5 fps=25 status
    mkdir -p "$dir"
    "$sample_gen" "$dir" "$w" "$h" "$frames" > "$dir/sample_gen.log" 2>&1 ||
        { cat "$dir/sample_gen.log" >&2; fail "roi_sample_gen failed"; }

    status=0
    "$bin/roi_overlay" "$w" "$h" "$dir/original.yuv" "$dir/roi.txt" "$dir/overlay.yuv" \
        > "$dir/overlay.out" 2> "$dir/overlay.err" || status=$?
    [[ $status -eq 0 ]] || { cat "$dir/overlay.err" >&2; fail "$bin/roi_overlay exited with $status"; }
    [[ ! -s $dir/overlay.err ]] || { cat "$dir/overlay.err" >&2; fail "roi_overlay wrote to stderr"; }
    printf 'Draw ROI is done!\n' | cmp -s - "$dir/overlay.out" ||
        fail "roi_overlay printed '$(cat "$dir/overlay.out")' instead of 'Draw ROI is done!'"
    [[ $(stat -c %s "$dir/overlay.yuv") -eq $(stat -c %s "$dir/original.yuv") ]] ||
        fail "overlay.yuv and original.yuv differ in size"
    ! cmp -s "$dir/overlay.yuv" "$dir/original.yuv" || fail "roi_overlay drew no outline"
    "$built_overlay" "$w" "$h" "$dir/original.yuv" "$dir/roi.txt" "$dir/overlay_built.yuv" \
        > /dev/null || fail "the built roi_overlay failed"
    cmp -s "$dir/overlay.yuv" "$dir/overlay_built.yuv" ||
        fail "$bin/roi_overlay and the built roi_overlay draw differently"

    status=0
    "$bin/roi_quality" "$w" "$h" "$dir/original.yuv" "$dir/reconstructed.yuv" "$dir/roi.txt" \
        0 0 0 "$dir/stream.bin" "$fps" > "$dir/quality.out" 2> "$dir/quality.err" || status=$?
    [[ $status -eq 0 ]] || { cat "$dir/quality.err" >&2; fail "$bin/roi_quality exited with $status"; }
    [[ ! -s $dir/quality.err ]] || { cat "$dir/quality.err" >&2; fail "roi_quality wrote to stderr"; }
    check_report "$dir/quality.out" "$frames"
    # Bit rate: the stream's kbit over the playing time of the frames.
    local size rate expected
    size=$(stat -c %s "$dir/stream.bin")
    rate=$(awk -F '\t' -v line=$((frames + 2)) 'NR == line { print $1 }' "$dir/quality.out")
    expected=$(awk -v size="$size" -v n="$frames" -v fps="$fps" \
        'BEGIN { printf "%.4f", size * 0.008 / (n / fps) }')
    [[ $rate == "$expected" ]] || fail "bit rate $rate instead of $expected for $size bytes"
    "$built_quality" "$w" "$h" "$dir/original.yuv" "$dir/reconstructed.yuv" "$dir/roi.txt" \
        0 0 0 "$dir/stream.bin" "$fps" > "$dir/quality_built.out" || fail "the built roi_quality failed"
    cmp -s "$dir/quality.out" "$dir/quality_built.out" ||
        fail "$bin/roi_quality and the built roi_quality report differently"
}
