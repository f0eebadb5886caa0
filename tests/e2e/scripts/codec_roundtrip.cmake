# Encodes BAND (32 rows of 80 bytes) with ARGS (method and options), decodes
# the stream and compares it with the band.
file(MAKE_DIRECTORY ${WORK})
list(GET ARGS 0 method)
execute_process(COMMAND ${PELK4} codec encode ${ARGS} --rows 32 --row-bytes 80 ${BAND} ${WORK}/code
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "encode ${ARGS}: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${PELK4} codec decode ${method} --rows 32 --row-bytes 80 ${WORK}/code ${WORK}/band
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "decode ${method}: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BAND} ${WORK}/band RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ARGS}: the decoded band differs")
endif()
file(SIZE ${WORK}/code size)
file(SIZE ${BAND} raw)
if(NOT size LESS raw)
  message(FATAL_ERROR "${ARGS}: ${size} bytes for a band of ${raw}")
endif()
