# Read by ctest in a build for another processor whose tests run under
# qemu-user (the arm64 preset): the tests that cannot run there, each shown
# as not run (Disabled), with why. Each runs in every native build.

# qemu-user 7.2 (Debian 12's) has no FS_IOC_FSGETXATTR and answers it with
# ENOSYS, which wrap8x takes for a failing disk (a kernel without project ids
# answers ENOTTY): no existing file can be replaced under it, which these
# tests do.
set(wrap8x_no_fsgetxattr
  WriteOutputTest.WritesTheBufferToAFile
  Wrap8xTest.SamePathForInputAndOutputConvertsTheOldContents
  Wrap8xTest.ReplacesTheFileALinkLeadsToAndKeepsItsMode
  Wrap8xTest.ConcurrentWritersEachLeaveOneWholeFile
  Wrap8xTest.AnotherUsersRunWritesOnlyWhatThatUserMay
  Wrap8xTest.AReplacementIsFlushedBeforeItTakesTheOldName
  Wrap8xTest.AFileMadeMeanwhileUnderTheNewFilesNameIsReplaced
  Wrap8xTest.EveryStepOfAReplacementEndsAsItsTableSays
  Wrap8xTest.TheNamedFallbackGivesWhatTheShellGives
  OutputFileTest.WritesANewFileOrReplacesAnOldOneAndNothingElse
  OutputFileTest.AReplacedFileKeepsItsMode
  OutputFileTest.LinksLeadWhereTheSystemLeadsThem
  OutputFileTest.AHardLinkKeepsTheOldBytes
  OutputFileTest.APathJustUnderTheSystemLimitIsWritten
  OutputFileTest.AnAclAndExtendedAttributesSurviveARewrite
  OutputFileTest.AReplacementInheritsNothingFromItsDirectory
  OutputFileTest.InodeFlagsAreCarriedOverAndNoneInherited
  OtherUserTest.AFileItMayWriteKeepsItsOwnerGroupAndMode
  OtherUserTest.AReplacementLosesWhatTheSystemStripsOnAWrite)
# Signals reach qemu, which keeps real-time signals of its own, dumps core
# for the others, and needs /proc, which these runs hide; strace's injected
# signals land on qemu's own system calls, not at the call of wrap8x they
# name.
set(wrap8x_signals_of_qemu
  Wrap8xTest.ASignalDuringAWriteInPlaceWaitsUntilTheFileIsWhole
  Wrap8xTest.AKilledRunLeavesTheOldFileAndNothingElse
  OutputFileTest.EverySignalThatEndsTheProcessRemovesANamedTemporaryFile)

# Each directory's tests are known here; names of other directories' are
# passed over.
foreach(list wrap8x_no_fsgetxattr wrap8x_signals_of_qemu)
  set_tests_properties(${${list}} PROPERTIES DISABLED TRUE)
endforeach()
if(NOT wrap8x_qemu_unfit_told)
  set(wrap8x_qemu_unfit_told TRUE)
  message("wrap8x: under qemu-user, not run: the tests that replace an "
          "existing file (qemu has no FS_IOC_FSGETXATTR) and those of signals "
          "(cmake/qemu_unfit_tests.cmake names them)")
endif()
