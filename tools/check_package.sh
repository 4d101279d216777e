#!/usr/bin/env bash
# Checks that a package holds exactly the files it is to hold, no more and
# no fewer, as the configuration of the build that made it says
# (tools/package_layout.cmake): for the .tar.gz and the Windows zip, what
# cmake --install installs and the archive's top (the README, the licence,
# the manual as HTML); for the browser page's zip, the page's folder and the
# manual; for the .deb, what dh_auto_install installed under /usr, with
# what debhelper adds in /usr/share/doc/wrap8x (the copyright file, the
# changelog and the files of debian/docs), man pages and documents compressed
# or not as dh_compress chose. Lists the package.
#
#   tools/check_package.sh PACKAGE --build-dir DIR
#
# DIR is the build that made PACKAGE: build/ for the .tar.gz and the web
# zip, build-windows/ for the Windows zip, dpkg-buildpackage's
# obj-<triplet>/ for the .deb (before `debian/rules clean`).
set -euo pipefail
check=check_package
source "$(dirname "$0")/check_lib.sh"
package=${1:?package}
[ -f "$package" ] || fail "no package $package"
[ "${2:-}" = --build-dir ] ||
  { echo "usage: $0 PACKAGE --build-dir DIR" >&2; exit 2; }
build=$(cd "${3:?build directory}" && pwd)
name=$(basename "$package")

# The package's regular files, one a line: the .deb's paths from its root
# (usr/...), the archives' from inside their top folder, which is named as
# the archive is. A path outside that folder is listed whole, and differs.
case $name in
*.deb)
  generator=DEB
  listed=$(dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./||')
  top=""
  ;;
*-web.zip)
  generator=WEB
  listed=$(zipinfo -1 "$package")
  top=${name%.zip}/
  ;;
*.tar.gz)
  generator=TGZ
  listed=$(tar -tzf "$package")
  top=${name%.tar.gz}/
  ;;
*.zip)
  generator=ZIP
  listed=$(zipinfo -1 "$package")
  top=${name%.zip}/
  ;;
*) fail "$name: not a .deb, .tar.gz or .zip" ;;
esac
found=$(printf '%s\n' "$listed" | grep -v -e '/$' -e '^$' |
  while IFS= read -r path; do printf '%s\n' "${path#"$top"}"; done | LC_ALL=C sort)
# No member, directory or file, is listed twice.
twice=$(printf '%s\n' "$listed" | sed 's|^\./||' | LC_ALL=C sort | uniq -d)
[ -z "$twice" ] || fail "$name lists these twice: $twice"

cmake -DBUILD_DIR="$build" -DGENERATOR="$generator" -DSTAGE="$scratch/stage" \
  -DOUTPUT="$scratch/layout" -P "$source_dir/tools/package_layout.cmake"
expected=$(LC_ALL=C sort "$scratch/layout")
compared=$found
if [ "$generator" = DEB ]; then
  # What debhelper adds, and compresses as it sees fit: compared without
  # the .gz of man pages and documents.
  docs=usr/share/doc/wrap8x
  expected=$(
    printf '%s\n' "$expected" "$docs/copyright" "$docs/changelog"
    sed "s|^|$docs/|" "$source_dir/debian/docs"
  )
  unzipped() { sed -E 's#^(usr/share/(man|doc)/.*)\.gz$#\1#' | LC_ALL=C sort; }
  expected=$(unzipped <<<"$expected")
  compared=$(unzipped <<<"$found")
fi

printf '%s:\n' "$name"
sed 's/^/  /' <<<"$found"
[ -n "$expected" ] || fail "nothing is to be in $name"
[ "$compared" = "$expected" ] ||
  fail "$name differs from what it is to hold (< package, > expected):
$(diff <(printf '%s\n' "$compared") <(printf '%s\n' "$expected") || true)"
echo "$check: $name holds what it is to hold"
