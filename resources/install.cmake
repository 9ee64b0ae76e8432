# What a Linux desktop expects besides the binary: desktop entry, AppStream
# metainfo, hicolor icons, man page and the licence/changelog notes. Paths
# are relative to the top source dir (this file is included from there).

# The date of the release named by project(VERSION); bump them together.
set(GLYPHORA_RELEASE_DATE "2026-12-18")
# The same moment for the Debian changelog, which wants RFC 2822 with a
# weekday; string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
set(_glyphora_release_epoch 1797595200) # 2026-12-18 12:00 UTC
set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${_glyphora_release_epoch})
string(TIMESTAMP GLYPHORA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP _check "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
if(NOT _check STREQUAL GLYPHORA_RELEASE_DATE)
  message(FATAL_ERROR "release epoch ${_glyphora_release_epoch} is ${_check}, "
                      "not GLYPHORA_RELEASE_DATE ${GLYPHORA_RELEASE_DATE}")
endif()

set(_gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(resources/${GLYPHORA_APP_ID}.metainfo.xml
               ${_gen}/${GLYPHORA_APP_ID}.metainfo.xml @ONLY)
configure_file(resources/glyphora.1 ${_gen}/glyphora.1 @ONLY)
configure_file(resources/changelog.in ${_gen}/changelog @ONLY)

# Debian wants man pages and changelogs compressed with gzip -9 and without
# the name and time stamp (-n), so the package builds reproducibly.
find_program(GLYPHORA_GZIP gzip REQUIRED)
set(_gz)
foreach(f glyphora.1 changelog)
  add_custom_command(OUTPUT ${_gen}/${f}.gz
    COMMAND ${GLYPHORA_GZIP} -9n -c ${_gen}/${f} > ${_gen}/${f}.gz
    DEPENDS ${_gen}/${f}
    COMMENT "Compressing ${f}" VERBATIM)
  list(APPEND _gz ${_gen}/${f}.gz)
endforeach()
add_custom_target(glyphora_docs ALL DEPENDS ${_gz})

install(FILES resources/${GLYPHORA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_gen}/${GLYPHORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_gen}/glyphora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_gen}/changelog.gz resources/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The sizes drawn, as glyphora.qrc lists them.
foreach(size 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256)
  install(FILES resources/icons/${size}/glyphora.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${GLYPHORA_APP_ID}.png)
endforeach()
install(FILES resources/icons/scalable/glyphora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${GLYPHORA_APP_ID}.svg)
