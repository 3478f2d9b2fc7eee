/*
 * Paints the strip's plain state values into the rectangles of an EmbedLayout: the background, the
 * trim knob, the trim and true-peak text lines, one meter bar per layout bar, and the ceiling mark
 * last so it lies over the bars.
 */
#include "embed/StripFace.h"

#include "processor/ValueFormat.h"
#include "ui/DrawKnob.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
// Rounds x, y, width and height each on its own, so (10.4, 2.6, 20.6, 9.4) becomes (10, 3, 21, 9).
juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}
} // namespace

juce::String StripFace::readoutText (float maxLinear) { return formatPeakDb (maxLinear); }

void StripFace::paint (juce::Graphics& g, const EmbedLayout& layout) const
{
    using namespace ui;

    g.setColour (palette::background);
    g.fillRect (0.0f, 0.0f, layout.width, layout.height);

    auto knob = layout.knob.reduced (1.0f);
    // Keeps both sides non-negative when the knob rectangle is narrower than two units.
    knob.setSize (juce::jmax (knob.getWidth(), 0.0f), juce::jmax (knob.getHeight(), 0.0f));
    drawKnob (g, palette::sand, knob, trimProportion, 1.0f);

    g.setColour (palette::text);
    // The font is 0.8 of the line height, kept within 8..15: a height of 12 gives 9.6, a height of
    // 30 gives 15.
    g.setFont (monoFont (juce::jmin (juce::jmax (0.8f * layout.line1.getHeight(), 8.0f), 15.0f)));
    g.drawFittedText (formatDb (trimDb), rounded (layout.line1), layout.justification, 1, 0.6f);

    // A linear value above 1 means the held peak is above 0 dBTP.
    g.setColour (maxLinear > 1.0f ? palette::warning : palette::textMuted);
    g.setFont (monoFont (juce::jmin (juce::jmax (0.75f * layout.line2.getHeight(), 7.0f), 12.0f)));
    g.drawFittedText ("TP " + readoutText (maxLinear), rounded (layout.line2), layout.justification, 1, 0.6f);

    for (int i = 0; i < layout.bars; ++i)
    {
        const auto bar = layout.barRow (i);
        const float db = barDb[i];

        g.setColour (palette::control);
        g.fillRect (bar);

        if (db > meterScale::kBottomDb)
        {
            g.setColour (db > 0.0f ? palette::warning : palette::accent);
            g.fillRect (bar.withWidth (juce::jmax (0.0f, meterScale::fillFraction (db) * bar.getWidth())));
        }
    }

    if (ceilingMark)
    {
        const float x = layout.bar.getX() + meterScale::fillFraction (meterScale::kMarkDb) * layout.bar.getWidth();
        g.setColour (palette::sand.withAlpha (meterScale::kMarkAlpha));
        g.fillRect (x, layout.bar.getY(), 1.0f, layout.bar.getHeight());
    }
}
