#!/usr/bin/env bash
# Builds what a calculator project builds with an installed var8x, and checks
# the variable files it makes byte for byte.
#
#   tools/check_examples.sh cmake  (--prefix DIR | --build-dir DIR)
#   tools/check_examples.sh make   (--prefix DIR | --build-dir DIR)
#   tools/check_examples.sh locate --prefix DIR PROGRAM
#   tools/check_examples.sh readme-install --archive FILE
#
# cmake: examples/cmake against the CMake package under the prefix, its
# rebuilds, the function's refusals and the package's version rule. make:
# the Makefile rules shown in README.md. locate: the package under the prefix
# names PROGRAM (a path relative to the prefix) as var8x::var8x, for a
# package whose program cannot run here. readme-install: the README's
# commands that install the .tar.gz FILE, run into a scratch root instead of
# / (without sudo). The cmake check touches the
# prefix's bin/var8x, so give it a scratch prefix; --build-dir installs that
# build into one first. CMAKE_GENERATOR picks the generator, as for
# cmake itself.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?mode: cmake, make or locate}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
case ${2:-} in
--prefix) prefix=$(cd "${3:?prefix}" && pwd) ;;
--build-dir)
  prefix=$scratch/prefix
  cmake --install "${3:?build directory}" --prefix "$prefix" >/dev/null
  ;;
--archive) archive=$(cd "$(dirname "${3:?archive}")" && pwd)/$(basename "$3") ;;
*) echo "usage: $0 cmake|make|locate --prefix DIR | --build-dir DIR" >&2; exit 2 ;;
esac
prefix=${prefix:-}
var8x=$prefix/bin/var8x

fail() {
  echo "check_examples: $*" >&2
  exit 1
}

# The bytes of FILE from OFFSET on, COUNT of them, as hex.
bytes() {
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

# same_file MADE EXPECTED: byte for byte.
same_file() {
  [ -f "$1" ] || fail "$1 was not made"
  cmp "$1" "$2" || fail "$1 differs from $2"
}

# check_header FILE TYPE NAME VERSION FLAG: the fields of the variable
# entry, read at their offsets in the layout (src/codec/variable_file.h).
check_header() {
  local name_hex
  name_hex=$(printf '%s' "$3" | od -An -tx1 | tr -d ' \n')
  while [ ${#name_hex} -lt 16 ]; do name_hex=${name_hex}00; done
  [ "$(bytes "$1" 0 8)" = "$(printf '**TI83F*' | od -An -tx1 | tr -d ' \n')" ] ||
    fail "$1: no signature"
  [ "$(bytes "$1" 59 1)" = "$2" ] || fail "$1: type $(bytes "$1" 59 1), expected $2"
  [ "$(bytes "$1" 60 8)" = "$name_hex" ] || fail "$1: name $(bytes "$1" 60 8)"
  [ "$(bytes "$1" 68 1)" = "$4" ] || fail "$1: version $(bytes "$1" 68 1)"
  [ "$(bytes "$1" 69 1)" = "$5" ] || fail "$1: flag $(bytes "$1" 69 1)"
}

check_cmake() {
  cp -R "$source_dir/examples" "$scratch/examples"
  local project=$scratch/examples/cmake build=$scratch/build
  cmake -S "$project" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  local found
  found=$(sed -n 's/^var8x_DIR:PATH=//p' "$build/CMakeCache.txt")
  [ "$found" = "$prefix/lib/cmake/var8x" ] ||
    fail "find_package found var8x in '$found', not in $prefix"
  cmake --build "$build" >/dev/null

  # What the same options give on the command line.
  "$var8x" HELLO -if "$scratch/examples/HELLO.bin" -of "$scratch/HELLO.8xp" \
    -type prgm -comment "Hello, world" >/dev/null
  "$var8x" GREETING -if "$project/greeting.txt" -of "$scratch/GREETING.8xv" \
    -type appv -mem arc -version 1 >/dev/null
  same_file "$build/HELLO.8xp" "$scratch/HELLO.8xp"
  same_file "$build/GREETING.8xv" "$scratch/GREETING.8xv"
  check_header "$build/HELLO.8xp" 05 HELLO 00 00
  check_header "$build/GREETING.8xv" 15 GREETING 01 80
  [ "$(bytes "$build/HELLO.8xp" 11 12)" = "$(printf 'Hello, world' | od -An -tx1 | tr -d ' \n')" ] ||
    fail "HELLO.8xp: comment $(bytes "$build/HELLO.8xp" 11 12)"

  # Rebuilt when the input or var8x changes, and only then. Times are set
  # rather than waited for: inputs, then outputs, then a stamp lie in the
  # past, a touched file is newer than all of them, and a file made again is
  # newer than the stamp.
  local stamp=$scratch/stamp
  rebuilt() {
    local now file made=""
    now=$(date +%s)
    touch -d "@$((now - 30))" "$scratch/examples/HELLO.bin" \
      "$project/greeting.txt" "$var8x"
    touch -d "@$((now - 20))" "$build/HELLO.8xp" "$build/GREETING.8xv"
    touch -d "@$((now - 10))" "$stamp"
    [ $# -eq 0 ] || touch "$@"
    cmake --build "$build" >/dev/null
    for file in HELLO.8xp GREETING.8xv; do
      [ "$build/$file" -nt "$stamp" ] && made="$made $file"
    done
    echo "${made# }"
  }
  [ "$(rebuilt)" = "" ] || fail "a build with nothing changed made variable files again"
  [ "$(rebuilt "$project/greeting.txt")" = "GREETING.8xv" ] ||
    fail "a changed greeting.txt did not remake exactly GREETING.8xv"
  [ "$(rebuilt "$var8x")" = "HELLO.8xp GREETING.8xv" ] ||
    fail "a changed var8x did not remake both files"

  # An OUTPUT of its own, relative to the binary directory, in a directory
  # that does not exist yet; and the default extension of each type.
  local probe=$scratch/probe
  mkdir "$probe"
  cp "$scratch/examples/HELLO.bin" "$probe/"
  cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES NONE)
find_package(var8x 1.2 REQUIRED)
var8x_add_variable(a NAME LONGNAME_1 INPUT HELLO.bin OUTPUT dist/a.8xp)
var8x_add_variable(b NAME B INPUT HELLO.bin)
var8x_add_variable(c NAME C INPUT HELLO.bin TYPE appv)
get_target_property(output a VAR8X_OUTPUT)
file(WRITE ${CMAKE_BINARY_DIR}/output_of_a.txt "${output}")
EOF
  cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$probe/build" >/dev/null
  [ "$(cat "$probe/build/output_of_a.txt")" = "$probe/build/dist/a.8xp" ] ||
    fail "VAR8X_OUTPUT of a is $(cat "$probe/build/output_of_a.txt")"
  "$var8x" LONGNAME_1 -if "$probe/HELLO.bin" -of "$scratch/a.8xp" >/dev/null
  "$var8x" B -if "$probe/HELLO.bin" -of "$scratch/b.8xp" >/dev/null
  "$var8x" C -if "$probe/HELLO.bin" -of "$scratch/c.8xv" -type appv >/dev/null
  same_file "$probe/build/dist/a.8xp" "$scratch/a.8xp"
  same_file "$probe/build/B.8xp" "$scratch/b.8xp"
  same_file "$probe/build/C.8xv" "$scratch/c.8xv"
  check_header "$probe/build/B.8xp" 06 B 00 00

  # Calls the function refuses, each with what it says.
  local refused=$scratch/refused
  mkdir "$refused"
  local call message
  while IFS='|' read -r call message; do
    printf '%s\n' "cmake_minimum_required(VERSION 3.20)" \
      "project(refused LANGUAGES NONE)" \
      "find_package(var8x 1.2 REQUIRED)" "$call" >"$refused/CMakeLists.txt"
    rm -rf "$refused/build"
    if cmake -S "$refused" -B "$refused/build" -DCMAKE_PREFIX_PATH="$prefix" \
      >"$scratch/refused.log" 2>&1; then
      fail "accepted: $call"
    fi
    # CMake wraps its messages: compare with the blanks run together.
    tr -s ' \n' '  ' <"$scratch/refused.log" | grep -q -F "$message" ||
      fail "'$call' did not say '$message':$(cat "$scratch/refused.log")"
  done <<'EOF'
var8x_add_variable(t INPUT x.bin)|NAME is required
var8x_add_variable(t NAME "" INPUT x.bin)|NAME is required
var8x_add_variable(t NAME -x INPUT x.bin)|NAME may not begin with "-"
var8x_add_variable(t NAME A)|INPUT is required
var8x_add_variable(t NAME A INPUT x.bin TYPE PRGM)|TYPE is prgm, protprgm or appv
var8x_add_variable(t NAME A INPUT x.bin VERSION 256)|VERSION is a number from 0 to 255
var8x_add_variable(t NAME A INPUT x.bin VERSION 1a)|VERSION is a number from 0 to 255
var8x_add_variable(t NAME A INPUT x.bin COMMENT "a;b")|COMMENT may not hold
var8x_add_variable(t NAME A INPUT x.bin ARCHIVE)|unknown arguments: ARCHIVE
var8x_add_variable(t NAME A INPUT x.bin TYPE)|no value after TYPE
EOF

  # The version rule: any 1.x from 1.0 to this one; no later one, no 2.
  local version major minor wanted
  version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$prefix/lib/cmake/var8x/var8x-config-version.cmake")
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  for wanted in "$major.0|found" "$major.$minor|found" "$version|found" \
    "$major.$((minor + 1))|not found" "$((major + 1))|not found"; do
    printf '%s\n' "cmake_minimum_required(VERSION 3.20)" \
      "project(version LANGUAGES NONE)" \
      "find_package(var8x ${wanted%|*})" \
      'if(TARGET var8x::var8x)' 'message(STATUS "var8x: found")' \
      'else()' 'message(STATUS "var8x: not found")' 'endif()' \
      >"$refused/CMakeLists.txt"
    rm -rf "$refused/build"
    cmake -S "$refused" -B "$refused/build" -DCMAKE_PREFIX_PATH="$prefix" \
      >"$scratch/version.log" 2>&1 || fail "find_package(var8x ${wanted%|*}) failed"
    grep -q -x -e "-- var8x: ${wanted#*|}" "$scratch/version.log" ||
      fail "find_package(var8x ${wanted%|*}) with $version installed: not ${wanted#*|}"
  done
  echo "check_examples: the CMake package builds what var8x builds"
}

check_make() {
  command -v make >/dev/null || { echo "make not found: not checked" >&2; exit 77; }
  local dir=$scratch/make
  mkdir -p "$dir/sub"
  # The rules exactly as README.md shows them: its one block marked make.
  awk '/^```make$/ { inside = 1; blocks++; next }
       /^```/ { inside = 0 }
       inside { print }
       END { if (blocks != 1) exit 1 }' "$source_dir/README.md" >"$dir/Makefile" ||
    fail "README.md has no single block of make rules"
  cp "$source_dir/examples/HELLO.bin" "$dir/HELLO.bin"
  cp "$source_dir/examples/HELLO.bin" "$dir/sub/DATA.bin"
  make -C "$dir" VAR8X="$var8x" HELLO.8xp sub/DATA.8xv >/dev/null
  "$var8x" HELLO -if "$dir/HELLO.bin" -of "$scratch/HELLO.8xp" -type prgm >/dev/null
  "$var8x" DATA -if "$dir/sub/DATA.bin" -of "$scratch/DATA.8xv" -type appv \
    -mem arc >/dev/null
  same_file "$dir/HELLO.8xp" "$scratch/HELLO.8xp"
  same_file "$dir/sub/DATA.8xv" "$scratch/DATA.8xv"
  check_header "$dir/HELLO.8xp" 05 HELLO 00 00
  check_header "$dir/sub/DATA.8xv" 15 DATA 00 80
  make -C "$dir" -q VAR8X="$var8x" HELLO.8xp sub/DATA.8xv ||
    fail "make would build the files again with nothing changed"
  echo "check_examples: the README's make rules build what var8x builds"
}

check_locate() {
  local program=${4:?program path, relative to the prefix}
  local probe=$scratch/locate
  mkdir "$probe"
  cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(locate LANGUAGES NONE)
find_package(var8x 1.2 REQUIRED)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/location.txt
     CONTENT "$<TARGET_FILE:var8x::var8x>")
EOF
  cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  [ "$(cat "$probe/build/location.txt")" = "$prefix/$program" ] ||
    fail "var8x::var8x is $(cat "$probe/build/location.txt"), not $prefix/$program"
  [ -f "$prefix/$program" ] || fail "$prefix/$program does not exist"
  echo "check_examples: var8x::var8x is $prefix/$program"
}

check_readme_install() {
  local root=$scratch/root dir=$scratch/download
  mkdir -p "$root" "$dir"
  cp "$archive" "$dir/"
  # The first sh block after the README's heading "### The archive".
  awk '/^### The archive$/ { section = 1; next }
       section && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside { print }' "$source_dir/README.md" >"$scratch/install.sh"
  grep -q 'install -Dm755' "$scratch/install.sh" ||
    fail "README.md has no install commands under \"### The archive\""
  sed -i -e 's|sudo ||' -e "s|/usr/local|$root/usr/local|g" \
    -e "s|/etc/|$root/etc/|g" "$scratch/install.sh"
  (cd "$dir" && bash -e "$scratch/install.sh") ||
    fail "the README's install commands failed (is the archive's name in them $(basename "$archive")?)"
  local expected found
  expected="-rw-r--r-- etc/fish/completions/var8x.fish
-rw-r--r-- usr/local/lib/cmake/var8x/var8x-config-version.cmake
-rw-r--r-- usr/local/lib/cmake/var8x/var8x-config.cmake
-rw-r--r-- usr/local/share/bash-completion/completions/var8x
-rw-r--r-- usr/local/share/man/man1/var8x.1
-rw-r--r-- usr/local/share/zsh/site-functions/_var8x
-rwxr-xr-x usr/local/bin/var8x"
  found=$(cd "$root" && find . -type f -printf '%M %P\n' | LC_ALL=C sort)
  [ "$found" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] ||
    fail "the README's install commands installed:
$found"
  [ "$("$root/usr/local/bin/var8x" 2>&1 || true)" = "Bad parameters." ] ||
    fail "the installed var8x does not run"
  echo "check_examples: the README's install commands install the archive"
}

case $mode in
cmake) check_cmake ;;
readme-install) check_readme_install ;;
make) check_make ;;
locate) check_locate "$@" ;;
*) fail "unknown mode $mode" ;;
esac
