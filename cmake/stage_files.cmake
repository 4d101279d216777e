# cmake -DDESTINATION=DIR -DSOURCES="A;B;..." -P cmake/stage_files.cmake
#
# Makes DIR afresh with a copy of each SOURCE in it (of a folder, what it
# holds), every file readable by all and writable by its owner, every folder
# open to all: the folders that cpack takes whole (CPACK_INSTALLED_DIRECTORIES)
# keep their files' modes, and a checkout's modes follow the umask, or
# git archive's 0664.
foreach(variable DESTINATION SOURCES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "stage_files.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")
foreach(source IN LISTS SOURCES)
  if(IS_DIRECTORY "${source}")
    set(source "${source}/")
  endif()
  file(COPY "${source}" DESTINATION "${DESTINATION}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
