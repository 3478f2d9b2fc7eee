#pragma once

#include "embed/ReaperEmbedInterface.h"

#include <juce_graphics/juce_graphics.h>

/** Where the strip puts things, in logical units (pixels / scale), inside a 2-unit margin.
    A wide strip (w ≥ 1.5 h) has the knob at the left and the text beside it; a tall one has the
    knob on top and the text below. */
struct EmbedLayout
{
    float scale = 1.0f;
    float width = 0.0f, height = 0.0f;
    bool wide = false;
    juce::Rectangle<float> knob, line1, line2, bar;
    juce::Justification justification = juce::Justification::centred;

    static EmbedLayout of (const reaper::DrawInfo& info);
};
