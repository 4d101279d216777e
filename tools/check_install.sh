#!/bin/sh
# Installs the build in BUILD_DIR into a scratch prefix, as a user's
# `cmake --install` does, and finds each file from where its tool looks for
# it: the program on PATH runs; man finds the man page, which renders without
# a warning and has its sections and version; bash-completion and fish load
# the completion through XDG_DATA_DIRS; and zsh, for the Debian package's
# prefix /usr, has the zsh completion's folder on its fpath. Which files go
# where is install()'s to say: this lists them, and writes no list of its
# own. (The CMake package is found by tools/check_cmake_package.sh.)
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed:"
(cd "$prefix" && find . -type f | sed 's|^\./|  |' | LC_ALL=C sort)

out=$(PATH="$prefix/bin:$PATH" var8x 2>&1 || true)
[ "$out" = "Bad parameters." ] || { echo "the installed var8x said: $out" >&2; exit 1; }
[ "$(PATH="$prefix/bin:$PATH" command -v var8x)" = "$prefix/bin/var8x" ] ||
  { echo "var8x is not installed where PATH=\$prefix/bin finds it" >&2; exit 1; }

if command -v man >/dev/null; then
  page=$(MANPATH="$prefix/share/man" man -w var8x 2>/dev/null) ||
    { echo "man finds no page var8x under $prefix/share/man" >&2; exit 1; }
else
  echo "man not installed: the page is taken by its name"
  page=$(find "$prefix" -type f -name var8x.1)
fi
# The page uses a table, hence -t; -ww turns on every warning.
warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf 'man page warnings:\n%s\n' "$warnings" >&2
  exit 1
fi
rendered=$(groff -t -man -Tutf8 -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "THE OUTPUT FILE" \
  "FILE FORMAT" LIMITS EXAMPLES "REPORTING BUGS" "SEE ALSO"; do
  printf '%s\n' "$rendered" | grep -q "^$section" ||
    { echo "man page lacks $section" >&2; exit 1; }
done
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$(find "$prefix" -type f -name var8x-config-version.cmake)")
printf '%s\n' "$rendered" | grep -q "var8x $version" ||
  { echo "man page does not give the version $version" >&2; exit 1; }

# bash-completion, where it is installed, finds the completion through
# XDG_DATA_DIRS as it finds those under /usr/local/share and /usr/share.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  registered=$(XDG_DATA_DIRS="$prefix/share" bash -c \
    ". $loader; __load_completion var8x; complete -p var8x" 2>&1) || true
  [ "$registered" = "complete -F _var8x var8x" ] ||
    { echo "bash-completion did not load the installed completion: $registered" >&2; exit 1; }
else
  echo "bash-completion not installed: its loader was not tried"
fi

# fish, where it is installed, loads it from the vendor directory under
# XDG_DATA_DIRS for a var8x it finds on PATH.
if command -v fish >/dev/null; then
  offered=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" \
    fish -c 'complete -C "var8x -type "' | cut -f1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$offered" = "appv prgm protprgm " ] ||
    { echo "fish did not load the installed completion: $offered" >&2; exit 1; }
else
  echo "fish not installed: its loading was not tried"
fi

# zsh takes completion functions from the folders on its fpath; Debian's has
# the one that the Debian package, installed under /usr, puts _var8x in.
if command -v zsh >/dev/null; then
  zsh_file=$(cd "$prefix" && find . -type f -name _var8x)
  zsh_dir=/usr/$(dirname "${zsh_file#./}")
  zsh -fc 'print -rl -- $fpath' | grep -qx "$zsh_dir" ||
    { echo "zsh's fpath lacks $zsh_dir, where _var8x is installed under /usr" >&2; exit 1; }
else
  echo "zsh not installed: its fpath was not looked at"
fi
