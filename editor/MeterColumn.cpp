/*
 * Draws the editor's true-peak column from a MeterReading, and supplies the helpers that the
 * editor's timer and painting share. dbToMeterPosition maps a level to a fraction of the bar
 * height, meterLevelAfterTick steps a bar's ballistics once per tick, and meterReadoutText formats
 * the held maximum. paintMeterColumn reads only the layout's meter, bar and readout rectangles and
 * the reading, so it keeps no state between calls.
 */
#include "editor/MeterColumn.h"

#include "editor/EditorTexts.h"
#include "processor/ValueFormat.h"
#include "ui/Fonts.h"
#include "ui/MeterScale.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
using ui::meterScale::kBottomDb;
using ui::meterScale::kTopDb;
// Subtracted once per tick in meterLevelAfterTick, so the fall rate in dB per second depends on
// how often the caller ticks.
constexpr float kFallPerTickDb = 0.6666667f;
constexpr float kBarGap = 6.0f;
constexpr float kScaleMarks[] { 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -60.0f };
} // namespace

float dbToMeterPosition (float db)
{
    if (db < kBottomDb)
        return 1.0f;

    // Levels above kTopDb are clamped to the top, so the result stays within 0 to 1.
    return (juce::jmin (db, kTopDb) - kTopDb) / (kBottomDb - kTopDb);
}

float meterLevelAfterTick (float displayedDb, float peak)
{
    const float peakDb = ui::meterScale::peakToDb (peak);
    // Taking the larger of the fallen value and the new peak makes a rise instant and a fall
    // gradual.
    return juce::jmax (displayedDb - kFallPerTickDb, peakDb);
}

juce::String meterReadoutText (float maxLinear) { return formatPeakDb (maxLinear) + " dBTP"; }

void paintMeterColumn (juce::Graphics& g, const EditorLayout& layout, const MeterReading& reading)
{
    using namespace ui;
    const auto& area = layout.meterArea;
    const auto bars = layout.meterBarArea.toFloat();

    g.setColour (palette::textMuted);
    g.setFont (boldFont (10.0f));
    g.drawText (texts::meterCaption,
                juce::Rectangle<float> (static_cast<float> (area.getX()), static_cast<float> (area.getY()),
                                        static_cast<float> (area.getWidth()), 12.0f),
                juce::Justification::centred, true);

    g.setFont (monoFont (10.0f));
    for (float mark : kScaleMarks)
    {
        const float y = bars.getY() + bars.getHeight() * dbToMeterPosition (mark);
        g.setColour (palette::textMuted);
        g.drawText (formatDecimal (mark, 0), juce::Rectangle<float> (static_cast<float> (area.getX()), y - 6.0f, 28.0f, 12.0f),
                    juce::Justification::centredRight, true);

        g.setColour (palette::control.brighter (0.15f));
        g.drawHorizontalLine (static_cast<int> (y), bars.getX() - 3.0f, bars.getX());
    }

    // Clamped so the loop never reads past the two entries of levelDb.
    const int numBars = juce::jlimit (1, 2, reading.numBars);
    const float barWidth = numBars == 2 ? (bars.getWidth() - kBarGap) / 2.0f : bars.getWidth();
    const float top = bars.getY(), height = bars.getHeight(), bottom = top + height;
    const float zero = top + height * dbToMeterPosition (0.0f);
    const float warningLine = top + height * dbToMeterPosition (ui::meterScale::kMarkDb);

    for (int i = 0; i < numBars; ++i)
    {
        const float x = bars.getX() + static_cast<float> (i) * (barWidth + kBarGap);
        const float level = reading.levelDb[i];
        const float y = top + height * dbToMeterPosition (level);

        g.setColour (palette::control);
        g.fillRect (x, top, barWidth, height);

        // A level at or below the bottom of the scale draws only the empty track.
        if (level > kBottomDb)
        {
            // The accent part runs from the bottom up to the level but stops at the 0 dB line; any
            // part above 0 dB is drawn in the warning colour above it.
            const float fillTop = juce::jmax (zero, y);
            g.setColour (palette::accent);
            g.fillRect (x, fillTop, barWidth, juce::jmax (bottom - fillTop, 0.0f));

            if (zero > y)
            {
                g.setColour (palette::warning);
                g.fillRect (x, y, barWidth, zero - y);
            }
        }

        g.setColour (palette::sand.withAlpha (ui::meterScale::kMarkAlpha));
        g.fillRect (x, warningLine, barWidth, 1.0f);
    }

    const float maxLinear = reading.maxLinear;
    const auto readout = layout.readoutArea.toFloat();
    g.setColour (palette::control);
    g.fillRoundedRectangle (readout, 4.0f);
    // A held maximum above 1.0 linear, that is above full scale, draws the readout in the warning
    // colour.
    g.setColour (maxLinear > 1.0f ? palette::warning : palette::text);
    g.setFont (monoFont (13.0f));
    g.drawText (meterReadoutText (maxLinear), readout, juce::Justification::centred, true);
}
