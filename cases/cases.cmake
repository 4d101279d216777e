# Included by the top CMakeLists.txt where the tests are built: the table of
# cases that every door's test is held to (cases.json), made at build time
# into the expectations that each door's test reads (make_cases.py), in
# WRAP8X_CASES_DIR, with the core's limits that wrap8x-describe prints and the
# real files of WRAP8X_CORPUS_DIR. The C++ tests read them through
# case_table.h, the JavaScript tests through the copy of cases.cjs there, the
# wheel's tests by themselves.
set(WRAP8X_CASES_DIR ${PROJECT_BINARY_DIR}/cases)

# wrap8x_use_cases(TARGET): a C++ test program that reads the cases.
function(wrap8x_use_cases target)
  add_dependencies(${target} wrap8x_cases)
  target_compile_definitions(${target} PRIVATE
    WRAP8X_CASES_DIR="${WRAP8X_CASES_DIR}")
  target_compile_options(${target} PRIVATE "-iquote${PROJECT_SOURCE_DIR}/cases")
endfunction()

# wrap8x_add_cases(): the target wrap8x_cases, which makes them. Called once,
# in the folder whose tests run them, so that `all` makes them there.
function(wrap8x_add_cases)
  find_package(Python3 3.8 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(FATAL_ERROR "The tests (BUILD_TESTING) make their cases with "
                        "Python 3: install it (Debian: python3), or name one "
                        "with -DPython3_EXECUTABLE=PATH.")
  endif()
  set(source ${PROJECT_SOURCE_DIR}/cases)
  set(corpus_depends)
  if(EXISTS ${WRAP8X_CORPUS_DIR}/MANIFEST.tsv)
    set(corpus_depends ${WRAP8X_CORPUS_DIR}/MANIFEST.tsv)
  endif()
  add_custom_command(OUTPUT ${WRAP8X_CASES_DIR}/expected.json
                            ${WRAP8X_CASES_DIR}/cases.cjs
    COMMAND ${Python3_EXECUTABLE} ${source}/make_cases.py ${source}/cases.json
            ${wrap8x_describe_program} ${WRAP8X_CORPUS_DIR} ${WRAP8X_CASES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source}/cases.cjs
            ${WRAP8X_CASES_DIR}/cases.cjs
    DEPENDS ${source}/cases.json ${source}/make_cases.py ${source}/cases.cjs
            ${wrap8x_describe_depends} ${corpus_depends}
    COMMENT "Making the cases of every door's test"
    VERBATIM)
  add_custom_target(wrap8x_cases ALL
    DEPENDS ${WRAP8X_CASES_DIR}/expected.json ${WRAP8X_CASES_DIR}/cases.cjs)
endfunction()
