#!/usr/bin/env bash
# Checks that wrap8x's home page and bug-report address, set once (project()'s
# HOMEPAGE_URL and WRAP8X_BUG_REPORT_URL), reach its users as set: README.md
# says what the build in BUILD_DIR says (its bug-report.txt); the man page
# and the CMake package of a scratch configure of this tree, with each kind
# of setting (none, a home page alone, both, a mailto: address), give that
# setting and nothing else, with a page that mandoc's lint passes; and no
# shipped text gives a reserved example domain as an address.
#
#   tools/check_home.sh BUILD_DIR
set -euo pipefail
check=check_home
source "$(dirname "$0")/check_lib.sh"
build=$(cd "${1:?build directory}" && pwd)

# flat TEXT...: the words, one blank between them.
flat() {
  tr -s ' \n\t' '   ' <<<"$*" | sed 's/^ //; s/ $//'
}

text=$(cat "$build/bug-report.txt")
flat "$(cat "$source_dir/README.md")" | grep -qF "$(flat "$text")" ||
  fail "README.md does not say, as this build does: $text"

# Text that lands in the packages, and the files it is made from.
shipped=(README.md CHANGELOG.md man/wrap8x.1 cmake/wrap8x-config.cmake.in
  debian/control debian/changelog debian/copyright .reuse/dep5)
found=$(cd "$source_dir" && grep -n -i -E '@example\.(org|com|net)|@[a-z0-9.-]*\.example\b' "${shipped[@]}" || true)
[ -z "$found" ] || fail "an example domain given as an address: $found"

# A copy of the sources a configure reads, with the home page of project()
# set to the first argument.
tree() {
  local dir=$scratch/tree
  rm -rf "$dir"
  mkdir "$dir"
  (cd "$source_dir" && tar -cf - CMakeLists.txt CHANGELOG.md README.md LICENSE \
    cmake man completions src fuzz) | tar -xf - -C "$dir"
  sed -i "s|HOMEPAGE_URL \"\"|HOMEPAGE_URL \"$1\"|" "$dir/CMakeLists.txt"
  grep -qF "HOMEPAGE_URL \"$1\"" "$dir/CMakeLists.txt" ||
    fail "CMakeLists.txt has no HOMEPAGE_URL \"\" in project()"
}

# variant HOME BUG: configures the tree with them and checks what it made.
variant() {
  local home=$1 bug=$2 out=$scratch/out page rendered section got want
  tree "$home"
  rm -rf "$out"
  cmake -S "$scratch/tree" -B "$out" -DBUILD_TESTING=OFF \
    -DWRAP8X_BUG_REPORT_URL="$bug" >"$scratch/configure.log" 2>&1 ||
    fail "configure with '$home' and '$bug': $(cat "$scratch/configure.log")"
  # The configure's step of the man page (the build adds the core's limits).
  page=$out/man/wrap8x.1.configured
  if command -v mandoc >/dev/null; then
    rendered=$(mandoc -Tlint "$page" 2>&1) ||
      fail "mandoc's lint, with '$home' and '$bug': $rendered"
  fi
  section=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null |
    awk '/^REPORTING BUGS/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside')
  section=$(flat "$section")
  local -a wanted=()
  [ -z "$home" ] || wanted+=("<$home>")
  [ -z "$bug" ] || wanted+=("<${bug#mailto:}>")
  got=$(grep -o '<[^>]*>' <<<"$section" | LC_ALL=C sort -u | paste -sd ' ') || true
  want=$( ((${#wanted[@]} == 0)) || printf '%s\n' "${wanted[@]}" | LC_ALL=C sort -u | paste -sd ' ')
  [ "$got" = "$want" ] ||
    fail "REPORTING BUGS, with '$home' and '$bug', gives the addresses '$got', not '$want': $section"
  if [ -z "$home$bug" ]; then
    grep -qF "$(flat "$(cat "$out/bug-report.txt")")" <<<"$section" ||
      fail "REPORTING BUGS does not say: $(cat "$out/bug-report.txt"): $section"
  fi
  # The configure's step of the CMake package (the build adds the core's
  # lists to it).
  config=$out/wrap8x-config.cmake.configured
  grep -qxF "set(wrap8x_HOMEPAGE_URL \"$home\")" "$config" &&
    grep -qxF "set(wrap8x_BUG_REPORT_URL \"$bug\")" "$config" ||
    fail "the CMake package, with '$home' and '$bug', says: $(grep '_URL' "$config")"
}

variant "" ""
variant "https://home.wrap8x.invalid/" ""
variant "https://home.wrap8x.invalid/" "https://bugs.wrap8x.invalid/new"
variant "" "mailto:bugs@wrap8x.invalid"

# A setting that would break the roff or the CMake it lands in is refused.
tree ""
if cmake -S "$scratch/tree" -B "$scratch/refused" -DBUILD_TESTING=OFF \
  -DWRAP8X_BUG_REPORT_URL='https://x.invalid/"a"' >"$scratch/refused.log" 2>&1; then
  fail "a bug-report address with quotes was accepted"
fi
grep -q 'WRAP8X_BUG_REPORT_URL is' "$scratch/refused.log" ||
  fail "a bug-report address with quotes was refused without saying why: $(cat "$scratch/refused.log")"
echo "$check: every text gives the home page and bug-report address as set"
