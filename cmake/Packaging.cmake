# `make deb`: a Debian package of everything `cmake --install` lays out, made by
# CPack's DEB generator in the build folder (cpack -G DEB).
# Library dependencies come from dpkg-shlibdeps; the ones it cannot see (the Qt
# platform plugins, X11's and Wayland's, the SVG icon plugins, Qt's Chinese
# texts and a CJK font) are named here.

set(CPACK_PACKAGE_NAME "lirabo")
set(CPACK_PACKAGE_VENDOR "The Lirabo developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small fast reader for plain-text and RTF documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Lirabo is a small, fast desktop reader with a Chinese interface. Drop a plain-text\n\
or RTF document on its window to read it in an 18-point CJK font. It remembers every\n\
document and the place reached in each, and reopens the last one where you stopped.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Lirabo developers <lirabo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, libqt6svg6, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
# Typing Chinese into the view: the IBus input context ships with libqt6gui6;
# fcitx5's is a separate plugin.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fcitx5-frontend-qt6 | ibus")

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")
include(CPack)
