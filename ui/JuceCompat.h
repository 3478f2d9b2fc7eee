#pragma once

#include <juce_graphics/juce_graphics.h>

/** The few calls that differ between JUCE 7 and JUCE 8 (FontOptions, GlyphArrangement's string
    width). Nothing else in the code base tests the JUCE version. */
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

} // namespace ui::compat
