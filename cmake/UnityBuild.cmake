# Unity builds (CMAKE_UNITY_BUILD=ON, used by scripts/test.sh): each target's
# sources are compiled a few at a time as one translation unit, which roughly
# halves a cold build. Files listed in cmake/unity-skip.txt keep their own
# translation unit: they declare file-local helpers whose names clash with a
# neighbour's when the two are compiled together.
#
# Included files look like headers to the compiler, so it would warn about
# coroutine frames that hold file-local types: that warning is off here.

# The folders this configuration added (a build without the UI leaves some out).
function(_tavrin_added_folders dir out)
  set(found ${${out}} "${dir}")
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _tavrin_added_folders("${sub}" found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tavrin_apply_unity_skips)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt")
  file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt" entries)
  set(added "")
  _tavrin_added_folders("${PROJECT_SOURCE_DIR}" added)
  foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    if(entry STREQUAL "" OR entry MATCHES "^#")
      continue()
    endif()
    set(file "${PROJECT_SOURCE_DIR}/${entry}")
    if(NOT EXISTS "${file}")
      message(WARNING "cmake/unity-skip.txt names ${entry}, which does not exist")
      continue()
    endif()
    # The property must be set in the folder whose CMakeLists.txt adds the file.
    get_filename_component(dir "${file}" DIRECTORY)
    while(NOT EXISTS "${dir}/CMakeLists.txt" AND NOT dir STREQUAL PROJECT_SOURCE_DIR)
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    if(NOT dir IN_LIST added)
      continue()
    endif()
    set_source_files_properties("${file}" DIRECTORY "${dir}"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
