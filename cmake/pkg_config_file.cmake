# gemimg_install_pkg_config(TEMPLATE): installs the pkg-config file made from TEMPLATE (NAME.pc.in
# in the calling folder) into LIBDIR/pkgconfig. It is written when installing, so that it names
# the prefix installed into, also when `cmake --install --prefix` chooses another one than the
# build was configured with. The template may use @gemimg_pc_prefix@, @gemimg_pc_LIBDIR@,
# @gemimg_pc_INCLUDEDIR@ and @gemimg_pc_MODULEDIR@.
function(gemimg_install_pkg_config template)
  foreach(dir LIBDIR INCLUDEDIR MODULEDIR)
    if(dir STREQUAL "MODULEDIR")
      set(path "${GEMIMG_MODULE_INSTALL_DIR}")
    else()
      set(path "${CMAKE_INSTALL_${dir}}")
    endif()
    if(IS_ABSOLUTE "${path}")
      set(gemimg_pc_${dir} "${path}")
    else()
      set(gemimg_pc_${dir} "\${prefix}/${path}")
    endif()
  endforeach()
  # The first pass fills in the folders and leaves @prefix@ for the second, at install time.
  set(gemimg_pc_prefix "@prefix@")
  string(REGEX REPLACE "\\.in$" "" name "${template}")
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${template} @ONLY)
  set(destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_scratch.cmake\")
    gemimg_install_scratch(gemimg_pc_folder \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/${template}\" \"\${gemimg_pc_folder}/${name}\" @ONLY)
    file(INSTALL DESTINATION \"${destination}\"
         TYPE FILE FILES \"\${gemimg_pc_folder}/${name}\")
  ")
endfunction()
