# `make deb`: a Debian package of everything `cmake --install` lays out, made by
# CPack's DEB generator in the build folder (cpack -G DEB), then checked by
# lintian (scripts/check-deb.sh).
# Library dependencies come from dpkg-shlibdeps; the ones it cannot see (the Qt
# platform plugins, X11's and Wayland's, the SVG icon plugins, Qt's Chinese
# texts and a CJK font) are named here.
# The documents Debian asks of a package (packaging/): the copyright file, the
# changelog and the manual pages, the last two compressed as gzip -9n would
# (no name, no time stamp, so the package builds the same twice).

set(_lirabo_pkg "${CMAKE_SOURCE_DIR}/packaging")
set(_lirabo_gz "${CMAKE_BINARY_DIR}/packaging")
find_program(LIRABO_GZIP gzip REQUIRED)
set(_lirabo_gzipped "")
foreach(doc changelog lirabo.1 lirabo-inspect.1)
  add_custom_command(
    OUTPUT "${_lirabo_gz}/${doc}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_lirabo_gz}"
    COMMAND ${CMAKE_COMMAND} -E copy "${_lirabo_pkg}/${doc}" "${_lirabo_gz}/${doc}"
    COMMAND "${LIRABO_GZIP}" -9nf "${_lirabo_gz}/${doc}"
    DEPENDS "${_lirabo_pkg}/${doc}"
    COMMENT "Compressing ${doc}"
    VERBATIM)
  list(APPEND _lirabo_gzipped "${_lirabo_gz}/${doc}.gz")
endforeach()
add_custom_target(lirabo_package_docs ALL DEPENDS ${_lirabo_gzipped})

install(FILES "${_lirabo_pkg}/copyright" "${_lirabo_gz}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/lirabo")
install(FILES "${_lirabo_gz}/lirabo.1.gz" "${_lirabo_gz}/lirabo-inspect.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_PACKAGE_NAME "lirabo")
set(CPACK_PACKAGE_VENDOR "The Lirabo developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small fast reader for plain-text and RTF documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Lirabo is a small, fast desktop reader with a Chinese interface. Drop a\n\
plain-text or RTF document on its window to read it in an 18-point CJK font.\n\
It remembers every document and the place reached in each, and reopens the\n\
last one where you stopped.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# A stripped install (the package's) also drops the compiler's .comment
# section, as Debian's own strip step does; this runs after every binary is in.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program lirabo lirabo-inspect)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
    endforeach()
  endif()")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Lirabo developers <lirabo@users.noreply.github.com>")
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
