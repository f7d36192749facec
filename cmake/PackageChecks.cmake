# Read by CPack (CPACK_PROJECT_CONFIG_FILE) once for every generator it runs.
#
# Without dpkg-shlibdeps (package dpkg-dev) CPack silently builds a Debian
# package with no dependencies at all, which installs on systems that cannot
# run the tools; and without the file utility it cannot tell which installed
# files are programs. Both are refused here instead.

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    cmake_policy(PUSH)
    cmake_policy(SET CMP0109 NEW) # a program must be executable to be found
    find_program(ROI_DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
    if(NOT ROI_DPKG_SHLIBDEPS_EXECUTABLE)
        message(FATAL_ERROR "dpkg-shlibdeps not found (install dpkg-dev): "
                            "the package's dependencies cannot be determined")
    endif()
    find_program(ROI_FILE_EXECUTABLE file)
    if(NOT ROI_FILE_EXECUTABLE)
        message(FATAL_ERROR "file not found (install file): "
                            "CPack cannot tell which packaged files are programs")
    endif()
    cmake_policy(POP)
endif()
