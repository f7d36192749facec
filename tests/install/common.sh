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

# Width and height of a PNG file, from its IHDR chunk: "<w>x<h>".
png_size() {
    local b
    [[ $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || return 1
    read -ra b < <(od -An -tu1 -j 16 -N 8 "$1")
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

# Runs roi_rd of directory `bin` on the fixture reports of its tests
# (tests/roi_rd/data: the published test vectors as standard and as JSON
# reports) and checks its tables, a BD-rate to 1e-9, its plots and an error.
#   run_rd <bin> <dir> <version>
run_rd() {
    local bin=$1 dir=$2 version=$3 data status size form
    data=$(cd "$here/../roi_rd/data" && pwd)
    mkdir -p "$dir/mplconfig"
    export MPLCONFIGDIR=$dir/mplconfig

    [[ $("$bin/roi_rd" --version) == "roi_rd $version" ]] || fail "roi_rd --version is not 'roi_rd $version'"
    for form in txt json; do
        status=0
        "$bin/roi_rd" bd --anchor "$data"/anchor_*."$form" --test "$data"/test_*."$form" \
            > "$dir/bd_$form.out" 2> "$dir/bd_$form.err" || status=$?
        [[ $status -eq 0 ]] || { cat "$dir/bd_$form.err" >&2; fail "$bin/roi_rd bd exited with $status"; }
        [[ ! -s $dir/bd_$form.err ]] || { cat "$dir/bd_$form.err" >&2; fail "roi_rd bd wrote to stderr"; }
        local expected=$data/bd_standard.expected
        [[ $form == txt ]] || expected=$data/bd_json.expected
        cmp -s "$dir/bd_$form.out" "$expected" ||
            fail "roi_rd bd on the $form reports printed:"$'\n'"$(cat "$dir/bd_$form.out")"
    done
    "$bin/roi_rd" bd --anchor "$data"/anchor_*.txt --test "$data"/test_*.txt --metric roi_psnr_y \
        --json > "$dir/bd.json" || fail "roi_rd bd --json failed"
    awk '/"bd_rate_percent"/ { v = $2 + 0; d = v + 0.465215420752807; found = 1
                               exit !(d < 1e-9 && d > -1e-9) }
         END { if (!found) exit 1 }' "$dir/bd.json" ||
        fail "roi_rd bd --json gives no BD-rate of -0.465215420752807 %: $(cat "$dir/bd.json")"

    "$bin/roi_rd" plot --anchor "$data"/anchor_*.txt --test "$data"/test_*.txt -o "$dir/rd.png" \
        2> "$dir/plot.err" || { cat "$dir/plot.err" >&2; fail "roi_rd plot failed"; }
    size=$(png_size "$dir/rd.png") || fail "roi_rd plot wrote no PNG file"
    [[ $size == 1000x400 ]] || fail "the plot of two metrics is $size, not 1000x400"
    "$bin/roi_rd" frames "$data"/anchor_1.json "$data"/test_1.json --metric psnr_y ssim_yuv \
        -o "$dir/frames.png" 2> "$dir/frames.err" || { cat "$dir/frames.err" >&2; fail "roi_rd frames failed"; }
    size=$(png_size "$dir/frames.png") || fail "roi_rd frames wrote no PNG file"
    [[ $size == 1000x800 ]] || fail "the per-frame plot of two measures is $size, not 1000x800"

    status=0
    "$bin/roi_rd" bd --anchor "$data"/anchor_[123].txt --test "$data"/test_*.txt \
        > "$dir/bad.out" 2> "$dir/bad.err" || status=$?
    [[ $status -eq 1 && ! -s $dir/bad.out && $(wc -l < "$dir/bad.err") -eq 1 ]] ||
        fail "roi_rd bd on a curve of three points: status $status, stderr: $(cat "$dir/bad.err")"
    grep -qx 'roi_rd: error: anchor curve of roi_psnr_y has 3 points: at least 4 (four rates) are needed' \
        "$dir/bad.err" || fail "roi_rd bd on a curve of three points said: $(cat "$dir/bad.err")"
}
