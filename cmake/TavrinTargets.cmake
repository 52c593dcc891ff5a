# Helpers shared by every CMakeLists.txt of the tree.
#
#   tavrin_library(<name> GROUP <group>)
#       A static library compiled with our warnings, with src/ as include root,
#       that joins the folder group <group>. Sources are added explicitly by the
#       caller with target_sources(). Libraries of the groups listed in
#       TAVRIN_QT_FREE_GROUPS must never link Qt or X11.
#   tavrin_finish_group(<group>)
#       Called by the group's folder after its sub-folders: an INTERFACE
#       library tavrin_<group> (alias tavrin::<group>) bundling its members.
#   tavrin_module(<name> SOURCES ...)
#       A module of the program's own (<name>.so), opened with dlopen when a
#       feature first needs the libraries it links (LoadedLibrary::openModule):
#       built into ${TAVRIN_MODULE_DIR}, installed under the library folder's
#       "lomantis". Only the functions marked visible are exported.
#   tavrin_test(<name> SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...]
#               [TIMEOUT <seconds>] [SLOW_TESTS <test>=<seconds> ...])
#       A GoogleTest executable registered with gtest_discover_tests.
#       RESOURCE_LOCK names a shared peer (for example "keyring") whose
#       tests ctest must not run at the same time as each other.
#       Every test it holds gets a time limit: TIMEOUT, else
#       TAVRIN_TEST_TIMEOUT; SLOW_TESTS gives single tests (by their full
#       name, "Suite.Test") one of their own. A test that is slow by nature
#       says why in a comment beside its limit. A hung test then ends as a
#       failure, and the test command runs it once more.

# -Wno-restrict: g++ 12 reports false overlaps inside std::string at -O3 (GCC bug 105651).
# Warnings are errors only where TAVRIN_WARNINGS_AS_ERRORS is on (the CI
# presets): other compilers and optimisation levels report false positives
# (g++ 12 at -O3 in std::optional and std::string), which must not stop a
# user's own release build.
# A sanitizer build is a test build of ours: its warnings are errors by
# default too (build folders configured before this option keep their lines).
if(TAVRIN_SANITIZE)
  set(_tavrin_werror_default ON)
else()
  set(_tavrin_werror_default OFF)
endif()
option(TAVRIN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ${_tavrin_werror_default})
set(TAVRIN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-restrict)
if(TAVRIN_WARNINGS_AS_ERRORS)
  # Kept third, so the compile lines (and the shared compiler cache) stay as they were.
  list(INSERT TAVRIN_WARNINGS 2 -Werror)
endif()
if(CMAKE_UNITY_BUILD)
  # See cmake/UnityBuild.cmake.
  list(APPEND TAVRIN_WARNINGS -Wno-subobject-linkage)
endif()
set_property(GLOBAL PROPERTY TAVRIN_QT_FREE_TARGETS "")

function(tavrin_library name)
  cmake_parse_arguments(ARG "" "GROUP" "" ${ARGN})
  if(NOT ARG_GROUP)
    message(FATAL_ERROR "tavrin_library(${name}) needs GROUP")
  endif()
  add_library(${name} STATIC)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_GROUP_${ARG_GROUP} ${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${TAVRIN_WARNINGS})
  target_compile_definitions(${name} PUBLIC TAVRIN_RESOURCE_DIR="${TAVRIN_RESOURCE_DIR}")
  if(ARG_GROUP IN_LIST TAVRIN_QT_FREE_GROUPS)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_QT_FREE_TARGETS ${name})
  endif()
endfunction()

function(tavrin_finish_group group)
  get_property(members GLOBAL PROPERTY TAVRIN_GROUP_${group})
  add_library(tavrin_${group} INTERFACE)
  add_library(tavrin::${group} ALIAS tavrin_${group})
  target_link_libraries(tavrin_${group} INTERFACE ${members})
endfunction()

include(GNUInstallDirs)
set(TAVRIN_MODULE_DIR "${CMAKE_BINARY_DIR}/lib/lomantis")
set(TAVRIN_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/lomantis")

function(tavrin_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${TAVRIN_MODULE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${TAVRIN_WARNINGS})
  install(TARGETS ${name} LIBRARY DESTINATION "${TAVRIN_MODULE_INSTALL_DIR}")
endfunction()

# Time limits are for a loaded machine of two cores running two tests at a
# time under the sanitizers, where a unit test that takes a second alone
# can take ten times that: far above what a test takes there, so that only
# a hang reaches one.
set(TAVRIN_TEST_TIMEOUT 120)

function(tavrin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;SLOW_TESTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TAVRIN_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE TAVRIN_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${TAVRIN_TEST_TIMEOUT})
  endif()
  # Time limits, labels and locks are set once the tests are discovered,
  # from a script of their own: passed through gtest_discover_tests, a list
  # of two labels would lose its second one.
  set(properties " TIMEOUT ${ARG_TIMEOUT}")
  if(ARG_LABELS)
    string(APPEND properties " LABELS \"${ARG_LABELS}\"")
  endif()
  if(ARG_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  set(content "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES${properties})\n")
  foreach(slow IN LISTS ARG_SLOW_TESTS)
    if(NOT slow MATCHES "^([^=]+)=([0-9]+)$")
      message(FATAL_ERROR "tavrin_test(${name}): SLOW_TESTS takes <test>=<seconds>, not ${slow}")
    endif()
    # (No IN_LIST: ctest reads the script without the policy that has it.)
    string(APPEND content
      "  list(FIND ${name}_TESTS \"${CMAKE_MATCH_1}\" found)\n"
      "  if(found GREATER -1)\n"
      "    set_tests_properties(\"${CMAKE_MATCH_1}\" PROPERTIES TIMEOUT ${CMAKE_MATCH_2})\n"
      "  endif()\n")
  endforeach()
  string(APPEND content "endif()\n")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}" "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Walks the link closure of every Qt-free library and fails the configure
# step when Qt or X11 turns up in it.
function(_tavrin_collect_links target out)
  set(seen ${${out}})
  if(NOT TARGET ${target})
    set(${out} ${seen} PARENT_SCOPE)
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(l ${target} LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
  endif()
  get_target_property(il ${target} INTERFACE_LINK_LIBRARIES)
  if(il)
    list(APPEND links ${il})
  endif()
  foreach(dep IN LISTS links)
    if(NOT dep IN_LIST seen)
      list(APPEND seen ${dep})
      _tavrin_collect_links(${dep} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tavrin_verify_qt_free)
  get_property(targets GLOBAL PROPERTY TAVRIN_QT_FREE_TARGETS)
  foreach(t IN LISTS targets)
    set(closure "")
    _tavrin_collect_links(${t} closure)
    foreach(dep IN LISTS closure)
      if(dep MATCHES "^Qt[0-9]*::" OR dep MATCHES "X11" OR dep MATCHES "PkgConfig::XCB")
        message(FATAL_ERROR "${t} is Qt-free but links ${dep}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The other half of the layering: no source includes a header of a higher
# floor (core/ below platform/, an engine below the sources that use it).
# Checked as a test rather than at configure time, so that it reads the
# sources as they are whenever the tests run.
function(tavrin_verify_include_floors)
  add_test(NAME layering.IncludesPointDown
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -P "${PROJECT_SOURCE_DIR}/cmake/IncludeFloors.cmake")
  set_tests_properties(layering.IncludesPointDown PROPERTIES LABELS layering TIMEOUT 120)
endfunction()
