# Debian package: `cpack -G DEB` in the build directory. Everything the
# package holds comes from the install rules; this only describes it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphora)
# The package carries the program's own version (native, no Debian
# revision), so the About box and `dpkg -l` agree.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Glyphora developers")
set(CPACK_PACKAGE_CONTACT "Glyphora developers <glyphora@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://glyphora.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "font browser showing all installed fonts in one list")
set(CPACK_PACKAGE_DESCRIPTION
"Glyphora (German: Schriftenübersicht) shows every font installed for the
screen or, at the user's choice, every font offered by the default printer,
in one scrolling list sorted by name. Each entry is drawn in its own font:
the font's name and a sample line of letters and digits.

The sample size and the styles italic, bold, underline and strikethrough
apply to all entries at once. The selected font can be handed to the
character map (gucharmap), the fonts folder opened in the file manager, and
the program minimised into the notification area. The user interface is
in German.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships stripped binaries; debug info would only bloat the package.
set(CPACK_STRIP_FILES ON)
# Independent of the builder's umask, Debian wants 0755 directories.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library dependency names them: libcups (opened
# for the printer's fonts), Qt's German texts for its own menus and buttons,
# and the About box's Arial (Liberation Sans stands in for it with the same
# widths).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, qt6-translations-l10n, fonts-liberation2")
# Character map and the fonts folder are opened through these; the font
# list works without them. Without qt6-wayland a Wayland session runs the
# program through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gucharmap, xdg-utils, qt6-wayland")

include(CPack)
