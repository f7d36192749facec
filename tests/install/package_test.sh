#!/usr/bin/env bash
# Builds the Debian package with cpack into a scratch directory and checks it:
# file name, control fields, contents with owners and modes, checksums, the
# compressed manual pages, stripped programs; then unpacks it and runs the
# programs from the unpacked tree on a generated sample (roi_rd on the fixture
# reports of its tests).
#
#   package_test.sh <cpack> <build-dir> <config> <name> <version> <section> <maintainer>
#                   <roi_sample_gen> <roi_quality> <roi_overlay> <runtime-linked-in>
#
# <runtime-linked-in> is ON when the build links the C++ runtime into the
# programs, OFF when they load the shared one.
set -euo pipefail
here=.
[[ ${BASH_SOURCE[0]} != */* ]] || here=${BASH_SOURCE[0]%/*}
source "$here/common.sh"

cpack=$1 build=$2 config=$3 name=$4 version=$5 section=$6 maintainer=$7
sample_gen=$8 built_quality=$9 built_overlay=${10} runtime_linked_in=${11}

# dpkg-shlibdeps and file are what CPack needs to find the dependencies.
need_tools dpkg dpkg-deb dpkg-shlibdeps file gzip md5sum readelf
make_scratch "$build/tests/install"

cpack_args=(-G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out")
[[ -z $config ]] || cpack_args+=(-C "$config")
(cd "$scratch" && "$cpack" "${cpack_args[@]}") > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
deb=$scratch/out/${name}_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$scratch/out")"

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    [[ $value == "$2" ]] || fail "control field $1 is '$value' instead of '$2'"
}
expect_field Package "$name"
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Maintainer "$maintainer"
expect_field Section "$section"
expect_field Priority optional
depends=$(field Depends)
[[ $depends =~ (^|, )libc6\ \(\>=\ [0-9] ]] || fail "Depends lacks a versioned libc6: '$depends'"
# The C++ runtime is a dependency exactly when the programs load it: a build
# that links it in must leave neither the shared runtime nor its support
# library among what they load, nor among the package's dependencies.
needed=$(readelf -d "$built_quality" "$built_overlay")
case $runtime_linked_in in
ON)
    [[ $needed != *'[libstdc++.so'* && $needed != *'[libgcc_s.so'* ]] ||
        fail "a program loads the shared C++ runtime although the build links it in"
    [[ ! $depends =~ libstdc\+\+|libgcc-s ]] ||
        fail "Depends names the C++ runtime, which no program loads: '$depends'"
    ;;
OFF)
    [[ $needed == *'[libstdc++.so'* ]] || fail "no program loads the shared C++ runtime"
    [[ $depends =~ (^|, )libstdc\+\+6 ]] || fail "Depends lacks libstdc++6: '$depends'"
    ;;
*) fail "runtime-linked-in must be ON or OFF, not '$runtime_linked_in'" ;;
esac
# roi_rd is a Python 3 script on numpy, scipy and matplotlib.
for python_package in python3 python3-numpy python3-scipy python3-matplotlib; do
    [[ $depends =~ (^|, )$python_package(,|$| ) ]] || fail "Depends lacks $python_package: '$depends'"
done
description=$(field Description)
summary=${description%%$'\n'*}
# CPack's own default summary is "<project> built using CMake".
[[ -n $summary && $summary != *"built using CMake"* ]] || fail "bad description summary: '$summary'"
[[ $(printf '%s\n' "$description" | wc -l) -ge 5 ]] || fail "no extended description: '$description'"

# Contents: owners, modes and paths of every file.
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k 3)
expected="-rwxr-xr-x root/root ./usr/bin/roi_overlay
-rwxr-xr-x root/root ./usr/bin/roi_quality
-rwxr-xr-x root/root ./usr/bin/roi_rd
-rw-r--r-- root/root ./usr/share/man/man1/roi_overlay.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/roi_quality.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/roi_rd.1.gz
$(cd "$here/../../roi_rd/roird" && ls -- *.py | LC_ALL=C sort |
    sed 's|^|-rw-r--r-- root/root ./usr/share/roi-tools/roird/|')"
[[ $listing == "$expected" ]] || fail "package contents:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
! dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -v '^root/root$' >&2 || fail "files not owned by root"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
(cd "$root" && dpkg-deb -I "$deb" md5sums | md5sum --quiet -c -) >&2 ||
    fail "md5sums of the package do not match its files"

for program in roi_quality roi_overlay roi_rd; do
    if [[ $program == roi_rd ]]; then
        [[ $(head -n 1 "$root/usr/bin/roi_rd") == '#!/usr/bin/python3' ]] ||
            fail "roi_rd does not begin with #!/usr/bin/python3"
    else
        file_type=$(file -b "$root/usr/bin/$program")
        [[ $file_type == *ELF* && $file_type == *", stripped"* ]] ||
            fail "$program is not a stripped ELF program: $file_type"
    fi
    page=$root/usr/share/man/man1/$program.1.gz
    gzip -dc "$page" > "$scratch/$program.1" || fail "$page is not a valid gzip file"
    grep -q "^\.TH .*\"roi_tools $version\"" "$scratch/$program.1" ||
        fail "$page does not carry version $version"
    if command -v groff > /dev/null 2>&1; then
        warnings=$(groff -ww -man -Tutf8 "$scratch/$program.1" 2>&1 > /dev/null)
        [[ -z $warnings ]] || fail "$page renders with warnings: $warnings"
    fi
done

run_tools "$root/usr/bin" "$scratch/run" "$sample_gen" "$built_quality" "$built_overlay"
run_rd "$root/usr/bin" "$scratch/rd" "$version"
echo "package $(basename "$deb"): control fields, contents and checksums right, all three programs run"
