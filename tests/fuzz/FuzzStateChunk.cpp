// Arbitrary bytes as a restored state chunk.

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzz::processor();
    // Arbitrary bytes are restored and every parameter must still lie in its range afterwards.
    processor.setStateInformation (data, static_cast<int> (size));
    fuzz::checkParameters (processor);

    juce::MemoryBlock saved;
    // Saving right after such a restore must also complete.
    processor.getStateInformation (saved);
    return 0;
}
