# gemimg_skipped(<what> <why>): says at configure time that a part of the build or of the test
# suite is left out, and why, so that nothing is dropped without a word.
function(gemimg_skipped what why)
  message(STATUS "gemimg: skipped: ${what} (${why})")
endfunction()

# gemimg_stand_in_test(<name> <why>): a test in place of a suite that cannot be built here. It
# skips, saying why (name the packages to install), and fails under continuous integration,
# where every suite must run.
function(gemimg_stand_in_test name why)
  add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" "-DREASON=${why}"
    -P "${PROJECT_SOURCE_DIR}/cmake/skip_or_fail.cmake")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endfunction()
