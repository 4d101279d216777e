# var8x_web_zip: the browser page's folder as var8x-<version>-web.zip, beside
# the other packages. The page is built by emscripten in web-page/, with the
# web preset's settings and without its tests. It is not part of `all`: the
# package preset's build step asks for it, so only that workflow needs
# emscripten.
include(ExternalProject)
set(var8x_web_page_build ${PROJECT_BINARY_DIR}/web-page)
ExternalProject_Add(var8x_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${var8x_web_page_build}
  PREFIX ${PROJECT_BINARY_DIR}/web-page-stamps
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}
    ${CMAKE_COMMAND} --preset web -B ${var8x_web_page_build}
    -DVAR8X_WEB_TESTS=OFF -DVAR8X_WERROR=${VAR8X_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${var8x_web_page_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  EXCLUDE_FROM_ALL ON)

# Zipped by cpack, as the other packages are, with their member times.
set(var8x_web_zip_name var8x-${PROJECT_VERSION}-web)
set(var8x_web_zip_config ${PROJECT_BINARY_DIR}/CPackWebZipConfig.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/web_zip_config.cmake.in
               ${var8x_web_zip_config} @ONLY)
add_custom_target(var8x_web_zip
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${var8x_web_zip_config}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  BYPRODUCTS ${PROJECT_BINARY_DIR}/${var8x_web_zip_name}.zip
  COMMENT "Zipping the browser page as ${var8x_web_zip_name}.zip"
  VERBATIM)
add_dependencies(var8x_web_zip var8x_web_page)
