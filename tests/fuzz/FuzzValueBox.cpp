// Arbitrary text typed into the trim value box.

#include "editor/DorviEditor.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    if (const auto value = DorviEditor::parseTypedTrim (text))
    {
        if (! (std::isfinite (*value) && *value >= -24.0f && *value <= 24.0f))
            std::abort();

        static DorviAudioProcessor processor;
        processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (*value));
        fuzz::checkParameters (processor);
    }

    return 0;
}
