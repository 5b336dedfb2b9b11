# Which hosts a build makes. Each has a cache variable: AUTO (the default) builds it wherever
# what it needs is found, checked again at every configure, so that installing a missing package
# and configuring again builds it; ON requires it (configure fails, naming the package, without
# it); OFF leaves it out. For the rest of the configure the variable reads ON or OFF: whether the
# host is built. Configure ends with one line per host: built, or why not and what to install.

# Declares the cache variable; a value given with -D is kept.
function(gemimg_host_choice var description)
  set(${var} AUTO CACHE STRING "Build ${description}: AUTO (where what it needs is found), ON or OFF")
  set_property(CACHE ${var} PROPERTY STRINGS AUTO ON OFF)
  set_property(CACHE ${var} PROPERTY TYPE STRING)
endfunction()

# Decides whether the host is built, from the choice and whether what it needs was found
# (`missing` says what is not, with the package to install), and records its summary line; an
# optional fifth argument is added to the line of a host that is built.
function(gemimg_host_decide var name found missing)
  string(TOUPPER "${${var}}" choice)
  if(NOT choice MATCHES "^(AUTO|ON|OFF)$")
    if(choice)
      set(choice ON)
    else()
      set(choice OFF)
    endif()
  endif()
  if(choice STREQUAL "OFF")
    set(built OFF)
    set(line "not built (${var}=OFF)")
  elseif(found)
    set(built ON)
    set(line "built${ARGV4}")
  elseif(choice STREQUAL "ON")
    message(FATAL_ERROR "${var} is ON, but ${name} cannot be built: ${missing}")
  else()
    set(built OFF)
    set(line "not built: ${missing}")
  endif()
  gemimg_host_line("${name}" "${line}")
  set(${var} ${built} PARENT_SCOPE)
endfunction()

# A line of the summary, for a host without a choice too.
function(gemimg_host_line name line)
  set_property(GLOBAL APPEND PROPERTY GEMIMG_HOST_LINES "${name}|${line}")
endfunction()

function(gemimg_print_host_summary)
  get_property(lines GLOBAL PROPERTY GEMIMG_HOST_LINES)
  message(STATUS "gemimg hosts:")
  foreach(entry IN LISTS lines)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 line)
    string(LENGTH "${name}" length)
    math(EXPR dots "22 - ${length}")
    if(dots LESS 1)
      set(dots 1)
    endif()
    string(REPEAT "." ${dots} padding)
    message(STATUS "  ${name} ${padding} ${line}")
  endforeach()
endfunction()
