# Included by cpack's configuration of every package: every member of every
# archive gets the release's date (midnight UTC of the day that CHANGELOG.md
# gives this version, CPACK_WRAP8X_RELEASE_EPOCH), and gzip headers no time,
# so that two builds of the same tree give the same bytes, with git or
# without. cpack takes both from SOURCE_DATE_EPOCH; one set by the caller
# wins, as dpkg-buildpackage sets it from debian/changelog.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_WRAP8X_RELEASE_EPOCH}")
endif()
