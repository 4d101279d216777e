# Read by ctest: the tests that mount filesystem images through loop
# devices run one at a time, so that no two take loop devices at once or
# fill and shut down their disks side by side with another.
set_tests_properties(
  FilesystemTest.ExfatThroughFuseTakesFilesAsTheShellWritesThem
  FilesystemTest.AFullCopyOnWriteDiskLeavesTheOldFileAsItWas
  FilesystemTest.AFullDiskBeneathFuseLeavesTheOldFileAsItWas
  FilesystemTest.XfsProjectIdsExtentSizeHintsAndDaxAreKept
  FilesystemTest.FilesWrittenJustBeforeACrashAreWhole
  PROPERTIES RESOURCE_LOCK wrap8x_loop_devices)
