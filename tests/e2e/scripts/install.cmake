# The installed tree: `cmake --install` into a prefix of the work folder,
# then the installed pelk4 prints a PDF (through the installed PDF reader
# module) and a page image, each giving the build tree's stream, and loads
# nothing from the build tree. No run path, built or installed, has an
# empty entry (the loader would search the current folder).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${err}")
endif()
file(WRITE ${WORK}/page.pbm "P1\n16 4\n")
foreach(row 1 2 3 4)
  file(APPEND ${WORK}/page.pbm "1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 0\n")
endforeach()
foreach(doc ${SOURCE}/tests/printer_app/data/doc3.pdf ${WORK}/page.pbm)
  get_filename_component(name ${doc} NAME_WE)
  expect_run(0 print ${doc} -o ${WORK}/${name}-build.prn --emulation 4 -q)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files
                          ${prefix}/bin/pelk4 print ${doc} -o ${WORK}/${name}-installed.prn --emulation 4 -q
                  RESULT_VARIABLE rc ERROR_VARIABLE loaded)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed pelk4 print ${doc}: exit status ${rc}\n${loaded}")
  endif()
  string(FIND "${loaded}" "file=${BINARY}/lib/" fromBuild)
  if(NOT fromBuild EQUAL -1)
    message(FATAL_ERROR "installed pelk4 loaded files of the build tree:\n${loaded}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}-build.prn ${WORK}/${name}-installed.prn
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the installed pelk4 printed ${doc} differently")
  endif()
  if(name STREQUAL "doc3" AND NOT loaded MATCHES "file=${prefix}/[^ ]*/pelk4-pdf\\.so")
    message(FATAL_ERROR "installed pelk4 did not load the installed PDF reader:\n${loaded}")
  endif()
endforeach()
foreach(file ${BINARY}/bin/pelk4 ${BINARY}/lib/spooler/libpelk4um.so ${BINARY}/lib/spooler/libpelk4su.so
             ${prefix}/bin/pelk4 ${prefix}/bin/rastertopelk4)
  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "(RPATH|RUNPATH)[^\n]*(\\[:|::|:\\])")
    message(FATAL_ERROR "${file} has an empty run path entry:\n${dynamic}")
  endif()
endforeach()
