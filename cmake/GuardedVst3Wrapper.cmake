# JUCE's VST3 wrapper trusts the 64-bit size in front of the "JUCEPrivateData" trailer when a
# host restores a state, so a damaged project makes it read far outside the chunk and crash the
# host. We compile a copy of the installed wrapper with a bounds check added; JUCE itself stays
# untouched and out of this repository. A wrapper that no longer has the unchecked code is used
# as it is.

get_target_property (dorvi_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (FILTER dorvi_vst3_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list (GET dorvi_vst3_sources 0 dorvi_vst3_tu)
get_filename_component (dorvi_client_dir "${dorvi_vst3_tu}" DIRECTORY)

# JUCE 7 keeps the wrapper in VST3/juce_VST3_Wrapper.cpp, included by the module's translation
# unit through a relative path; JUCE 8 has it in the translation unit itself.
set (dorvi_guarded_dir "${CMAKE_BINARY_DIR}/juce_vst3_guarded")
set (dorvi_wrapper "${dorvi_client_dir}/VST3/juce_VST3_Wrapper.cpp")
set (dorvi_wrapper_copy "${dorvi_guarded_dir}/VST3/juce_VST3_Wrapper.cpp")

if (NOT EXISTS "${dorvi_wrapper}")
    set (dorvi_wrapper "${dorvi_vst3_tu}")
    set (dorvi_wrapper_copy "${dorvi_guarded_dir}/juce_audio_plugin_client_VST3.cpp")
endif()

file (READ "${dorvi_wrapper}" dorvi_wrapper_text)

set (dorvi_unchecked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])

set (dorvi_checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Added by the DORVI build: a trailer size that does not fit in the chunk is
                // damage, not data. Skip the private section and let the plug-in's own state
                // parser judge the bytes.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                {
                    pluginInstance->setStateInformation (data, static_cast<int> (size));
                    return;
                }

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])

string (FIND "${dorvi_wrapper_text}" "${dorvi_unchecked}" dorvi_found)

if (dorvi_found EQUAL -1)
    message (WARNING "JUCE's VST3 wrapper has changed; compiling it unmodified. Check the state-restore bounds test.")
else()
    string (REPLACE "${dorvi_unchecked}" "${dorvi_checked}" dorvi_wrapper_text "${dorvi_wrapper_text}")
    file (WRITE "${dorvi_wrapper_copy}.new" "${dorvi_wrapper_text}")
    file (COPY_FILE "${dorvi_wrapper_copy}.new" "${dorvi_wrapper_copy}" ONLY_IF_DIFFERENT)

    if (NOT dorvi_wrapper STREQUAL dorvi_vst3_tu)
        file (COPY_FILE "${dorvi_vst3_tu}" "${dorvi_guarded_dir}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)
    endif()

    # The copy's own "../utility/..." includes resolve against the installed module.
    get_target_property (dorvi_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list (TRANSFORM dorvi_all_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$"
          "${dorvi_guarded_dir}/juce_audio_plugin_client_VST3.cpp")
    set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${dorvi_all_sources})
    target_include_directories (juce_audio_plugin_client_VST3 INTERFACE "${dorvi_client_dir}/VST3")

    # So that the same check holds wherever the wrapper is dependency-scanned.
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dorvi_wrapper}")
endif()
