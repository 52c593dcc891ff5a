# The application: `tavrin_app` (the group of `tavrin_app_shell`) holds everything testable (the shell's
# stores, menu and onboarding logic, the launch sequence and its Qt views),
# `lomantis` is the program.
if(NOT TARGET tavrin_platform_linux_x11 OR NOT TARGET tavrin_platform_linux_wayland OR NOT TARGET tavrin_platform_linux_dbus)
  message(FATAL_ERROR "the application needs the X11, Wayland and D-Bus engines")
endif()

tavrin_library(tavrin_app_shell GROUP app)
set_target_properties(tavrin_app_shell PROPERTIES AUTOMOC ON)
# Our observation headers name a member "emit": Qt's keyword macros stay off.
target_compile_definitions(tavrin_app_shell PUBLIC QT_NO_KEYWORDS PRIVATE LOMANTIS_VERSION="${PROJECT_VERSION}")
target_sources(tavrin_app_shell PRIVATE
  AboutInformation.h AboutInformation.cpp
  AppDelegate.h AppDelegate.cpp
  CopyOnlySnippetInsertion.h
  DamagedFileNotice.h DamagedFileNotice.cpp
  DesktopShortcutStore.h DesktopShortcutStore.cpp
  DesktopWorkspaceNotifications.h DesktopWorkspaceNotifications.cpp
  FocusedClipboardOffer.h FocusedClipboardOffer.cpp
  HotKeyRecorder.h HotKeyRecorder.cpp
  HotKeyRecorderItem.h HotKeyRecorderItem.cpp
  LocalizationBridge.h LocalizationBridge.cpp
  LomantisApplication.h LomantisApplication.cpp
  ImportBeforeQuit.h ImportBeforeQuit.cpp
  KeyringNotices.h KeyringNotices.cpp
  LostDisplayExit.h LostDisplayExit.cpp
  QuitOnSignals.h QuitOnSignals.cpp
  MenuBarController.h MenuBarController.cpp
  MenuBarMenu.h MenuBarMenu.cpp
  NullServices.h NullServices.cpp
  OnboardingFlow.h OnboardingFlow.cpp
  OnboardingWindowController.h OnboardingWindowController.cpp
  PalettePanel.h PalettePanel.cpp
  PortalScreenCapture.h PortalScreenCapture.cpp
  PanelControlling.h
  QtMainExecutor.h QtMainExecutor.cpp
  QtOwnTranslations.h QtOwnTranslations.cpp
  QtFolderChooser.h QtFolderChooser.cpp
  QtDialogs.h QtDialogs.cpp
  QtPasteboard.h QtPasteboard.cpp
  QtTimerClock.h QtTimerClock.cpp
  RegionScreenCapture.h
  ScreenCapturing.h
  SearchModelComposition.h SearchModelComposition.cpp
  SearchShellModel.h SearchShellModel.cpp
  SettingsWindowController.h SettingsWindowController.cpp
  ShellModel.h
  ShellNotices.h ShellNotices.cpp
  UnavailableHotKeyEngine.h
  UnavailableScreenCapture.h
  WindowPresenting.h
  XdgAutostartEntry.h XdgAutostartEntry.cpp
)
qt_add_resources(tavrin_app_shell "tavrin_app_qml"
  PREFIX "/lomantis/app"
  BASE qml
  FILES qml/Onboarding.qml)
target_link_libraries(tavrin_app_shell
  PUBLIC
    tavrin_platform_hotkeys tavrin_platform_preferences tavrin_platform_workspace tavrin_platform_files tavrin_core_i18n
    tavrin_core_config tavrin_core_observation tavrin_core_async tavrin_core_results tavrin_core_base
    tavrin_ui_bridge tavrin_capture tavrin_settings
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick
  PRIVATE
    tavrin_platform_linux_x11 tavrin_platform_linux_wayland tavrin_platform_linux_atspi tavrin_platform_linux_dbus tavrin_platform_linux_portal tavrin_platform_linux_pipewire tavrin_platform_linux_libsecret
    tavrin_platform_linux_xdg tavrin_platform_linux_curl tavrin_ai_config tavrin_ai_chat tavrin_ai_ondevice tavrin_ai_cloud tavrin_core_secrets
    tavrin_core_stores tavrin_core_websearch
    tavrin_model_search tavrin_panel tavrin_panel_model tavrin_settings tavrin_sources_apps tavrin_sources_bookmarks
    tavrin_sources_history tavrin_sources_web tavrin_sources_files tavrin_platform_linux_inotify
    tavrin_platform_linux_tracker tavrin_platform_linux_canberra tavrin_platform_linux_gnome)
tavrin_finish_group(app)

add_executable(lomantis main.cpp)
if("address" IN_LIST TAVRIN_SANITIZE)
  target_sources(lomantis PRIVATE SanitizerSuppressions.cpp)
endif()
target_compile_options(lomantis PRIVATE ${TAVRIN_WARNINGS})
target_link_libraries(lomantis PRIVATE tavrin_app)

# `cmake --install`: the program, its read-only resources under
# share/lomantis (where it looks next to its own folder), its desktop entry,
# icon and D-Bus service file, all under the chosen prefix.
include(GNUInstallDirs)
install(TARGETS lomantis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${TAVRIN_RESOURCE_DIR}/i18n" "${TAVRIN_RESOURCE_DIR}/CloudSemantic" DESTINATION ${CMAKE_INSTALL_DATADIR}/lomantis)
install(DIRECTORY "${TAVRIN_RESOURCE_DIR}/panel/symbols" DESTINATION ${CMAKE_INSTALL_DATADIR}/lomantis/panel)
install(FILES "${TAVRIN_RESOURCE_DIR}/pinyin/readings.txt" DESTINATION ${CMAKE_INSTALL_DATADIR}/lomantis/pinyin)
install(FILES "${TAVRIN_RESOURCE_DIR}/desktop/lomantis.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(CODE "set(TAVRIN_DESKTOP_SOURCES \"${TAVRIN_RESOURCE_DIR}/desktop\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/InstallDesktopFiles.cmake")
