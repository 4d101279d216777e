#!/usr/bin/env bash
# Builds examples/cmake against the CMake package of an installed wrap8x and
# checks the variable files it makes byte for byte; then its rebuilds, the
# names wrap8x_add_variable() gives, the calls it refuses, the values it
# leaves to wrap8x to judge and the package's version rule.
#
#   tools/check_cmake_package.sh (--prefix DIR | --build-dir DIR)
#
# --prefix: an installed or unpacked wrap8x; --build-dir: a build, installed
# into a scratch prefix first. The rebuild check touches the prefix's
# program, so give it a scratch prefix. CMAKE_GENERATOR picks the generator,
# as for cmake itself.
set -euo pipefail
check=check_cmake_package
source "$(dirname "$0")/check_lib.sh"
# The example's build runs wrap8x itself, which a build for another processor
# cannot run here without binfmt_misc.
if [ -n "${WRAP8X_EMULATOR:-}" ]; then
  echo "$check: skipped: the example's build would run a wrap8x for another processor, which needs binfmt_misc; the native build checks the package"
  exit 77
fi
take_prefix "$@"
wrap8x=$(packaged_program)
examples=$scratch/examples
project=$examples/cmake
build=$scratch/build
package_dir=""  # where the example found the package

# The example, and what the same options give on the command line.
build_the_example() {
  cp -R "$source_dir/examples" "$examples"
  cmake -S "$project" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  package_dir=$(sed -n 's/^wrap8x_DIR:PATH=//p' "$build/CMakeCache.txt")
  case $package_dir in
  "$prefix"/*) ;;
  *) fail "find_package found wrap8x in '$package_dir', not under $prefix" ;;
  esac
  cmake --build "$build" >/dev/null

  "$wrap8x" HELLO -if "$examples/HELLO.bin" -of "$scratch/HELLO.8xp" \
    -type prgm -comment "Hello, world" >/dev/null
  "$wrap8x" GREETING -if "$project/greeting.txt" -of "$scratch/GREETING.8xv" \
    -type appv -mem arc -version 1 >/dev/null
  same_file "$build/HELLO.8xp" "$scratch/HELLO.8xp"
  same_file "$build/GREETING.8xv" "$scratch/GREETING.8xv"
  check_header "$build/HELLO.8xp" 05 HELLO 00 00
  check_header "$build/GREETING.8xv" 15 GREETING 01 80
  [ "$(bytes "$build/HELLO.8xp" 11 12)" = "$(hex_of 'Hello, world')" ] ||
    fail "HELLO.8xp: comment $(bytes "$build/HELLO.8xp" 11 12)"
}

# remade [FILE...]: touches the FILEs and rebuilds the example, then prints
# the variable files that were made again. Times are set rather than waited
# for: inputs, then outputs, then a stamp lie in the past, a touched file is
# newer than all of them, and a file made again is newer than the stamp.
remade() {
  local now file stamp=$scratch/stamp made=""
  now=$(date +%s)
  touch -d "@$((now - 30))" "$examples/HELLO.bin" "$project/greeting.txt" \
    "$wrap8x"
  touch -d "@$((now - 20))" "$build/HELLO.8xp" "$build/GREETING.8xv"
  touch -d "@$((now - 10))" "$stamp"
  [ $# -eq 0 ] || touch "$@"
  cmake --build "$build" >/dev/null
  for file in HELLO.8xp GREETING.8xv; do
    [ "$build/$file" -nt "$stamp" ] && made="$made $file"
  done
  echo "${made# }"
}

# Made again when the input or wrap8x changes, and only then.
check_rebuilds() {
  [ "$(remade)" = "" ] || fail "a build with nothing changed made variable files again"
  [ "$(remade "$project/greeting.txt")" = "GREETING.8xv" ] ||
    fail "a changed greeting.txt did not remake exactly GREETING.8xv"
  [ "$(remade "$wrap8x")" = "HELLO.8xp GREETING.8xv" ] ||
    fail "a changed wrap8x did not remake both files"
}

# An OUTPUT of its own, relative to the binary directory, in a directory
# that does not exist yet; the default extension of each type; and a NAME
# used twice, for two files.
check_output_names() {
  local probe=$scratch/probe
  mkdir "$probe"
  cp "$examples/HELLO.bin" "$probe/"
  cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES NONE)
find_package(wrap8x 2.0 REQUIRED)
wrap8x_add_variable(a NAME LONGNAME_1 INPUT HELLO.bin OUTPUT dist/a.8xp)
wrap8x_add_variable(b NAME B INPUT HELLO.bin)
wrap8x_add_variable(c NAME C INPUT HELLO.bin TYPE appv)
wrap8x_add_variable(d NAME B INPUT HELLO.bin OUTPUT copy/B.8xp)
get_target_property(output a WRAP8X_OUTPUT)
file(WRITE ${CMAKE_BINARY_DIR}/output_of_a.txt "${output}")
EOF
  cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$probe/build" >/dev/null
  [ "$(cat "$probe/build/output_of_a.txt")" = "$probe/build/dist/a.8xp" ] ||
    fail "WRAP8X_OUTPUT of a is $(cat "$probe/build/output_of_a.txt")"
  "$wrap8x" LONGNAME_1 -if "$probe/HELLO.bin" -of "$scratch/a.8xp" >/dev/null
  "$wrap8x" B -if "$probe/HELLO.bin" -of "$scratch/b.8xp" >/dev/null
  "$wrap8x" C -if "$probe/HELLO.bin" -of "$scratch/c.8xv" -type appv >/dev/null
  same_file "$probe/build/dist/a.8xp" "$scratch/a.8xp"
  same_file "$probe/build/B.8xp" "$scratch/b.8xp"
  same_file "$probe/build/C.8xv" "$scratch/c.8xv"
  same_file "$probe/build/copy/B.8xp" "$scratch/b.8xp"
  check_header "$probe/build/B.8xp" 06 B 00 00
}

# configure_probe NAME CALL...: a project of the lines CALL after
# find_package(wrap8x), configured in a fresh directory with its output in
# $scratch/NAME.log; the status of the configure.
configure_probe() {
  local dir=$scratch/$1
  shift
  rm -rf "$dir"
  mkdir "$dir"
  printf '%s\n' "cmake_minimum_required(VERSION 3.20)" \
    "project(probe LANGUAGES NONE)" "$@" >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$dir.log" 2>&1
}

# Calls the function refuses, each with what it says.
check_refusals() {
  local call message
  while IFS='|' read -r call message; do
    # Two calls on a line of the table are two lines for CMake.
    if configure_probe refused "find_package(wrap8x 2.0 REQUIRED)" \
      "${call//) wrap8x_add_variable(/)$'\n'wrap8x_add_variable(}"; then
      fail "accepted: $call"
    fi
    # CMake wraps its messages: compare with the blanks run together.
    tr -s ' \n' '  ' <"$scratch/refused.log" | grep -q -F "$message" ||
      fail "'$call' did not say '$message':$(cat "$scratch/refused.log")"
  done <<'EOF'
wrap8x_add_variable(t INPUT x.bin)|NAME is required
wrap8x_add_variable(t NAME "" INPUT x.bin)|NAME is required
wrap8x_add_variable(t NAME A)|INPUT is required
wrap8x_add_variable(t NAME A INPUT x.bin ARCHIVE)|unknown arguments: ARCHIVE
wrap8x_add_variable(t NAME A INPUT x.bin TYPE)|no value after TYPE
wrap8x_add_variable(a NAME A INPUT x.bin) wrap8x_add_variable(b NAME A INPUT y.bin)|target a makes
wrap8x_add_variable(a NAME A INPUT x.bin OUTPUT A.8xp) wrap8x_add_variable(b NAME B INPUT x.bin OUTPUT A.8xp)|target a makes
EOF
}

# TYPE, VERSION and COMMENT go to wrap8x as they are: what it accepts the
# package accepts, with the same bytes, and what it refuses fails the build
# with its own line.
check_judged_by_wrap8x() {
  local probe=$scratch/judged
  mkdir "$probe"
  cp "$examples/HELLO.bin" "$probe/"
  printf '%s\n' "cmake_minimum_required(VERSION 3.20)" "project(probe LANGUAGES NONE)" \
    "find_package(wrap8x 2.0 REQUIRED)" \
    "wrap8x_add_variable(a NAME A INPUT HELLO.bin VERSION 300)" \
    "wrap8x_add_variable(b NAME B INPUT HELLO.bin VERSION 1a TYPE appv)" \
    "wrap8x_add_variable(c NAME C INPUT HELLO.bin VERSION -1 COMMENT \" two  spaces \")" \
    "wrap8x_add_variable(d NAME D INPUT HELLO.bin COMMENT \"a;b\")" \
    >"$probe/CMakeLists.txt"
  cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$probe/build" >/dev/null
  "$wrap8x" A -if "$probe/HELLO.bin" -of "$scratch/A.8xp" -version 300 >/dev/null
  "$wrap8x" B -if "$probe/HELLO.bin" -of "$scratch/B.8xv" -version 1a -type appv >/dev/null
  "$wrap8x" C -if "$probe/HELLO.bin" -of "$scratch/C.8xp" -version -1 \
    -comment " two  spaces " >/dev/null
  "$wrap8x" D -if "$probe/HELLO.bin" -of "$scratch/D.8xp" -comment "a;b" >/dev/null
  same_file "$probe/build/A.8xp" "$scratch/A.8xp"
  same_file "$probe/build/B.8xv" "$scratch/B.8xv"
  same_file "$probe/build/C.8xp" "$scratch/C.8xp"
  same_file "$probe/build/D.8xp" "$scratch/D.8xp"
  check_header "$probe/build/A.8xp" 06 A 2c 00

  # A NAME that begins with "-" too: wrap8x takes it for an option.
  local refused arguments
  for refused in "type|NAME T TYPE PRGM" "name|NAME -of TYPE prgm"; do
    arguments=${refused#*|}
    configure_probe "refused_${refused%%|*}" "find_package(wrap8x 2.0 REQUIRED)" \
      "wrap8x_add_variable(t INPUT $probe/HELLO.bin $arguments)" ||
      fail "$arguments was refused before wrap8x judged it: $(cat "$scratch/refused_${refused%%|*}.log")"
    if cmake --build "$scratch/refused_${refused%%|*}/build" \
      >"$scratch/refused_${refused%%|*}.log" 2>&1; then
      fail "$arguments, which wrap8x refuses, built"
    fi
    grep -q -x "Bad parameters." "$scratch/refused_${refused%%|*}.log" ||
      fail "$arguments failed the build without wrap8x's line: $(cat "$scratch/refused_${refused%%|*}.log")"
  done
}

# The version rule: any release of this major version up to this one; no
# later one, and no next major version.
check_version_rule() {
  local version major minor wanted
  version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$package_dir/wrap8x-config-version.cmake")
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  for wanted in "$major.0|found" "$major.$minor|found" "$version|found" \
    "$major.$((minor + 1))|not found" "$((major + 1))|not found"; do
    configure_probe version "find_package(wrap8x ${wanted%|*})" \
      'if(TARGET wrap8x::wrap8x)' 'message(STATUS "wrap8x: found")' \
      'else()' 'message(STATUS "wrap8x: not found")' 'endif()' ||
      fail "find_package(wrap8x ${wanted%|*}) failed"
    grep -q -x -e "-- wrap8x: ${wanted#*|}" "$scratch/version.log" ||
      fail "find_package(wrap8x ${wanted%|*}) with $version installed: not ${wanted#*|}"
  done
}

build_the_example
check_rebuilds
check_output_names
check_refusals
check_judged_by_wrap8x
check_version_rule
echo "$check: the CMake package builds what wrap8x builds"
