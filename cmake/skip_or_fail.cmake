# Stands in for a test whose runner is missing: skips, saying why, or fails under CI.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "FAILED: ${REASON} (required under CI)")
endif()
message("SKIPPED: ${REASON}")
