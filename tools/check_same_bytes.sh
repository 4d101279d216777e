#!/usr/bin/env bash
# Checks that two wrap8x programs (the x86-64 one and the aarch64 one under
# qemu, say) behave the same byte for byte: for each case of a table of
# wraps and extractions, and for every file of a corpus extracted and its
# payload wrapped again, each runs in a folder of its own, and the folders
# must end the same: every file made, the status line on each stream and
# the exit status.
#
#   tools/check_same_bytes.sh [--emulator "WORDS"] [--corpus DIR] REFERENCE OTHER
#
# OTHER runs under the emulator's words (qemu-aarch64-static). The corpus is
# a folder with a MANIFEST.tsv whose column "file" names its files; without
# --corpus, or where it has none, the table alone is run, and it says so.
set -euo pipefail
check=check_same_bytes
source "$(dirname "$0")/check_lib.sh"
emulator=""
corpus=""
while [ $# -gt 2 ]; do
  case $1 in
  --emulator) emulator=$2; shift 2 ;;
  --corpus) corpus=$2; shift 2 ;;
  *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--emulator WORDS] [--corpus DIR] REFERENCE OTHER" >&2; exit 2; }
reference=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
other=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

# The inputs of the table.
inputs=$scratch/inputs
mkdir "$inputs"
: >"$inputs/EMPTY.bin"
printf '\001' >"$inputs/ONE.bin"
printf '\336*HELLO WORLD*' >"$inputs/HELLO.bin"
head -c 65460 /dev/urandom >"$inputs/MAX.bin"
head -c 65461 /dev/urandom >"$inputs/OVER.bin"
head -c 65537 /dev/urandom >"$inputs/HUGE.bin"
"$reference" GOOD -if "$inputs/HELLO.bin" -of "$inputs/GOOD.8xp" >/dev/null
"$reference" BIG -if "$inputs/MAX.bin" -of "$inputs/BIG.8xv" -type appv >/dev/null
head -c 60 "$inputs/GOOD.8xp" >"$inputs/SHORT.8xp"
cp "$inputs/GOOD.8xp" "$inputs/BADSUM.8xp"
printf 'X' | dd of="$inputs/BADSUM.8xp" bs=1 seek=75 conv=notrunc 2>/dev/null

cases=0
# same NAME ARGS...: runs both programs with ARGS in fresh folders holding
# the inputs, and compares the folders.
same() {
  local name=$1 program dir
  shift
  for program in reference other; do
    dir=$scratch/run/$program
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -l "$inputs"/* "$dir/"
    local -a command=("$reference")
    # shellcheck disable=SC2206 # the emulator's words
    [ $program = reference ] || command=($emulator "$other")
    local status=0
    (cd "$dir" && "${command[@]}" "$@" <"$dir/HELLO.bin" >"$dir/.stdout" 2>"$dir/.stderr") ||
      status=$?
    echo "$status" >"$dir/.status"
  done
  diff -r "$scratch/run/reference" "$scratch/run/other" >"$scratch/diff" ||
    fail "$name: the two differ: $(head -c 2000 "$scratch/diff")"
  cases=$((cases + 1))
}

same "a protected program" HELLO
same "a program" HELLO -type prgm
same "an archived appvar" HELLO -type appv -mem arc
same "version 300" HELLO -version 300
same "version -1" HELLO -version -1
same "version text" HELLO -version 12ab
same "a comment of 50 bytes" HELLO -comment "$(printf '%050d' 7)"
same "a comment not in ASCII" HELLO -comment "Grüße, 世界"
same "a name with _" A_B -if HELLO.bin
same "a name of 12 bytes" LONGNAME1234 -if HELLO.bin
same "an empty name" "" -if HELLO.bin
same "an empty payload" EMPTY
same "a payload of one byte" ONE -type appv
same "the largest payload" MAX -type appv
same "a payload one byte too large" OVER
same "an input past the buffer" HUGE
same "a prefix" GOOD ./ -mode from -type prgm
same "standard input and output" PIPE -if . -of .
same "extracting" -mode from -if GOOD.8xp -of out.bin
same "extracting the largest file" -mode from -if BIG.8xv -of big.bin
same "extracting to standard output" -mode from -if GOOD.8xp -of .
same "a truncated file" -mode from -if SHORT.8xp -of out.bin
same "a bad checksum" -mode from -if BADSUM.8xp -of out.bin
same "a missing input" NOPE
same "no name" -if HELLO.bin
same "an unknown option" HELLO -size 3
same "a missing value" HELLO -type
table=$cases

if [ -n "$corpus" ] && [ -f "$corpus/MANIFEST.tsv" ]; then
  column=$(head -1 "$corpus/MANIFEST.tsv" | tr '\t' '\n' | grep -nx file | cut -d: -f1)
  [ -n "$column" ] || fail "$corpus/MANIFEST.tsv has no column file"
  while IFS= read -r file; do
    cp "$corpus/$file" "$inputs/CORPUS"
    same "$file, extracted" -mode from -if CORPUS -of CORPUS.bin
    if [ -f "$scratch/run/reference/CORPUS.bin" ]; then
      cp "$scratch/run/reference/CORPUS.bin" "$inputs/CORPUS.bin"
      same "$file, its payload wrapped again" AGAIN -if CORPUS.bin -type appv -comment "$file"
      rm "$inputs/CORPUS.bin"
    fi
  done < <(tail -n +2 "$corpus/MANIFEST.tsv" | cut -f"$column")
  echo "$check: $table cases of the table and $((cases - table)) of the corpus in $corpus give the same bytes"
else
  echo "$check: $table cases of the table give the same bytes; no corpus was given or found (${corpus:-none})"
fi
