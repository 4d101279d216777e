#!/usr/bin/env bash
# Writes the bill of materials of the source tree SOURCE to FILE: `reuse
# spdx`'s SPDX document of every file of the tree, its SHA-1 and its
# licence, with the three lines that reuse makes up at each run set from the
# tree instead, so that two trees of one release give the same bytes: the
# document's name (reuse takes the folder's), its creation time (the
# release's date, from CHANGELOG.md) and its namespace (a name derived from
# the rest of the document, where reuse takes a random one).
#
#   tools/make_sbom.sh SOURCE FILE
#
# In a git checkout reuse leaves out what git ignores (the builds); a tree
# without git must hold nothing but its sources.
set -euo pipefail
check=make_sbom
source "$(dirname "$0")/check_lib.sh"
tree=$(cd "${1:?source tree}" && pwd)
out=${2:?output file}
if ! git -C "$tree" rev-parse --show-toplevel >/dev/null 2>&1; then
  built=$(cd "$tree" && find . -maxdepth 2 -type d \( -name 'build*' -o -name 'obj-*' -o -name node_modules \) -print)
  [ -z "$built" ] || fail "$tree has no git and holds builds, which would be listed: $built"
fi
read -r version date _ < <(cmake -DSOURCE_DIR="$tree" -P "$tree/cmake/release.cmake")

# Without git reuse says so, which is no news here.
reuse --root "$tree" spdx -o "$scratch/reuse.spdx" >"$scratch/reuse.log" 2>&1 ||
  fail "reuse spdx: $(cat "$scratch/reuse.log")"
grep -q '^DocumentNamespace: ' "$scratch/reuse.spdx" &&
  grep -q '^Created: ' "$scratch/reuse.spdx" && grep -q '^DocumentName: ' "$scratch/reuse.spdx" ||
  fail "reuse spdx wrote no DocumentName, DocumentNamespace or Created"
sed -e "s|^DocumentName: .*|DocumentName: wrap8x-$version|" \
  -e "s|^Created: .*|Created: ${date}T00:00:00Z|" \
  -e "/^DocumentNamespace: /d" "$scratch/reuse.spdx" >"$scratch/body.spdx"
digest=$(sha256sum <"$scratch/body.spdx" | cut -c1-32)
sed -e "s|^DocumentNamespace: .*|DocumentNamespace: http://spdx.org/spdxdocs/wrap8x-$version-$digest|" \
  -e "s|^DocumentName: .*|DocumentName: wrap8x-$version|" \
  -e "s|^Created: .*|Created: ${date}T00:00:00Z|" "$scratch/reuse.spdx" >"$out"
files=$(grep -c '^FileName: ' "$out")
echo "$check: $out, $files files"
