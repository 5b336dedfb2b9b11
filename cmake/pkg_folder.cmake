# gemimg_pkg_folder(<out> <package> <variable>)
#
# A folder that pkg-config names for an installed package (its <variable>), as a path under the
# package's prefix, so that `cmake --install` puts what goes there under whatever prefix it is
# given: /usr/lib/gimp/2.0 of a package in /usr becomes lib/gimp/2.0.
function(gemimg_pkg_folder out package variable)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=prefix ${package}
                  OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=${variable} ${package}
                  OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(FIND "${folder}" "${prefix}/" at)
  if(prefix STREQUAL "" OR NOT at EQUAL 0)
    message(FATAL_ERROR "pkg-config's ${package} names no ${variable} under its prefix")
  endif()
  string(LENGTH "${prefix}/" length)
  string(SUBSTRING "${folder}" ${length} -1 folder)
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
