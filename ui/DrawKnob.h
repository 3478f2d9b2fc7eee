#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

/** The knob face shared by the editor and the REAPER strip: a 270° track, a value arc that grows
    from twelve o'clock toward the value, a cap and a pointer. Only the arc and the pointer take
    `alpha`; `proportion` is the normalised value, 0..1. */
void drawKnob (juce::Graphics& g, juce::Colour valueColour, juce::Rectangle<float> area, float proportion, float alpha);

} // namespace ui
