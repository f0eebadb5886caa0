# The printer streams of the corpus pages and tests/streams/*.pjs in every
# emulation code compared with their recorded checksums
# (scripts/stream-check.sh; --record after a change meant to alter a stream).
# Not under the sanitizers: the streams are the same, only slower to make.
# The cases run four at a time, and CTest counts the test as four.
if(NOT PELK4_SANITIZE)
  add_test(NAME e2e.streams
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/stream-check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.streams PROPERTIES
    ENVIRONMENT "PELK4_CORPUS_DIR=${PELK4_CORPUS_DIR};PELK4_STREAM_JOBS=4" PROCESSORS 4 TIMEOUT 600)
endif()
