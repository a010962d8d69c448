# cmake -DBUILD=<Windows build folder> -DVERSION=<version> -P windows-installer.cmake
# The NSIS installer of that build, as scripts/windows-build makes it; again
# only when a program in it changed, since packing takes half a minute.
set(installer "${BUILD}/cpack/orvane-dm-setup-${VERSION}.exe")
if(EXISTS "${installer}"
   AND NOT "${BUILD}/orvane-dm.exe" IS_NEWER_THAN "${installer}"
   AND NOT "${BUILD}/ordertool.exe" IS_NEWER_THAN "${installer}")
    return()
endif()
execute_process(COMMAND cpack -G NSIS --config "${BUILD}/CPackConfig.cmake" -B "${BUILD}/cpack"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()
message(STATUS "Installer: ${installer}")
