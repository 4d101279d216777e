# Included by the top CMakeLists.txt, and run as a script by the release
# tools: what this release says of itself. Its version is
# project()'s; its date is the one CHANGELOG.md gives that version, so that
# a tree without git (a source archive) dates its packages and its man page
# as a clone does; its home page is project()'s HOMEPAGE_URL and its
# bug-report address WRAP8X_BUG_REPORT_URL, both empty while wrap8x has none.

# wrap8x_release_date(VERSION CHANGELOG DATE EPOCH): DATE is the YYYY-MM-DD of
# the heading "## [VERSION] - YYYY-MM-DD" in CHANGELOG, EPOCH its midnight
# UTC in seconds since 1970.
function(wrap8x_release_date version changelog date_out epoch_out)
  file(STRINGS "${changelog}" headings REGEX "^## \\[")
  string(REPLACE "." "\\." escaped "${version}")
  set(date "")
  foreach(heading IN LISTS headings)
    if(heading MATCHES "^## \\[${escaped}\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(date "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
      set(year ${CMAKE_MATCH_1})
      set(month ${CMAKE_MATCH_2})
      set(day ${CMAKE_MATCH_3})
      break()
    endif()
  endforeach()
  if(date STREQUAL "")
    message(FATAL_ERROR "${changelog} has no heading \"## [${version}] - "
                        "YYYY-MM-DD\" for the version in project(): the "
                        "packages and the man page take their date from it")
  endif()
  # Days from 1970-01-01 to the date in the proleptic Gregorian calendar,
  # counted from March so that the leap day ends a year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR month_from_march "${month} - 3")
  else()
    math(EXPR month_from_march "${month} + 9")
  endif()
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${date_out} "${date}" PARENT_SCOPE)
  set(${epoch_out} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DSOURCE_DIR=DIR -P cmake/release.cmake: prints the version, the
  # date and its epoch on one line, for the scripts that make a release.
  file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" project_line
       REGEX "^project\\(wrap8x VERSION ")
  if(NOT project_line MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "${SOURCE_DIR}/CMakeLists.txt: no project(wrap8x VERSION x.y.z")
  endif()
  set(version ${CMAKE_MATCH_1})
  wrap8x_release_date(${version} "${SOURCE_DIR}/CHANGELOG.md" date epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${date} ${epoch}")
  return()
endif()

wrap8x_release_date(${PROJECT_VERSION} "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
                   WRAP8X_RELEASE_DATE WRAP8X_RELEASE_EPOCH)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/CHANGELOG.md")

set(WRAP8X_BUG_REPORT_URL "" CACHE STRING
    "Where users report bugs (an https: page or a mailto: address); empty while there is none")
foreach(url PROJECT_HOMEPAGE_URL WRAP8X_BUG_REPORT_URL)
  # Each lands in roff, CMake and the Debian control file as it is.
  if(NOT "${${url}}" STREQUAL "" AND NOT "${${url}}" MATCHES "^(https?://|mailto:)[^ \t\"'\\\\;]+$")
    message(FATAL_ERROR "${url} is \"${${url}}\": give an http(s): or "
                        "mailto: URL without blanks, quotes, \\ or ;")
  endif()
endforeach()

# What the README and the man page tell a user who found a bug, in plain
# text; tools/check_home.sh holds the README to it.
if(WRAP8X_BUG_REPORT_URL MATCHES "^mailto:(.*)")
  set(WRAP8X_BUG_REPORT_TEXT "Report bugs to ${CMAKE_MATCH_1}.")
elseif(WRAP8X_BUG_REPORT_URL)
  set(WRAP8X_BUG_REPORT_TEXT "Report bugs at ${WRAP8X_BUG_REPORT_URL}.")
elseif(PROJECT_HOMEPAGE_URL)
  set(WRAP8X_BUG_REPORT_TEXT "wrap8x has no bug-report address yet: report a "
      "bug through its home page, ${PROJECT_HOMEPAGE_URL}.")
else()
  set(WRAP8X_BUG_REPORT_TEXT "wrap8x has no public home page or bug-report "
      "address yet: report a bug to whoever you got wrap8x from, the person, "
      "site or distribution that gave you its package or its source.")
endif()
string(JOIN "" WRAP8X_BUG_REPORT_TEXT ${WRAP8X_BUG_REPORT_TEXT})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/bug-report.txt
     CONTENT "${WRAP8X_BUG_REPORT_TEXT}\n")
