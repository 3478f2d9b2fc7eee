# Ardour's inline display for the LV2: JUCE's LV2 client knows nothing of it, so its entry point
# is compiled under another name and ours (embed/Lv2InlineDisplayEntry.cpp) wraps it. JUCE itself
# stays untouched and out of this repository. If JUCE's client no longer defines the entry point
# as expected, the build stops here rather than produce a plug-in without the display (or with
# two entry points). The same wrapper hands JUCE's instantiate the host's integer options in the
# 4 bytes it insists on (embed/Lv2OptionWidths.cpp).

get_target_property (dorvi_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list (FILTER dorvi_lv2_sources INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
list (GET dorvi_lv2_sources 0 dorvi_lv2_tu)
get_filename_component (dorvi_lv2_client_dir "${dorvi_lv2_tu}" DIRECTORY)

# JUCE 7 defines it in LV2/juce_LV2_Client.cpp, included by the module's translation unit; JUCE 8
# in the translation unit itself.
set (dorvi_lv2_client "${dorvi_lv2_client_dir}/LV2/juce_LV2_Client.cpp")
if (NOT EXISTS "${dorvi_lv2_client}")
    set (dorvi_lv2_client "${dorvi_lv2_tu}")
endif()

file (READ "${dorvi_lv2_client}" dorvi_lv2_client_text)
string (REGEX MATCHALL "LV2_SYMBOL_EXPORT const LV2_Descriptor\\* lv2_descriptor \\(uint32_t index\\)"
        dorvi_lv2_entry_points "${dorvi_lv2_client_text}")
list (LENGTH dorvi_lv2_entry_points dorvi_lv2_entry_count)

if (NOT dorvi_lv2_entry_count EQUAL 1)
    message (FATAL_ERROR "JUCE's LV2 client (${dorvi_lv2_client}) does not define lv2_descriptor once as DORVI's "
                         "LV2 entry point expects; the inline display for Ardour cannot be added to it.")
endif()

set_property (SOURCE "${dorvi_lv2_tu}" APPEND PROPERTY COMPILE_DEFINITIONS "lv2_descriptor=dorvi_juce_lv2_descriptor")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dorvi_lv2_client}")

function (dorvi_add_inline_display target)
    set (entry "${CMAKE_CURRENT_SOURCE_DIR}/embed/Lv2InlineDisplayEntry.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/embed/Lv2OptionWidths.cpp")
    target_sources (${target} PRIVATE ${entry})
    dorvi_own_warnings (${entry})
endfunction()
