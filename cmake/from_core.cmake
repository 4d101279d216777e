# cmake -DDESCRIBE=PROGRAM -DTEMPLATE=FILE -DOUTPUT=FILE -P cmake/from_core.cmake
#
# Writes OUTPUT from TEMPLATE (configure_file, @ONLY), with the lists that
# wrap8x-describe prints, the C API's wrap8x_describe(), in the forms that the
# completions and the CMake package take them: no door restates an option
# word, a keyword, a type or an extension. Run by the build (see
# cmake/core_lists.cmake). The forms:
#
#   WRAP8X_OPTION_WORDS       -if -of -mem ...   every option word, in order
#   WRAP8X_PATH_OPTIONS       -if -of            the options that take a path
#   WRAP8X_BASH_KEYWORDS      [-mem]="ram arc" ...    a bash associative array's
#                                                     entries
#   WRAP8X_ZSH_KEYWORDS       -mem 'ram arc' ...      a zsh associative array's
#   WRAP8X_ZSH_OPTIONS        '-if:a path ...' ...    _describe's entries
#   WRAP8X_FISH_OPTIONS       the `complete` lines of fish, one an option
#   WRAP8X_TYPE_EXTENSIONS    prgm .8xp protprgm .8xp ...   each -type word and
#                                                           its extension
#   WRAP8X_DEFAULT_TYPE       the -type word that leaving it out amounts to
#   WRAP8X_OTHER_EXTENSION    the extension of any other type
#   WRAP8X_BUFFER_CAPACITY, WRAP8X_MAX_PAYLOAD, WRAP8X_NAME_SIZE,
#   WRAP8X_COMMENT_SIZE       the limits
#
# An option is described by what its value is ("a path", "a decimal number",
# "any text", or its keywords) and by what leaving it out amounts to.
cmake_minimum_required(VERSION 3.25)
foreach(variable DESCRIBE TEMPLATE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "from_core.cmake needs -D${variable}=...")
  endif()
endforeach()
execute_process(COMMAND "${DESCRIBE}" OUTPUT_VARIABLE core RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DESCRIBE} failed: ${status}")
endif()

# Every word lands in shell and CMake code as it is: it must be one that
# needs no quoting there.
function(plain_word word)
  if(NOT word MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "from_core.cmake: the core's word \"${word}\" is not "
                        "plain lower-case letters and digits, which the "
                        "templates quote as they are")
  endif()
endfunction()

string(JSON stdio_name GET "${core}" stdio_name)
set(path_description "a path, or ${stdio_name} for the standard stream")
set(WRAP8X_OPTION_WORDS "")
set(WRAP8X_PATH_OPTIONS "")
set(WRAP8X_BASH_KEYWORDS "")
set(WRAP8X_ZSH_KEYWORDS "")
set(WRAP8X_ZSH_OPTIONS "")
set(WRAP8X_FISH_OPTIONS "")
set(WRAP8X_DEFAULT_TYPE "")
string(JSON count LENGTH "${core}" options)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON option GET "${core}" options ${index})
  string(JSON word GET "${option}" word)
  string(JSON value GET "${option}" value)
  string(JSON default ERROR_VARIABLE no_default GET "${option}" default)
  plain_word("${word}")
  list(APPEND WRAP8X_OPTION_WORDS "-${word}")
  set(fish_condition "__fish_wrap8x_value_of ${word}")
  if(value STREQUAL "path")
    list(APPEND WRAP8X_PATH_OPTIONS "-${word}")
    set(description "${path_description}")
    string(APPEND WRAP8X_FISH_OPTIONS
           "complete -c wrap8x -n '${fish_condition}' -F\n")
  elseif(value STREQUAL "number")
    set(description "a decimal number")
  elseif(value STREQUAL "text")
    set(description "any text")
  elseif(value STREQUAL "keyword")
    string(JSON keyword_count LENGTH "${option}" keywords)
    math(EXPR keyword_last "${keyword_count} - 1")
    set(keywords "")
    foreach(keyword_index RANGE ${keyword_last})
      string(JSON keyword GET "${option}" keywords ${keyword_index})
      plain_word("${keyword}")
      list(APPEND keywords "${keyword}")
    endforeach()
    list(JOIN keywords " " spaced)
    string(APPEND WRAP8X_BASH_KEYWORDS " [-${word}]=\"${spaced}\"")
    string(APPEND WRAP8X_ZSH_KEYWORDS " -${word} '${spaced}'")
    string(APPEND WRAP8X_FISH_OPTIONS
           "complete -c wrap8x -n '${fish_condition}' -a '${spaced}'\n")
    list(POP_BACK keywords final)
    list(JOIN keywords ", " description)
    set(description "${description} or ${final}")
    if(word STREQUAL "type")
      set(WRAP8X_DEFAULT_TYPE "${default}")
    endif()
  else()
    message(FATAL_ERROR "from_core.cmake: -${word} takes a \"${value}\", "
                        "which it has no words for")
  endif()
  if(NOT no_default AND NOT default STREQUAL "")
    string(APPEND description " (${default} if left out)")
  endif()
  string(APPEND WRAP8X_ZSH_OPTIONS " '-${word}:${description}'")
  string(APPEND WRAP8X_FISH_OPTIONS
         "complete -c wrap8x -n 'not __fish_wrap8x_value_of' -o ${word} -d '${description}'\n")
endforeach()
list(JOIN WRAP8X_OPTION_WORDS " " WRAP8X_OPTION_WORDS)
list(JOIN WRAP8X_PATH_OPTIONS " " WRAP8X_PATH_OPTIONS)
string(STRIP "${WRAP8X_BASH_KEYWORDS}" WRAP8X_BASH_KEYWORDS)
string(STRIP "${WRAP8X_ZSH_KEYWORDS}" WRAP8X_ZSH_KEYWORDS)
string(STRIP "${WRAP8X_ZSH_OPTIONS}" WRAP8X_ZSH_OPTIONS)
string(STRIP "${WRAP8X_FISH_OPTIONS}" WRAP8X_FISH_OPTIONS)

set(WRAP8X_TYPE_EXTENSIONS "")
string(JSON count LENGTH "${core}" types)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON word GET "${core}" types ${index} word)
  string(JSON extension GET "${core}" types ${index} extension)
  plain_word("${word}")
  list(APPEND WRAP8X_TYPE_EXTENSIONS "${word}" "${extension}")
endforeach()
list(JOIN WRAP8X_TYPE_EXTENSIONS " " WRAP8X_TYPE_EXTENSIONS)
string(JSON WRAP8X_OTHER_EXTENSION GET "${core}" other_type_extension)
if(WRAP8X_DEFAULT_TYPE STREQUAL "")
  message(FATAL_ERROR "from_core.cmake: the core names no default for -type")
endif()

foreach(limit buffer_capacity max_payload name_size comment_size)
  string(TOUPPER "WRAP8X_${limit}" variable)
  string(JSON ${variable} GET "${core}" limits ${limit})
endforeach()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
