# Lirabo's desktop integration: the desktop entry, the AppStream record and the
# icons in the hicolor theme, laid out by `cmake --install` beside the binary.
# The PNG icons are rendered from resources/lirabo.svg at build time.

if(NOT LIRABO_GUI)
  return()
endif()

include(GNUInstallDirs)

# The desktop entry is installed under the AppStream component id (LIRABO_APP_ID).
set(LIRABO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_lirabo_res "${CMAKE_SOURCE_DIR}/resources")

find_program(LIRABO_RSVG_CONVERT rsvg-convert REQUIRED)

set(_lirabo_pngs "")
foreach(size IN LISTS LIRABO_ICON_SIZES)
  set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}/lirabo.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND "${LIRABO_RSVG_CONVERT}" --width=${size} --height=${size}
            --format=png --output "${png}" "${_lirabo_res}/lirabo.svg"
    DEPENDS "${_lirabo_res}/lirabo.svg"
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND _lirabo_pngs "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(lirabo_icons ALL DEPENDS ${_lirabo_pngs})

install(FILES "${_lirabo_res}/lirabo.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${_lirabo_res}/lirabo.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
        RENAME "${LIRABO_APP_ID}.desktop")
install(FILES "${_lirabo_res}/lirabo.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        RENAME "${LIRABO_APP_ID}.metainfo.xml")

# The release in the AppStream record names the project's version.
file(READ "${_lirabo_res}/lirabo.metainfo.xml" _lirabo_metainfo)
if(NOT _lirabo_metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(WARNING "resources/lirabo.metainfo.xml has no <release> for version ${PROJECT_VERSION}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake")
