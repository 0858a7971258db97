# The Debian package: cpack -G DEB in the build folder gives corvane_1.0.0_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <maintainers@corvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the map data of a game level")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "viewer for the map data of a game level
 Corvane shows one square game level split into segments, one segment at a
 time: the segment and its eight neighbours, zoomed views with waypoint markers,
 the info map with a legend, and the waypoint record as text. It opens a level
 from the command line or by a drop, follows its files while they are edited,
 and says clearly what is wrong with a bad file.
 .
 corvane-cli checks, describes and renders levels without a display.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://corvane.org/)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries are found by dpkg-shlibdeps. No library lookup finds a font or a platform
# plugin: the window's layout is made for Liberation Sans's metrics, and without Qt's
# Wayland plugin the viewer runs through X11 emulation on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
