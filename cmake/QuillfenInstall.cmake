# Installing the program as a desktop program, and its Debian package.
#
#   cmake --install BUILD [--prefix /usr]   the program, its desktop entry, its
#                                          icon in the hicolor theme and its
#                                          AppStream metainfo
#   (cd BUILD && cpack -G DEB)             a .deb of all that for the configured payload
#
# Both carry the publisher's tool and the seed server's systemd template unit
# (quillfen-seed@.service), which nothing enables.
include(GNUInstallDirs)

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
install(TARGETS quillfen-publish RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT seed-server)
install(FILES "${PROJECT_SOURCE_DIR}/res/systemd/quillfen-seed@.service" DESTINATION lib/systemd/system
  COMPONENT seed-server)
install(FILES "${PROJECT_SOURCE_DIR}/res/prometheus/quillfen-seed.rules.yml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/quillfen-seed-server" COMPONENT seed-server)
install(FILES "${PROJECT_SOURCE_DIR}/docs/seed-server.md"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillfen-seed-server" COMPONENT seed-server)
# The news view's plugin, where the program looks for it (src/ui/CMakeLists.txt).
install(TARGETS quillfen-news LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/quillfen")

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

# The Debian package. Its dependencies: the shared libraries the program links
# (dpkg-shlibdeps), the web engine's helper process, Qt's Chinese texts and a
# font for the Chinese texts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VENDOR "${QUILLFEN_REGISTRY_KEY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QUILLFEN_WINDOW_TITLE}")
set(CPACK_PACKAGE_DESCRIPTION
  "Downloads ${QUILLFEN_INSTALLER_NAME} over BitTorrent, verifies it by its MD5 digest and starts it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLFEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
include(CPack)
