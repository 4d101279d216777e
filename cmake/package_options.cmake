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

include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
