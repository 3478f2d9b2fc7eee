#include "embed/InlineDisplay.h"

#include "dsp/ExactlyEqual.h"
#include "embed/EmbedLayout.h"
#include "embed/StripFace.h"
#include "processor/PluginProcessor.h"
#include "ui/MeterScale.h"

#include <cmath>
#include <limits>

namespace
{
/** The lowest block peak a bar shows at all. */
const float kBottomPeak = juce::Decibels::decibelsToGain (ui::meterScale::kBottomDb);
} // namespace

InlineDisplay::InlineDisplay (DorviAudioProcessor& p, inlinedisplay::QueueDraw hostIn, double sampleRate)
    : processor (p), host (hostIn), shownDb { ui::meterScale::kSilenceDb, ui::meterScale::kSilenceDb },
      shownTrim (std::numeric_limits<float>::quiet_NaN()),
      framesPerRedraw (static_cast<std::uint32_t> (juce::jmax (1.0, std::round (sampleRate / kRedrawsPerSecond)))),
      framesSinceRedraw (framesPerRedraw)
{}

int InlineDisplay::heightFor (std::uint32_t width, std::uint32_t maxHeight)
{
    const auto half = (juce::jmin (width, static_cast<std::uint32_t> (kMaxWidth)) + 1) / 2;
    return static_cast<int> (juce::jmin (half, maxHeight, static_cast<std::uint32_t> (kMaxHeight)));
}

int InlineDisplay::channels() const { return juce::jlimit (1, 2, processor.getTotalNumOutputChannels()); }

void InlineDisplay::advanceMeter()
{
    const float dt = ui::meterScale::secondsSince (lastRenderMs, clock());

    // Taken with an exchange, as REAPER's strip takes them: every block's peak since the last
    // picture reaches a bar, and the editor's own values are left alone.
    for (int c = 0; c < 2; ++c)
        shownDb[c] = ui::meterScale::afterFall (shownDb[c], dt, processor.embedPeak[c].exchange (0.0f));
}

const inlinedisplay::ImageSurface* InlineDisplay::render (std::uint32_t width, std::uint32_t maxHeight)
{
    const int w = static_cast<int> (juce::jmin (width, static_cast<std::uint32_t> (kMaxWidth)));
    const int h = heightFor (width, maxHeight);

    if (w <= 0 || h <= 0)
        return nullptr;

    advanceMeter();

    const auto& trimParam = *processor.trimParam;
    const int bars = channels();

    StripFace face;
    face.trimDb = trimParam.get();
    face.trimProportion = trimParam.convertTo0to1 (face.trimDb);
    face.maxLinear = processor.peakMax.load();
    face.ceilingMark = true;

    // A mono instance shows its one channel; a stereo one left above right.
    face.barDb[0] = bars == 1 ? juce::jmax (shownDb[0], shownDb[1]) : shownDb[0];
    face.barDb[1] = shownDb[1];

    if (image.getWidth() != w || image.getHeight() != h)
        image = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        const auto layout = EmbedLayout::of (w, h, juce::jmax (1.0f, static_cast<float> (w) / kStripWidthAtNormalScale), bars);
        g.addTransform (juce::AffineTransform::scale (layout.scale));
        face.paint (g, layout);
    }

    publishShown (face.trimDb, face.maxLinear);

    // A software image keeps its pixels in one place for as long as it lives at this size.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    surface = { pixels.data, w, h, pixels.lineStride };
    return &surface;
}

void InlineDisplay::publishShown (float trim, float maxLinear)
{
    shownTrim.store (trim);
    shownMax.store (maxLinear);
    barsAtRest.store (shownDb[0] <= ui::meterScale::kBottomDb && shownDb[1] <= ui::meterScale::kBottomDb);
}

void InlineDisplay::afterRun (std::uint32_t frames) noexcept
{
    framesSinceRedraw = juce::jmin (framesSinceRedraw, std::numeric_limits<std::uint32_t>::max() - frames) + frames;

    if (framesSinceRedraw < framesPerRedraw)
        return;

    // What the next picture would show differently from the last one: a bar above the bottom of
    // the scale (rising or still falling), another trim, another held maximum.
    const bool changed = ! barsAtRest.load() || processor.embedPeak[0].load() > kBottomPeak
                         || processor.embedPeak[1].load() > kBottomPeak
                         || ! dorvi::exactlyEqual (processor.trimParam->get(), shownTrim.load())
                         || ! dorvi::exactlyEqual (processor.peakMax.load(), shownMax.load());

    if (! changed)
        return;

    framesSinceRedraw = 0;
    host.queueDraw (host.handle);
}
