# Install rules: the programs in bin/, every shared object of the project in
# one library folder of its own, laid out as in the build tree's lib/:
#
#   <libdir>/pelk4/libpelk4platform.so        the platform layer
#   <libdir>/pelk4/pelk4-pdf.so               PDF reader (poppler), loaded for PDFs
#   <libdir>/pelk4/pelk4-cupsraster.so        CUPS/PWG raster reader (libcups), loaded for rasters
#   <libdir>/pelk4/spooler/libpelk4um.so      spooler edition, libpelk4su.so beside it
#   <libdir>/pelk4/framebuffer/libpelk4um.so  frame-buffer edition, libpelk4su.so beside it
#   <datadir>/pelk4/ppd/*.ppd                 the PPD files of rastertopelk4
#
# The programs find the platform layer through their run path; everything
# else is found beside it (source/library_dir.h), so the tree may be moved.
#
# The installed files are built with their final run paths, relative to
# their own folder ($ORIGIN), which hold in the build tree as well: CMake
# would otherwise pad the build tree's run path with an empty entry (room
# for the rewrite at install time), and an empty entry makes the loader
# search the current folder for libraries.
include(GNUInstallDirs)
set(PELK4_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/pelk4)

# pelk4_install(DESTINATION RPATH targets...)
function(pelk4_install destination rpath)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${rpath}")
      install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
    endif()
  endforeach()
endfunction()

# Programs: the installed library folder, or the build tree's lib/.
pelk4_install(${CMAKE_INSTALL_BINDIR} "$ORIGIN/../${PELK4_INSTALL_LIBDIR}:$ORIGIN/../lib"
              pelk4 rastertopelk4 pelk4-printer-app pelk4-ppdgen)
pelk4_install(${PELK4_INSTALL_LIBDIR} "" pelk4platform pelk4_pdf_reader pelk4_raster_reader)
# The editions and their utility modules: the platform layer one folder up.
pelk4_install(${PELK4_INSTALL_LIBDIR}/spooler "$ORIGIN/.." pelk4um_spl pelk4su_spl)
pelk4_install(${PELK4_INSTALL_LIBDIR}/framebuffer "$ORIGIN/.." pelk4um_fb pelk4su_fb)
if(TARGET pelk4-ppds)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/ppd/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pelk4/ppd
          FILES_MATCHING PATTERN "*.ppd")
endif()
