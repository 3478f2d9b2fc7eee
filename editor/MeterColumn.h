#pragma once

#include "editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

/** What the column shows at one moment: one bar on a mono track, two otherwise. */
struct MeterReading
{
    int numBars = 2;
    float levelDb[2] { -100.0f, -100.0f };
    float maxLinear = 0.0f;
};

/** The true-peak column: a linear dB scale from +3 dBTP (0, the top) to −60 dBTP (1, the
    bottom); anything below −60 sits at the bottom. */
float dbToMeterPosition (float db);

/** One tick of a bar's ballistics: jumps up to a new peak at once, else falls by 2/3 dB.
    A peak of 0 (nothing since the last tick) counts as −1000 dB. */
float meterLevelAfterTick (float displayedDb, float peak);

/** Caption, scale, one or two bars with the −1 dBTP marker, and the held-maximum readout. */
void paintMeterColumn (juce::Graphics& g, const EditorLayout& layout, const MeterReading& reading);

/** The readout text for a held maximum: "−∞" below −99 dBTP or at 0, then " dBTP". */
juce::String meterReadoutText (float maxLinear);
