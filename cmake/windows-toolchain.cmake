# Cross-compiling for 64-bit Windows with Debian's mingw-w64, posix-threads
# variant (std::thread and std::mutex need it). The same file builds our Qt
# (scripts/windows-qt) and the program against it (scripts/windows-build),
# where Qt's own qt.toolchain.cmake loads it through QT_CHAINLOAD_TOOLCHAIN_FILE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_AR           /usr/bin/x86_64-w64-mingw32-ar)
set(CMAKE_RANLIB       /usr/bin/x86_64-w64-mingw32-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# OpenSSL's libcrypto, built static for mingw by scripts/windows-qt.
if(ORVANE_WINDOWS_OPENSSL)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ORVANE_WINDOWS_OPENSSL})
    set(OPENSSL_ROOT_DIR ${ORVANE_WINDOWS_OPENSSL})
    set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_WINDOWS_OPENSSL)
