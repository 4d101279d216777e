# fish completion for wrap8x: the option words, the values of -type, -mem and
# -mode, file names after -if and -of, and a directory as the path prefix.

# Every option takes the next word as its value, even one that begins with
# "-", so only a walk from the start tells an option's value from an option
# word. Succeeds when the word being completed is the value of an option
# (of one of the options named, without their "-", when any are named).
function __fish_wrap8x_value_of
    set -l words (commandline -opc)
    set -l option
    set -l i 2
    while test $i -le (count $words)
        if string match -q -- '-*' $words[$i]
            test $i -eq (count $words); and set option (string sub -s 2 -- $words[$i])
            set i (math $i + 2)
        else
            set i (math $i + 1)
        end
    end
    test -n "$option"; or return 1
    set -q argv[1]; or return 0
    contains -- $option $argv
end

# How many positional arguments come before the word being completed.
function __fish_wrap8x_positionals
    set -l words (commandline -opc)
    set -l count 0
    set -l i 2
    while test $i -le (count $words)
        if string match -q -- '-*' $words[$i]
            set i (math $i + 2)
        else
            set count (math $count + 1)
            set i (math $i + 1)
        end
    end
    echo $count
end

complete -c wrap8x -f
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o if -d 'File to read (. for standard input)'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o of -d 'File to write (. for standard output)'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o mem -d 'Where the variable is stored'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o type -d 'Type of the variable'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o version -d 'Version byte (0 to 255)'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o comment -d 'Comment of the file, at most 42 bytes'
complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o mode -d 'Direction of the conversion'

complete -c wrap8x -n '__fish_wrap8x_value_of if of' -F
complete -c wrap8x -n '__fish_wrap8x_value_of mem' -a 'ram\t"In RAM" arc\t"Archived"'
complete -c wrap8x -n '__fish_wrap8x_value_of type' -a 'prgm\t"Program" protprgm\t"Protected program" appv\t"Application variable"'
complete -c wrap8x -n '__fish_wrap8x_value_of mode' -a 'to\t"Make a variable file" from\t"Extract the raw binary"'
# The path prefix is put in front of the name as it is: a directory needs
# its trailing "/".
complete -c wrap8x -n 'not __fish_wrap8x_value_of; and test (__fish_wrap8x_positionals) -eq 1' -a '(__fish_complete_directories (commandline -ct))'
