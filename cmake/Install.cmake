# `cmake --install build --prefix P` puts Tarnfox where a Linux desktop finds it: both programs
# in bin/ (the launcher starts the desktop program beside it), the application menu entry, the
# icons of the hicolor theme and the AppStream metainfo. Under /usr or /opt the program keeps
# its settings in the user's data folder instead of beside itself.
#
# `cpack -G DEB` (run in the build folder) makes a Debian package of the same files.
include(GNUInstallDirs)

install(TARGETS tarnfox tarnfox-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/org.tarnfox.Tarnfox.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.tarnfox.Tarnfox.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tarnfox.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tarnfox-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tarnfox.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnfox)

set(CPACK_PACKAGE_NAME tarnfox)
set(CPACK_PACKAGE_VENDOR "The Tarnfox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Disk space analyser with snapshots, comparisons and file tools")
set(CPACK_PACKAGE_CONTACT "The Tarnfox developers <tarnfox@localhost>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
