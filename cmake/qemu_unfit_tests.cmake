# Read by ctest in a build for another processor whose tests run under
# qemu-user (the arm64 preset): the tests that cannot run there, each shown
# as not run (Disabled), with why. Each runs in every native build.

# Signals reach qemu, which keeps real-time signals of its own, dumps core
# for the others, and needs /proc, which these runs hide; strace's injected
# signals land on qemu's own system calls, not at the call of wrap8x they
# name.
set(wrap8x_signals_of_qemu
  Wrap8xTest.ASignalDuringAWriteInPlaceWaitsUntilTheFileIsWhole
  Wrap8xTest.AKilledRunLeavesTheOldFileAndNothingElse
  Wrap8xTest.ASecondSignalWaitsUntilTheTemporaryFileIsGone
  OutputFileTest.EverySignalThatEndsTheProcessRemovesANamedTemporaryFile)

# qemu-user answers FS_IOC_FSGETXATTR itself, with ENOSYS: there is no
# system call for strace to make fail, and wrap8x sees no project id,
# extent size hint or DAX flag.
set(wrap8x_ioctls_of_qemu
  InjectionTest.AnExtendedFlagsAnswerThatCannotBeReadWritesInPlace
  FilesystemTest.XfsProjectIdsExtentSizeHintsAndDaxAreKept)

# Each directory's tests are known here; names of other directories' are
# passed over.
foreach(list wrap8x_signals_of_qemu wrap8x_ioctls_of_qemu)
  set_tests_properties(${${list}} PROPERTIES DISABLED TRUE)
endforeach()
if(NOT wrap8x_qemu_unfit_told)
  set(wrap8x_qemu_unfit_told TRUE)
  message("wrap8x: under qemu-user, not run: the tests of signals and of "
          "an ioctl that qemu answers itself "
          "(cmake/qemu_unfit_tests.cmake names them)")
endif()
