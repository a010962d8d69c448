# Packages with CPack: a .deb and a .tar.gz on Linux (scripts/package), an
# NSIS installer and a zip on Windows. Install rules stay with their targets.

set(CPACK_PACKAGE_NAME ${ORVANE_EXECUTABLE})
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane <support@orvane.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${ORVANE_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager for the products of an online order")
# Lines under 80 characters: the .deb's control file keeps them as they are.
set(CPACK_PACKAGE_DESCRIPTION [=[The Orvane Download Manager delivers the products of one order from an
online store. A tag inside the delivered copy names the order; the program
fetches each file in blocks over HTTP range requests, checks every block
against its SHA-1 digest and resumes by verifying what is already on disk.
The package also holds ordertool, with which a store tags a copy of the
program for an order.]=])
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvane Download Manager")
set(CPACK_PACKAGE_EXECUTABLES ${ORVANE_EXECUTABLE} "Orvane Download Manager")
# Packages hold stripped programs; the tag marker is data and survives it.
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR NSIS ZIP)
    set(CPACK_NSIS_DISPLAY_NAME "Orvane Download Manager")
    set(CPACK_NSIS_PACKAGE_NAME "Orvane Download Manager")
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/icons/orvane.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/icons/orvane.ico)
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\${ORVANE_EXECUTABLE}.exe")
    set(CPACK_NSIS_URL_INFO_ABOUT ${ORVANE_HOMEPAGE})
    set(CPACK_NSIS_CONTACT ${CPACK_PACKAGE_CONTACT})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    # A Start menu entry (CPACK_PACKAGE_EXECUTABLES); nothing goes on PATH.
    set(CPACK_NSIS_MODIFY_PATH OFF)
    # A 64-bit installer for the 64-bit program: it installs into the 64-bit
    # Program Files, and runs where only 64-bit Windows programs do (Wine
    # without its 32-bit half).
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    # orvane-dm-setup-<version>.exe; the zip keeps CPack's name.
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows-cpack.cmake)
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
    # Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The framework's own texts (standard buttons, the folder dialog) in the
    # program's language: catalogues no library links.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
    # The icons sit in the hicolor theme, whose index that package holds.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

    # What Debian wants of every package: its copyright and changelog.
    orvane_gzipped(${PROJECT_SOURCE_DIR}/res/debian/changelog changelog)
    install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
endif()

include(CPack)
