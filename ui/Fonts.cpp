/*
 * Builds the bold and monospaced fonts through compat::makeFont, which hides the differences
 * between JUCE versions.
 */
#include "ui/Fonts.h"

#include "ui/JuceCompat.h"

namespace ui
{

juce::Font boldFont (float height) { return compat::makeFont ({}, height, "Bold"); }

juce::Font monoFont (float height) { return compat::makeFont (juce::Font::getDefaultMonospacedFontName(), height, "Regular"); }

} // namespace ui
