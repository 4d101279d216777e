# Included by the top CMakeLists.txt before the rooms that install: the
# folders an install makes, so that an uninstall can remove them again.
# cmake --install lists the files it installed in install_manifest.txt, but
# not the folders it made for them; this writes those, deepest first, to
# install_folders.txt beside it:
#
#   xargs rm < build/install_manifest.txt
#   xargs -r rmdir --ignore-fail-on-non-empty < build/install_folders.txt
#
# wrap8x_install(<arguments of install()>) is install() that notes its
# DESTINATION. The first install rule (here) notes which of those folders,
# and of the folders above them, do not exist yet; the last one
# (wrap8x_install_folders_end(), at the end of cmake/packaging.cmake) keeps
# those that exist now, with those that an earlier install from this build
# made in the same prefix and are still there.
set(wrap8x_install_folders_begin ${PROJECT_BINARY_DIR}/install_folders_begin.cmake)
install(SCRIPT ${wrap8x_install_folders_begin} ALL_COMPONENTS)

function(wrap8x_install)
  cmake_parse_arguments(arg "" "DESTINATION" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY wrap8x_install_destinations ${arg_DESTINATION})
  install(${ARGN})
endfunction()

function(wrap8x_install_folders_end)
  get_property(destinations GLOBAL PROPERTY wrap8x_install_destinations)
  list(REMOVE_DUPLICATES destinations)
  list(TRANSFORM destinations REPLACE "(.+)" "\"\\1\"")
  list(JOIN destinations " " destinations)
  file(CONFIGURE OUTPUT ${wrap8x_install_folders_begin} CONTENT [[
set(_wrap8x_new_folders "")
foreach(_wrap8x_folder IN ITEMS @destinations@)
  if(NOT IS_ABSOLUTE "${_wrap8x_folder}")
    set(_wrap8x_folder "${CMAKE_INSTALL_PREFIX}/${_wrap8x_folder}")
  endif()
  set(_wrap8x_folder "$ENV{DESTDIR}${_wrap8x_folder}")
  while(NOT EXISTS "${_wrap8x_folder}")
    list(APPEND _wrap8x_new_folders "${_wrap8x_folder}")
    get_filename_component(_wrap8x_folder "${_wrap8x_folder}" DIRECTORY)
  endwhile()
endforeach()
]] @ONLY)
  install(CODE "set(_wrap8x_list \"${PROJECT_BINARY_DIR}/install_folders.txt\")
${wrap8x_install_folders_end_code}" ALL_COMPONENTS)
endfunction()

set(wrap8x_install_folders_end_code [[
set(_wrap8x_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(EXISTS "${_wrap8x_list}")
  file(STRINGS "${_wrap8x_list}" _wrap8x_earlier)
  foreach(_wrap8x_folder IN LISTS _wrap8x_earlier)
    string(FIND "${_wrap8x_folder}/" "${_wrap8x_root}/" _wrap8x_inside)
    string(FIND "${_wrap8x_root}/" "${_wrap8x_folder}/" _wrap8x_above)
    if(_wrap8x_inside EQUAL 0 OR _wrap8x_above EQUAL 0)
      list(APPEND _wrap8x_new_folders "${_wrap8x_folder}")
    endif()
  endforeach()
endif()
set(_wrap8x_made "")
foreach(_wrap8x_folder IN LISTS _wrap8x_new_folders)
  if(IS_DIRECTORY "${_wrap8x_folder}")
    list(APPEND _wrap8x_made "${_wrap8x_folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _wrap8x_made)
# Deepest first: a folder sorts after every folder inside it.
list(SORT _wrap8x_made ORDER DESCENDING)
list(JOIN _wrap8x_made "\n" _wrap8x_made)
if(_wrap8x_made)
  string(APPEND _wrap8x_made "\n")
endif()
file(WRITE "${_wrap8x_list}" "${_wrap8x_made}")
]])
