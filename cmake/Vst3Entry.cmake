# DORVI's VST3 entry point wraps JUCE's: JUCE's VST3 wrapper applies only the last automation
# point of each parameter in a block, from the block's start, where hosts such as Ardour give
# every point its offset. JUCE's GetPluginFactory is compiled under another name and ours
# (embed/Vst3PluginEntry.cpp) wraps the audio component it makes, splitting each block at the
# points (embed/Vst3PointOffsets.cpp). JUCE itself stays untouched and out of this repository. If
# JUCE's client no longer defines the entry point as expected, the build stops here rather than
# produce a plug-in without it (or with two).

# After GuardedVst3Wrapper.cmake: the translation unit is then its guarded copy.
include (${CMAKE_CURRENT_LIST_DIR}/JuceClientSource.cmake)
dorvi_juce_client_source (VST3 "VST3/juce_VST3_Wrapper.cpp" dorvi_vst3_tu dorvi_vst3_client)

file (READ "${dorvi_vst3_client}" dorvi_vst3_client_text)
string (REGEX MATCHALL "extern \"C\" SMTG_EXPORT_SYMBOL IPluginFactory\\* PLUGIN_API GetPluginFactory\\(\\)"
        dorvi_vst3_entry_points "${dorvi_vst3_client_text}")
list (LENGTH dorvi_vst3_entry_points dorvi_vst3_entry_count)
if (NOT dorvi_vst3_entry_count EQUAL 1)
    message (FATAL_ERROR "JUCE's VST3 client (${dorvi_vst3_client}) does not define GetPluginFactory once as DORVI's "
                         "VST3 entry point expects; it cannot be added to it.")
endif()

set_property (SOURCE "${dorvi_vst3_tu}" APPEND PROPERTY COMPILE_DEFINITIONS "GetPluginFactory=dorvi_juce_GetPluginFactory")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dorvi_vst3_client}")

function (dorvi_add_vst3_entry target)
    set (entry "")
    foreach (file IN ITEMS Vst3PluginEntry Vst3PointOffsets)
        list (APPEND entry "${CMAKE_CURRENT_SOURCE_DIR}/embed/${file}.cpp")
    endforeach()
    target_sources (${target} PRIVATE ${entry})
    dorvi_own_warnings (${entry})
endfunction()
