# cmake -DBUILD_DIR=DIR -DGENERATOR=DEB|TGZ|ZIP|INSTALL -DSTAGE=DIR
#       -DOUTPUT=FILE -P tools/package_layout.cmake
#
# Writes to FILE, one a line and sorted, the files that cpack's GENERATOR
# package of the build in DIR is to hold, as the install rules say: the
# components that cmake/package_options.cmake picks for that package are
# installed into STAGE (an empty scratch folder) under the prefix the package
# installs to, and the paths are relative to STAGE (usr/bin/var8x for the
# .deb, bin/var8x for the .tar.gz). GENERATOR INSTALL: what a plain
# cmake --install installs. Used by tools/check_package.sh.
foreach(variable BUILD_DIR GENERATOR STAGE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_layout.cmake needs -D${variable}=...")
  endif()
endforeach()

# What cpack reads for each package: the build's configuration, then ours.
include(${BUILD_DIR}/CPackConfig.cmake)
set(CPACK_GENERATOR ${GENERATOR})
include(${CPACK_PROJECT_CONFIG_FILE})

if(GENERATOR STREQUAL "INSTALL")
  set(by_component OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
elseif(GENERATOR STREQUAL "DEB")
  set(by_component "${CPACK_DEB_COMPONENT_INSTALL}")
else()
  set(by_component "${CPACK_ARCHIVE_COMPONENT_INSTALL}")
endif()
set(install ${CMAKE_COMMAND} --install ${BUILD_DIR}
            --prefix "${STAGE}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(by_component)
  foreach(component ${CPACK_COMPONENTS_ALL})
    execute_process(COMMAND ${install} --component ${component}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
else()
  # One package of what a plain install installs.
  execute_process(COMMAND ${install} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
list(JOIN files "\n" lines)
file(WRITE ${OUTPUT} "${lines}\n")
