# Tests, benchmarks and tools link the plug-in's shared-code target, so JUCE's modules are
# compiled once. They need the same definitions and include paths as that target.
function (dorvi_use_shared_code target)
    target_link_libraries (${target} PRIVATE Dorvi)
    target_compile_definitions (${target} PRIVATE
        $<TARGET_PROPERTY:Dorvi,COMPILE_DEFINITIONS>)
    target_include_directories (${target} PRIVATE
        $<TARGET_PROPERTY:Dorvi,INCLUDE_DIRECTORIES>)
    target_compile_features (${target} PRIVATE cxx_std_17)
endfunction()
