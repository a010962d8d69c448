# Included by tests/CMakeLists.txt: cross-builds the Win32 platform layer and its
# test program with mingw-w64 when that compiler is here, and registers the
# checks that run the program under Wine. Without the tools the tests report
# themselves skipped; ON turns a missing tool into an error (scripts/test, CI).
set(ORVANE_WINDOWS_TESTS AUTO CACHE STRING "Cross-build the Win32 platform layer and test it under Wine: AUTO, ON or OFF")
set_property(CACHE ORVANE_WINDOWS_TESTS PROPERTY STRINGS AUTO ON OFF)
if(ORVANE_WINDOWS_TESTS STREQUAL "OFF")
    return()
endif()

set(windows_tests windows_tag_refusal windows_platform_wine)
find_program(ORVANE_MINGW_CXX x86_64-w64-mingw32-g++)

if(NOT ORVANE_MINGW_CXX)
    if(ORVANE_WINDOWS_TESTS STREQUAL "ON")
        message(FATAL_ERROR "ORVANE_WINDOWS_TESTS is ON but x86_64-w64-mingw32-g++ is missing: "
                            "scripts/install-deps --windows installs it")
    endif()
    message(STATUS "x86_64-w64-mingw32-g++ not found: the Windows platform tests will report themselves skipped")
    foreach(name IN LISTS windows_tests)
        add_test(NAME ${name} COMMAND sh -c "echo 'SKIP: x86_64-w64-mingw32-g++ is not installed (scripts/install-deps --windows)'; exit 77")
        set_tests_properties(${name} PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
    endforeach()
    return()
endif()

include(ExternalProject)
set(windows_build ${CMAKE_BINARY_DIR}/windows-platform)
ExternalProject_Add(windows_platform
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${windows_build}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake
        -DORVANE_MINGW_CXX=${ORVANE_MINGW_CXX}
        -DCMAKE_BUILD_TYPE=Release
        -DORVANE_RC_FILE=${ORVANE_RC_FILE}
        -DORVANE_RC_VERSION=${PROJECT_VERSION}
    # One job: the main build keeps the cores busy meanwhile.
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_build} --parallel 1
    # Its own build tool decides what changed.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${windows_build}/platformtest.exe)

set(require)
if(ORVANE_WINDOWS_TESTS STREQUAL "ON")
    set(require --require)
endif()
add_test(NAME windows_tag_refusal
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh refusal $<TARGET_FILE:ordertool> ${windows_build}/platformtest.exe)
add_test(NAME windows_platform_wine
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh wine $<TARGET_FILE:ordertool> ${windows_build}/platformtest.exe ${require})
set_tests_properties(${windows_tests} PROPERTIES LABELS windows SKIP_RETURN_CODE 77 TIMEOUT 300)

# The whole program for Windows against our Qt (scripts/windows-qt: unpacked
# from ../shared/windows-qt/ or built once from Debian's sources), built for
# the loopback order server with the end-to-end CA, its installer, and the
# core's tests that need no server; all run under Wine. Only with ON: making
# Qt the first time takes long.
set(program_tests windows_core_wine windows_program_wine)
if(NOT ORVANE_WINDOWS_TESTS STREQUAL "ON")
    foreach(name IN LISTS program_tests)
        add_test(NAME ${name} COMMAND sh -c "echo 'SKIP: the program for Windows is tested with -DORVANE_WINDOWS_TESTS=ON'; exit 77")
        set_tests_properties(${name} PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
    endforeach()
    return()
endif()
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-qt
    OUTPUT_VARIABLE windows_qt_paths RESULT_VARIABLE windows_qt_failed)
if(windows_qt_failed)
    message(FATAL_ERROR "scripts/windows-qt failed: Qt for Windows is needed for the Windows tests")
endif()
string(REGEX MATCH "qt=([^\n]*)" _ "${windows_qt_paths}")
set(ORVANE_WINDOWS_QT ${CMAKE_MATCH_1})
string(REGEX MATCH "openssl=([^\n]*)" _ "${windows_qt_paths}")
set(ORVANE_WINDOWS_OPENSSL ${CMAKE_MATCH_1})
message(STATUS "Qt for Windows: ${ORVANE_WINDOWS_QT}")

set(windows_program ${CMAKE_BINARY_DIR}/windows-program)
ExternalProject_Add(windows_program
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${windows_program}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${ORVANE_WINDOWS_QT}/lib/cmake/Qt6/qt.toolchain.cmake
        -DQT_CHAINLOAD_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/windows-toolchain.cmake
        -DQT_HOST_PATH=/usr
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
        -DORVANE_WINDOWS_OPENSSL=${ORVANE_WINDOWS_OPENSSL}
        -DCMAKE_BUILD_TYPE=Release
        -DORDER_SERVER_URL=https://127.0.0.1:${ORVANE_LOOPBACK_PORT}
        -DSTATS_SERVER_URL=https://127.0.0.1:${ORVANE_LOOPBACK_PORT}
        -DORVANE_EXTRA_CA=${CMAKE_BINARY_DIR}/e2e-tls/ca.pem
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_program} --parallel 2
    # The installer, as scripts/windows-build makes it.
    COMMAND ${CMAKE_COMMAND} -DBUILD=${windows_program} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS orvane-loopback-tls)

add_test(NAME windows_core_wine
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-tests.sh unit ${windows_program} ${ORVANE_WINDOWS_QT}/bin)
add_test(NAME windows_program_wine
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-tests.sh e2e ${windows_program} $<TARGET_FILE:ordertool>
            ${ORVANE_LOOPBACK_PORT} ${CMAKE_BINARY_DIR}/e2e-tls ${CMAKE_BINARY_DIR}/windows-program-window.png)
set_tests_properties(${program_tests} PROPERTIES LABELS windows TIMEOUT 900)
set_tests_properties(windows_program_wine PROPERTIES RESOURCE_LOCK orvane-loopback-port)
