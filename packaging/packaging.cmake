# `cpack -G DEB` in a Linux build folder makes traymixer_VERSION_ARCH.deb; `cpack -G ZIP` in the
# Windows build folder a portable zip of TrayMixer.exe, the license and a short read-me.
set(CPACK_PACKAGE_NAME traymixer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TrayMixer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "deal the Holding Tray units of a Tavrel session out again at random")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(traymixer_homepage https://traymixer.github.io/)

if(WIN32)
    # The program is linked statically: it, its license and a read-me are the whole of it.
    install(TARGETS TrayMixer RUNTIME DESTINATION .)
    # Texts with Windows' line ends, for Notepad.
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY
                   NEWLINE_STYLE CRLF)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in
                   ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME TrayMixer-${PROJECT_VERSION}-win32)
    include(CPack)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The TrayMixer developers <traymixer@example.org>")
# A tool for a game's files, not a game: Debian's games section wants its programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${traymixer_homepage})
set(CPACK_PACKAGE_DESCRIPTION "\
TrayMixer takes the units that lie on the Holding Tray of a saved Tavrel
session, deals their positions out among them again at random and leaves
every one of them face down, with its hint off, its status-bar hint cut and
its undo history deleted. Everything else in the session stays byte for byte
as it was, and an interrupted run is undone or finished when the session's
folder is next opened.")
# The libraries' packages, from dpkg-shlibdeps; the font's when the program does not carry it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT TRAYMIXER_BUNDLE_FONT)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
endif()

# A Debian package's own documents, which a plain install has no use for: the copyright file in
# Debian's format and the changelog, put into the package by deb_documents.cmake, which also
# compresses the man page.
# The license's terms as that format writes a paragraph: a space in front, " ." for a blank line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\n\n(Permission is hereby)" "\\1" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " traymixer_license " ${license}")
set(traymixer_font_paragraph "")
if(TRAYMIXER_BUNDLE_FONT)
    # The font's own paragraph as Debian's fonts-liberation2 states it, for the copy inside.
    file(READ /usr/share/doc/fonts-liberation2/copyright font_copyright)
    string(REGEX MATCH "\nFiles: \\*\n([^\n]+\n)+" font_paragraph "${font_copyright}")
    string(REPLACE "\nFiles: *\n" "" font_paragraph "${font_paragraph}")
    string(STRIP "${font_paragraph}" font_paragraph)
    string(REGEX REPLACE "\n \\.$" "" font_paragraph "${font_paragraph}")
    set(traymixer_font_paragraph "\n\nFiles: LiberationSans-Regular.ttf\n\
Comment: Liberation Sans, carried inside usr/bin/traymixer, as Debian's fonts-liberation2 has it.\n\
${font_paragraph}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
# The changelog gets an entry by hand at each release, as the AppStream file does.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/debian/changelog COPYONLY)
set(CPACK_TRAYMIXER_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
set(CPACK_TRAYMIXER_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_documents.cmake)
include(CPack)
