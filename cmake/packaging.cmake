# Installation and packages: `cmake --install` puts the programs, their manual pages and
# the README in the usual places; `cpack` makes a .deb on Linux and a .zip for Windows.
include(GNUInstallDirs)

if(WIN32)
  # A .zip unpacks to one folder that holds the programs and the README side by side.
  install(TARGETS tilegrab tileput tilecheck tilepatch tilefind RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS tilegrab tileput tilecheck tilepatch tilefind
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/tilegrab.1 man/tileput.1 man/tilecheck.1 man/tilepatch.1 man/tilefind.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "edit the tiles of NES ROM images as PCX pictures in a paint program")
set(CPACK_PACKAGE_DESCRIPTION
  "tilegrab writes every 8,192-byte page of an iNES ROM image as a 320x200 PCX picture of
its 512 tiles; tileput packs the edited pictures back into the pages, after saving the
ROM image as BACKUP.NES; tilecheck tells, before tileput runs, what a paint program did
to the pictures, and mends those whose colours still show the tile values; tilepatch
tells what an edit changed, page by page and tile by tile, and makes and applies the IPS
or BPS patch that ships it; tilefind tells where the tiles of an emulator's dump of the
PPU's pattern memory lie in a ROM image, for games that copy their tiles into CHR RAM.")
set(TILES_PACKAGE_MAINTAINER "tiles developers <tiles@localhost>"
  CACHE STRING "Maintainer named in the .deb")
set(CPACK_PACKAGE_CONTACT ${TILES_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TILES_PACKAGE_MAINTAINER})
  find_program(TILES_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TILES_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libisal2, libpng16-16, zlib1g")
  endif()
endif()

include(CPack)
