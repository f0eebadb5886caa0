# End-to-end tests of the host: jobs composed from scripts, rendered through
# the shared library of the spooler edition, and the refusals of bad input.
# Each test runs a script of tests/e2e/scripts/ in a work folder of its own.
set(E2E_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scripts)

function(pelk4_e2e name script)
  set(work ${CMAKE_BINARY_DIR}/e2e/${name})
  add_test(NAME e2e.${name}
           COMMAND ${CMAKE_COMMAND} -DPELK4=$<TARGET_FILE:pelk4> -DSOURCE=${PROJECT_SOURCE_DIR}
                   -DBINARY=${CMAKE_BINARY_DIR} -DWORK=${work} ${ARGN} -P ${E2E_SCRIPTS}/${script})
endfunction()

pelk4_e2e(letter letter.cmake)
pelk4_e2e(bad_input bad_input.cmake)
pelk4_e2e(monitor monitor.cmake)
pelk4_e2e(spooler_exports exports.cmake -DLIBRARY=$<TARGET_FILE:pelk4um_spl>
          "-DNAMES=DrvSplAbort,DrvSplClose,DrvSplDataRoom,DrvSplEndDoc,DrvSplEndPage,DrvSplStartDoc,DrvSplStartPage,DrvSplWriteData,DrvSplWritePrinter")
pelk4_e2e(settings_exports exports.cmake -DLIBRARY=$<TARGET_FILE:pelk4su_spl>
          "-DNAMES=KVGE_IniP_Data,PkSuUseSettings")
if(TARGET pelk4um_fb)
  pelk4_e2e(framebuffer_exports exports.cmake -DLIBRARY=$<TARGET_FILE:pelk4um_fb>
            "-DNAMES=DrvFBAbort,DrvFBEndDoc,DrvFBEndPage,DrvFBStartDoc,DrvFBStartPage,DrvFBUpdatePInfo,DrvFBWritePrinter")
endif()
pelk4_e2e(stream_input stream_input.cmake)
pelk4_e2e(ranges ranges.cmake)
pelk4_e2e(host_refusals host_refusals.cmake -DSANITIZE=${PELK4_SANITIZE})
pelk4_e2e(outputs outputs.cmake)
pelk4_e2e(page_failures page_failures.cmake)
pelk4_e2e(install install.cmake)
pelk4_e2e(pdf_reader_exports exports.cmake -DLIBRARY=$<TARGET_FILE:pelk4_pdf_reader> -DNAMES=pelk4_pdf_reader)
pelk4_e2e(raster_reader_exports exports.cmake -DLIBRARY=$<TARGET_FILE:pelk4_raster_reader>
          -DNAMES=pelk4_cupsraster_reader)
