# DORVI's LV2 entry points wrap JUCE's: JUCE's LV2 client gives no control ports for the parameters,
# no way for its window to tell the host of a change, and no inline display for Ardour, and it
# insists on 4-byte integer options. Its two entry points are compiled under other names and ours
# (embed/Lv2PluginEntry.cpp, embed/Lv2UiEntry.cpp) wrap them. JUCE itself stays untouched and out
# of this repository. If JUCE's client no longer defines the entry points as expected, the build
# stops here rather than produce a plug-in without them (or with two of each).

include (${CMAKE_CURRENT_LIST_DIR}/JuceClientSource.cmake)
dorvi_juce_client_source (LV2 "LV2/juce_LV2_Client.cpp" dorvi_lv2_tu dorvi_lv2_client)

file (READ "${dorvi_lv2_client}" dorvi_lv2_client_text)
foreach (dorvi_entry IN ITEMS "LV2_Descriptor\\* lv2_descriptor" "LV2UI_Descriptor\\* lv2ui_descriptor")
    string (REGEX MATCHALL "LV2_SYMBOL_EXPORT const ${dorvi_entry} \\(uint32_t index\\)"
            dorvi_lv2_entry_points "${dorvi_lv2_client_text}")
    list (LENGTH dorvi_lv2_entry_points dorvi_lv2_entry_count)

    if (NOT dorvi_lv2_entry_count EQUAL 1)
        message (FATAL_ERROR "JUCE's LV2 client (${dorvi_lv2_client}) does not define ${dorvi_entry} once as DORVI's "
                             "LV2 entry points expect; they cannot be added to it.")
    endif()
endforeach()

set_property (SOURCE "${dorvi_lv2_tu}" APPEND PROPERTY COMPILE_DEFINITIONS "lv2_descriptor=dorvi_juce_lv2_descriptor"
                                                                            "lv2ui_descriptor=dorvi_juce_lv2ui_descriptor")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dorvi_lv2_client}")

function (dorvi_add_lv2_entry target)
    set (entry "")
    foreach (file IN ITEMS Lv2PluginEntry Lv2UiEntry Lv2OptionWidths Lv2ParameterPorts Lv2HostWrites Lv2SequenceFilter)
        list (APPEND entry "${CMAKE_CURRENT_SOURCE_DIR}/embed/${file}.cpp")
    endforeach()
    target_sources (${target} PRIVATE ${entry})
    dorvi_own_warnings (${entry})
endfunction()
