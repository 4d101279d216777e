# Included by the top CMakeLists.txt: the install rules of the program and
# the CMake package, the Windows version resource, and the archives made of
# them by cpack (`cmake --workflow --preset package`, `arm64` or `windows`).
# The man page and the completions are installed by their own rooms, man/
# and completions/. The Debian package is not cpack's: dpkg-buildpackage
# makes it from debian/, with these same install rules.
#
# Install components: program (the program, and its man page), completion
# and cmake_package. Each archive holds what a plain cmake --install
# installs, in a folder of its own named as the archive is, with the README,
# the licence and the manual as HTML at its top (archive-top/ in the build).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The CMake package for calculator projects: find_package(wrap8x) gives the
# imported executable wrap8x::wrap8x and wrap8x_add_variable(). The config file
# finds the program relative to itself, so the files work under any prefix.
if(WIN32)
  set(WRAP8X_CONFIG_PROGRAM wrap8x.exe)
else()
  set(WRAP8X_CONFIG_PROGRAM ${CMAKE_INSTALL_BINDIR}/wrap8x)
endif()
# Written in two steps: the configure gives it the program's place and the
# addresses, and the build the core's types and extensions
# (wrap8x_from_core()), whose placeholders the first step keeps.
foreach(list WRAP8X_TYPE_EXTENSIONS WRAP8X_DEFAULT_TYPE WRAP8X_OTHER_EXTENSION)
  set(${list} "@${list}@")
endforeach()
configure_file(cmake/wrap8x-config.cmake.in wrap8x-config.cmake.configured @ONLY)
wrap8x_from_core(${PROJECT_BINARY_DIR}/wrap8x-config.cmake.configured
                 ${PROJECT_BINARY_DIR}/wrap8x-config.cmake)
add_custom_target(wrap8x_cmake_package ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/wrap8x-config.cmake)
write_basic_package_version_file(wrap8x-config-version.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
wrap8x_install(FILES ${PROJECT_BINARY_DIR}/wrap8x-config.cmake
              ${PROJECT_BINARY_DIR}/wrap8x-config-version.cmake
        DESTINATION lib/cmake/wrap8x COMPONENT cmake_package)

if(WIN32)
  # A zip to unpack anywhere: the program with its README beside it.
  wrap8x_install(TARGETS wrap8x RUNTIME DESTINATION . COMPONENT program)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "wrap8x-${PROJECT_VERSION}-win64")

  # What Explorer shows under the program's Properties: its name, version,
  # description and licence, with the licence's own copyright line.
  enable_language(RC)
  file(STRINGS LICENSE wrap8x_copyright REGEX "^Copyright " LIMIT_COUNT 1)
  string(REPLACE "\"" "\"\"" wrap8x_copyright "${wrap8x_copyright}")
  configure_file(cmake/wrap8x.rc.in wrap8x.rc @ONLY)
  target_sources(wrap8x PRIVATE ${PROJECT_BINARY_DIR}/wrap8x.rc)
else()
  wrap8x_install(TARGETS wrap8x RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" wrap8x_platform_name)
  set(CPACK_PACKAGE_FILE_NAME "wrap8x-${PROJECT_VERSION}-${wrap8x_platform_name}")
endif()

# The archive's top: README.md, LICENSE and manual/wrap8x.1.html, copied by
# wrap8x_archive_top, which the package builds ask for, with modes of their
# own (cmake/stage_files.cmake).
set(wrap8x_archive_top ${PROJECT_BINARY_DIR}/archive-top)
set(wrap8x_archive_top_sources ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/LICENSE ${WRAP8X_MANUAL_DIR}/wrap8x.1.html)
set(wrap8x_archive_top_files)
foreach(file IN LISTS wrap8x_archive_top_sources)
  get_filename_component(name ${file} NAME)
  list(APPEND wrap8x_archive_top_files ${wrap8x_archive_top}/${name})
endforeach()
add_custom_command(OUTPUT ${wrap8x_archive_top_files}
  COMMAND ${CMAKE_COMMAND} -DDESTINATION=${wrap8x_archive_top}
          "-DSOURCES=${wrap8x_archive_top_sources}"
          -P ${PROJECT_SOURCE_DIR}/cmake/stage_files.cmake
  DEPENDS ${wrap8x_archive_top_sources} ${PROJECT_SOURCE_DIR}/cmake/stage_files.cmake
  VERBATIM)
# The package builds ask for it alone beside wrap8x: it brings what the
# install takes from the build too.
add_custom_target(wrap8x_archive_top DEPENDS ${wrap8x_archive_top_files})
add_dependencies(wrap8x_archive_top wrap8x_manual_html wrap8x_cmake_package
                 wrap8x_man_page)
if(TARGET wrap8x_completions)
  add_dependencies(wrap8x_archive_top wrap8x_completions)
endif()

set(CPACK_PACKAGE_NAME wrap8x)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_INSTALLED_DIRECTORIES "${wrap8x_archive_top};.")
set(CPACK_STRIP_FILES ON)
# Directories that install() creates get these modes whatever the umask,
# so that two builds of the packages are the same byte for byte.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# Read by cpack for each package it makes: the time of every file in it.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/source_date_epoch.cmake)
set(CPACK_WRAP8X_RELEASE_EPOCH ${WRAP8X_RELEASE_EPOCH})
include(CPack)
# The last install rule: the folders this install made.
wrap8x_install_folders_end()
# The browser page's zip, of a page built beforehand by the web preset.
include(cmake/web_zip.cmake)

if(BUILD_TESTING AND WIN32)
  add_test(NAME windows_version_resource
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_version_resource.sh
                   ${CMAKE_RC_COMPILER} $<TARGET_FILE:wrap8x> ${PROJECT_VERSION}
                   ${PROJECT_DESCRIPTION})
endif()
if(BUILD_TESTING AND NOT WIN32)
  # The install in a scratch prefix, one test for each tool that finds a
  # file where it looks: the program on PATH, man and groff, each shell's
  # completion loader, and the uninstall by install_manifest.txt. A part
  # whose tool is missing is reported as skipped, with its reason.
  set(wrap8x_emulator "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " wrap8x_emulator)
  endif()
  set(wrap8x_install_tests "")
  foreach(part program man_page man_path bash zsh fish uninstall)
    list(APPEND wrap8x_install_tests install_${part})
    add_test(NAME install_${part}
             COMMAND sh ${PROJECT_SOURCE_DIR}/tools/check_install.sh
                     ${PROJECT_BINARY_DIR} ${part})
    set_tests_properties(install_${part} PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT "WRAP8X_EMULATOR=${wrap8x_emulator}")
  endforeach()
  # The CMake example and the README's make rules against an installed wrap8x.
  add_test(NAME cmake_package_example
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_cmake_package.sh
                   --build-dir ${PROJECT_BINARY_DIR})
  add_test(NAME makefile_rules_example
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_make_rules.sh
                   --build-dir ${PROJECT_BINARY_DIR})
  set_tests_properties(cmake_package_example makefile_rules_example PROPERTIES
                       ENVIRONMENT "CMAKE_GENERATOR=${CMAKE_GENERATOR};WRAP8X_EMULATOR=${wrap8x_emulator}"
                       SKIP_RETURN_CODE 77)
  # Each of these installs this build, into a scratch prefix of its own, but
  # every cmake --install of it writes the same install_manifest.txt and
  # install_folders.txt in the build tree: under ctest -j one test's
  # uninstall would read another's lists. One at a time.
  set_tests_properties(${wrap8x_install_tests} cmake_package_example
                       makefile_rules_example PROPERTIES
                       RESOURCE_LOCK wrap8x_install_lists)
  # The home page and the bug-report address where users read them: the
  # README, the man page, the CMake package and debian/rules' fields.
  add_test(NAME home_and_bug_address
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_home.sh
                   ${PROJECT_BINARY_DIR})
  set_tests_properties(home_and_bug_address PROPERTIES
                       ENVIRONMENT "CMAKE_GENERATOR=${CMAKE_GENERATOR}")
  # The README says <version>: the version is written out by the build alone
  # (the man page, the packages' names), never kept in step by hand.
  string(REPLACE "." "[.]" wrap8x_version_pattern
         "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  add_test(NAME readme_writes_no_version
           COMMAND sh -c [[! grep -n -E "(^|[^0-9.])$0([^0-9]|$)" "$1"]]
                   ${wrap8x_version_pattern} ${PROJECT_SOURCE_DIR}/README.md)
endif()
