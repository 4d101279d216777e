#!/usr/bin/env bash
# Checks the version resource of wrap8x.exe, as windres reads it back from
# the program: the version in both numbers and text, the product's name,
# its description and its licence, which Explorer shows under Properties.
#
#   tools/check_version_resource.sh WINDRES EXE VERSION DESCRIPTION
set -euo pipefail
check=check_version_resource
source "$(dirname "$0")/check_lib.sh"
windres=${1:?windres} exe=${2:?exe} version=${3:?version} description=${4:?description}
"$windres" -i "$exe" -O rc >"$scratch/resources.rc" 2>"$scratch/windres.log" ||
  fail "windres could not read $exe: $(cat "$scratch/windres.log")"
numbers="$(sed 's/\./, /g' <<<"$version"), 0"
for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" \
  "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
  'VALUE "ProductName", "wrap8x"' 'VALUE "OriginalFilename", "wrap8x.exe"' \
  "VALUE \"FileDescription\", \"$description\""; do
  grep -qF -- "$line" "$scratch/resources.rc" || fail "$exe lacks $line:
$(cat "$scratch/resources.rc")"
done
grep -q 'VALUE "LegalCopyright", "Copyright .*MIT License' "$scratch/resources.rc" ||
  fail "$exe names no copyright and licence:
$(cat "$scratch/resources.rc")"
echo "$check: $exe is wrap8x $version, with its description and licence"
