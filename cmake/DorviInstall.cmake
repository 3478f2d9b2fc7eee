# What `cmake --install` puts where (GNU layout, prefix and DESTDIR as packagers expect) and the
# Debian package CPack makes of it. Only a build without the test rig installs anything: the test
# build's binaries carry JUCE's hosting code, assertion log and leak checks.

if (DORVI_BUILD_TESTS)
    return()
endif()

# Hosts look in <prefix>/lib/vst3 and <prefix>/lib/lv2, never in a multiarch folder.
set (DORVI_ARTEFACTS "${CMAKE_BINARY_DIR}/Dorvi_artefacts/$<CONFIG>")
install (DIRECTORY "${DORVI_ARTEFACTS}/VST3/DORVI.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${DORVI_ARTEFACTS}/LV2/DORVI.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# The standalone application, as a command and a menu entry with the emblem as its icon.
install (PROGRAMS "${DORVI_ARTEFACTS}/Standalone/DORVI" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME dorvi)

# `cmake --install --strip` (and CPack) strips targets only; the bundles and the standalone are
# installed as files, so they are stripped here too. The build keeps its symbols for the checks
# of what it contains.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (binary ${CMAKE_INSTALL_BINDIR}/dorvi lib/lv2/DORVI.lv2/libDORVI.so lib/vst3/DORVI.vst3/Contents/x86_64-linux/DORVI.so)
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                             RESULT_VARIABLE stripped)
            if (NOT stripped EQUAL 0)
                message (FATAL_ERROR \"cannot strip \${binary}\")
            endif()
        endforeach()
    endif()")
install (FILES cmake/package/dorvi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install (FILES resources/emblema_pequeno.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME dorvi.svg)

set (DORVI_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
configure_file (cmake/package/dorvi.1 "${DORVI_PACKAGE_DIR}/dorvi.1" @ONLY)

# The licence: its text, and who holds the copyright under it as Debian records it.
configure_file (cmake/package/copyright.in "${DORVI_PACKAGE_DIR}/copyright" @ONLY)
configure_file (cmake/package/changelog.in "${DORVI_PACKAGE_DIR}/changelog" @ONLY)

# Debian compresses manual pages and changelogs, reproducibly (no name, no time stamp).
find_program (DORVI_GZIP gzip REQUIRED)
add_custom_command (OUTPUT "${DORVI_PACKAGE_DIR}/dorvi.1.gz" "${DORVI_PACKAGE_DIR}/changelog.gz"
    COMMAND "${DORVI_GZIP}" -9nkf "${DORVI_PACKAGE_DIR}/dorvi.1" "${DORVI_PACKAGE_DIR}/changelog"
    DEPENDS "${DORVI_PACKAGE_DIR}/dorvi.1" "${DORVI_PACKAGE_DIR}/changelog"
    VERBATIM)
add_custom_target (dorvi_package_files ALL DEPENDS "${DORVI_PACKAGE_DIR}/dorvi.1.gz" "${DORVI_PACKAGE_DIR}/changelog.gz")
install (FILES "${DORVI_PACKAGE_DIR}/dorvi.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install (FILES LICENSE "${DORVI_PACKAGE_DIR}/copyright" "${DORVI_PACKAGE_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder makes dorvi_<version>_<arch>.deb.
set (CPACK_PACKAGE_NAME dorvi)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR "${DORVI_COMPANY}")
set (CPACK_PACKAGE_CONTACT "${DORVI_MAINTAINER}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set (CPACK_PACKAGE_DESCRIPTION "${DORVI_LONG_DESCRIPTION}")
set (CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set (CPACK_GENERATOR DEB)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "${DORVI_MAINTAINER}")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)
include (CPack)
