#!/usr/bin/env bash
# Checks that the CMake package of an unpacked package names, as
# wrap8x::wrap8x, the program that the package holds: for a package whose
# program cannot run here (the Windows zip), or as a first check of any.
#
#   tools/check_package_location.sh --prefix DIR
set -euo pipefail
check=check_package_location
source "$(dirname "$0")/check_lib.sh"
[ "${1:-}" = --prefix ] || { echo "usage: $0 --prefix DIR" >&2; exit 2; }
take_prefix "$@"
program=$(packaged_program)
case ${program##*/} in
wrap8x | wrap8x.exe) ;;
*) fail "wrap8x::wrap8x is $program, which is not wrap8x's program" ;;
esac
echo "$check: wrap8x::wrap8x is $program"
