# Included by the top CMakeLists.txt: whether the tests are built, GoogleTest,
# and the functions that the rooms add their tests with.
#
# CTest's BUILD_TESTING, here OFF unless asked for: a plain configure, and the
# release preset, build wrap8x alone and need no GoogleTest. The test workflow
# and the developer presets turn it on.
option(BUILD_TESTING "Build the tests (the C++ suite needs GoogleTest)" OFF)
include(CTest)

if(BUILD_TESTING)
  set(WRAP8X_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus/real"
      CACHE PATH "Directory of real variable files with a MANIFEST.tsv")
  # The Chromium that the page's and the npm package's browser tests drive.
  if(EMSCRIPTEN)
    find_program(WRAP8X_CHROMIUM NAMES chromium chromium-browser
                 DOC "The Chromium that the browser tests drive")
    if(NOT WRAP8X_CHROMIUM)
      set(WRAP8X_CHROMIUM /usr/bin/chromium)
    endif()
  endif()
  # A skipped test says why where the run ends: ctest runs
  # cmake/skip_reasons.cmake after the tests, on the JUnit file that the test
  # presets ask for (CMakePresets.json), removed before each run so that a
  # run without a preset shows no earlier run's reasons.
  set(wrap8x_junit ${PROJECT_BINARY_DIR}/Testing/results.xml)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CTestCustom.cmake CONTENT [[
set(CTEST_CUSTOM_PRE_TEST [=["@CMAKE_COMMAND@" -E rm -f "@wrap8x_junit@"]=])
set(CTEST_CUSTOM_POST_TEST
    [=["@CMAKE_COMMAND@" "-DJUNIT=@wrap8x_junit@" -P "@PROJECT_SOURCE_DIR@/cmake/skip_reasons.cmake"]=])
]] @ONLY)
endif()

# The C++ suite runs natively (under wine for Windows); the browser page's
# build and the wheel's have tests of their own, in web/ and bindings/.
if(BUILD_TESTING AND NOT EMSCRIPTEN AND NOT WRAP8X_PYTHON_PACKAGE)
  set(wrap8x_cxx_tests ON)
else()
  set(wrap8x_cxx_tests OFF)
endif()

if(wrap8x_cxx_tests)
  # A cross or libc++ build cannot link the system's GoogleTest, which was
  # built for the host's libstdc++; it builds one from source instead.
  set(WRAP8X_GTEST_SOURCE_DIR "" CACHE PATH
      "Build GoogleTest from these sources (such as /usr/src/googletest)")
  if(WRAP8X_GTEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${WRAP8X_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
    # GCC 12 at -O3 takes a std::string insert in GoogleTest's own
    # gtest.cc for an overlapping copy of 2^63 bytes (GCC bug 105651), as
    # the aarch64 compiler does: its sources are not ours to change.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(gtest PRIVATE -Wno-restrict)
    endif()
    # Its own CMake defines the GTest:: names that find_package would.
  else()
    find_package(GTest)
    if(NOT GTest_FOUND)
      message(FATAL_ERROR "The tests (BUILD_TESTING) need GoogleTest: install "
                          "it (Debian: libgtest-dev), or name its sources with "
                          "-DWRAP8X_GTEST_SOURCE_DIR=DIR. To build wrap8x "
                          "without its tests, configure with -DBUILD_TESTING=OFF.")
    endif()
  endif()
  include(GoogleTest)

  # nlohmann-json, with which the tests read JSON (Debian: nlohmann-json3-dev).
  # Its headers are the same for every target, so a cross build takes the
  # host's, through a folder of the build that holds only them: the host's
  # include folder itself would hand the cross compiler the host's C
  # headers.
  find_package(nlohmann_json 3.10 CONFIG NO_CMAKE_FIND_ROOT_PATH)
  if(NOT nlohmann_json_FOUND)
    message(FATAL_ERROR "The tests (BUILD_TESTING) need nlohmann-json: "
                        "install it (Debian: nlohmann-json3-dev).")
  endif()
  get_target_property(wrap8x_nlohmann_include nlohmann_json::nlohmann_json
                      INTERFACE_INCLUDE_DIRECTORIES)
  list(GET wrap8x_nlohmann_include 0 wrap8x_nlohmann_include)
  set(wrap8x_json_include_dir ${PROJECT_BINARY_DIR}/json_reader)
  file(MAKE_DIRECTORY ${wrap8x_json_include_dir})
  file(CREATE_LINK ${wrap8x_nlohmann_include}/nlohmann
       ${wrap8x_json_include_dir}/nlohmann SYMBOLIC COPY_ON_ERROR)
  add_library(wrap8x_json_reader INTERFACE)
  target_include_directories(wrap8x_json_reader SYSTEM INTERFACE
                             ${wrap8x_json_include_dir})

  # src/test_util.h alone in a folder of its own, which the tests include it
  # from by its bare name: a test sees no folder under src/ but its own and
  # those of the layers it links.
  set(wrap8x_test_util_dir ${PROJECT_BINARY_DIR}/test_util)
  file(MAKE_DIRECTORY ${wrap8x_test_util_dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/test_util.h
       ${wrap8x_test_util_dir}/test_util.h SYMBOLIC COPY_ON_ERROR)
  # Where the link had to be a copy, an edit configures the copy again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/src/test_util.h)
  add_library(wrap8x_test_util INTERFACE)
  target_compile_options(wrap8x_test_util INTERFACE "-iquote${wrap8x_test_util_dir}")
  target_link_libraries(wrap8x_test_util INTERFACE GTest::gtest GTest::gtest_main)
  if(WIN32)
    # Wine finds no mingw runtime DLLs: link them in.
    target_link_options(wrap8x_test_util INTERFACE -static)
  endif()
endif()

# WRAP8X_TESTED_PROGRAM: the wrap8x that the tests start, through sh. A build
# for another processor runs its test programs under CMAKE_CROSSCOMPILING_
# EMULATOR (the arm64 preset's qemu-aarch64-static), but sh cannot start an
# aarch64 program unless the kernel has a binfmt_misc entry for it, which a
# plain machine lacks: there the tests start a script that runs wrap8x under
# the same emulator. (The Windows tests start wrap8x.exe through cmd, under
# wine, by its place beside the test program.)
if(wrap8x_cxx_tests AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  set(WRAP8X_TESTED_PROGRAM ${PROJECT_BINARY_DIR}/wrap8x-emulated)
  set(wrap8x_emulator_words)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND wrap8x_emulator_words "'${word}' ")
  endforeach()
  file(GENERATE OUTPUT ${WRAP8X_TESTED_PROGRAM}
       CONTENT "#!/bin/sh\nexec ${wrap8x_emulator_words}'$<TARGET_FILE:wrap8x>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  set(WRAP8X_TESTED_PROGRAM "$<TARGET_FILE:wrap8x>")
endif()

# wrap8x_add_tests(NAME SOURCES... LIBRARIES...): a test program of a folder's
# own, linked with what that folder builds on and nothing more.
function(wrap8x_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  if(NOT wrap8x_cxx_tests)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} wrap8x_test_util
                        wrap8x_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
    # After the tests found: those that qemu-user cannot run are disabled.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                 ${PROJECT_SOURCE_DIR}/cmake/qemu_unfit_tests.cmake)
  endif()
endfunction()

# wrap8x_add_tool_test(NAME TOOL COMMAND...): runs COMMAND, in which the word
# TOOL stands for TOOL's path, or reports the test as skipped where TOOL is
# not installed (CI installs every one).
function(wrap8x_add_tool_test name tool)
  if(NOT BUILD_TESTING)
    return()
  endif()
  string(TOUPPER "WRAP8X_${tool}" variable)
  find_program(${variable} ${tool})
  if(${variable})
    list(TRANSFORM ARGN REPLACE "^TOOL$" "${${variable}}")
    add_test(NAME ${name} COMMAND ${ARGN})
  else()
    add_test(NAME ${name} COMMAND sh -c "echo '${tool} not found'; exit 77")
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# Gives the tests of `target` the real published files, where the checkout
# has them beside it; without them those tests are skipped and say so. Under
# wine the host's path to them has not been tried: there they are left out.
function(wrap8x_use_corpus target)
  if(NOT WIN32)
    target_compile_definitions(${target} PRIVATE
      WRAP8X_CORPUS_DIR="${WRAP8X_CORPUS_DIR}")
  endif()
endfunction()

# wrap8x_add_layering_tests(HEADER NAME CALL EXPRESSION OWNER LIBRARY
#                           CORE LIBRARIES...): a source that includes HEADER
# and uses EXPRESSION (a lambda that calls into it) builds where it links
# OWNER, and is refused by the compiler, which finds no such header, as a
# source of each CORE library. Each case builds an object library that `all`
# leaves out, so the include rule of wrap8x_export_folder() is a test that
# fails when a core folder can reach the header.
function(wrap8x_add_layering_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "HEADER;CALL;OWNER" "CORE")
  if(NOT BUILD_TESTING)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${arg_HEADER}" stem)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/layering_${stem}.cc)
  file(WRITE ${source}
       "#include \"${arg_HEADER}\"\nvoid wrap8x_layering_probe() { (void)(${arg_CALL}); }\n")
  string(REPLACE "." "\\." header_pattern "${arg_HEADER}")
  foreach(library IN LISTS arg_OWNER arg_CORE)
    set(probe wrap8x_layering_${stem}_in_${library})
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${probe} PRIVATE ${library})
    add_test(NAME ${probe}
             COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
    # One build of the tree at a time.
    set_tests_properties(${probe} PROPERTIES RESOURCE_LOCK wrap8x_build_tree)
    if(NOT library STREQUAL arg_OWNER)
      set_tests_properties(${probe} PROPERTIES PASS_REGULAR_EXPRESSION
        "${header_pattern}'?:? (No such file|file not found)")
    endif()
  endforeach()
endfunction()
