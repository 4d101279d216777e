#!/usr/bin/env zsh
# Loads the _wrap8x that the build wrote (the first argument) the way zsh
# does (from fpath, through compinit) in an interactive zsh on a
# pseudo-terminal, completes each line of the table
# below with Tab, and compares what the completion offered with what is
# expected. Every match that reaches compadd is recorded in a file: the
# terminal's drawing is never parsed.
emulate -L zsh
setopt err_exit no_unset pipe_fail
zmodload zsh/zpty

here=${${1:?the completion}:A:h}
[[ ${1:t} == _wrap8x ]] || { print -r -- "$1 is not named _wrap8x" >&2; exit 1 }
scratch=$(mktemp -d)
trap 'rm -rf $scratch' EXIT
cd $scratch
mkdir 'notes dir' out
touch HELLO.bin HELLO.8xp nofile.txt

# What the interactive zsh runs first: compinit with _wrap8x on fpath, a
# compadd that also records every match it is given (not those it is only
# asked to compute, with -O, -A or -D), and Tab bound to completion followed
# by a line that says it finished.
cat >$scratch/.harness.zsh <<HARNESS
fpath=(${(q)here} \$fpath)
autoload -Uz compinit
compinit -u -D -d $scratch/.zcompdump
compadd() {
  if [[ \$* == *-[OAD]* ]]; then
    builtin compadd "\$@"
    return
  fi
  local -a found
  builtin compadd -O found "\$@"
  print -rl -- \$found >>\$WRAP8X_MATCHES
  builtin compadd "\$@"
}
_wrap8x_test_complete() {
  _main_complete
  print -r -- '<done>' >>\$WRAP8X_MATCHES
}
zle -C wrap8x-test-complete complete-word _wrap8x_test_complete
bindkey '^I' wrap8x-test-complete
HARNESS

failures=0
# complete_line LINE EXPECTED: EXPECTED is the set of matches offered for the
# last word of LINE, sorted, one "|" between them.
complete_line() {
  local line=$1 expected=$2 matches=$scratch/.matches got drawn i
  : >$matches
  zpty wrap8x_test "WRAP8X_MATCHES=${(q)matches} zsh -f -i"
  zpty -w wrap8x_test "source ${(q)scratch}/.harness.zsh"
  zpty -n -w wrap8x_test "$line"$'\t'
  # The terminal's output is read and dropped as it comes: a shell whose
  # output nobody reads stops once the pseudo-terminal's buffer is full.
  for i in {1..100}; do
    while zpty -r -t wrap8x_test drawn 2>/dev/null; do :; done
    grep -q '^<done>$' $matches && break
    sleep 0.1
  done
  zpty -d wrap8x_test
  if ! grep -q '^<done>$' $matches; then
    print -r -- "complete \"$line\": zsh did not finish completing" >&2
    ((failures += 1))
    return 0
  fi
  got=$({ grep -v -e '^<done>$' -e '^$' $matches || true } | LC_ALL=C sort -u |
    paste -sd '|')
  if [[ $got != $expected ]]; then
    print -r -- "complete \"$line\": got \"$got\", expected \"$expected\"" >&2
    ((failures += 1))
  fi
  return 0
}

all_options="-comment|-if|-mem|-mode|-of|-type|-version"
complete_line "wrap8x -type " "appv|prgm|protprgm"
complete_line "wrap8x -m" "-mem|-mode"
complete_line "wrap8x -mem " "arc|ram"
complete_line "wrap8x -mode " "from|to"
complete_line "wrap8x -" "$all_options"
# zsh's prefix-needed style, on by default, keeps option words for a word
# that begins with "-".
complete_line "wrap8x " ""
# A value is taken as it is, even one that looks like an option word.
complete_line "wrap8x -comment -" ""
complete_line "wrap8x -comment -type -m" "-mem|-mode"
complete_line "wrap8x -if HE" "HELLO.8xp|HELLO.bin"
complete_line "wrap8x -of no" "nofile.txt|notes\\ dir"
complete_line "wrap8x HELLO no" "notes\\ dir"

((failures == 0)) || { print -r -- "$failures completion(s) wrong" >&2; exit 1 }
print "zsh completion: all cases as expected"
