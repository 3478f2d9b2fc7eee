# The test build: the JUCE checks it turns on, and the tests and benchmarks themselves.

function (dorvi_configure_test_build target)
    if (DORVI_BUILD_TESTS)
        # The test build reports leaked JUCE objects and failed assertions (logged) even when
        # optimised; what users install has neither.
        target_compile_definitions (${target} PUBLIC JUCE_CHECK_MEMORY_LEAKS=1 JUCE_LOG_ASSERTIONS=1 JUCE_MODAL_LOOPS_PERMITTED=1)
    endif()
endfunction()

# Called from the top-level file, so that ctest finds the tests from the build's root.
macro (dorvi_add_test_directories)
    if (DORVI_BUILD_TESTS)
        enable_testing()
        add_subdirectory (tests)
        add_subdirectory (bench)
    endif()
endmacro()
