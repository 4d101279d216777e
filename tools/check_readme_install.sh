#!/usr/bin/env bash
# Runs README.md's commands that install the .tar.gz, into a scratch root
# instead of / (without sudo), and checks that they install every file of
# the archive but its README and licence, each once and byte for byte, with
# the archive's executable as the one executable, and that it runs.
#
#   tools/check_readme_install.sh ARCHIVE
set -euo pipefail
check=check_readme_install
source "$(dirname "$0")/check_lib.sh"
archive=$(cd "$(dirname "${1:?archive}")" && pwd)/$(basename "$1")
root=$scratch/root
download=$scratch/download
unpacked=$scratch/unpacked
mkdir -p "$root" "$download" "$unpacked"
cp "$archive" "$download/"
tar -xzf "$archive" -C "$unpacked" --strip-components=1

# The first sh block after the README's heading "### The archive".
awk '/^### The archive$/ { section = 1; next }
     section && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/README.md" >"$scratch/install.sh"
grep -q 'install -Dm755' "$scratch/install.sh" ||
  fail "README.md has no install commands under \"### The archive\""
sed -i -e 's|sudo ||' -e "s|/usr/local|$root/usr/local|g" \
  -e "s|/etc/|$root/etc/|g" "$scratch/install.sh"
(cd "$download" && bash -e "$scratch/install.sh") ||
  fail "the README's install commands failed (is the archive's name in them $(basename "$archive")?)"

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
expected=$(contents "$unpacked" ! -path ./README.md ! -path ./LICENSE)
found=$(contents "$root")
[ "$found" = "$expected" ] ||
  fail "the README's commands installed other files than the archive's:
installed (mode, SHA-256):
$found
the archive's:
$expected
installed files: $(cd "$root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')"
program=$(cd "$root" && find . -type f -perm 755)
[ "$("$root/$program" 2>&1 || true)" = "Bad parameters." ] ||
  fail "the installed ${program#./} does not run"
echo "$check: the README's install commands install the archive"
