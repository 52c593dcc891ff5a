# `cmake --install` into a fresh prefix with a space in its path: the
# program, its resources, a desktop entry that desktop-file-validate
# accepts and that starts the installed program, the icon and the D-Bus
# service file for the bus name, and the program's own modules. Run by
# ctest with -DBUILD_DIR= -DWORK_DIR=.
set(prefix "${WORK_DIR}/install prefix")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(file IN ITEMS
    bin/lomantis
    share/applications/lomantis.desktop
    share/icons/hicolor/scalable/apps/lomantis.svg
    share/dbus-1/services/com.kordel.tavrin.service
    share/lomantis/i18n/en/shell.json
    share/lomantis/panel/symbols/magnifyingglass.svg
    share/lomantis/pinyin/readings.txt)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate "${prefix}/share/applications/lomantis.desktop"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate:\n${output}")
endif()
file(READ "${prefix}/share/applications/lomantis.desktop" entry)
if(NOT entry MATCHES "\nExec=\"${prefix}/bin/lomantis\"\n" OR NOT entry MATCHES "\nIcon=lomantis\n")
  message(FATAL_ERROR "the desktop entry does not start the installed program:\n${entry}")
endif()
if(NOT entry MATCHES "\nActions=ask-ai-about-selection;\n" OR
   NOT entry MATCHES "\nExec=\"${prefix}/bin/lomantis\" --ask-ai-about-selection\n")
  message(FATAL_ERROR "the desktop entry has no action that asks the AI about the selection:\n${entry}")
endif()
file(READ "${prefix}/share/dbus-1/services/com.kordel.tavrin.service" service)
if(NOT service MATCHES "Name=com.kordel.tavrin\n" OR NOT service MATCHES "Exec=\"${prefix}/bin/lomantis\"\n")
  message(FATAL_ERROR "the D-Bus service file is wrong:\n${service}")
endif()
# The modules loaded at first use, under the library folder's "lomantis".
foreach(module IN ITEMS lomantis-documents.so lomantis-pdf-pages.so lomantis-secret-service.so)
  file(GLOB_RECURSE installed "${prefix}/${module}")
  if(NOT installed MATCHES "/lib(/[^/]+)?/lomantis/${module}$")
    message(FATAL_ERROR "not installed: the module ${module}")
  endif()
endforeach()
file(REMOVE_RECURSE "${prefix}")
