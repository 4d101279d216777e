# Run by the target wrap8x_web_zip (cmake/web_zip.cmake) as cmake -P, with
# PAGE_DIR, MANUAL_DIR, STAGE, ZIP, CPACK and CONFIG: copies the page folder
# and the manual into STAGE and zips that with cpack, or, where no page was
# built, says so and leaves no zip behind.
if(PAGE_DIR STREQUAL "" OR NOT EXISTS "${PAGE_DIR}/index.html")
  file(REMOVE "${ZIP}")
  if(PAGE_DIR STREQUAL "")
    set(where "WRAP8X_WEB_PAGE_DIR is empty")
  else()
    set(where "no page in ${PAGE_DIR}")
  endif()
  message(NOTICE "wrap8x: the web zip was left out (${where}); build the page "
                 "first with cmake --workflow --preset web")
  return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DDESTINATION=${STAGE}
                        "-DSOURCES=${PAGE_DIR};${MANUAL_DIR}"
                        -P ${CMAKE_CURRENT_LIST_DIR}/stage_files.cmake
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" COMMAND_ERROR_IS_FATAL ANY)
