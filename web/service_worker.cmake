# Run by the web build (web/CMakeLists.txt) as cmake -P, with PAGE_DIR,
# FILES (the page's files that the worker keeps, as a list), TEMPLATE (sw.js)
# and OUTPUT: writes the service worker with each file's SHA-256 and a cache
# name made of them, so that any change to the page names a new cache.
set(hashes "")
set(entries "")
foreach(file IN LISTS FILES)
  file(SHA256 "${PAGE_DIR}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  if(NOT entries STREQUAL "")
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "  '${file}': '${hash}'")
endforeach()
string(SHA256 WRAP8X_PAGE_HASH "${hashes}")
string(SUBSTRING "${WRAP8X_PAGE_HASH}" 0 16 WRAP8X_PAGE_HASH)
set(WRAP8X_PAGE_FILES "{\n${entries},\n}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
