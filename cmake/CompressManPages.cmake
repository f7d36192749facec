# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) after it has installed the project
# into its staging directory: compresses every manual page there with
# gzip -9n, as Debian policy asks of packaged manual pages. -n leaves name and
# time stamp out of the compressed file, so the package does not change from
# one build to the next. Without gzip the pages stay uncompressed.

find_program(ROI_GZIP_EXECUTABLE gzip)
if(NOT ROI_GZIP_EXECUTABLE)
    message(WARNING "gzip not found: manual pages are packaged uncompressed")
    return()
endif()

file(GLOB_RECURSE ROI_STAGED_FILES LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(ROI_STAGED_MAN_PAGES ${ROI_STAGED_FILES})
list(FILTER ROI_STAGED_MAN_PAGES INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS ROI_STAGED_MAN_PAGES)
    execute_process(COMMAND ${ROI_GZIP_EXECUTABLE} -9nf "${page}"
                    RESULT_VARIABLE ROI_GZIP_RESULT)
    if(NOT ROI_GZIP_RESULT EQUAL 0)
        message(FATAL_ERROR "cannot compress manual page ${page}")
    endif()
endforeach()
