# The deploy folder of a Windows build made on another host, where Qt has no
# windeployqt: at install time, beside the executables in bin/, the DLLs they
# load (Qt's and the compiler's run-time, found by walking their imports with
# objdump), the platform plugin, the style, TLS and image plugins, and the
# framework's catalogues of the program's languages. Nothing here writes the
# executables, so the tag window in their DOS stub stays as linked.
#
# Included by src/app with the targets to deploy; writes an install script.
function(orvane_windows_deploy)
    set(qt_prefix "${QT6_INSTALL_PREFIX}")
    if(NOT qt_prefix)
        get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
    endif()
    find_program(ORVANE_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
    # The compiler's own DLLs (libstdc++, libgcc_s_seh, libwinpthread).
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
        OUTPUT_VARIABLE stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
        OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(stdcxx_dir "${stdcxx}" DIRECTORY)
    get_filename_component(winpthread_dir "${winpthread}" DIRECTORY)
    set(dll_dirs "${qt_prefix}/bin" "${stdcxx_dir}" "${winpthread_dir}" /usr/x86_64-w64-mingw32/lib)

    set(executables)
    foreach(target IN LISTS ARGN)
        list(APPEND executables "$<TARGET_FILE_NAME:${target}>")
    endforeach()

    # Plugins by folder, as the framework looks for them beside the program.
    set(plugins
        platforms/qwindows.dll
        styles/qwindowsvistastyle.dll
        tls/qschannelbackend.dll
        tls/qcertonlybackend.dll
        imageformats/qico.dll
        imageformats/qjpeg.dll
        imageformats/qgif.dll)
    # The framework's own texts (standard buttons, file dialog) in the
    # program's languages, from the host's qt6-translations-l10n.
    set(catalogues)
    foreach(language de en es fr it sk)
        if(EXISTS /usr/share/qt6/translations/qtbase_${language}.qm)
            list(APPEND catalogues /usr/share/qt6/translations/qtbase_${language}.qm)
        endif()
    endforeach()

    set(script "${CMAKE_BINARY_DIR}/windows-deploy-$<CONFIG>.cmake")
    file(GENERATE OUTPUT "${script}" CONTENT "
cmake_policy(PUSH)
cmake_policy(VERSION 3.21)
set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
set(plugins \"${plugins}\")
set(executables)
foreach(exe ${executables})
    list(APPEND executables \"\${bin}/\${exe}\")
endforeach()
set(plugin_files)
foreach(plugin IN LISTS plugins)
    get_filename_component(folder \"\${plugin}\" DIRECTORY)
    file(INSTALL \"${qt_prefix}/plugins/\${plugin}\" DESTINATION \"\${bin}/\${folder}\")
    list(APPEND plugin_files \"\${bin}/\${plugin}\")
endforeach()
# The imports, walked by hand: CMake's own walk (file(GET_RUNTIME_DEPENDENCIES))
# folds the names to lower case and then misses Qt6Core.dll on a host whose
# file names are case-sensitive.
set(dll_dirs \"${dll_dirs}\")
set(queue \${executables} \${plugin_files})
set(resolved)
set(seen)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND \"${ORVANE_MINGW_OBJDUMP}\" -p \"\${file}\"
        OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"windows deploy: objdump cannot read \${file}\")
    endif()
    string(REGEX MATCHALL \"DLL Name: [^\\n]+\" imports \"\${dump}\")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE \"DLL Name: \" \"\" name \"\${import}\")
        string(STRIP \"\${name}\" name)
        string(TOLOWER \"\${name}\" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen \"\${key}\")
        set(found)
        foreach(dir IN LISTS dll_dirs)
            if(EXISTS \"\${dir}/\${name}\")
                set(found \"\${dir}/\${name}\")
                break()
            endif()
        endforeach()
        if(found)
            list(APPEND resolved \"\${found}\")
            list(APPEND queue \"\${found}\")
        elseif(key MATCHES \"^(qt6|lib|zlib)\")
            # What is not found is the system's; one of ours missing would
            # make a folder that does not start.
            message(FATAL_ERROR \"windows deploy: \${name} (needed by \${file}) is not found\")
        endif()
    endforeach()
endwhile()
file(INSTALL \${resolved} DESTINATION \"\${bin}\")
if(NOT \"${catalogues}\" STREQUAL \"\")
    file(INSTALL ${catalogues} DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/translations\")
endif()
cmake_policy(POP)
")
    install(SCRIPT "${script}")
endfunction()
