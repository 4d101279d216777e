# A fresh folder with the package installed from its .tgz alone, and the
# tests copied into it, so that they import 'wrap8x' as a user's code does.
#   cmake -DFRESH=DIR -DPACKAGE=TGZ -DNPM=npm -DTESTS=DIR -P install.cmake
file(REMOVE_RECURSE ${FRESH})
file(MAKE_DIRECTORY ${FRESH})
file(WRITE ${FRESH}/package.json
     "{\"name\": \"wrap8x-user\", \"private\": true, \"type\": \"module\"}\n")
execute_process(
  COMMAND ${NPM} install --offline --no-audit --no-fund ${PACKAGE}
  WORKING_DIRECTORY ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm install ${PACKAGE} failed")
endif()
file(GLOB tests ${TESTS}/*.test.js ${TESTS}/support.js ${TESTS}/browser_entry.js ${TESTS}/example.ts
     ${TESTS}/tsconfig.json)
file(COPY ${tests} DESTINATION ${FRESH})
