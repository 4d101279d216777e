#!/usr/bin/env bash
# Makes every package of a release from this tree into OUT_DIR, with the
# bill of materials and SHA256SUMS beside them:
#
#   wrap8x_<version>_amd64.deb, wrap8x_<version>_arm64.deb   dpkg-buildpackage
#   wrap8x-<version>-linux-x86_64.tar.gz, ...-web.zip       the package workflow
#   wrap8x-<version>-linux-aarch64.tar.gz                   the arm64 preset
#   wrap8x-<version>-win64.zip                              the windows preset
#   wrap8x-<version>-py3-none-manylinux_...whl              the python preset
#   wrap8x-<version>.tgz                                    the npm preset
#   wrap8x-<version>.spdx                                   tools/make_sbom.sh
#   SHA256SUMS                                             every file above
#
#   tools/make_release.sh OUT_DIR
#
# Run it in a clean clone or a fresh `git archive` tree. It builds what it
# needs without the tests (the workflows run those): the page (or what
# build-web/ lacks of it), the archives in the presets' folders,
# the .debs in clean copies of the tree (tools/build_deb.sh; the amd64 one
# runs the suite unless DEB_BUILD_OPTIONS holds nocheck). The tools it
# needs, and what it takes from the npm registry, are listed in
# CONTRIBUTING.md, under Packages.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -n "$(ls -A "$out")" ]; then
  echo "make_release: $out is not empty" >&2
  exit 1
fi
read -r version _ < <(cmake -DSOURCE_DIR=. -P cmake/release.cmake)

# What the tree holds before anything is built in it: its bill of
# materials, and the .debs, built from copies of it.
tools/make_sbom.sh . "$out/wrap8x-$version.spdx"
tools/build_deb.sh . "$out"
tools/build_deb.sh --arch arm64 . "$out"

# The page, built, or brought up to date where an earlier build of it (a
# run that failed or was cut short, say) left it: ninja makes again what is
# missing. Configured without its tests where it was not configured whole.
# Only a whole page is zipped.
if [ ! -f build-web/build.ninja ]; then
  cmake --preset web -DWRAP8X_WEB_TESTS=OFF
fi
cmake --build --preset web
tools/check_page_files.sh build-web/web
cmake --workflow --preset package
cmake --preset arm64
cmake --build --preset arm64 --target wrap8x wrap8x_archive_top
cpack --preset arm64
cmake --preset windows
cmake --build --preset windows --target wrap8x wrap8x_archive_top
cpack --preset windows
# The packages for Python and JavaScript build scripts.
cmake --preset python -DBUILD_TESTING=OFF
cmake --build --preset python
cmake --preset npm -DWRAP8X_NPM_TESTS=OFF
cmake --build --preset npm

for package in build/wrap8x-"$version"-linux-x86_64.tar.gz build/wrap8x-"$version"-web.zip \
  build-arm64/wrap8x-"$version"-linux-aarch64.tar.gz build-windows/wrap8x-"$version"-win64.zip \
  build-python/dist/wrap8x-"$version"-py3-none-*.whl build-npm/dist/wrap8x-"$version".tgz; do
  [ -f "$package" ] || { echo "make_release: $package was not made" >&2; exit 1; }
  cp "$package" "$out/"
done
(cd "$out" && LC_ALL=C sha256sum -- wrap8x* >SHA256SUMS)
echo "make_release: $out:"
(cd "$out" && ls -l)
