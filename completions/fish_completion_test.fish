#!/usr/bin/env fish
# Loads the fish completion for wrap8x that the build wrote (the first
# argument), completes each line of the table below with `complete -C` (what
# fish offers on Tab) and compares the offered words with what is expected.
# Run in a scratch directory of known files.
source $argv[1]; or exit 1
set -l scratch (mktemp -d)
cd $scratch
mkdir 'notes dir' out
touch HELLO.bin HELLO.8xp nofile.txt

set -g failures 0
# complete_line LINE EXPECTED: EXPECTED is the set of words offered for the
# last word of LINE (without their descriptions), sorted, one "|" between
# them.
function complete_line
    set -l got (complete -C $argv[1] | string replace -r '\t.*' '' | env LC_ALL=C sort | string join '|')
    if test "$got" != "$argv[2]"
        printf 'complete "%s": got "%s", expected "%s"\n' $argv[1] "$got" $argv[2] >&2
        set -g failures (math $failures + 1)
    end
end

set -l all_options '-comment|-if|-mem|-mode|-of|-type|-version'
complete_line 'wrap8x -type ' 'appv|prgm|protprgm'
complete_line 'wrap8x -type p' 'prgm|protprgm'
complete_line 'wrap8x -m' '-mem|-mode'
complete_line 'wrap8x -mem ' 'arc|ram'
complete_line 'wrap8x -mode ' 'from|to'
complete_line 'wrap8x -' $all_options
complete_line 'wrap8x HELLO -type appv -t' '-type'
# A value is taken as it is, even one that looks like an option word.
complete_line 'wrap8x -comment -' ''
complete_line 'wrap8x -version ' ''
complete_line 'wrap8x -comment -type ' ''
complete_line 'wrap8x -comment -type -m' '-mem|-mode'
complete_line 'wrap8x -if HE' 'HELLO.8xp|HELLO.bin'
complete_line 'wrap8x -of no' 'nofile.txt|notes dir/'
complete_line 'wrap8x HELLO no' 'notes dir/'
complete_line 'wrap8x HELLO -type prgm o' 'out/'

cd /
rm -rf $scratch
if test $failures -ne 0
    echo "$failures completion(s) wrong" >&2
    exit 1
end
echo 'fish completion: all cases as expected'
