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
include(GNUInstallDirs)
set(PELK4_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/pelk4)

foreach(program pelk4 rastertopelk4 pelk4-printer-app pelk4-ppdgen)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${PELK4_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS pelk4platform LIBRARY DESTINATION ${PELK4_INSTALL_LIBDIR})
install(TARGETS pelk4_pdf_reader pelk4_raster_reader LIBRARY DESTINATION ${PELK4_INSTALL_LIBDIR})
foreach(edition spl:spooler fb:framebuffer)
  string(REPLACE ":" ";" pair ${edition})
  list(GET pair 0 ed)
  list(GET pair 1 folder)
  if(TARGET pelk4um_${ed})
    # The edition and its utility module find the platform layer one folder up.
    set_target_properties(pelk4um_${ed} pelk4su_${ed} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS pelk4um_${ed} pelk4su_${ed} LIBRARY DESTINATION ${PELK4_INSTALL_LIBDIR}/${folder})
  endif()
endforeach()
if(TARGET pelk4-ppds)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/ppd/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pelk4/ppd
          FILES_MATCHING PATTERN "*.ppd")
endif()
