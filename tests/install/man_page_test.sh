#!/usr/bin/env bash
# Renders a manual page the way man does for a terminal and fails on any
# warning or error of the formatter, or when the page lacks its version.
#
#   man_page_test.sh <page> <"name version" of the footer>
set -euo pipefail
here=.
[[ ${BASH_SOURCE[0]} != */* ]] || here=${BASH_SOURCE[0]%/*}
source "$here/common.sh"

page=$1 footer=$2
need_tools groff
make_scratch

LC_ALL=C groff -ww -man -Tutf8 "$page" > "$scratch/page.txt" 2> "$scratch/warnings" ||
    { cat "$scratch/warnings" >&2; fail "groff failed on $page"; }
[[ ! -s $scratch/warnings ]] || { cat "$scratch/warnings" >&2; fail "groff warns about $page"; }
# Bold and underlined text is overstruck; take it out before looking.
sed 's/.\x08//g' "$scratch/page.txt" > "$scratch/plain.txt"
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' DIAGNOSTICS EXAMPLES; do
    grep -q "^$section\$" "$scratch/plain.txt" || fail "$page has no $section section"
done
[[ $(tail -n 1 "$scratch/plain.txt") == "$footer "* ]] ||
    fail "the footer of $page does not begin with '$footer': $(tail -n 1 "$scratch/plain.txt")"
echo "$page renders without warnings"
