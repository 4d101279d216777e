#!/usr/bin/env bash
# Sources the bash completion for wrap8x that the build wrote (the first
# argument), completes each line of the table below as bash would
# (COMP_WORDS, COMP_CWORD, then the function that `complete -p wrap8x`
# names) and compares COMPREPLY with what is expected. Run in a scratch
# directory of known files.
set -euo pipefail
script=$(cd "$(dirname "${1:?the completion}")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir "notes dir" out
touch HELLO.bin HELLO.8xp nofile.txt

# shellcheck source=/dev/null
source "$script"
registered=$(complete -p wrap8x)
function=${registered#*-F }
function=${function%% *}

failures=0
# complete_line LINE EXPECTED: the words of LINE (a trailing blank starts an
# empty word) are completed at the last one; EXPECTED is COMPREPLY sorted, one
# "|" between entries. (bash sorts what it shows, and compgen -f lists files
# in the directory's order.)
complete_line() {
  local line=$1 expected=$2 got
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  "$function" wrap8x "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $got != "$expected" ]]; then
    printf 'complete "%s": got "%s", expected "%s"\n' "$line" "$got" "$expected" >&2
    failures=$((failures + 1))
  fi
}

all_options="-comment|-if|-mem|-mode|-of|-type|-version"
complete_line "wrap8x -type " "appv|prgm|protprgm"
complete_line "wrap8x -type p" "prgm|protprgm"
complete_line "wrap8x -m" "-mem|-mode"
complete_line "wrap8x -mem " "arc|ram"
complete_line "wrap8x -mode " "from|to"
complete_line "wrap8x " "$all_options"
complete_line "wrap8x HELLO -" "$all_options"
complete_line "wrap8x -type appv -t" "-type"
# A value is taken as it is, even one that looks like an option word.
complete_line "wrap8x -comment -" ""
complete_line "wrap8x -version " ""
complete_line "wrap8x -comment -type " "$all_options"
complete_line "wrap8x -comment -type -m" "-mem|-mode"
# File names after -if and -of, blanks and all; only directories as the
# path prefix (the second positional argument).
complete_line "wrap8x -if HE" "HELLO.8xp|HELLO.bin"
complete_line "wrap8x -of no" "nofile.txt|notes dir"
complete_line "wrap8x -mode from -if . -of " "HELLO.8xp|HELLO.bin|nofile.txt|notes dir|out"
complete_line "wrap8x HELLO no" "notes dir"
complete_line "wrap8x HELLO -type prgm o" "out"
complete_line "wrap8x HELLO out/ x" ""

((failures == 0)) || { echo "$failures completion(s) wrong" >&2; exit 1; }
echo "bash completion: all cases as expected"
