# Installation in the usual layout and the Debian package.
#   bin/zolvex, bin/zolvex-cut
#   share/zolvex/fonts, share/zolvex/icons   (found through AssetsDir from bin/)
#   share/applications, share/mime/packages, share/icons/hicolor, share/metainfo, share/man/man1
include(GNUInstallDirs)

set(ZX_PACKAGING "${CMAKE_SOURCE_DIR}/packaging")
set(ZX_ICONS "${CMAKE_SOURCE_DIR}/assets/icons")

foreach(program zolvex zolvex-cut)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(ZX_FONT "${CMAKE_SOURCE_DIR}/assets/fonts/PretendardVariable.ttf")
if(EXISTS "${ZX_FONT}")
  install(FILES "${ZX_FONT}" DESTINATION ${CMAKE_INSTALL_DATADIR}/zolvex/fonts)
endif()
install(FILES "${ZX_ICONS}/zolvex-128.png" DESTINATION ${CMAKE_INSTALL_DATADIR}/zolvex/icons)

install(FILES "${ZX_PACKAGING}/zolvex.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${ZX_PACKAGING}/zolvex-mime.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME zolvex.xml)
install(FILES "${ZX_PACKAGING}/io.github.zolvex.Zolvex.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${ZX_PACKAGING}/zolvex.1" "${ZX_PACKAGING}/zolvex-cut.1"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${ZX_ICONS}/zolvex.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${ZX_ICONS}/zolvex-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zolvex.png)
endforeach()

# cpack -G DEB in the build folder makes the package; the library dependencies are read off the
# programs by dpkg-shlibdeps, the tools the export runs are named here.
set(CPACK_PACKAGE_NAME zolvex)
set(CPACK_PACKAGE_VENDOR "The Zolvex developers")
set(CPACK_PACKAGE_CONTACT "The Zolvex developers <zolvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut and join videos with frame precision")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zolvex)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The FFmpeg libraries, libmpv, libcurl and libcrypto are opened at run time
# (media/av_library.h, playback/mpv_library.h, update/net_library.h), out of sight of the
# shared-library scan: they are named here, with the major versions the program was built
# against (libcurl.so.4 comes from libcurl4, libcrypto.so.3 from libssl3).
pkg_check_modules(ZX_RUNTIME_LIBS REQUIRED libavformat libavcodec libavutil libswscale mpv)
set(zx_depends "ffmpeg")
foreach(zx_lib libavformat libavcodec libavutil libswscale mpv)
  string(REGEX MATCH "^[0-9]+" zx_major "${ZX_RUNTIME_LIBS_${zx_lib}_VERSION}")
  if(zx_lib STREQUAL "mpv")
    set(zx_lib libmpv)
  endif()
  string(APPEND zx_depends ", ${zx_lib}${zx_major}")
endforeach()
string(APPEND zx_depends ", libcurl4, libssl3")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${zx_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal | zenity, xdg-utils")
include(CPack)
