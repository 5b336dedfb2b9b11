# Run by `cmake --install`: makes the image viewers the handlers of image/x-gem, as added
# associations and defaults in <prefix>/share/applications/mimeapps.list, the one name the
# association rules read in a data folder (there is no folder of drop-in files). They apply to
# viewers installed under that prefix or in a data folder searched after it, so /usr, /usr/local
# and a private prefix put first in XDG_DATA_DIRS all work. Nothing is said of any other type.
#
# The viewers installed now come first, in their order of preference, then the others (which a
# later install of them brings in): xdg-mime takes only the first default of a list, and it
# should be one that is there.
#
# A mimeapps.list there that another installed (a distribution's or an administrator's) is left
# as it is, with a warning naming the lines to add to it, so that an uninstall never removes
# someone else's file.
#
# Set by the install rule: gemimg_viewers_file, gemimg_associations_file (written here, then
# installed), gemimg_datadir.
set(gemimg_applications "${CMAKE_INSTALL_PREFIX}/${gemimg_datadir}/applications")

# The data folders whose applications/ the desktop reads, this prefix's first.
set(gemimg_data_folders "${CMAKE_INSTALL_PREFIX}/${gemimg_datadir}")
if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  list(APPEND gemimg_data_folders "$ENV{XDG_DATA_HOME}")
elseif(DEFINED ENV{HOME})
  list(APPEND gemimg_data_folders "$ENV{HOME}/.local/share")
endif()
if(DEFINED ENV{XDG_DATA_DIRS} AND NOT "$ENV{XDG_DATA_DIRS}" STREQUAL "")
  string(REPLACE ":" ";" gemimg_system_folders "$ENV{XDG_DATA_DIRS}")
else()
  set(gemimg_system_folders /usr/local/share /usr/share)
endif()
list(APPEND gemimg_data_folders ${gemimg_system_folders})

file(STRINGS "${gemimg_viewers_file}" gemimg_viewers REGEX "^[^#]")
set(gemimg_present)
set(gemimg_absent)
foreach(gemimg_viewer IN LISTS gemimg_viewers)
  set(gemimg_found FALSE)
  foreach(gemimg_folder IN LISTS gemimg_data_folders)
    if(EXISTS "${gemimg_folder}/applications/${gemimg_viewer}")
      set(gemimg_found TRUE)
    endif()
  endforeach()
  if(gemimg_found)
    list(APPEND gemimg_present "${gemimg_viewer}")
  else()
    list(APPEND gemimg_absent "${gemimg_viewer}")
  endif()
endforeach()
# Desktop file names hold no semicolon, the separator of the list written out.
set(gemimg_order "")
foreach(gemimg_viewer IN LISTS gemimg_present gemimg_absent)
  string(APPEND gemimg_order "${gemimg_viewer};")
endforeach()
string(CONCAT gemimg_lines "[Added Associations]\nimage/x-gem=${gemimg_order}\n\n"
                           "[Default Applications]\nimage/x-gem=${gemimg_order}\n")

set(gemimg_present_file "$ENV{DESTDIR}${gemimg_applications}/mimeapps.list")
if(EXISTS "${gemimg_present_file}")
  file(STRINGS "${gemimg_present_file}" gemimg_first LIMIT_COUNT 1)
  if(NOT gemimg_first MATCHES "^# gemimg:")
    message(WARNING "${gemimg_present_file} belongs to someone else and is left as it is: for "
                    "GEM images to open on a double click, add to it:\n${gemimg_lines}")
    return()
  endif()
endif()
file(WRITE "${gemimg_associations_file}"
  "# gemimg: the image viewers that read GEM raster images, as handlers of image/x-gem: the\n"
  "# first of them that is installed opens a file on a double click, and each is offered to\n"
  "# open it with. A user's own choice (in ~/.config/mimeapps.list) comes first.\n"
  "${gemimg_lines}")
file(INSTALL DESTINATION "${gemimg_applications}" TYPE FILE FILES "${gemimg_associations_file}")
