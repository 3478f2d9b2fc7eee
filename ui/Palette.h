#pragma once

#include <juce_graphics/juce_graphics.h>

/** The theme's eight colours. Every painted surface takes its colour from here; shades are
    derived where they are used (brighter, withAlpha) and never stored. */
namespace ui::palette
{

inline const juce::Colour background { 0xFF0C1112 };
inline const juce::Colour panel { 0xFF131A1B };
inline const juce::Colour control { 0xFF1F2A2B };
inline const juce::Colour accent { 0xFF3CC8B4 };
inline const juce::Colour sand { 0xFFD9C9A3 };
inline const juce::Colour text { 0xFFE9E4D8 };
inline const juce::Colour textMuted { 0xFF82908F };
inline const juce::Colour warning { 0xFFFF6A4D };

} // namespace ui::palette
