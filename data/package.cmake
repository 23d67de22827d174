# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack (scripts/package). Its dependencies come from the
# binaries through dpkg-shlibdeps; the version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ramkor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VENDOR "The Ramkor developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAMKOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture tool with a crop frame")
# CPack puts the summary first and indents the rest; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ramkor is a desktop picture tool with a Ukrainian interface. Open a picture
and it is fitted into the editor with a crop frame over it; turn it a quarter
turn to the left or to the right; work the frame (draw it anew, resize it by
its eight anchors, move it) with an optional lock to an aspect ratio; and save
the whole picture, turned, at full resolution, in the format that the file
name's extension names, or just the part inside the frame.

It reads BMP, PNG, JPEG, GIF, PCX, XPM, the PNM family, WebP, TIFF, HEIF,
AVIF and JPEG XL, and writes BMP, PNG, JPEG, PCX, XPM, PBM, WebP and TIFF.
ramkor-cli offers the same picture engine and crop-frame editor on the
command line.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialog texts in Ukrainian; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
# Debian wants the manual pages compressed and a copyright file and change log beside them,
# which a plain install leaves out (component "debian" below instead of "man").
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};ramkor;Unspecified;/;${CMAKE_BINARY_DIR};ramkor;debian;/")

include(CPack)
