# Included by the top CMakeLists.txt, after the core and the C API: the
# program wrap8x-describe, which prints the C API's wrap8x_describe(), and
# wrap8x_from_core(TEMPLATE OUTPUT), which writes OUTPUT from TEMPLATE with
# the core's lists (cmake/from_core.cmake) at build time. The completions
# and the CMake package are made so; they restate no word of the core.
#
# wrap8x-describe runs on the machine that builds. A cross build (Windows,
# arm64, Debian's dpkg-buildpackage -aarm64) builds it from the same
# sources with this machine's compiler, in a build of its own under
# describe-host/, so that no emulator is needed: Debian's cross build has
# none, and wine would start at every build.
if(CMAKE_CROSSCOMPILING)
  find_program(WRAP8X_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
               DOC "This machine's C++ compiler, for wrap8x-describe in a cross build")
  if(NOT WRAP8X_HOST_CXX)
    message(FATAL_ERROR "A cross build makes its completions and CMake package "
                        "with a wrap8x-describe built for this machine: install "
                        "a C++ compiler for it (Debian: g++), or name one with "
                        "-DWRAP8X_HOST_CXX=PATH")
  endif()
  include(ExternalProject)
  set(wrap8x_describe_host_dir ${PROJECT_BINARY_DIR}/describe-host)
  # The cross build's environment (CXX, CXXFLAGS, LDFLAGS, a toolchain file)
  # is the target's, not this machine's: each is set here instead.
  ExternalProject_Add(wrap8x_describe_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${wrap8x_describe_host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_CXX_COMPILER=${WRAP8X_HOST_CXX}
               -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS= --no-warn-unused-cli
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${wrap8x_describe_host_dir}
                  --target wrap8x_describe
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${wrap8x_describe_host_dir}/wrap8x-describe)
  set(wrap8x_describe_program ${wrap8x_describe_host_dir}/wrap8x-describe)
  set(wrap8x_describe_depends wrap8x_describe_host ${wrap8x_describe_program})
else()
  add_subdirectory(src/describe)
  set(wrap8x_describe_program $<TARGET_FILE:wrap8x_describe>)
  set(wrap8x_describe_depends wrap8x_describe)
endif()

function(wrap8x_from_core template output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DDESCRIBE=${wrap8x_describe_program}
            -DTEMPLATE=${template} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/from_core.cmake
    DEPENDS ${template} ${PROJECT_SOURCE_DIR}/cmake/from_core.cmake
            ${wrap8x_describe_depends}
    COMMENT "Writing ${name} with the core's words"
    VERBATIM)
endfunction()
