# Installing molvaren as a desktop game, and its Debian package (`cpack -G DEB` in the build
# folder). Under the prefix:
#
#   bin/molvaren
#   lib/molvaren/molvaren-window.so       the window module, loaded by the binary when a window
#                                         or a desktop notification is asked for
#   lib/molvaren/molvaren-web.so          the web module (libcurl), loaded by the first request
#   lib/molvaren/molvaren-zip.so          the package module (libzip), loaded by the first package
#   lib/molvaren/molvaren-sndfile.so      the sound file module (libsndfile), loaded by the first
#                                         sound that is no plain PCM WAV
#   share/molvaren/                       everything the build writes into build/assets
#   share/applications/<id>.desktop       the launcher entry
#   share/metainfo/<id>.metainfo.xml      AppStream metadata for software centres
#   share/icons/hicolor/*/apps/<id>.*     the icon (cmake/assets-icon.cmake)
#   share/doc/molvaren/                   README and docs/
#
# The binary finds share/molvaren and lib/molvaren from its own location (App::defaultAssetsDir,
# app/window_module.h), so the whole prefix may be moved; the package only picks /usr for it.
# lib/molvaren is no multiarch folder on purpose: the module is private to the binary beside it.
include(GNUInstallDirs)

set(MOLVAREN_INSTALL_ASSETSDIR ${CMAKE_INSTALL_DATADIR}/molvaren)
file(RELATIVE_PATH _mv_assets_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/molvaren)
if(NOT _mv_assets_from_bin STREQUAL "../share/molvaren")
  message(WARNING "The installed binary looks for its assets in ../share/molvaren, but "
    "CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_DATADIR put them at ${_mv_assets_from_bin}; "
    "an installed game will need --assets.")
endif()

install(TARGETS molvaren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS molvaren-window molvaren-web molvaren-zip molvaren-sndfile LIBRARY DESTINATION lib/molvaren)
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin")
  message(WARNING "The installed binary looks for its window module in ../lib/molvaren, but "
    "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}; an installed game will open no window.")
endif()
# The trailing slash installs the folder's contents: share/molvaren is the assets folder itself.
install(DIRECTORY ${MOLVAREN_ASSET_OUT}/ DESTINATION ${MOLVAREN_INSTALL_ASSETSDIR})
install(DIRECTORY ${MOLVAREN_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(_mv_desktop ${CMAKE_BINARY_DIR}/desktop/${MOLVAREN_APP_ID}.desktop)
set(_mv_metainfo ${CMAKE_BINARY_DIR}/desktop/${MOLVAREN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/desktop/molvaren.desktop.in ${_mv_desktop} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/desktop/molvaren.metainfo.xml.in ${_mv_metainfo} @ONLY)
install(FILES ${_mv_desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_mv_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# docs/ stays a folder, so that the README's references to docs/... hold in the installed copy.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its library dependencies are read off the installed binary and the two
# modules by dpkg-shlibdeps, so they follow what the build links; the fonts are files the game opens at run
# time, which no linker sees.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME molvaren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Persian learning game for young children")
set(CPACK_PACKAGE_DESCRIPTION "A speaker character talks the child through colours, shapes and numbers to touch and drag, with praise, coins and a carousel of lessons.")
set(CPACK_PACKAGE_CONTACT "The molvaren developers <developers@molvaren.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-dejavu-core")
include(CPack)

if(MOLVAREN_TESTS)
  # Packs the build as it is (no rebuild), unpacks the package and starts the unpacked game.
  add_test(NAME install/package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
    ${MOLVAREN_APP_ID})
  set_tests_properties(install/package PROPERTIES TIMEOUT 300)
endif()
