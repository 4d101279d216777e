# Read by ctest in a build for another processor whose tests run under
# qemu-user (the arm64 preset): the tests that cannot run there, each shown
# as not run (Disabled), with why. Each runs in every native build.

# qemu-user 7.2 (Debian 12's) has no FS_IOC_FSGETXATTR and answers it with
# ENOSYS, which var8x takes for a failing disk (a kernel without project ids
# answers ENOTTY): no existing file can be replaced under it, which these
# tests do.
set(var8x_no_fsgetxattr
  WriteOutputTest.WritesTheBufferToAFile
  Var8xTest.SamePathForInputAndOutputConvertsTheOldContents
  Var8xTest.ReplacesTheFileALinkLeadsToAndKeepsItsMode
  Var8xTest.ConcurrentWritersEachLeaveOneWholeFile
  Var8xTest.AnotherUsersRunWritesOnlyWhatThatUserMay
  Var8xTest.AReplacementIsFlushedBeforeItTakesTheOldName
  Var8xTest.AFileMadeMeanwhileUnderTheNewFilesNameIsReplaced
  Var8xTest.EveryStepOfAReplacementEndsAsItsTableSays
  Var8xTest.TheNamedFallbackGivesWhatTheShellGives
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
# signals land on qemu's own system calls, not at the call of var8x they
# name.
set(var8x_signals_of_qemu
  Var8xTest.ASignalDuringAWriteInPlaceWaitsUntilTheFileIsWhole
  Var8xTest.AKilledRunLeavesTheOldFileAndNothingElse
  OutputFileTest.EverySignalThatEndsTheProcessRemovesANamedTemporaryFile)

# Each directory's tests are known here; names of other directories' are
# passed over.
foreach(list var8x_no_fsgetxattr var8x_signals_of_qemu)
  set_tests_properties(${${list}} PROPERTIES DISABLED TRUE)
endforeach()
if(NOT var8x_qemu_unfit_told)
  set(var8x_qemu_unfit_told TRUE)
  message("var8x: under qemu-user, not run: the tests that replace an "
          "existing file (qemu has no FS_IOC_FSGETXATTR) and those of signals "
          "(cmake/qemu_unfit_tests.cmake names them)")
endif()
