#pragma once

#include "embed/EmbedLayout.h"
#include "ui/MeterScale.h"

#include <juce_graphics/juce_graphics.h>

/** What the compact strip shows, in REAPER's panels and in Ardour's mixer strip alike: the trim
    as a knob and a value, the held maximum true peak and a falling bar per channel. */
struct StripFace
{
    float trimDb = 0.0f;
    float trimProportion = 0.5f; // the knob's position, 0..1 along the trim's range
    float maxLinear = 0.0f; // held maximum, linear (1 = 0 dBTP)
    float barDb[2] { ui::meterScale::kSilenceDb, ui::meterScale::kSilenceDb }; // per bar of the layout
    bool ceilingMark = false; // the −1 dBTP mark across the bars

    /** "−∞" for no maximum or one below −99 dBTP, else the level with one decimal. */
    static juce::String readoutText (float maxLinear);

    /** Draws the whole face (background included) in the layout's logical units. */
    void paint (juce::Graphics& g, const EmbedLayout& layout) const;
};
