# Helpers shared by the CMake files of the project.

# pelk4_sources(VAR dir...): every .cpp below the given folders.
function(pelk4_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# pelk4_edition_filter(OUT WIDE sources): drops the files of the other edition.
function(pelk4_edition_filter out wide)
  set(kept ${ARGN})
  if(wide)
    list(FILTER kept EXCLUDE REGEX "_fb(_test)?\\.cpp$")
  else()
    list(FILTER kept EXCLUDE REGEX "_spl(_test)?\\.cpp$")
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# pelk4_layer(NAME sources... LINKS libs...): a static library of an
# edition-independent layer, compiled once and linked by both editions.
# PELK4_SPOOLER stays undefined, so a source that reaches for an edition's
# header (core/edition.h) does not compile.
function(pelk4_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC pelk4platform_headers ${L_LINKS})
endfunction()

# pelk4_edition(NAME WIDE sources): a static library of one edition.
# WIDE = 1: spooler edition (char16_t texts); WIDE = 0: frame-buffer edition.
function(pelk4_edition name wide sources)
  pelk4_edition_filter(srcs ${wide} ${sources})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC PELK4_SPOOLER=${wide})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC pelk4platform_headers pelk4output pelk4raster pelk4core pelk4codec)
endfunction()

# pelk4_link_edition(TARGET ed): links the static library of edition ed (spl, fb).
function(pelk4_link_edition target ed)
  target_link_libraries(${target} PRIVATE pelk4_${ed})
endfunction()

# pelk4_um_library(TARGET ED FOLDER EXPORTS): edition ED's (spl, fb) shared
# library libpelk4um.so in lib/FOLDER, made of the static edition library
# pelk4_ED (every object the exports reach) and linked to
# libpelk4platform.so. It exports exactly the names of the version script
# EXPORTS; the utility module pelk4su_ED, which lies in the same folder, is
# built with it.
function(pelk4_um_library target ed folder exports)
  set(stub ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// ${target}: the code comes from pelk4_${ed}.\n")
  endif()
  add_library(${target} SHARED ${stub})
  # The exports are what the library is for: the linker starts from them.
  file(STRINGS ${exports} names REGEX "^ *Drv[A-Za-z0-9_]+;")
  foreach(line ${names})
    string(REGEX REPLACE "^ *([A-Za-z0-9_]+);.*" "\\1" name "${line}")
    target_link_options(${target} PRIVATE -Wl,--undefined=${name})
  endforeach()
  target_link_libraries(${target} PRIVATE pelk4_${ed} pelk4platform)
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME pelk4um
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/${folder}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports})
  add_dependencies(${target} pelk4su_${ed})
endfunction()
