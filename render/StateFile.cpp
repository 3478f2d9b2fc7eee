#include "render/StateFile.h"

#include "dsp/ExactlyEqual.h"
#include "processor/PluginProcessor.h"

namespace render
{

namespace
{
    // Larger than any state chunk DORVI writes by far.
    constexpr juce::int64 kMaxStateBytes = 16 * 1024 * 1024;

    /** A plain decimal number: a sign, digits with at most one point, an exponent. No names
        (nan, inf), no comma, no spaces, nothing after it. */
    bool isPlainNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        for (; p.isDigit(); ++p)
            ++digits;
        if (*p == '.')
            for (++p; p.isDigit(); ++p)
                ++digits;
        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (! p.isDigit())
                return false;
            while (p.isDigit())
                ++p;
        }

        return p.isEmpty();
    }

    /** Why a parameter's value as written cannot be taken; nothing when it can. */
    std::optional<juce::String> valueProblem (const juce::RangedAudioParameter& parameter, const juce::String& text)
    {
        const auto quotedValue = parameter.getParameterID() + "=\"" + text + "\"";

        if (! isPlainNumber (text) || ! std::isfinite (text.getDoubleValue()))
            return quotedValue + " is not a number";

        const auto value = text.getDoubleValue();

        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            if (! dorvi::exactlyEqual (value, 0.0) && ! dorvi::exactlyEqual (value, 1.0))
                return quotedValue + " is neither 0 nor 1";

            return std::nullopt;
        }

        const auto& range = parameter.getNormalisableRange();
        if (value < static_cast<double> (range.start) || value > static_cast<double> (range.end))
            return quotedValue + " is outside " + juce::String (range.start) + " to " + juce::String (range.end);

        return std::nullopt;
    }

    Outcome checkValues (DorviAudioProcessor& processor, const juce::File& file, const juce::MemoryBlock& chunk)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));

        if (xml == nullptr)
            return fileFailure (quoted (file) + " is not a DORVI state chunk");

        for (const auto* element : xml->getChildIterator())
        {
            const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (
                processor.apvts.getParameter (element->getStringAttribute ("id")));

            if (parameter == nullptr)
                continue;

            // Every copy of the value counts: a repeated attribute is as much the file as the first.
            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (element->getAttributeName (i) == "value")
                    if (auto problem = valueProblem (*parameter, element->getAttributeValue (i)))
                        return fileFailure (quoted (file) + " is damaged: " + *problem);
        }

        return std::nullopt;
    }
} // namespace

Outcome loadStateFile (DorviAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock chunk;

    if (file.getSize() > kMaxStateBytes || ! file.loadFileAsData (chunk))
        return fileFailure ("cannot read " + quoted (file) + " as a state chunk");

    // The processor's loader checks the chunk's text before any XML parser sees it.
    if (chunk.getSize() > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! processor.restoreState (chunk.getData(), static_cast<int> (chunk.getSize())))
        return fileFailure (quoted (file) + " is not a DORVI state chunk");

    return checkValues (processor, file, chunk);
}

} // namespace render
