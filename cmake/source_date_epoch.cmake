# Included by cpack's configuration of every package: every member of every
# archive gets the time of the last commit, and gzip headers none, so that
# two builds of the same commit give the same bytes. cpack takes both from
# SOURCE_DATE_EPOCH; one set by the caller wins. CPACK_VAR8X_SOURCE_DIR is
# the checkout.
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
