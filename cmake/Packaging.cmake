# Installation layout, manual pages and the Debian package of the ROI tools.
#
#   cmake --install <build> --prefix <dir>    <dir>/bin/roi_quality, <dir>/bin/roi_overlay,
#                                             <dir>/bin/roi_rd (and its modules in
#                                             <dir>/share/roi-tools/roird/, see roi_rd/),
#                                             <dir>/share/man/man1/roi_quality.1, roi_overlay.1,
#                                             roi_rd.1
#   cpack -G DEB --config <build>/CPackConfig.cmake
#                                             roi-tools_<version>_<arch>.deb
#
# The version of the pages and of the package is the one of project() in the
# top-level CMakeLists.txt.

include(GNUInstallDirs)

# --- Manual pages ------------------------------------------------------------
# Written by hand in roff; configuring them only fills in the version.

set(ROI_MAN_PAGES roi_quality roi_overlay roi_rd)
set(ROI_MAN_PAGE_FILES "")
foreach(page IN LISTS ROI_MAN_PAGES)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in
                   ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    list(APPEND ROI_MAN_PAGE_FILES ${PROJECT_BINARY_DIR}/man/${page}.1)
endforeach()

# --- Install rules -------------------------------------------------------------

install(TARGETS roi_quality roi_overlay
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ROI_MAN_PAGE_FILES}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- Debian package ------------------------------------------------------------

set(ROI_PACKAGE_NAME roi-tools)
set(ROI_PACKAGE_SECTION video)
set(ROI_PACKAGE_MAINTAINER "ROI tools maintainers <roi-tools@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_PACKAGE_NAME ${ROI_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ROI_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "region-of-interest quality, overlay and rate-distortion tools for 4:2:0 video")
# Each line becomes one line of the package's extended description.
set(CPACK_PACKAGE_DESCRIPTION
"Three command-line tools for region-of-interest video coding experiments on
raw planar 8-bit 4:2:0 sequences, driven by a text file that lists the
rectangles of interest of every frame.

roi_quality compares an original and a reconstructed sequence inside the
rectangles only and prints a tab-separated report: the PSNR of Y, U and V
for every frame, their averages and the bit rate of a coded stream. The
original can be reduced first by skipped frames, temporal and dyadic
spatial downsampling.

roi_overlay draws the outline of every rectangle into each frame of a
sequence, coloured by the rectangle's id, and writes the marked-up copy.

roi_rd reads the reports of roi_quality at four or more rates of an anchor
and of a method under test and prints the Bjontegaard delta rate and PSNR
(or SSIM) inside the rectangles, outside them and over the whole picture;
it also plots the rate-distortion curves and the per-frame figures.")

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ROI_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION ${ROI_PACKAGE_SECTION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies on the C and C++ run-time libraries come from the binaries
# themselves (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# roi_rd is a Python 3 script; these come before the libraries found above.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy, python3-scipy, python3-matplotlib")
find_program(ROI_DPKG_EXECUTABLE dpkg)
mark_as_advanced(ROI_DPKG_EXECUTABLE)
if(ROI_DPKG_EXECUTABLE)
    execute_process(COMMAND ${ROI_DPKG_EXECUTABLE} --print-architecture
                    OUTPUT_VARIABLE ROI_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE ROI_DPKG_RESULT)
    if(ROI_DPKG_RESULT EQUAL 0 AND ROI_DEB_ARCHITECTURE)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ROI_DEB_ARCHITECTURE})
    endif()
endif()

# Manual pages go into packages compressed, as Debian installs them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)
# Refuses to build a Debian package whose dependencies could not be found.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageChecks.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/out/" "\\\\.swp$")

include(CPack)

# --- Tests of the installed and packaged tools ---------------------------------

if(ROI_BUILD_TESTS)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
