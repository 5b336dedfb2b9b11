# Included by install rules that make a file at install time before installing it: the file is
# made in a folder of the build tree of its own for each destination (DESTDIR and prefix), so
# that installs from one build tree into several prefixes at once never write the same file.
#
# gemimg_install_scratch(<out> <folder>): sets <out> to that folder for <folder>, a build-tree
# folder.
function(gemimg_install_scratch out folder)
  string(SHA1 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(${out} "${folder}/installed/${key}" PARENT_SCOPE)
endfunction()
