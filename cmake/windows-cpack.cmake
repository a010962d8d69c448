# Read by CPack for each generator of a Windows build: the installer's name.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "orvane-dm-setup-${CPACK_PACKAGE_VERSION}")
endif()
