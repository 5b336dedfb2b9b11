# gemimg_skipped(<what> <why>): says at configure time that a part of the build or of the test
# suite is left out, and why, so that nothing is dropped without a word.
function(gemimg_skipped what why)
  message(STATUS "gemimg: skipped: ${what} (${why})")
endfunction()
