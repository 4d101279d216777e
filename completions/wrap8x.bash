# bash completion for wrap8x: the option words, the values of -type, -mem and
# -mode, file names after -if and -of, and a directory as the path prefix.
# bash-completion loads it from share/bash-completion/completions/wrap8x; it
# needs nothing from bash-completion itself.

_wrap8x() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  # Every option takes the next word as its value, even one that begins with
  # "-", so only a walk from the start tells an option's value from an
  # option word or a positional argument.
  local i=1 option="" positionals=0
  while ((i < COMP_CWORD)); do
    if [[ ${COMP_WORDS[i]} == -* ]]; then
      ((i + 1 == COMP_CWORD)) && option=${COMP_WORDS[i]}
      ((i += 2))
    else
      ((positionals += 1, i += 1))
    fi
  done

  COMPREPLY=()
  case $option in
  -type) mapfile -t COMPREPLY < <(compgen -W "prgm protprgm appv" -- "$cur") ;;
  -mem) mapfile -t COMPREPLY < <(compgen -W "ram arc" -- "$cur") ;;
  -mode) mapfile -t COMPREPLY < <(compgen -W "to from" -- "$cur") ;;
  -if | -of)
    compopt -o filenames 2>/dev/null || :
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    ;;
  "")
    if [[ $cur == -* ]] || { [[ -z $cur ]] && ((positionals != 1)); }; then
      mapfile -t COMPREPLY < <(compgen -W \
        "-if -of -mem -type -version -comment -mode" -- "$cur")
    elif ((positionals == 1)); then
      # The path prefix, put in front of the name as it is: a directory
      # needs its trailing "/", which readline adds to a directory name.
      compopt -o filenames -o nospace 2>/dev/null || :
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
    ;;
  esac
  # -version, -comment and an unknown option take any text: nothing to offer.
  return 0
}

complete -F _wrap8x wrap8x
