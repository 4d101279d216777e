# cmake -DBUILD_DIR=DIR -DGENERATOR=TGZ|ZIP|WEB|INSTALL|DEB -DSTAGE=DIR
#       -DOUTPUT=FILE -P tools/package_layout.cmake
#
# Writes to FILE, one a line and sorted, the files that a package made from
# the build in DIR is to hold, as its configuration says, paths relative to
# STAGE (an empty scratch folder): for cpack's TGZ or ZIP, what a plain
# cmake --install installs, and the folders of CPACK_INSTALLED_DIRECTORIES
# (the archive's top); for WEB, the folders that the web zip's
# configuration copies from (the page and the manual); for INSTALL, what a
# plain cmake --install installs; for DEB, the same under usr/, where
# dh_auto_install puts it (the build being the one that dpkg-buildpackage
# configured). Used by tools/check_package.sh.
foreach(variable BUILD_DIR GENERATOR STAGE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_layout.cmake needs -D${variable}=...")
  endif()
endforeach()

set(install ${CMAKE_COMMAND} --install ${BUILD_DIR})
set(directories "")
if(GENERATOR STREQUAL "WEB")
  include(${BUILD_DIR}/CPackWebZipConfig.cmake)
  set(install "")
  set(directories "${CPACK_WRAP8X_WEB_SOURCES}")
elseif(GENERATOR STREQUAL "TGZ" OR GENERATOR STREQUAL "ZIP")
  include(${BUILD_DIR}/CPackConfig.cmake)
  if(NOT CPACK_GENERATOR STREQUAL GENERATOR)
    message(FATAL_ERROR "${BUILD_DIR} makes ${CPACK_GENERATOR} packages, not ${GENERATOR}")
  endif()
  list(APPEND install --prefix ${STAGE})
  set(directories "${CPACK_INSTALLED_DIRECTORIES}")
elseif(GENERATOR STREQUAL "INSTALL")
  list(APPEND install --prefix ${STAGE})
elseif(GENERATOR STREQUAL "DEB")
  list(APPEND install --prefix ${STAGE}/usr)
else()
  message(FATAL_ERROR "GENERATOR is TGZ, ZIP, WEB, INSTALL or DEB, not ${GENERATOR}")
endif()

file(MAKE_DIRECTORY ${STAGE})
if(install)
  execute_process(COMMAND ${install} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(files)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(APPEND files ${installed})
# CPACK_INSTALLED_DIRECTORIES: pairs of a folder and where in the package
# its files go.
while(directories)
  list(POP_FRONT directories from to)
  file(GLOB_RECURSE copied LIST_DIRECTORIES false RELATIVE ${from} ${from}/*)
  foreach(file IN LISTS copied)
    if(to STREQUAL ".")
      list(APPEND files ${file})
    else()
      list(APPEND files ${to}/${file})
    endif()
  endforeach()
endwhile()

# A file that two rules put in one place stays listed twice, and differs
# from the package, which can hold it once.
list(SORT files)
list(JOIN files "\n" lines)
file(WRITE ${OUTPUT} "${lines}\n")
