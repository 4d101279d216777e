#!/usr/bin/env bash
# Checks the release that tools/make_release.sh made into RELEASE_DIR, from
# the builds it made them in (build/, build-arm64/, build-windows/):
# SHA256SUMS covers every package and holds; the bill of materials lists
# what git tracks; each archive holds what its build's install rules say
# (the .debs were checked so by tools/build_deb.sh as they were made); the
# web zip holds the whole page; the wheel's ELF files run where its tag
# says; the .debs pass lintian with no error and no warning, with the fields
# that project() and debian/control give, the arm64 one depending on the
# host's packages; the .deb's program is linked with the shared libraries and the
# archives' statically, each for its processor; the aarch64 program gives
# the x86-64 one's bytes; the CMake package, the README's make rules and its
# install and uninstall commands work against the unpacked archives.
#
#   tools/check_release.sh [--corpus DIR] RELEASE_DIR
#
# Installs nothing on this machine (autopkgtest, which does, is .ci/run's).
set -euo pipefail
check=check_release
source "$(dirname "$0")/check_lib.sh"
corpus=""
if [ "${1:-}" = --corpus ]; then
  corpus=$2
  [ ! -d "$corpus" ] || corpus=$(cd "$corpus" && pwd)
  shift 2
fi
release=$(cd "${1:?release folder}" && pwd)
cd "$source_dir"
read -r version _ < <(cmake -DSOURCE_DIR=. -P cmake/release.cmake)
deb=$release/wrap8x_${version}_amd64.deb
deb_arm64=$release/wrap8x_${version}_arm64.deb
tgz=$release/wrap8x-$version-linux-x86_64.tar.gz
tgz_arm64=$release/wrap8x-$version-linux-aarch64.tar.gz
zip=$release/wrap8x-$version-win64.zip
web_zip=$release/wrap8x-$version-web.zip
sbom=$release/wrap8x-$version.spdx

wheel=$(echo "$release"/wrap8x-"$version"-py3-none-*.whl)
npm_tgz=$release/wrap8x-$version.tgz
for file in "$deb" "$deb_arm64" "$tgz" "$tgz_arm64" "$zip" "$web_zip" "$sbom" "$wheel" "$npm_tgz"; do
  grep -q "  ${file##*/}\$" "$release/SHA256SUMS" || fail "SHA256SUMS does not cover ${file##*/}"
done
(cd "$release" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not hold"
# The bill of materials lists every tracked file but the licence texts.
diff <(sed -n 's|^FileName: \./||p' "$sbom" | LC_ALL=C sort) \
  <(git ls-files | grep -v -e '^LICENSE$' -e '^LICENSES/' -e '^\.reuse/' | LC_ALL=C sort) ||
  fail "$sbom does not list what git tracks (< the bill, > git)"

tools/check_package.sh "$tgz" --build-dir build
tools/check_package.sh "$tgz_arm64" --build-dir build-arm64
tools/check_package.sh "$zip" --build-dir build-windows
tools/check_package.sh "$web_zip" --build-dir build
# The zipped page whole, as its service worker lists it.
unzip -q "$web_zip" -d "$scratch/web"
tools/check_page_files.sh "$scratch/web/wrap8x-$version-web"
tools/check_wheel.sh "$wheel"
lintian --fail-on error,warning --display-info "$deb" "$deb_arm64"
# No home page while project() has none, and a Maintainer that says there
# is no address.
for package in "$deb" "$deb_arm64"; do
  [ -z "$(dpkg-deb -f "$package" Homepage)" ] || fail "$package has a Homepage, and project() none"
  dpkg-deb -f "$package" Maintainer | grep -q 'no public address.*\.invalid>$' ||
    fail "$package's Maintainer: $(dpkg-deb -f "$package" Maintainer)"
done
depends=$(dpkg-deb -f "$deb_arm64" Depends)
if grep -q -e '-cross' -e ':' <<<"$depends" || ! grep -q 'libc6 ' <<<"$depends"; then
  fail "$deb_arm64 depends on: $depends"
fi

mkdir "$scratch/deb" "$scratch/tgz" "$scratch/tgz-arm64" "$scratch/zip"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tgz" -C "$scratch/tgz" --strip-components=1
tar -xzf "$tgz_arm64" -C "$scratch/tgz-arm64" --strip-components=1
readelf -d "$scratch/deb/usr/bin/wrap8x" | grep -q 'NEEDED.*libc\.so' ||
  fail "the .deb's wrap8x is not linked with libc.so"
for program in "$scratch/tgz/bin/wrap8x" "$scratch/tgz-arm64/bin/wrap8x"; do
  needed=$(readelf -d "$program" | grep NEEDED || true)
  [ -z "$needed" ] || fail "$program needs shared libraries: $needed"
done
file "$scratch/tgz-arm64/bin/wrap8x" | grep -q 'ARM aarch64' ||
  fail "the aarch64 archive holds $(file "$scratch/tgz-arm64/bin/wrap8x")"
tools/check_same_bytes.sh --emulator qemu-aarch64-static ${corpus:+--corpus "$corpus"} \
  "$scratch/tgz/bin/wrap8x" "$scratch/tgz-arm64/bin/wrap8x"

# What a calculator project builds against each package, and the README's
# install and uninstall commands for the archives.
tools/check_package_location.sh --prefix "$scratch/tgz"
tools/check_cmake_package.sh --prefix "$scratch/tgz"
tools/check_make_rules.sh --prefix "$scratch/tgz"
tools/check_cmake_package.sh --prefix "$scratch/deb/usr"
tools/check_readme_install.sh "$tgz"
WRAP8X_EMULATOR=qemu-aarch64-static tools/check_readme_install.sh "$tgz_arm64"
unzip -q "$zip" -d "$scratch/zip"
tools/check_package_location.sh --prefix "$scratch/zip/wrap8x-$version-win64"
echo "$check: every package of $release holds and works as it should"
