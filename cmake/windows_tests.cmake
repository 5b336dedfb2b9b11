# Test setup for a Windows build made with a cross compiler and run under an emulator (wine).

# Debian ships GoogleTest built for the build machine only, so the Windows suite builds it from
# the source package with the cross compiler. Its own sources are not held to the project's
# warning flags.
set(GEMIMG_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the cross compiler for the Windows suite")
if(NOT EXISTS "${GEMIMG_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${GEMIMG_GOOGLETEST_SOURCE_DIR}: "
                      "install the googletest package or set GEMIMG_GOOGLETEST_SOURCE_DIR")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GEMIMG_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

include(GoogleTest)

# Every start of the emulator costs more than most test cases take, so each test program is one
# ctest test that runs all its cases in one process. Cases that skip are reported in its output.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  function(gtest_discover_tests target)
    cmake_parse_arguments(arg "" "WORKING_DIRECTORY;DISCOVERY_MODE;DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX"
                          "EXTRA_ARGS;PROPERTIES;TEST_LIST" ${ARGN})
    set(directory ${CMAKE_CURRENT_BINARY_DIR})
    if(arg_WORKING_DIRECTORY)
      set(directory ${arg_WORKING_DIRECTORY})
    endif()
    add_test(NAME ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}
             COMMAND ${target} --gtest_brief=1 ${arg_EXTRA_ARGS}
             WORKING_DIRECTORY ${directory})
    if(arg_PROPERTIES)
      set_tests_properties(${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX} PROPERTIES ${arg_PROPERTIES})
    endif()
  endfunction()
endif()
