# The printer application for real, one server at a time. Each test class of
# tests/printer_app/test_printer_app.py starts its own pelk4-printer-app on
# a free loopback port with private folders and stops it at the end.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(APP_TESTS ${PROJECT_SOURCE_DIR}/tests/printer_app)
set(APP_GROUPS Attributes Printing BadJobs WebPage Concurrency)
foreach(group ${APP_GROUPS})
  add_test(NAME printer_app.${group}
           COMMAND ${Python3_EXECUTABLE} ${APP_TESTS}/test_printer_app.py
                   --app $<TARGET_FILE:pelk4-printer-app> --pelk4 $<TARGET_FILE:pelk4>
                   --data ${APP_TESTS}/data ${group})
  set_tests_properties(printer_app.${group} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endforeach()

# The classic filter by itself and a private cupsd with both kinds of queue.
foreach(group Ppds Filter CupsQueues)
  add_test(NAME cups_filter.${group}
           COMMAND ${Python3_EXECUTABLE} ${APP_TESTS}/test_cups.py
                   --filter $<TARGET_FILE:rastertopelk4> --ppds ${CMAKE_BINARY_DIR}/share/ppd
                   --app $<TARGET_FILE:pelk4-printer-app> --pelk4 $<TARGET_FILE:pelk4>
                   --data ${APP_TESTS}/data ${group})
  set_tests_properties(cups_filter.${group} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endforeach()
