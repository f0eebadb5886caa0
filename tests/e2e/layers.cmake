# The layer check: no include and no call goes up the layers
# (scripts/layer-check.py), over the sources and both editions' objects.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(layer_objects)
foreach(lib pelk4core pelk4raster pelk4output pelk4_spl pelk4_fb)
  list(APPEND layer_objects ${CMAKE_BINARY_DIR}/CMakeFiles/${lib}.dir)
endforeach()
add_test(NAME layers
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/layer-check.py
                 ${PROJECT_SOURCE_DIR} ${layer_objects})
