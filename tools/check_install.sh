#!/bin/sh
# Installs the build in BUILD_DIR into a scratch prefix, checks that exactly
# the executable and the man page land where users look for them, that the
# installed program runs, and that the man page renders without a warning.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
expected="bin/var8x
share/man/man1/var8x.1"
found=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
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
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  printf '%s\n' "$rendered" | grep -q "^$section" ||
    { echo "man page lacks $section" >&2; exit 1; }
done
