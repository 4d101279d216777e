# cmake -DJUNIT=FILE -P cmake/skip_reasons.cmake
#
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, written by
# cmake/testing.cmake): prints each skipped test with the reason it gave,
# from the JUnit file that the test presets have ctest write, so that the
# reasons stand where the run ends and not only in LastTest.log. Says
# nothing when no test was skipped, or when ctest wrote no such file (a run
# without a preset). A GoogleTest case gives its GTEST_SKIP() message; any
# other test its last line of output.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${JUNIT}")
  return()
endif()
file(READ "${JUNIT}" xml)
# A ";" would split the list of matches: it stands as the unit separator
# until each match is taken apart.
string(ASCII 31 separator)
string(REPLACE ";" "${separator}" xml "${xml}")
# A test that could not start (a test program not built) is not run either,
# but failed: only a skip return code or a skip message makes a skip.
string(REGEX MATCHALL "<testcase [^>]*status=\"notrun\">[ \t\r\n]*<skipped message=\"SKIP_[A-Z_]*(=[0-9]+)?\"/>[ \t\r\n]*(<system-out>[^<]*</system-out>)?"
       skipped "${xml}")
if(NOT skipped)
  return()
endif()

function(unescape text out)
  string(REPLACE "${separator}" ";" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "&#13;" "" text "${text}")
  string(REPLACE "&#10;" "\n" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

list(LENGTH skipped count)
set(lines "")
foreach(entry IN LISTS skipped)
  string(REGEX MATCH "name=\"([^\"]*)\"" ignored "${entry}")
  unescape("${CMAKE_MATCH_1}" name)
  set(output "")
  if(entry MATCHES "<system-out>([^<]*)</system-out>")
    unescape("${CMAKE_MATCH_1}" output)
  endif()
  string(FIND "${output}" ": Skipped\n" start)
  if(start GREATER -1)
    math(EXPR start "${start} + 10")
    string(SUBSTRING "${output}" ${start} -1 reason)
    string(FIND "${reason}" "\n[  SKIPPED ]" end)
    string(SUBSTRING "${reason}" 0 ${end} reason)
  else()
    string(REGEX REPLACE "\n+$" "" reason "${output}")
    string(REGEX REPLACE ".*\n" "" reason "${reason}")
  endif()
  string(STRIP "${reason}" reason)
  string(REGEX REPLACE "[ \t]*\n[ \t\n]*" " " reason "${reason}")
  if(reason STREQUAL "")
    set(reason "(it gave no reason)")
  endif()
  string(APPEND lines "  ${name}: ${reason}\n")
endforeach()
message("\n${count} skipped, and why:\n${lines}")
