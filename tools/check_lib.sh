# Sourced by the tools/check_*.sh scripts (bash): a scratch directory removed
# on exit, failure, the installed wrap8x to check, and the header fields of a
# variable file. Each script sets `check` to its own name first.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "$check: $*" >&2
  exit 1
}

# take_prefix (--prefix DIR | --build-dir DIR): sets `prefix` to DIR, an
# installed or unpacked wrap8x, or to a scratch prefix that the build in DIR
# is installed into. The checks may touch the prefix's files.
take_prefix() {
  case ${1:-} in
  --prefix) prefix=$(cd "${2:?prefix}" && pwd) ;;
  --build-dir)
    prefix=$scratch/prefix
    cmake --install "${2:?build directory}" --prefix "$prefix" >/dev/null
    ;;
  *) echo "usage: $0 --prefix DIR | --build-dir DIR" >&2; exit 2 ;;
  esac
}

# packaged_program: prints where the CMake package under `prefix` says the
# program is (wrap8x::wrap8x), after checking that the package found is that
# one and that the program is a file under the prefix.
packaged_program() {
  local probe=$scratch/packaged-program
  rm -rf "$probe"
  mkdir "$probe"
  cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(locate LANGUAGES NONE)
find_package(wrap8x 2.0 REQUIRED NO_DEFAULT_PATH PATHS "${PREFIX}")
file(WRITE ${CMAKE_BINARY_DIR}/package.txt "${wrap8x_DIR}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/program.txt
     CONTENT "$<TARGET_FILE:wrap8x::wrap8x>")
EOF
  cmake -S "$probe" -B "$probe/build" -DPREFIX="$prefix" >"$probe/log" 2>&1 ||
    fail "find_package(wrap8x) under $prefix failed: $(cat "$probe/log")"
  local package program
  package=$(cat "$probe/build/package.txt")
  program=$(cat "$probe/build/program.txt")
  case $package in
  "$prefix"/*) ;;
  *) fail "the CMake package found is in $package, not under $prefix" ;;
  esac
  case $program in
  "$prefix"/*) ;;
  *) fail "wrap8x::wrap8x is $program, not under $prefix" ;;
  esac
  [ -f "$program" ] || fail "wrap8x::wrap8x is $program, which does not exist"
  printf '%s\n' "$program"
}

# The bytes of FILE from OFFSET on, COUNT of them, as hex.
bytes() {
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

hex_of() {
  printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'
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
  name_hex=$(hex_of "$3")
  while [ ${#name_hex} -lt 16 ]; do name_hex=${name_hex}00; done
  [ "$(bytes "$1" 0 8)" = "$(hex_of '**TI83F*')" ] || fail "$1: no signature"
  [ "$(bytes "$1" 59 1)" = "$2" ] || fail "$1: type $(bytes "$1" 59 1), expected $2"
  [ "$(bytes "$1" 60 8)" = "$name_hex" ] || fail "$1: name $(bytes "$1" 60 8)"
  [ "$(bytes "$1" 68 1)" = "$4" ] || fail "$1: version $(bytes "$1" 68 1)"
  [ "$(bytes "$1" 69 1)" = "$5" ] || fail "$1: flag $(bytes "$1" 69 1)"
}
