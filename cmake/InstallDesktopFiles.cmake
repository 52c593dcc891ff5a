# Runs at install time (install(SCRIPT)), when the prefix the user chose is
# known: writes the desktop entry and the D-Bus service file with the
# installed program's path.
set(_share "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share")
set(LOMANTIS_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/bin/lomantis")
string(FIND "${LOMANTIS_EXECUTABLE}" " " _space)
if(NOT _space EQUAL -1)
  # Both Exec lines split on spaces unless the path is quoted.
  set(_exec "\"${LOMANTIS_EXECUTABLE}\"")
else()
  set(_exec "${LOMANTIS_EXECUTABLE}")
endif()
set(LOMANTIS_EXECUTABLE "${_exec}")
configure_file("${TAVRIN_DESKTOP_SOURCES}/lomantis.desktop.in" "${_share}/applications/lomantis.desktop" @ONLY)
message(STATUS "Installing: ${_share}/applications/lomantis.desktop")
configure_file("${TAVRIN_DESKTOP_SOURCES}/com.kordel.tavrin.service.in"
               "${_share}/dbus-1/services/com.kordel.tavrin.service" @ONLY)
message(STATUS "Installing: ${_share}/dbus-1/services/com.kordel.tavrin.service")
