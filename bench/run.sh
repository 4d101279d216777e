#!/usr/bin/env bash
# Whole-process cost of wrap8x, next to cp of the same file in the same run:
#   - instructions per run, counted by callgrind (repeatable on a busy machine),
#     beside a floor: bench/floor.cc, the least a conversion can do, built
#     with -O3;
#   - wall time with hyperfine: wrap8x and cp timed together in each of several
#     rounds, each run writing a new file, and the median of the rounds'
#     ratios of their median times.
# Four conversions: a 65,460-byte payload to a variable file and back, and an
# empty payload both ways; then, reported without a target, what replacing an
# existing file costs on top (its flush to the disk). Builds the release
# preset first. Prints a table and exits 1 when a figure misses its target.
# Not part of the test suite.
#   bench/run.sh [ROUNDS [RUNS]]      (default 11 rounds of 60 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}
runs=${2:-60}

# Targets: instructions for the largest and the empty conversions, and the
# wall-time ratio to cp.
MAX_INSTRUCTIONS_LARGE=180000
MAX_INSTRUCTIONS_EMPTY=60000
MAX_WALL_RATIO=0.80

need=()
command -v valgrind >/dev/null || need+=(valgrind)
command -v hyperfine >/dev/null || need+=(hyperfine)
tools/apt_install.sh "${need[@]}"

cmake --workflow --preset release >/dev/null
wrap8x=$PWD/build/wrap8x
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Static, as the release wrap8x is, so that both pay the same start-up.
${CXX:-g++} -std=c++20 -O3 -static bench/floor.cc -o "$work/floor"
floor=$work/floor
cd "$work"
yes 'wrap8x benchmark payload' | head -c 65460 >large.bin || true
: >empty.bin
"$wrap8x" LARGE -if large.bin -of large.8xp >/dev/null
"$wrap8x" EMPTY -if empty.bin -of empty.8xp >/dev/null

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}

# Times wrap8x and cp of the same input with hyperfine, in ROUNDS rounds of
# RUNS runs each, and prints the medians of wrap8x's and cp's median times (in
# microseconds) and of the rounds' ratios between them. PREPARE runs before
# every run of either.
wall() {
  local prepare=$1 input=$2
  shift 2
  local round
  for ((round = 0; round < rounds; round++)); do
    hyperfine -N --style none --warmup 5 --runs "$runs" --export-csv round.csv \
      --prepare "$prepare" "$wrap8x $*" "cp $input copy.out" >/dev/null 2>&1
    # Columns: command,mean,stddev,median,...; the first data row is wrap8x.
    awk -F, 'NR == 2 { v = $4 } NR == 3 { c = $4 } END { print v * 1e6, c * 1e6, v / c }' round.csv
  done | awk '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { v[NR] = $1; c[NR] = $2; r[NR] = $3 }
    END { printf "%.0f %.0f %.3f\n", median(v, NR), median(c, NR), median(r, NR) }'
}

status=0
printf '%-26s %11s %11s %11s %9s %9s %7s\n' conversion "wrap8x instr" "floor instr" "cp instr" \
  "wrap8x us" "cp us" ratio
# Every run writes a new file: the output and cp's copy are removed first.
NEW_FILE="rm -f out.8xp out.bin copy.out"
run_case() {
  local label=$1 limit=$2 input=$3 floor_input=$4
  shift 4
  local iv if ic
  rm -f out.8xp out.bin
  iv=$(instructions "$wrap8x" "$@")
  if=-
  [ "$floor_input" = - ] || if=$(instructions "$floor" "$floor_input" floor.out)
  ic=$(instructions cp "$input" copy.out)
  read -r tv tc ratio < <(wall "$NEW_FILE" "$input" "$@")
  local verdict=ok
  if ((iv > limit)) || awk -v r="$ratio" -v m="$MAX_WALL_RATIO" 'BEGIN { exit !(r > m) }'; then
    verdict=MISSED
    status=1
  fi
  printf '%-26s %11s %11s %11s %9s %9s %7s %s\n' "$label" "$iv" "$if" "$ic" "$tv" "$tc" "$ratio" "$verdict"
}
run_case "to, 65460 bytes" $MAX_INSTRUCTIONS_LARGE large.bin large.bin LARGE -if large.bin -of out.8xp
run_case "from, 65460 bytes" $MAX_INSTRUCTIONS_LARGE large.8xp - -mode from -if large.8xp -of out.bin
run_case "to, empty" $MAX_INSTRUCTIONS_EMPTY empty.bin empty.bin EMPTY -if empty.bin -of out.8xp
run_case "from, empty" $MAX_INSTRUCTIONS_EMPTY empty.8xp - -mode from -if empty.8xp -of out.bin
# Replacing an existing file adds its flush to the disk (fdatasync) before
# the rename; cp, which truncates the old file in place, does none.
"$wrap8x" LARGE -if large.bin -of out.8xp >/dev/null
cp large.bin copy.out
read -r tv tc ratio < <(wall true large.bin LARGE -if large.bin -of out.8xp)
printf '%-26s %11s %11s %11s %9s %9s %7s %s\n' "to, 65460 bytes, replacing" - - - "$tv" "$tc" "$ratio" "(no target)"
printf 'targets: instructions <= %s (65460 bytes), <= %s (empty); wall ratio to cp <= %s for a new file\n' \
  $MAX_INSTRUCTIONS_LARGE $MAX_INSTRUCTIONS_EMPTY $MAX_WALL_RATIO
printf '%s, %s, %s cores, %s\n' "$(date -u +%F)" "$(uname -m)" "$(nproc)" \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
exit $status
