#!/usr/bin/env bash
# The system calls of one whole run of wrap8x, counted by `strace -c -f`,
# for the ways it writes an output file: a new file, the replacement of a
# plain 76-byte file (the variable file of an empty payload, as a build
# writes it again), and, without a target, a file written in place (one with
# a second name) and standard output. Builds the release preset first, or
# counts the runs of the wrap8x given. Prints a table and exits 1 when a
# count misses its target. Not part of the test suite.
#   bench/syscalls.sh [WRAP8X]
set -euo pipefail
cd "$(dirname "$0")/.."

MAX_NEW_FILE=40
MAX_REPLACEMENT=50

command -v strace >/dev/null || tools/apt_install.sh strace
if [ $# -gt 0 ]; then
  wrap8x=$(realpath "$1")
else
  cmake --workflow --preset release >/dev/null
  wrap8x=$PWD/build/wrap8x
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: >empty.bin

# The calls of one run of wrap8x with these arguments: the "total" row of
# strace's summary (its columns: % time, seconds, usecs/call, calls, ...).
calls() {
  strace -c -f -o summary "$wrap8x" EMPTY -if empty.bin "$@" >/dev/null 2>&1
  awk '$NF == "total" { print $4 }' summary
}

status=0
printf '%-34s %6s %7s\n' case calls target
row() {
  local label=$1 limit=$2 n
  shift 2
  n=$(calls "$@")
  local verdict=
  if [ "$limit" != - ]; then
    verdict=ok
    if ((n > limit)); then
      verdict=MISSED
      status=1
    fi
  fi
  printf '%-34s %6s %7s %s\n' "$label" "$n" "$limit" "$verdict"
}
rm -f out.8xp
row "a new file" $MAX_NEW_FILE -of out.8xp
row "replacing a plain 76-byte file" $MAX_REPLACEMENT -of out.8xp
ln out.8xp link.8xp
row "in place (a second name)" - -of out.8xp
row "standard output" - -of .
printf '%s, %s, %s\n' "$(date -u +%F)" "$(uname -r)" "$(strace -V | head -n 1)"
exit $status
