#!/usr/bin/env bash
# Checks that the release in RELEASE_DIR, made by tools/make_release.sh from
# this tree, is made again byte for byte from the same commit as
# `git archive` gives it (no git, another folder), the .deb without its
# suite, which the first build ran.
#
#   tools/check_reproducible.sh RELEASE_DIR
set -euo pipefail
check=check_reproducible
source "$(dirname "$0")/check_lib.sh"
release=$(cd "${1:?release folder}" && pwd)
read -r version _ < <(cmake -DSOURCE_DIR="$source_dir" -P "$source_dir/cmake/release.cmake")
second=$scratch/tree/wrap8x-$version
mkdir -p "$second"
git -C "$source_dir" archive HEAD | tar -x -C "$second"
(cd "$second" && DEB_BUILD_OPTIONS=nocheck tools/make_release.sh "$scratch/release")
[ "$(ls "$release")" = "$(ls "$scratch/release")" ] ||
  fail "the second release holds other files: $(ls "$scratch/release")"
differing=""
for file in "$release"/*; do
  if cmp "$file" "$scratch/release/${file##*/}"; then
    echo "$check: ${file##*/} is the same in both builds"
  else
    differing="$differing ${file##*/}"
  fi
done
[ -z "$differing" ] || fail "a second build differs:$differing"
