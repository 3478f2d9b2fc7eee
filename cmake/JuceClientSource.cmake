# Where JUCE defines a plug-in format's client: the module's translation unit for the format, and
# the file inside it that holds the client's code (JUCE 7 keeps it in a file the translation unit
# includes, given here as `subpath` of the module folder; JUCE 8 in the translation unit itself).
function (dorvi_juce_client_source format subpath tu_var client_var)
    get_target_property (sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list (FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
    list (GET sources 0 tu)
    get_filename_component (dir "${tu}" DIRECTORY)

    set (client "${dir}/${subpath}")
    if (NOT EXISTS "${client}")
        set (client "${tu}")
    endif()

    set (${tu_var} "${tu}" PARENT_SCOPE)
    set (${client_var} "${client}" PARENT_SCOPE)
endfunction()
