# Included by the top CMakeLists.txt: the language, the build type, the
# options, the compiler's warnings and sanitizers, and wrap8x_export_folder().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

option(WRAP8X_WERROR "Treat compiler warnings as errors" OFF)
option(WRAP8X_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(WRAP8X_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# The packages for build scripts (bindings/): a build that makes one of them
# makes that package and what it holds, and nothing else.
option(WRAP8X_PYTHON_PACKAGE "Build the Python wheel (bindings/python) instead of the man page, completions and archives" OFF)
option(WRAP8X_NPM_PACKAGE "Build the npm package (bindings/npm) instead of the browser page (emscripten only)" OFF)
if(WRAP8X_PYTHON_PACKAGE)
  # The wheel's shared library links the core's static libraries.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
# A static executable skips the dynamic loader's work on the shared C++
# runtime, which is most of a short run's cost. Apple's linker has no -static.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT WRAP8X_SANITIZE AND NOT WRAP8X_FUZZ
   AND NOT APPLE)
  set(wrap8x_static_default ON)
else()
  set(wrap8x_static_default OFF)
endif()
option(WRAP8X_STATIC "Link the wrap8x executable statically" ${wrap8x_static_default})

add_library(wrap8x_warnings INTERFACE)
target_compile_options(wrap8x_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast -Wnon-virtual-dtor -Wcast-align
  $<$<BOOL:${WRAP8X_WERROR}>:-Werror>)

if(WRAP8X_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "WRAP8X_FUZZ needs clang (libFuzzer): configure with "
                      "-DCMAKE_CXX_COMPILER=clang++, or use the fuzz preset")
endif()
if(WRAP8X_SANITIZE OR WRAP8X_FUZZ)
  set(wrap8x_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
                       -fno-omit-frame-pointer)
  add_compile_options(${wrap8x_sanitizers})
  add_link_options(${wrap8x_sanitizers})
endif()
if(WRAP8X_FUZZ)
  # Coverage feedback for libFuzzer in everything the fuzzers call.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Every program of the build, the tests and the fuzzers among them, lands at
# the top of the build directory.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# wrap8x_export_folder(TARGET): the headers of the folder that defines TARGET,
# and no other folder's, are found by TARGET's own sources and by everything
# linked with it, included by their bare names (#include "variable_file.h").
# So a layer can include only what it links. -iquote, not -I: a header of
# ours is then never taken for a system header of the same name, as
# src/os/process.h would be for the <process.h> that mingw's C++ library
# includes.
function(wrap8x_export_folder target)
  target_compile_options(${target} PUBLIC "-iquote${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
