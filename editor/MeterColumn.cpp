#include "editor/MeterColumn.h"

#include "editor/DorviEditor.h"
#include "editor/EditorTexts.h"
#include "processor/ValueFormat.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
constexpr float kTopDb = 3.0f;
constexpr float kBottomDb = -60.0f;
constexpr float kFallPerTickDb = 0.6666667f;
constexpr float kBarGap = 6.0f;
constexpr float kScaleMarks[] { 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -60.0f };
} // namespace

float dbToMeterPosition (float db)
{
    if (db < kBottomDb)
        return 1.0f;

    return (juce::jmin (db, kTopDb) - kTopDb) / (kBottomDb - kTopDb);
}

float meterLevelAfterTick (float displayedDb, float peak)
{
    const float peakDb = peak > 0.0f ? 20.0f * std::log10 (peak) : -1000.0f;
    return juce::jmax (displayedDb - kFallPerTickDb, peakDb);
}

juce::String meterReadoutText (float maxLinear) { return formatPeakDb (maxLinear) + " dBTP"; }

void paintMeterColumn (juce::Graphics& g, const DorviEditor& editor)
{
    using namespace ui;
    const auto& area = editor.meterArea;
    const auto bars = editor.meterBarArea.toFloat();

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

    const int numBars = editor.processorRef.getTotalNumInputChannels() == 1 ? 1 : 2;
    const float barWidth = numBars == 2 ? (bars.getWidth() - kBarGap) / 2.0f : bars.getWidth();
    const float top = bars.getY(), height = bars.getHeight(), bottom = top + height;
    const float zero = top + height * 3.0f / 63.0f;

    for (int i = 0; i < numBars; ++i)
    {
        const float x = bars.getX() + static_cast<float> (i) * (barWidth + kBarGap);
        const float level = editor.displayDb[i];
        const float y = top + height * dbToMeterPosition (level);

        g.setColour (palette::control);
        g.fillRect (x, top, barWidth, height);

        if (level > kBottomDb)
        {
            const float fillTop = juce::jmax (zero, y);
            g.setColour (palette::accent);
            g.fillRect (x, fillTop, barWidth, juce::jmax (bottom - fillTop, 0.0f));

            if (zero > y)
            {
                g.setColour (palette::warning);
                g.fillRect (x, y, barWidth, zero - y);
            }
        }

        g.setColour (palette::sand.withAlpha (0.7f));
        g.fillRect (x, top + height * 4.0f / 63.0f, barWidth, 1.0f);
    }

    const float maxLinear = editor.processorRef.peakMax.load();
    const auto readout = editor.readoutArea.toFloat();
    g.setColour (palette::control);
    g.fillRoundedRectangle (readout, 4.0f);
    g.setColour (maxLinear > 1.0f ? palette::warning : palette::text);
    g.setFont (monoFont (13.0f));
    g.drawText (meterReadoutText (maxLinear), readout, juce::Justification::centred, true);
}
