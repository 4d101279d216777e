#!/usr/bin/env bash
# Runs README.md's commands that install the .tar.gz, into a scratch root
# instead of / (without root), and checks that they install every file of
# the archive but its README, licence and HTML manual, each once and byte
# for byte, with the archive's executable as the one executable, and that
# it runs; then runs the README's commands that uninstall it, and checks
# that they leave no file and no folder of wrap8x's behind, and no folder
# that a minimal Debian 12 lacks.
#
#   tools/check_readme_install.sh ARCHIVE
#
# A wrap8x for another processor runs under WRAP8X_EMULATOR (words split by
# blanks).
set -euo pipefail
check=check_readme_install
source "$(dirname "$0")/check_lib.sh"
archive=$(cd "$(dirname "${1:?archive}")" && pwd)/$(basename "$1")
name=$(basename "$archive" .tar.gz)
root=$scratch/root
download=$scratch/download
unpacked=$scratch/unpacked
# The folders of a minimal Debian 12's /usr/local (base-files makes them).
mkdir -p "$root"/usr/local/{bin,etc,games,include,lib,man,sbin,share/man,src} "$root/etc" \
  "$download" "$unpacked"
before=$(cd "$root" && find . -type d | LC_ALL=C sort)
cp "$archive" "$download/"
tar -xzf "$archive" -C "$unpacked" --strip-components=1

# block N: the Nth sh block after the README's heading "### The archive",
# run against the scratch root and with this archive's name for the one the
# README writes with <version>.
block() {
  awk -v wanted="$1" '/^### The archive$/ { section = 1; next }
       section && /^### / { exit }
       section && /^```sh$/ { inside = 1; blocks++; next }
       inside && /^```$/ { inside = 0; if (blocks == wanted) exit; next }
       inside && blocks == wanted { print }' "$source_dir/README.md" |
    sed -e "s|wrap8x-<version>-linux-x86_64|$name|g" -e "s|/usr/local|$root/usr/local|g" \
      -e "s|/etc/|$root/etc/|g"
}
block 1 >"$scratch/install.sh"
block 2 >"$scratch/uninstall.sh"
grep -q 'install -Dm755' "$scratch/install.sh" ||
  fail "README.md has no install commands under \"### The archive\""
grep -q 'rm ' "$scratch/uninstall.sh" ||
  fail "README.md has no uninstall commands under \"### The archive\""
! grep -q 'sudo' "$scratch/install.sh" "$scratch/uninstall.sh" ||
  fail "README.md's commands need sudo, which a minimal system lacks"
(cd "$download" && bash -e "$scratch/install.sh") ||
  fail "the README's install commands failed"

# contents DIR [FIND-TESTS...]: for each regular file that the tests pick,
# whether it is executable, and its SHA-256; one line each, sorted.
contents() {
  local dir=$1
  shift
  (cd "$dir" && find . -type f "$@" -exec sh -c '
    for file; do
      if [ -x "$file" ]; then mode=executable; else mode=file; fi
      printf "%s %s\n" "$mode" "$(sha256sum <"$file" | cut -d" " -f1)"
    done' sh {} +) | LC_ALL=C sort
}
# Installed files are 644 or 755, as the commands say with -m.
odd=$(cd "$root" && find . -type f ! -perm 644 ! -perm 755)
[ -z "$odd" ] || fail "installed with other modes: $odd"
expected=$(contents "$unpacked" ! -path ./README.md ! -path ./LICENSE ! -path ./wrap8x.1.html)
found=$(contents "$root")
[ "$found" = "$expected" ] ||
  fail "the README's commands installed other files than the archive's:
installed (mode, SHA-256):
$found
the archive's:
$expected
installed files: $(cd "$root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')"
program=$(cd "$root" && find . -type f -perm 755)
# shellcheck disable=SC2086 # the emulator's words
[ "$(${WRAP8X_EMULATOR:-} "$root/$program" 2>&1 || true)" = "Bad parameters." ] ||
  fail "the installed ${program#./} does not run"

(bash -e "$scratch/uninstall.sh") || fail "the README's uninstall commands failed"
left=$(cd "$root" && find . -type f)
[ -z "$left" ] || fail "the README's uninstall commands left: $left"
left=$(cd "$root" && find . -depth -type d -name wrap8x)
[ -z "$left" ] || fail "the README's uninstall commands left wrap8x's folders: $left"
# Nor a folder that the install made, emptied.
left=$(comm -13 <(printf '%s\n' "$before") <(cd "$root" && find . -type d | LC_ALL=C sort))
[ -z "$left" ] || fail "the README's uninstall commands left these empty folders: $left"
echo "$check: the README's commands install the archive and uninstall it"
