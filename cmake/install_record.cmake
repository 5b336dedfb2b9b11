# The install's record, kept in the prefix, and the uninstall that reads it.
#
# `cmake --install` notes in <datadir>/gemimg/installed.txt, under its prefix, each file it put in
# place (with its checksum) and each folder it made. The uninstall removes those files while they
# are still the ones installed, then those folders once they are empty, so that whatever was
# there before the install (or was put there since) stays. The record is kept in the prefix, not
# the build tree, so that installs into several prefixes from one build tree each have their
# own; another install into the same prefix adds to it.
#
# In the top-level CMakeLists.txt:
#   gemimg_install_record_begin()          before the first install rule
#   gemimg_install_record_end(<folder>...) after the last one, naming every folder the install
#                                          rules put files in (relative to the prefix, or
#                                          absolute). The folders of these that are missing when
#                                          the install starts, and their missing parents, are the
#                                          ones it makes; CMake runs install rules in the order
#                                          they are declared (policy CMP0082).
# The uninstall target runs <build>/cmake_uninstall.cmake, which calls gemimg_uninstall().
#
# The record's lines, each path absolute and without DESTDIR:
#   file <SHA-256 of the contents> <path>
#   link <SHA-256 of the link's target> <path>
#   folder <path>

# Install scripts and `cmake -P` run with no policies set; a function keeps those in force where
# it is defined.
cmake_policy(VERSION 3.25)

function(gemimg_install_record_begin)
  # `cmake --build build --target uninstall` undoes `cmake --install build`: the prefix the build
  # is configured with, under $DESTDIR where that is set, as the install does. A prefix given to
  # `cmake --install --prefix` is uninstalled as
  # `cmake -D CMAKE_INSTALL_PREFIX=<prefix> -P build/cmake_uninstall.cmake`.
  set(script "${PROJECT_BINARY_DIR}/cmake_uninstall.cmake")
  set(record_script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(CONFIGURE OUTPUT "${script}" CONTENT [[
# Removes what `cmake --install` put in a prefix: the one this build is configured with, or the
# one given as -D CMAKE_INSTALL_PREFIX=<prefix>, under $DESTDIR where that is set.
if(NOT DEFINED CMAKE_INSTALL_PREFIX)
  set(CMAKE_INSTALL_PREFIX "@CMAKE_INSTALL_PREFIX@")
endif()
include("@record_script@")
gemimg_uninstall("${CMAKE_INSTALL_PREFIX}" "@CMAKE_INSTALL_DATADIR@")
]] @ONLY)
  add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" -P "${script}"
    COMMENT "Uninstalling from ${CMAKE_INSTALL_PREFIX} (under \$DESTDIR where that is set)"
    VERBATIM)
  install(CODE "
    include(\"${record_script}\")
    gemimg_install_record_open(\"${CMAKE_INSTALL_DATADIR}\"
      \"$<TARGET_PROPERTY:uninstall,GEMIMG_INSTALL_FOLDERS>\")
  ")
endfunction()

function(gemimg_install_record_end)
  set_property(TARGET uninstall PROPERTY GEMIMG_INSTALL_FOLDERS ${ARGN})
  install(CODE "gemimg_install_record_close()")
endfunction()

# A folder or file of the install: `path` (relative to the prefix, or absolute) as an absolute,
# normal path.
function(_gemimg_installed_path out path)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  cmake_path(NORMAL_PATH path)
  if(NOT path STREQUAL "/")
    string(REGEX REPLACE "/+$" "" path "${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The record's lines, without its comments (none when there is no record).
function(_gemimg_record_lines out record)
  set(lines "")
  if(EXISTS "$ENV{DESTDIR}${record}")
    file(STRINGS "$ENV{DESTDIR}${record}" lines REGEX "^(file|link|folder) ")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# `folder` and those of its parents that are not folders under DESTDIR now, innermost first.
function(_gemimg_missing_folders out folder)
  set(missing "")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    list(APPEND missing "${folder}")
    cmake_path(GET folder PARENT_PATH parent)
    if(parent STREQUAL folder)
      break()
    endif()
    set(folder "${parent}")
  endwhile()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# Makes the missing folders of the file `path` (under DESTDIR) with the modes install rules give
# theirs, not the umask's (file(WRITE) alone would make them with the umask's).
function(_gemimg_make_folders path)
  cmake_path(GET path PARENT_PATH folder)
  _gemimg_missing_folders(missing "${folder}")
  list(REVERSE missing)
  foreach(folder IN LISTS missing)
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
    file(CHMOD "$ENV{DESTDIR}${folder}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()

function(_gemimg_write_record record lines)
  list(JOIN lines "\n" lines)
  _gemimg_make_folders("${record}")
  file(WRITE "$ENV{DESTDIR}${record}"
    "# What gemimg's install put here, for its uninstall target to remove.\n${lines}\n")
  file(CHMOD "$ENV{DESTDIR}${record}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Install time, first: notes the folders that are missing now, and reads what an earlier install
# into this prefix recorded.
function(gemimg_install_record_open datadir folders)
  _gemimg_installed_path(record "${datadir}/gemimg/installed.txt")
  cmake_path(GET record PARENT_PATH record_folder)
  set(missing "")
  set(destinations "")
  foreach(folder IN LISTS folders ITEMS "${record_folder}")
    _gemimg_installed_path(folder "${folder}")
    list(APPEND destinations "${folder}")
    _gemimg_missing_folders(here "${folder}")
    list(APPEND missing ${here})
  endforeach()
  list(REMOVE_DUPLICATES missing)
  _gemimg_record_lines(earlier "${record}")
  # Until the last rule writes the whole record, it names the folders missing now, so that an
  # install that fails part way leaves them known to the next one (or to the uninstall).
  set(lines ${earlier})
  foreach(folder IN LISTS missing)
    list(APPEND lines "folder ${folder}")
  endforeach()
  _gemimg_write_record("${record}" "${lines}")
  set(gemimg_record "${record}" PARENT_SCOPE)
  set(gemimg_record_missing "${missing}" PARENT_SCOPE)
  set(gemimg_record_destinations "${destinations}" PARENT_SCOPE)
  set(gemimg_record_earlier "${earlier}" PARENT_SCOPE)
endfunction()

# What the record says of a file as it is now: "file <hash>", "link <hash>", or nothing when
# there is no such file.
function(_gemimg_file_state out path)
  set(state "")
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    string(SHA256 hash "${target}")
    set(state "link ${hash}")
  elseif(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" hash)
    set(state "file ${hash}")
  endif()
  set(${out} "${state}" PARENT_SCOPE)
endfunction()

# Install time, last: writes the record, with the files this install wrote (the list CMake keeps
# of them, CMAKE_INSTALL_MANIFEST_FILES), the folders it made, and what an earlier install
# recorded and is still there.
function(gemimg_install_record_close)
  set(installed "")
  set(lines "")
  set(unnoted "")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    _gemimg_installed_path(file "${file}")
    if(file IN_LIST installed)
      continue()
    endif()
    list(APPEND installed "${file}")
    _gemimg_file_state(state "$ENV{DESTDIR}${file}")
    if(NOT state STREQUAL "")
      list(APPEND lines "${state} ${file}")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    if(NOT folder IN_LIST gemimg_record_destinations)
      list(APPEND unnoted "${folder}")
    endif()
  endforeach()
  foreach(line IN LISTS gemimg_record_earlier)
    string(REGEX REPLACE "^(file [^ ]+|link [^ ]+|folder) " "" path "${line}")
    set(there "$ENV{DESTDIR}${path}")
    if(NOT path IN_LIST installed AND (EXISTS "${there}" OR IS_SYMLINK "${there}"))
      list(APPEND lines "${line}")
    endif()
  endforeach()
  foreach(folder IN LISTS gemimg_record_missing)
    if(IS_DIRECTORY "$ENV{DESTDIR}${folder}" AND NOT "folder ${folder}" IN_LIST lines)
      list(APPEND lines "folder ${folder}")
    endif()
  endforeach()
  if(unnoted)
    list(REMOVE_DUPLICATES unnoted)
    list(JOIN unnoted "\n  " unnoted)
    message(WARNING "The install put files in folders not named to gemimg_install_record_end(), "
                    "which the uninstall therefore keeps:\n  ${unnoted}")
  endif()
  message(STATUS "Installing: $ENV{DESTDIR}${gemimg_record}")
  _gemimg_write_record("${gemimg_record}" "${lines}")
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${gemimg_record}" PARENT_SCOPE)
endfunction()

# The MIME database compiled in a data folder from the package removed at `package`, compiled
# again without it (update-mime-database fails once the packages folder is gone).
function(_gemimg_refresh_mime_database package)
  cmake_path(GET package PARENT_PATH packages)
  cmake_path(GET packages PARENT_PATH database)
  if(NOT EXISTS "${database}/mime.cache")
    return()
  endif()
  find_program(GEMIMG_UPDATE_MIME_DATABASE update-mime-database)
  if(NOT GEMIMG_UPDATE_MIME_DATABASE)
    message(WARNING "The MIME database in ${database} still describes image/x-gem: "
                    "update-mime-database is not installed to compile it again")
    return()
  endif()
  message(STATUS "Updating the MIME database in ${database}")
  execute_process(COMMAND "${GEMIMG_UPDATE_MIME_DATABASE}" "${database}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(WARNING "update-mime-database ${database} failed:\n${output}")
  endif()
endfunction()

# Removes what the record in <prefix> (under $ENV{DESTDIR}) names: each file still as installed,
# then the record, then each folder the installs made once it is empty, the deepest first.
function(gemimg_uninstall prefix datadir)
  # As the install scripts take it: "/usr/" is "/usr", and "/" is "".
  string(REGEX REPLACE "/$" "" CMAKE_INSTALL_PREFIX "${prefix}")
  _gemimg_installed_path(record "${datadir}/gemimg/installed.txt")
  if(NOT EXISTS "$ENV{DESTDIR}${record}")
    message(FATAL_ERROR "No install of gemimg is recorded in $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}: "
                        "$ENV{DESTDIR}${record} is missing (nothing was installed there, or it "
                        "was uninstalled already)")
  endif()
  _gemimg_record_lines(lines "${record}")
  set(folders "")
  set(failed "")
  set(packages "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^folder (.*)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
      continue()
    endif()
    string(REGEX MATCH "^(file|link) ([^ ]+) (.*)$" _ "${line}")
    set(file "$ENV{DESTDIR}${CMAKE_MATCH_3}")
    set(recorded "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    _gemimg_file_state(state "${file}")
    if(state STREQUAL "")
      continue()
    elseif(NOT state STREQUAL recorded)
      message(STATUS "Keeping: ${file} (changed since the install)")
      continue()
    endif()
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      list(APPEND failed "${file}")
    elseif(file MATCHES "/mime/packages/[^/]+\\.xml$")
      list(APPEND packages "${file}")
    endif()
  endforeach()
  if(failed)
    list(JOIN failed "\n  " failed)
    message(FATAL_ERROR "Could not remove (the record stays, for another try):\n  ${failed}")
  endif()
  foreach(package IN LISTS packages)
    _gemimg_refresh_mime_database("${package}")
  endforeach()
  file(REMOVE "$ENV{DESTDIR}${record}")
  list(SORT folders ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    set(folder "$ENV{DESTDIR}${folder}")
    if(IS_SYMLINK "${folder}" OR NOT IS_DIRECTORY "${folder}")
      continue()
    endif()
    file(GLOB held LIST_DIRECTORIES true "${folder}/*")
    if(held)
      message(STATUS "Keeping: ${folder} (not empty)")
    else()
      message(STATUS "Removing: ${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endforeach()
endfunction()
