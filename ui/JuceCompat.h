#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

/** The few calls that differ between JUCE 7 and JUCE 8 (FontOptions, GlyphArrangement's string
    width, the audio file writer's options). Nothing else in the code base tests the JUCE
    version. */
namespace ui::compat
{

/** A font of the given typeface name (empty: the default sans-serif), height and style name. */
inline juce::Font makeFont (const juce::String& typefaceName, float height, const juce::String& style)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, height, juce::Font::plain).withStyle (style));
#else
    const auto name = typefaceName.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : typefaceName;
    return juce::Font (name, style, height);
#endif
}

/** The default font of a height, as a plain FontOptions of that height gives it. */
inline juce::Font plainFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height));
#else
    return juce::Font (height);
#endif
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}

/** A writer for the stream, which it owns once made; on failure the stream stays with the caller.
    Metadata and quality index as the format's own createWriterFor takes them. */
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                              std::unique_ptr<juce::OutputStream>& stream, double sampleRate,
                                                              int numChannels, int bitsPerSample,
                                                              const juce::StringPairArray& metadata, int qualityIndex)
{
#if JUCE_MAJOR_VERSION >= 8
    std::unordered_map<juce::String, juce::String> values;
    for (const auto& key : metadata.getAllKeys())
        values[key] = metadata[key];

    return format.createWriterFor (stream, juce::AudioFormatWriterOptions()
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample)
                                               .withMetadataValues (values)
                                               .withQualityOptionIndex (qualityIndex));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, metadata, qualityIndex));

    if (writer != nullptr)
        stream.release();

    return writer;
#endif
}

} // namespace ui::compat
