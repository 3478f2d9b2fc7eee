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
    // A text box only ever holds valid text.
    const auto* bytes = reinterpret_cast<const char*> (data);
    // Input that is not valid UTF-8 is skipped.
    if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size)))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (size));

    if (const auto value = DorviEditor::parseTypedTrim (text))
    {
        // Any parsed value outside −24…24, or any value that is not finite, stops the run.
        if (! (std::isfinite (*value) && *value >= -24.0f && *value <= 24.0f))
            std::abort();

        auto& processor = fuzz::processor();
        // The value is applied through its normalised form, and then the parameters are checked.
        processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (*value));
        fuzz::checkParameters (processor);
    }

    return 0;
}
