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
