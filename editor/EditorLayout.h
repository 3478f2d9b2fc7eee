#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor puts things in the Body's design space: computed from the Body's size
    alone, so the window, the painting and the tests all read the same rectangles. */
struct EditorLayout
{
    static constexpr int kHeaderHeight = 48;
    static constexpr int kFooterHeight = 26;
    static constexpr int kValueBoxWidth = 110;

    /** Painted strips across the whole width, at the top and at the bottom. */
    juce::Rectangle<int> header, footer;

    juce::Rectangle<int> infoButton, langButton;
    juce::Rectangle<int> trimKnob, balanceKnob;
    juce::Rectangle<int> invLButton, invRButton, monoButton;

    /** The strips under the knobs that show their values. */
    juce::Rectangle<int> trimValueArea, balanceValueArea;

    /** The trim value box: over the painted value, 110 units wide, centred in its strip. */
    juce::Rectangle<int> valueBoxArea;

    /** The whole meter column (also the meter's click area), its bars and its readout. */
    juce::Rectangle<int> meterArea, meterBarArea, readoutArea;

    static EditorLayout of (int width, int height);
};

/** How much a control that does nothing on a mono track shows of itself there. */
constexpr float kDimmedAlpha = 0.35f;
