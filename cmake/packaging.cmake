# Included by the top CMakeLists.txt: the install rules of the program, the
# CMake package and the documents, and the packages made of them by cpack
# (`cmake --workflow --preset package`, or `windows`). The man page and the
# completions are installed by their own rooms, man/ and completions/.
#
# Install components, which cmake/package_options.cmake picks from for each
# package: program (the program, and its man page), completion,
# cmake_package, and the parts of one package only, left out of a plain
# cmake --install: debian (the program linked with the shared libraries, the
# gzipped documents, the copyright file) and archive (the README and the
# licence at the top of the .tar.gz).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The CMake package for calculator projects: find_package(var8x) gives the
# imported executable var8x::var8x and var8x_add_variable(). The config file
# finds the program relative to itself, so the files work under any prefix.
if(WIN32)
  set(VAR8X_CONFIG_PROGRAM var8x.exe)
else()
  set(VAR8X_CONFIG_PROGRAM ${CMAKE_INSTALL_BINDIR}/var8x)
endif()
configure_file(cmake/var8x-config.cmake.in var8x-config.cmake @ONLY)
write_basic_package_version_file(var8x-config-version.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/var8x-config.cmake
              ${PROJECT_BINARY_DIR}/var8x-config-version.cmake
        DESTINATION lib/cmake/var8x COMPONENT cmake_package)

set(CPACK_PACKAGE_NAME var8x)
set(CPACK_PACKAGE_CONTACT "The var8x project <var8x@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian's extended description: CPack indents it and puts " ." for each
# empty line. No line may begin with "." (Debian reads that as markup).
set(CPACK_PACKAGE_DESCRIPTION [=[
var8x turns the raw bytes of a calculator program or application variable
into a TI-83 Plus variable file, with its comment, name, type, version,
archived flag and checksum: a program or protected program becomes a file
ending in .8xp, an application variable one ending in .8xv. With -mode from
it checks such a file and extracts the variable's bytes.

It is made for build scripts: one run converts one file, prints one status
line and exits with 0 or 1, and an existing output file is replaced only
once the new one is written whole. The package also holds completion for
bash, zsh and fish, and a CMake package: find_package(var8x) gives a
calculator project the function var8x_add_variable() that builds its
variable files.]=])
set(CPACK_STRIP_FILES ON)
# Directories that install() creates get these modes whatever the umask,
# so that two builds of the packages are the same byte for byte.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# cmake/package_options.cmake, read by cpack for each package it makes,
# picks each package's parts and sets the time of every file in it.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_options.cmake)
set(CPACK_VAR8X_SOURCE_DIR ${PROJECT_SOURCE_DIR})
if(WIN32)
  # A zip to unpack anywhere: the program, its README and the licence side by
  # side.
  install(TARGETS var8x RUNTIME DESTINATION . COMPONENT program)
  install(FILES README.md LICENSE DESTINATION . COMPONENT program)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "var8x-${PROJECT_VERSION}-win64")
else()
  install(TARGETS var8x RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)

  # The Debian package holds the program linked with the shared C and C++
  # libraries, as Debian expects (dpkg-shlibdeps names them in Depends), its
  # man page and documents compressed as Debian's policy asks, and the
  # licence as its copyright file. gzip -n leaves out the name and time.
  set(var8x_debian_dir ${PROJECT_BINARY_DIR}/debian)
  set(var8x_debian_docs)
  foreach(pair "${VAR8X_MAN_PAGE}|var8x.1.gz"
               "${PROJECT_SOURCE_DIR}/CHANGELOG.md|changelog.gz"
               "${PROJECT_SOURCE_DIR}/README.md|README.md.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 compressed)
    add_custom_command(OUTPUT ${var8x_debian_dir}/${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${var8x_debian_dir}
      COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${source}
              ${var8x_debian_dir}/${compressed}
      DEPENDS ${source} VERBATIM)
    list(APPEND var8x_debian_docs ${var8x_debian_dir}/${compressed})
  endforeach()
  add_custom_target(var8x_debian_docs ALL DEPENDS ${var8x_debian_docs})
  if(TARGET var8x_dynamic)
    install(TARGETS var8x_dynamic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${var8x_debian_dir}/var8x.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian
          EXCLUDE_FROM_ALL)
  install(FILES ${var8x_debian_dir}/changelog.gz ${var8x_debian_dir}/README.md.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
          COMPONENT debian EXCLUDE_FROM_ALL)
  # The .tar.gz holds the static program and the uncompressed man page of a
  # plain cmake --install, with the README and the licence at its top.
  install(FILES README.md LICENSE DESTINATION . COMPONENT archive
          EXCLUDE_FROM_ALL)
  # cpack (or the package preset) makes a Debian package installed under
  # /usr and a .tar.gz.
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" var8x_platform_name)
  set(CPACK_VAR8X_ARCHIVE_NAME "var8x-${PROJECT_VERSION}-${var8x_platform_name}")
endif()
include(CPack)
# The browser page's zip, of a page built beforehand by the web preset.
include(cmake/web_zip.cmake)

if(BUILD_TESTING AND NOT WIN32)
  # The install in a scratch prefix: each file where its tool looks for it,
  # the program runs, and the man page renders.
  add_test(NAME install_and_man_page
           COMMAND sh ${PROJECT_SOURCE_DIR}/tools/check_install.sh
                   ${PROJECT_BINARY_DIR})
  # The CMake example and the README's make rules against an installed var8x.
  add_test(NAME cmake_package_example
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_cmake_package.sh
                   --build-dir ${PROJECT_BINARY_DIR})
  add_test(NAME makefile_rules_example
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_make_rules.sh
                   --build-dir ${PROJECT_BINARY_DIR})
  set_tests_properties(cmake_package_example makefile_rules_example PROPERTIES
                       ENVIRONMENT "CMAKE_GENERATOR=${CMAKE_GENERATOR}"
                       SKIP_RETURN_CODE 77)
endif()
