#!/usr/bin/env bash
# Runs the Makefile rules that README.md shows, taken from it, with an
# installed wrap8x, and checks the variable files they make byte for byte.
#
#   tools/check_make_rules.sh (--prefix DIR | --build-dir DIR)
#
# --prefix: an installed or unpacked wrap8x; --build-dir: a build, installed
# into a scratch prefix first. Exits with 77 (skipped) without make. A wrap8x
# for another processor runs under WRAP8X_EMULATOR (words split by blanks).
set -euo pipefail
check=check_make_rules
source "$(dirname "$0")/check_lib.sh"
command -v make >/dev/null || { echo "make not found: not checked" >&2; exit 77; }
take_prefix "$@"
wrap8x=$(packaged_program)
emulator=${WRAP8X_EMULATOR:-}

dir=$scratch/make
mkdir -p "$dir/sub"
# The rules exactly as README.md shows them: its one block marked make.
awk '/^```make$/ { inside = 1; blocks++; next }
     /^```/ { inside = 0 }
     inside { print }
     END { if (blocks != 1) exit 1 }' "$source_dir/README.md" >"$dir/Makefile" ||
  fail "README.md has no single block of make rules"
cp "$source_dir/examples/HELLO.bin" "$dir/HELLO.bin"
cp "$source_dir/examples/HELLO.bin" "$dir/sub/DATA.bin"
make -C "$dir" WRAP8X="${emulator:+$emulator }$wrap8x" HELLO.8xp sub/DATA.8xv >/dev/null
$emulator "$wrap8x" HELLO -if "$dir/HELLO.bin" -of "$scratch/HELLO.8xp" -type prgm >/dev/null
$emulator "$wrap8x" DATA -if "$dir/sub/DATA.bin" -of "$scratch/DATA.8xv" -type appv \
  -mem arc >/dev/null
same_file "$dir/HELLO.8xp" "$scratch/HELLO.8xp"
same_file "$dir/sub/DATA.8xv" "$scratch/DATA.8xv"
check_header "$dir/HELLO.8xp" 05 HELLO 00 00
check_header "$dir/sub/DATA.8xv" 15 DATA 00 80
make -C "$dir" -q WRAP8X="${emulator:+$emulator }$wrap8x" HELLO.8xp sub/DATA.8xv ||
  fail "make would build the files again with nothing changed"
echo "$check: the README's make rules build what wrap8x builds"
