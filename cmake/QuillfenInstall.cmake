# Installing the program as a desktop program, the seed server, and their
# Debian packages.
#
#   cmake --install BUILD [--prefix /usr]   everything: the program, its desktop
#                                          entry, its icon in the hicolor theme,
#                                          its AppStream metainfo, and the seed
#                                          server (quillfen-publish and its
#                                          systemd template unit, which nothing
#                                          enables)
#   cmake --install BUILD --component seed-server    the seed server alone
#   (cd BUILD && cpack -G DEB)             two packages for the configured payload:
#                                          quillfen (component desktop) and
#                                          quillfen-seed-server (component seed-server)
include(GNUInstallDirs)
# What names no component belongs to the desktop program.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME desktop)

set(QUILLFEN_APP_ID "net.orvanel.quillfen" CACHE STRING
    "Desktop and AppStream identifier (reverse domain name) of the installed program")
set(QUILLFEN_PACKAGE_MAINTAINER "Orvanel <support@orvanel.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(QUILLFEN_RELEASE_DATE "2026-12-13")  # of PROJECT_VERSION
set(QUILLFEN_EXECUTABLE quillfen)

install(TARGETS quillfen RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The seed server, also installable alone: cmake --install BUILD --component seed-server.
# The unit goes into systemd's folder for the units of installed packages under
# the prefix (/usr or /usr/local); its command is found on systemd's own search path.
if(TARGET quillfen-publish)
  install(TARGETS quillfen-publish RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT seed-server)
  install(FILES "${PROJECT_SOURCE_DIR}/res/systemd/quillfen-seed@.service" DESTINATION lib/systemd/system
    COMPONENT seed-server)
  install(FILES "${PROJECT_SOURCE_DIR}/res/prometheus/quillfen-seed.rules.yml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/quillfen-seed-server" COMPONENT seed-server)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/seed-server.md"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillfen-seed-server" COMPONENT seed-server)
endif()
# The news view's plugin, where the program looks for it (src/ui/CMakeLists.txt).
if(TARGET quillfen-news)
  install(TARGETS quillfen-news LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/quillfen")
endif()

set(_desktop_dir "${PROJECT_BINARY_DIR}/desktop")
configure_file("${PROJECT_SOURCE_DIR}/res/desktop/quillfen.desktop.in"
  "${_desktop_dir}/${QUILLFEN_APP_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/res/desktop/quillfen.metainfo.xml.in"
  "${_desktop_dir}/${QUILLFEN_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${_desktop_dir}/${QUILLFEN_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_desktop_dir}/${QUILLFEN_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

foreach(size IN LISTS QUILLFEN_ICON_SIZES)
  install(FILES "${PROJECT_SOURCE_DIR}/res/icons/quillfen-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME "${QUILLFEN_EXECUTABLE}.png")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/res/icons/quillfen.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${QUILLFEN_EXECUTABLE}.svg")

# The Debian packages, one a component. The desktop program's dependencies:
# the shared libraries it links (dpkg-shlibdeps), the web engine's helper
# process, Qt's Chinese texts and a font for the Chinese texts. The seed
# server's: the libraries quillfen-publish links alone (Qt Core, Network,
# HTTP server and libtorrent; no display, no fonts), so that a server gets
# nothing of the desktop.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop seed-server)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VENDOR "${QUILLFEN_REGISTRY_KEY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLFEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Each package's first description line is its own summary (a global summary
# would head both).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quillfen)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "${QUILLFEN_WINDOW_TITLE}
Downloads ${QUILLFEN_INSTALLER_NAME} over BitTorrent, verifies it by its MD5 digest and starts it.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
set(CPACK_DEBIAN_SEED-SERVER_PACKAGE_NAME quillfen-seed-server)
set(CPACK_DEBIAN_SEED-SERVER_DESCRIPTION "Seed server for ${QUILLFEN_INSTALLER_NAME}
quillfen-publish seeds the payload over BitTorrent from a server, with its
figures for Prometheus; the systemd template unit quillfen-seed@.service runs
one instance per payload, enabled by nobody but the operator.")
set(CPACK_DEBIAN_SEED-SERVER_PACKAGE_SHLIBDEPS ON)
include(CPack)
