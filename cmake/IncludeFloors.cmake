# Fails when a source under src/ includes a header of a higher floor.
#
#   cmake -DSOURCE_DIR=<src folder> -P IncludeFloors.cmake
#
# The floors, from the top: app → settings → panel (with capture and ui, the
# other Qt views and their bridge) → model → ai → sources → platform/linux
# (the engines) → platform (the interfaces) → core. A file may include its
# own floor and any floor below it. A header's floor is the folder its
# include path starts with; includes that name no such folder (system
# headers, generated files) are not checked.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "IncludeFloors.cmake needs -DSOURCE_DIR=<src folder>")
endif()

# Floor of a path relative to src/ ("sources/files/X.h"); -1 when unknown.
function(_tavrin_floor_of path out)
  set(floor -1)
  if(path MATCHES "^app/")
    set(floor 8)
  elseif(path MATCHES "^settings/")
    set(floor 7)
  elseif(path MATCHES "^(panel|capture|ui)/")
    set(floor 6)
  elseif(path MATCHES "^model/")
    set(floor 5)
  elseif(path MATCHES "^ai/")
    set(floor 4)
  elseif(path MATCHES "^sources/")
    set(floor 3)
  elseif(path MATCHES "^platform/linux/")
    set(floor 2)
  elseif(path MATCHES "^platform/")
    set(floor 1)
  elseif(path MATCHES "^core/")
    set(floor 0)
  endif()
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc")
list(SORT sources)
set(violations "")
foreach(source IN LISTS sources)
  _tavrin_floor_of("${source}" own)
  if(own LESS 0)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    _tavrin_floor_of("${header}" theirs)
    if(theirs GREATER own)
      string(APPEND violations "  ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that point up a floor:\n${violations}")
endif()
message(STATUS "Every include of ${SOURCE_DIR} points to its own floor or below.")
