#!/bin/sh
# Installs the build in BUILD_DIR into a scratch prefix, checks that exactly
# the executable, the man page, the shell completions and the CMake package
# land where users and their tools look for them, that the installed program
# runs, and that the man page renders without a warning.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
expected="bin/var8x
lib/cmake/var8x/var8x-config-version.cmake
lib/cmake/var8x/var8x-config.cmake
share/bash-completion/completions/var8x
share/fish/vendor_completions.d/var8x.fish
share/man/man1/var8x.1
share/zsh/vendor-completions/_var8x"
found=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$found" "$expected" >&2
  exit 1
fi

out=$("$prefix/bin/var8x" 2>&1 || true)
[ "$out" = "Bad parameters." ] || { echo "installed var8x said: $out" >&2; exit 1; }

# The page uses a table, hence -t; -ww turns on every warning.
warnings=$(groff -t -man -Tutf8 -ww -z "$prefix/share/man/man1/var8x.1" 2>&1)
if [ -n "$warnings" ]; then
  printf 'man page warnings:\n%s\n' "$warnings" >&2
  exit 1
fi
rendered=$(groff -t -man -Tutf8 -P-cbou "$prefix/share/man/man1/var8x.1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "THE OUTPUT FILE" \
  "FILE FORMAT" LIMITS EXAMPLES "REPORTING BUGS" "SEE ALSO"; do
  printf '%s\n' "$rendered" | grep -q "^$section" ||
    { echo "man page lacks $section" >&2; exit 1; }
done
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$prefix/lib/cmake/var8x/var8x-config-version.cmake")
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
