# orvane_gzipped(SOURCE VAR): SOURCE compressed into the build tree the way
# Debian wants manual pages and changelogs (no name or time in the header, so
# packages are reproducible); VAR names the result. Configure time is enough:
# a changed source runs the configuration again.
function(orvane_gzipped source var)
    get_filename_component(name ${source} NAME)
    set(out ${CMAKE_BINARY_DIR}/generated/gz/${name}.gz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/gz)
    execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${out} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    set(${var} ${out} PARENT_SCOPE)
endfunction()
