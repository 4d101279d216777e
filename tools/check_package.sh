#!/usr/bin/env bash
# Checks that a package holds exactly the files it is to hold, no more and
# no fewer: for the .deb, the .tar.gz and the Windows zip, those that the
# install rules of its components install (tools/package_layout.cmake), and
# among them every file of a plain cmake --install (in the .deb under its
# prefix, a man page gzipped); for the browser page's zip, those of the
# page's folder. Lists the package.
#
#   tools/check_package.sh PACKAGE --build-dir DIR   (the build that made it)
#   tools/check_package.sh WEB_ZIP --page-dir DIR    (the page it was made of)
set -euo pipefail
check=check_package
source "$(dirname "$0")/check_lib.sh"
package=${1:?package}
[ -f "$package" ] || fail "no package $package"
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
found=$(printf '%s\n' "$listed" | grep -v '/$' |
  while IFS= read -r path; do printf '%s\n' "${path#"$top"}"; done | LC_ALL=C sort)

# layout GENERATOR: what tools/package_layout.cmake says of the build.
layout() {
  rm -rf "$scratch/stage"
  cmake -DBUILD_DIR="$build" -DGENERATOR="$1" -DSTAGE="$scratch/stage" \
    -DOUTPUT="$scratch/layout" -P "$source_dir/tools/package_layout.cmake"
  LC_ALL=C sort "$scratch/layout"
}

case ${2:-} in
--build-dir)
  build=$(cd "${3:?build directory}" && pwd)
  expected=$(layout $generator)
  # The parts of a user's install that the package's own parts could leave
  # out: a file is found at the end of a path (the .deb's begin with usr/),
  # or gzipped as Debian has its man pages.
  missing=$(layout INSTALL | while IFS= read -r file; do
    awk -v file="$file" '$0 == file || substr($0, length($0) - length(file)) == "/" file ||
      ($0 ~ /\.gz$/ && substr($0, length($0) - length(file) - 3) == "/" file ".gz") { found = 1 }
      END { exit !found }' <<<"$found" || printf ' %s' "$file"
  done)
  [ -z "$missing" ] || fail "$name lacks what cmake --install installs:$missing"
  ;;
--page-dir)
  expected=$(cd "${3:?page folder}" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  ;;
*) echo "usage: $0 PACKAGE (--build-dir DIR | --page-dir DIR)" >&2; exit 2 ;;
esac

printf '%s:\n' "$name"
sed 's/^/  /' <<<"$found"
[ -n "$expected" ] || fail "nothing is to be in $name"
[ "$found" = "$expected" ] ||
  fail "$name differs from what it is to hold (< package, > expected):
$(diff <(printf '%s\n' "$found") <(printf '%s\n' "$expected") || true)"
echo "$check: $name holds what it is to hold"
