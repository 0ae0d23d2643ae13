# The Windows program (scripts/build-windows.sh): one static quillfen.exe.
#
# Qt's Simplified Chinese texts go inside the executable as resources, and a
# qt.conf among them (:/qt/etc/qt.conf, where Qt looks first) names that
# resource folder as Qt's translations path, so that the program finds them
# as it finds the installed ones on Linux. With a static Qt, the platform,
# style, image and TLS plugins that Qt marks as default are linked in by Qt's
# own CMake package.
set(QUILLFEN_QT_TRANSLATIONS "/usr/share/qt6/translations" CACHE PATH
  "Folder with Qt's catalogue qtbase_zh_CN.qm (Debian's qt6-translations-l10n), built into the program")
set(_qt_catalogue "${QUILLFEN_QT_TRANSLATIONS}/qtbase_zh_CN.qm")
if(NOT EXISTS "${_qt_catalogue}")
  message(FATAL_ERROR "Qt's Chinese texts ${_qt_catalogue} do not exist: set QUILLFEN_QT_TRANSLATIONS.")
endif()
set(_qt_conf "${CMAKE_CURRENT_BINARY_DIR}/windows/qt.conf")
file(CONFIGURE OUTPUT "${_qt_conf}" CONTENT "[Paths]\nTranslations = :/qt/translations\n")
set_source_files_properties("${_qt_conf}" PROPERTIES QT_RESOURCE_ALIAS "etc/qt.conf")
set_source_files_properties("${_qt_catalogue}" PROPERTIES QT_RESOURCE_ALIAS "translations/qtbase_zh_CN.qm")
qt_add_resources(quillfen "qt_texts" PREFIX "/qt" FILES "${_qt_conf}" "${_qt_catalogue}")

# Static through and through: the C and C++ run-times and winpthread inside,
# whatever linker flags the build is given. The libraries are built with a
# section for each function (scripts/build-windows.sh): what the program does
# not call is dropped. The image says it is for Windows 6.0 and later (the
# linker's default, 5.2, is Windows XP's: Windows then treats the program as
# an old one, its window frame metrics included) and that it is aware of
# remote desktop sessions.
if(MINGW)
  target_link_options(quillfen PRIVATE -static -Wl,--gc-sections
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
    -Wl,--major-os-version,6,--minor-os-version,0 -Wl,--tsaware)
endif()

install(TARGETS quillfen RUNTIME DESTINATION .)
