# wrap8x_web_zip: the browser page's folder, built beforehand by the web preset
# (cmake --workflow --preset web, or just its configure and build), zipped
# with the manual as HTML as wrap8x-<version>-web.zip beside the other
# packages. The package preset names build-web/web; without a page there the
# target says so in one line, removes any zip of an older page, and the other
# packages are made all the same. It is not part of `all`: the package
# preset's build step asks for it.
set(WRAP8X_WEB_PAGE_DIR "" CACHE PATH
    "The built browser page's folder, for wrap8x_web_zip (such as build-web/web)")

# Zipped by cpack, as the other packages are, with their member times.
set(wrap8x_web_zip_name wrap8x-${PROJECT_VERSION}-web)
set(wrap8x_web_zip_config ${PROJECT_BINARY_DIR}/CPackWebZipConfig.cmake)
# What the zip holds, copied with modes of its own (cmake/stage_files.cmake).
set(wrap8x_web_zip_stage ${PROJECT_BINARY_DIR}/web-zip)
configure_file(${PROJECT_SOURCE_DIR}/cmake/web_zip_config.cmake.in
               ${wrap8x_web_zip_config} @ONLY)
add_custom_target(wrap8x_web_zip
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${WRAP8X_WEB_PAGE_DIR}
          -DMANUAL_DIR=${WRAP8X_MANUAL_DIR} -DSTAGE=${wrap8x_web_zip_stage}
          -DZIP=${PROJECT_BINARY_DIR}/${wrap8x_web_zip_name}.zip
          -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${wrap8x_web_zip_config}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_zip_make.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  BYPRODUCTS ${PROJECT_BINARY_DIR}/${wrap8x_web_zip_name}.zip
  VERBATIM)
add_dependencies(wrap8x_web_zip wrap8x_manual_html)
