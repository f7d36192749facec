#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what arrives there:
# the three programs in bin/, the modules of roi_rd in share/roi-tools/ and the
# manual pages, carrying the project version, in share/man/man1/, nothing
# else; and that the installed programs run on a generated sample (roi_rd on
# the fixture reports of its tests).
#
#   install_test.sh <cmake> <build-dir> <config> <version> <roi_sample_gen> <roi_quality> <roi_overlay>
set -euo pipefail
here=.
[[ ${BASH_SOURCE[0]} != */* ]] || here=${BASH_SOURCE[0]%/*}
source "$here/common.sh"

cmake=$1 build=$2 config=$3 version=$4 sample_gen=$5 built_quality=$6 built_overlay=$7
make_scratch "$build/tests/install"
prefix=$scratch/prefix

install_args=(--install "$build" --prefix "$prefix")
[[ -z $config ]] || install_args+=(--config "$config")
"$cmake" "${install_args[@]}" > "$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

expected="bin/roi_overlay
bin/roi_quality
bin/roi_rd
share/man/man1/roi_overlay.1
share/man/man1/roi_quality.1
share/man/man1/roi_rd.1
$(cd "$here/../../roi_rd/roird" && ls -- *.py | LC_ALL=C sort | sed 's|^|share/roi-tools/roird/|')"
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] ||
    fail "installed files under the prefix:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"

for program in roi_quality roi_overlay roi_rd; do
    [[ -x $prefix/bin/$program ]] || fail "$prefix/bin/$program is not executable"
    page=$prefix/share/man/man1/$program.1
    title=$(grep -m 1 '^\.TH ' "$page") || fail "$page has no .TH line"
    [[ $title == *"\"roi_tools $version\""* ]] || fail "$page does not carry version $version: $title"
    ! grep -n '@[A-Za-z_]*@' "$page" >&2 || fail "$page holds unreplaced placeholders"
done

run_tools "$prefix/bin" "$scratch/run" "$sample_gen" "$built_quality" "$built_overlay"
run_rd "$prefix/bin" "$scratch/rd" "$version"
echo "installed into a prefix: programs and manual pages in place, all three programs run"
