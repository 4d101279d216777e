#!/usr/bin/env bash
# Runs the fuzzers, each for SECONDS (default 30), in the fuzz build.
#   cmake --workflow --preset fuzz && fuzz/run.sh 600
# Seeds are variable files made by the built wrap8x, written into the build
# tree afresh each run; what the fuzzers find worth keeping stays in
# build-fuzz/fuzz-corpus/ for the next run. A crash or a failed property
# check stops the run, saves the input under build-fuzz/fuzz-artifacts/ and
# makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${WRAP8X_FUZZ_BUILD:-build-fuzz}
wrap8x=$build/wrap8x
seeds=$build/fuzz-seeds
# Past the buffer's 65,536 bytes, and past the 53 header bytes of the round
# trip's input on top: libFuzzer's own limit grows from 4,096 only slowly,
# and the bounds that matter lie far beyond that.
max_len=70000
rm -rf "$seeds"
mkdir -p "$seeds/decode" "$seeds/round_trip" "$seeds/c_api" "$seeds/payloads" \
         "$build/fuzz-artifacts" "$build/fuzz-corpus/decode" \
         "$build/fuzz-corpus/round_trip" "$build/fuzz-corpus/c_api"

# payload N: a file of N bytes of text, for the inputs at the limits.
payload() {
  local file=$seeds/payloads/$1
  yes 'wrap8x fuzz seed' | head -c "$1" >"$file" || true
  printf '%s\n' "$file"
}

# Variable files in every form the encoder makes, and two it does not: an
# entry without version and flag bytes, and a third marker byte of 0x0F.
d=$seeds/decode
"$wrap8x" HELLO examples/ -of "$d/default.8xp" >/dev/null
"$wrap8x" MY_VAR examples/ -if examples/HELLO.bin -of "$d/appv.8xv" -type appv \
  -mem arc -version 7 -comment "a comment" >/dev/null
"$wrap8x" E -if /dev/null -of "$d/empty.8xp" -type prgm >/dev/null
printf '**TI83F*\x1a\x0a\x00%-42s\x13\x00\x0b\x00\x04\x00\x06A\0\0\0\0\0\0\0\x04\x00\x02\x00AB\xdf\x00' \
  "short entry" >"$d/short.8xp"
cp "$d/default.8xp" "$d/marker.8xp"
printf '\x0f' | dd of="$d/marker.8xp" bs=1 seek=10 conv=notrunc status=none
# At the limits: the largest file, of the largest payload (65,460 bytes, a
# file of 65,536, all that the input buffer holds); a file of one byte less
# with a byte after its checksum, 65,536 bytes too; and the largest file with
# one byte more, which the program would not read.
"$wrap8x" LARGEST -if "$(payload 65460)" -of "$d/largest.8xp" >/dev/null
"$wrap8x" TRAILING -if "$(payload 65459)" -of "$d/trailing.8xp" >/dev/null
printf 'x' >>"$d/trailing.8xp"
cp "$d/largest.8xp" "$d/one_past.8xp"
printf 'x' >>"$d/one_past.8xp"

# Round trip: 42 comment bytes, 8 name bytes, type, version, archived, payload.
r=$seeds/round_trip
round_trip_seed() {
  { printf '%-42s' "$2"; printf 'HELLO\0\0\0\x06\x00\x00'; cat "$3"; } >"$r/$1"
}
round_trip_seed hello hi examples/HELLO.bin
{ printf 'c%.0s' $(seq 42); printf 'A_B_C_D_\x15\xff\x01'; } >"$r/full_fields"
# The largest payload that encodes, the smallest that does not, and the
# largest that the input buffer holds.
for n in 65460 65461 65536; do
  round_trip_seed "payload_$n" "$n bytes" "$(payload $n)"
done

# The C API: a first byte that chooses the direction (bit 0 for from), then
# the name, the type, the comment and the input's name, each a length byte
# (15 for none) and its bytes, then the input.
c=$seeds/c_api
{ printf '\x01\x05HELLO\x0f\x0f\x09HELLO.8xp'; cat "$d/default.8xp"; } >"$c/extract"
{ printf '\x00\x01A\x04prgm\x02hi\x08GAME.8xp'; printf 'PK\x03\x04'; } >"$c/wrap_zip"
{ printf '\x01\x01G\x0f\x0f\x0f'; cat "$d/short.8xp"; } >"$c/short_entry"

for fuzzer in decode round_trip c_api; do
  echo "== ${fuzzer}_fuzzer for ${seconds}s"
  "$build/${fuzzer}_fuzzer" -max_total_time="$seconds" -max_len=$max_len \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/${fuzzer}-" \
    "$build/fuzz-corpus/$fuzzer" "$seeds/$fuzzer"
done
