#pragma once

#include "embed/ReaperEmbedInterface.h"

#include <juce_graphics/juce_graphics.h>

/** Where the strip puts things, in logical units (pixels / scale), inside a 2-unit margin.
    A wide strip (w ≥ 1.5 h) has the knob at the left and the text beside it; a tall one has the
    knob on top and the text below. The bar area at the bottom holds one bar per channel shown,
    one unit apart. */
struct EmbedLayout
{
    float scale = 1.0f;
    float width = 0.0f, height = 0.0f;
    bool wide = false;
    juce::Rectangle<float> knob, line1, line2, bar;
    int bars = 1;
    juce::Justification justification = juce::Justification::centred;

    /** REAPER's strip: one bar, the size and scale REAPER gives. */
    static EmbedLayout of (const reaper::DrawInfo& info);

    /** A strip of this many pixels at this scale with `bars` bars (1 or 2). */
    static EmbedLayout of (int pixelWidth, int pixelHeight, float scale, int bars);

    /** The area of bar `index` (0 = left or mono) inside `bar`. */
    juce::Rectangle<float> barRow (int index) const;

    static constexpr float kBarGap = 1.0f;
    /** Room the texts keep from the strip's side edges, beyond the 2-unit border: text fitted to
        its line (squeezed when long) would otherwise touch the edge ("dB" at Ardour's strip width). */
    static constexpr float kTextMargin = 3.0f;
};
