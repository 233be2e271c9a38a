# What `cmake --install` puts in place, and the Debian package CPack makes of
# it: the program, its private library (beside it, found through the RPATH),
# the desktop entry and the icon in the hicolor theme.
include(GNUInstallDirs)

set(VORELUNE_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/vorelune")

set_target_properties(vorelune_apps PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${VORELUNE_PRIVATE_LIBDIR}")
install(TARGETS vorelune_apps RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Only the shared object: the library has no public headers to ship.
install(TARGETS App LIBRARY DESTINATION "${VORELUNE_PRIVATE_LIBDIR}" NAMELINK_SKIP)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/vorelune.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/assets/images/logo_vorelune.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps"
        RENAME vorelune.png)

# The Debian package. Its dependencies are named by hand: libmpv is opened at
# run time and the QML modules are loaded by the engine, so neither would be
# found by looking at what the binaries link.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vorelune")
set(CPACK_PACKAGE_VENDOR "Vorelune")
set(CPACK_PACKAGE_CONTACT "Vorelune <packages@vorelune.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for a personal music-streaming server")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${VORELUNE_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6network6, libqt6dbus6, libqt6qml6, \
libqt6quick6, libqt6quickcontrols2-6, libqt6opengl6, libqcoro6core0, libqcoro6network0, \
libqt6keychain1, libprotobuf32, libmpv2, qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, \
qml6-module-qtqml-workerscript, qml6-module-qtquick-shapes, qml6-module-qtqml, \
qt6-qpa-plugins")
include(CPack)
