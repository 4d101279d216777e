#!/bin/sh
# Installs the build in BUILD_DIR into a scratch prefix, as a user's
# `cmake --install` does, and checks one PART of it by finding a file from
# where its tool looks for it:
#
#   program    the program on PATH runs (under WRAP8X_EMULATOR, if set)
#   man_page   groff renders the man page without a warning, with its
#              sections and version
#   man_path   man finds the page through MANPATH
#   bash       bash-completion loads the completion through XDG_DATA_DIRS
#   zsh        the completion's folder, under the build's own prefix
#              (/usr/local, or /usr for the Debian package), is on zsh's
#              fpath, and compinit takes _wrap8x from it
#   fish       fish loads it through XDG_DATA_DIRS, and, under /usr/local
#              with no XDG_DATA_DIRS, after README.md's line for fish
#   uninstall  README.md's `xargs rm < build/install_manifest.txt`, and
#              what its block does after it, remove every file and every
#              folder that the install made
#
# A part whose tool is not installed exits with 77 (skipped) and says so.
# Which files go where is install()'s to say: this writes no list of its
# own. (The CMake package is found by tools/check_cmake_package.sh.)
#
#   tools/check_install.sh BUILD_DIR PART
set -eu
build=$(cd "$1" && pwd)
part=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "install_$part: $*" >&2
  exit 1
}
skip() {
  echo "install_$part: skipped: $*"
  exit 77
}
# installed NAME: the installed file of that name, from the prefix.
installed() {
  (cd "$prefix" && find . -type f -name "$1" | sed 's|^\./||')
}
# The prefix the build was configured for, where its users install it.
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

cmake --install "$build" --prefix "$prefix" >/dev/null

case $part in
program)
  echo "installed:"
  (cd "$prefix" && find . -type f | sed 's|^\./|  |' | LC_ALL=C sort)
  found=$(PATH="$prefix/bin:$PATH" command -v wrap8x) || found=""
  [ "$found" = "$prefix/bin/wrap8x" ] ||
    fail "PATH=\$prefix/bin:\$PATH finds wrap8x at '$found'"
  # shellcheck disable=SC2086 # the emulator's words
  out=$(${WRAP8X_EMULATOR:-} "$found" 2>&1 || true)
  [ "$out" = "Bad parameters." ] || fail "the installed wrap8x said: $out"
  ;;

man_page)
  command -v groff >/dev/null || skip "groff not installed (Debian: groff-base)"
  page=$prefix/$(installed wrap8x.1)
  # The page uses a table, hence -t; -ww turns on every warning.
  warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "man page warnings:
$warnings"
  rendered=$(groff -t -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "THE OUTPUT FILE" \
    "FILE FORMAT" LIMITS EXAMPLES "REPORTING BUGS" "SEE ALSO"; do
    printf '%s\n' "$rendered" | grep -q "^$section" || fail "man page lacks $section"
  done
  version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$prefix/$(installed wrap8x-config-version.cmake)")
  printf '%s\n' "$rendered" | grep -q "wrap8x $version" ||
    fail "man page does not give the version $version"
  ;;

man_path)
  command -v man >/dev/null || skip "man not installed (Debian: man-db)"
  page=$(MANPATH="$prefix/share/man" man -w wrap8x 2>/dev/null) ||
    fail "man finds no page wrap8x under $prefix/share/man"
  [ "$page" = "$prefix/$(installed wrap8x.1)" ] ||
    fail "man found $page, not the installed page"
  ;;

bash)
  # bash-completion finds the completion through XDG_DATA_DIRS as it finds
  # those under /usr/local/share and /usr/share, its default.
  loader=/usr/share/bash-completion/bash_completion
  [ -f "$loader" ] || skip "bash-completion not installed"
  registered=$(XDG_DATA_DIRS="$prefix/share" bash -c \
    ". $loader; __load_completion wrap8x; complete -p wrap8x" 2>&1) || true
  [ "$registered" = "complete -F _wrap8x wrap8x" ] ||
    fail "bash-completion did not load the installed completion: $registered"
  ;;

zsh)
  command -v zsh >/dev/null || skip "zsh not installed"
  file=$(installed _wrap8x)
  folder=$configured_prefix/$(dirname "$file")
  if ! zsh -fc 'print -rl -- $fpath' | grep -qx "$folder"; then
    case $configured_prefix in
    /usr | /usr/local) fail "zsh's fpath lacks $folder, where _wrap8x is installed" ;;
    *) skip "zsh looks under /usr/local and /usr, not under this build's prefix $configured_prefix: add $folder to fpath" ;;
    esac
  fi
  # zsh as it would be with the scratch prefix for the configured one: its
  # own fpath with that folder there, and compinit reading what is in it.
  taken=$(zsh -fc '
    fpath=("${fpath[@]/#%$1/$2}")
    autoload -Uz compinit && compinit -u -D
    print -r -- "for wrap8x: $_comps[wrap8x]"
    autoload +X _wrap8x && print -r -- "from: $functions_source[_wrap8x]"' \
    zsh "$folder" "$prefix/$(dirname "$file")" 2>&1) || true
  [ "$taken" = "for wrap8x: _wrap8x
from: $prefix/$file" ] || fail "compinit did not take _wrap8x from the fpath: $taken"
  ;;

fish)
  command -v fish >/dev/null || skip "fish not installed"
  # offered SETUP: what fish, with its own HOME and after the fish code
  # SETUP, offers for `wrap8x -type ` with the installed wrap8x on PATH.
  offered() {
    PATH="$prefix/bin:$PATH" HOME="$prefix/home" \
      fish -c "$1; complete -C 'wrap8x -type '" | cut -f1 | LC_ALL=C sort | tr '\n' ' '
  }
  # A desktop session's XDG_DATA_DIRS names /usr/local/share and /usr/share.
  got=$(XDG_DATA_DIRS="$prefix/share" offered true)
  [ "$got" = "appv prgm protprgm " ] ||
    fail "fish did not load the installed completion through XDG_DATA_DIRS: $got"
  # Without XDG_DATA_DIRS fish looks under /usr/share alone: README.md says,
  # in its one block of fish, what to add for /usr/local.
  if [ "$configured_prefix" = /usr/local ]; then
    line=$(awk '/^```fish$/ { inside = 1; blocks++; next }
      /^```/ { inside = 0 }
      inside { print }
      END { if (blocks != 1) exit 1 }' "$source_dir/README.md") ||
      fail "README.md has no single block of fish"
    line=$(printf '%s\n' "$line" | sed "s|/usr/local/|$prefix/|g")
    got=$(unset XDG_DATA_DIRS && offered "$line")
    [ "$got" = "appv prgm protprgm " ] ||
      fail "fish without XDG_DATA_DIRS, after the README's line ($line), offered: $got"
  fi
  ;;

uninstall)
  # The README's block with that command (for /usr/local), for this build
  # and the scratch prefix.
  commands=$(awk '/^```sh$/ { inside = 1; block = ""; next }
    inside && /^```$/ { inside = 0; if (block ~ /install_manifest/) { printf "%s", block; exit } next }
    inside { block = block $0 "\n" }' "$source_dir/README.md" |
    sed -e "s|build/install_|$build/install_|g")
  printf '%s\n' "$commands" | grep -qF "xargs rm < $build/install_manifest.txt" ||
    fail "README.md has no block with xargs rm < build/install_manifest.txt"
  [ -s "$build/install_manifest.txt" ] || fail "the install wrote no install_manifest.txt"
  sh -e -c "$commands" || fail "the README's uninstall commands failed: $commands"
  # The prefix was an empty folder: every folder in it is one the install
  # made, and the uninstall removes them all.
  left=$(cd "$prefix" && find . -mindepth 1)
  [ -z "$left" ] || fail "left after the uninstall: $left"
  ;;

*)
  echo "usage: $0 BUILD_DIR program|man_page|man_path|bash|zsh|fish|uninstall" >&2
  exit 2
  ;;
esac
echo "install_$part: checked"
