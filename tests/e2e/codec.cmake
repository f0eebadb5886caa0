# The host's codec command: every method gives a real band back through its
# decoder; bad usage and bad input exit 2 with one line.
if(TARGET pelk4)
  set(codec_band ${CMAKE_CURRENT_SOURCE_DIR}/e2e/data/text_band_32x80.bin)
  set(codec_work ${CMAKE_CURRENT_BINARY_DIR}/e2e_codec)
  foreach(variant rowrle runmap runmap-inverted dict fbb "fbb --search 0" "fbb --search 100" lzw77
                  "lzw77 --no-transpose" drle)
    string(REPLACE " " ";" args "${variant}")
    string(REPLACE " " "" name "${variant}")
    add_test(NAME e2e.codec.${name}
             COMMAND ${CMAKE_COMMAND} -DPELK4=$<TARGET_FILE:pelk4> "-DARGS=${args}" -DBAND=${codec_band}
                     -DWORK=${codec_work}/${name} -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scripts/codec_roundtrip.cmake)
  endforeach()
  add_test(NAME e2e.codec.refusals
           COMMAND ${CMAKE_COMMAND} -DPELK4=$<TARGET_FILE:pelk4> -DBAND=${codec_band} -DWORK=${codec_work}/refusals
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scripts/codec_refusals.cmake)
endif()
