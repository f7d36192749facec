#!/usr/bin/env bash
# Every message that the programs can print must be documented in their
# manual pages, word for word. The messages are taken from the string
# literals of the sources: those that begin with "ERROR:" or "Usage:" or end
# with "!". A literal with printf conversions is split at them, and each of
# its pieces of eight characters or more must appear.
#
#   roi_quality/*.cpp  ->  roi_quality.1
#   roi_overlay/*.cpp  ->  roi_overlay.1
#   common/*.cpp       ->  both pages, but for the messages of frame writing,
#                          which only roi_overlay does
#
#   man_messages_test.sh <source-dir> <roi_quality.1> <roi_overlay.1>
set -euo pipefail
here=.
[[ ${BASH_SOURCE[0]} != */* ]] || here=${BASH_SOURCE[0]%/*}
source "$here/common.sh"

src=$1 quality_page=$2 overlay_page=$3
need_tools groff
make_scratch

# Page text on very long lines without hyphenation or overstriking, white
# space runs squeezed to single spaces, on one line.
render() {
    LC_ALL=C groff -man -Tutf8 -P-cbou -rLL=5000n -rHY=0 "$1" 2> /dev/null |
        tr -s ' \t\n' '   '
}
render "$quality_page" > "$scratch/roi_quality.txt"
render "$overlay_page" > "$scratch/roi_overlay.txt"

# The message pieces of the given sources, one per line.
pieces() {
    grep -ho '"\([^"\\]\|\\.\)*"' "$@" |
        sed -e 's/^"//' -e 's/"$//' -e 's/\\[nt]/ /g' -e 's/^ *//' -e 's/ *$//' |
        grep -E '^(ERROR:|Usage:)|!$' |
        sed -e 's/%[-+ #0-9.]*[a-zA-Z]*/\n/g' -e 's/%$/\n/' |
        sed -e 's/^ *//' -e 's/ *$//' |
        awk 'length($0) >= 8' | LC_ALL=C sort -u
}

missing=0
checked=0
# check <page-text> <exempt-pattern> <sources...>
check() {
    local text=$1 exempt=$2 piece
    shift 2
    while IFS= read -r piece; do
        if [[ -n $exempt && $piece =~ $exempt ]]; then
            continue
        fi
        checked=$((checked + 1))
        if ! grep -qF -- "$piece" "$text"; then
            echo "not in $(basename "$text" .txt).1: \"$piece\"" >&2
            missing=$((missing + 1))
        fi
    done < <(pieces "$@")
}
check "$scratch/roi_quality.txt" '' "$src"/roi_quality/*.cpp
check "$scratch/roi_overlay.txt" '' "$src"/roi_overlay/*.cpp
check "$scratch/roi_quality.txt" 'while writing for output file' "$src"/common/*.cpp
check "$scratch/roi_overlay.txt" '' "$src"/common/*.cpp

# The sources hold well over a dozen messages; finding fewer means that the
# literals were not found, not that all is documented.
[[ $checked -ge 20 ]] || fail "only $checked message pieces found in $src"
[[ $missing -eq 0 ]] || fail "$missing of $checked message pieces are not documented"
echo "all $checked message pieces are documented"
