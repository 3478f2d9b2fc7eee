# JUCE's recommended warnings for the project's own sources only: JUCE's module sources are
# compiled into the same target and are not ours to keep warning-free.
get_target_property (DORVI_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)

option (DORVI_WERROR "Treat warnings in the project's own sources as errors" ON)

function (dorvi_own_warnings)
    set (flags ${DORVI_WARNING_FLAGS})
    if (DORVI_WERROR)
        list (APPEND flags -Werror)
    endif()
    set_property (SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${flags})
endfunction()
