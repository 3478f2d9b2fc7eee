# JUCE for DORVI: the package, the formats built, the codecs the tools need, and the settings
# the plug-in target (and so the shared code and everything linking it) takes from JUCE.

# Debian's JUCE config accepts only its exact version, so no version is asked for.
find_package (JUCE CONFIG REQUIRED)
include (${CMAKE_CURRENT_LIST_DIR}/GuardedVst3Wrapper.cmake)
include (${CMAKE_CURRENT_LIST_DIR}/GuardedClickFocus.cmake)
include (${CMAKE_CURRENT_LIST_DIR}/Lv2Entry.cmake)
include (${CMAKE_CURRENT_LIST_DIR}/Vst3Entry.cmake)

# The plug-in opens no audio files, and dorvi-render reads and writes FLAC through libFLAC
# itself: JUCE's FLAC and Ogg Vorbis codecs are compiled out. (JUCE 8 compiles a copy of libFLAC
# of its own whose functions keep their C names: beside the system's library it would take over
# calls made with the system's headers.)

set (DORVI_FORMATS VST3 LV2 Standalone)
if (DORVI_AAX_SDK_PATH)
    juce_set_aax_sdk_path ("${DORVI_AAX_SDK_PATH}")
    list (APPEND DORVI_FORMATS AAX)
endif()

# After linking the LV2, JUCE runs the program of the target named juce_lv2_helper to write the
# bundle's description, and builds its own only when no such target exists. Ours asks the
# plug-in through the same entry point, but in an empty home and the C locale, so the bundle
# does not depend on who builds it (its data is in English), and it leaves out the unnamed
# preset an LV2 host would show as a blank entry.
add_executable (juce_lv2_helper "${CMAKE_CURRENT_LIST_DIR}/../tools/DorviLv2Describe.cpp")
set_target_properties (juce_lv2_helper PROPERTIES OUTPUT_NAME dorvi-lv2-describe)
target_compile_features (juce_lv2_helper PRIVATE cxx_std_17)
target_include_directories (juce_lv2_helper PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")
target_link_libraries (juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS})

function (dorvi_configure_juce target)
    # Debug builds of JUCE print their version on standard error when loaded; a plug-in and a
    # command-line tool should stay quiet.
    target_compile_definitions (${target} PUBLIC
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_PLUGINHOST_VST3=$<BOOL:${DORVI_WITH_HOSTING}>
        JUCE_PLUGINHOST_LV2=$<BOOL:${DORVI_WITH_HOSTING}>
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0)

    target_link_libraries (${target}
        PRIVATE
            juce::juce_audio_utils
        PUBLIC
            juce::juce_recommended_config_flags)

    # PNG and JPEG come from the system, as Debian's JUCE 7 has them: JUCE 8 would compile its own
    # copies of libpng and libjpeg into every binary (which lintian refuses as embedded libraries).
    if (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
        find_package (PkgConfig REQUIRED)
        pkg_check_modules (DORVI_IMAGE_LIBRARIES REQUIRED IMPORTED_TARGET libpng libjpeg)
        target_compile_definitions (${target} PUBLIC JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
        target_link_libraries (${target} PUBLIC PkgConfig::DORVI_IMAGE_LIBRARIES)
    endif()

    # A missing library must fail the link, not the host's load. Apple's linker has no such
    # option (it refuses undefined symbols by default).
    include (CheckLinkerFlag)
    check_linker_flag (CXX "LINKER:--no-undefined" DORVI_LINKER_HAS_NO_UNDEFINED)
    if (DORVI_LINKER_HAS_NO_UNDEFINED)
        foreach (format IN LISTS DORVI_FORMATS)
            if (TARGET ${target}_${format})
                target_link_options (${target}_${format} PRIVATE "LINKER:--no-undefined")
            endif()
        endforeach()
    endif()
endfunction()
