#!/usr/bin/env bash
# Builds the Debian package with `dpkg-buildpackage -us -uc -b` in a clean
# copy of the source tree SOURCE (a git clone of its HEAD, or a copy of a tree
# without git such as `git archive` gives), checks it against the install
# rules of its own build (tools/check_package.sh), cleans the copy with
# `debian/rules clean` and checks that nothing is left in it, and moves the
# .deb into OUT_DIR. The copy lies in a scratch folder of its own, whose
# parent folder receives what dpkg-buildpackage writes there.
#
#   tools/build_deb.sh [--arch arm64] SOURCE OUT_DIR
#
# --arch arm64 cross-builds with g++-aarch64-linux-gnu, without the suite
# (the nocheck and cross build profiles). DEB_BUILD_OPTIONS is passed on
# (nocheck leaves the suite out of a native build too).
set -euo pipefail
check=build_deb
source "$(dirname "$0")/check_lib.sh"
arch=""
if [ "${1:-}" = --arch ]; then
  arch=$2
  shift 2
fi
source_tree=$(cd "${1:?source tree}" && pwd)
mkdir -p "${2:?output folder}"
out=$(cd "$2" && pwd)

tree=$scratch/src/wrap8x
if git -C "$source_tree" rev-parse --show-toplevel >/dev/null 2>&1; then
  git clone --quiet "$source_tree" "$tree"
else
  built=$(cd "$source_tree" && find . -maxdepth 2 -type d \( -name 'build*' -o -name 'obj-*' -o -name node_modules \) -print)
  [ -z "$built" ] || fail "$source_tree has no git and holds builds, which the copy would take: $built"
  mkdir -p "$tree"
  cp -a "$source_tree/." "$tree"
fi
# Every folder and file of the copy, the files with their SHA-256.
listing() {
  (cd "$tree" && find . -path ./.git -prune -o -type d -print &&
    find . -path ./.git -prune -o -type f -exec sha256sum {} +) | LC_ALL=C sort
}
before=$(listing)

options=(-us -uc -b)
if [ -n "$arch" ]; then
  host=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  options+=(-a"$arch" -Pcross,nocheck)
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
  # dpkg-architecture warns when the compiler is not the host's.
  export CC=$host-gcc CXX=$host-g++
else
  host=$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
fi
(cd "$tree" && dpkg-buildpackage "${options[@]}")

deb=$(cd "$scratch/src" && ls wrap8x_*.deb)
[ "$(wc -w <<<"$deb")" -eq 1 ] || fail "dpkg-buildpackage made these: $deb"
"$source_dir/tools/check_package.sh" "$scratch/src/$deb" --build-dir "$tree/obj-$host"

(cd "$tree" && debian/rules clean >/dev/null)
after=$(listing)
[ "$after" = "$before" ] || fail "the build left files in the source tree:
$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") || true)"
if [ -d "$tree/.git" ]; then
  left=$(git -C "$tree" status --porcelain --ignored)
  [ -z "$left" ] || fail "the build left the clone changed: $left"
fi
mv "$scratch/src/$deb" "$out/"
echo "$check: $out/$deb"
