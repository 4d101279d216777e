# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): which parts
# each package holds, and where.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL debian completion cmake_package)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL program completion cmake_package archive)
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_VAR8X_ARCHIVE_NAME}")
  # Unpacks into a folder of its own.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# Every member of every archive gets the time of the last commit, and gzip
# headers none, so that two builds of the same commit give the same bytes.
# cpack takes both from SOURCE_DATE_EPOCH; one set by the caller wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_VAR8X_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE var8x_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE var8x_git_failed ERROR_QUIET)
  if(var8x_git_failed OR NOT var8x_epoch MATCHES "^[0-9]+$")
    # Not a git checkout (a source archive, say): 2026-12-16 00:00:00 UTC.
    set(var8x_epoch 1797379200)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${var8x_epoch}")
endif()
