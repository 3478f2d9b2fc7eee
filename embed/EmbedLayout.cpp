/*
 * Computes the strip's rectangles from a pixel size and scale. Every result is in logical units
 * inside a 2-unit margin, so callers scale the graphics context before painting with it.
 */
#include "embed/EmbedLayout.h"

namespace
{
/** The height of the bar area: each bar 8 % of `room` but at least 2 units, within `room`. */
float barAreaHeight (float room, int bars)
{
    const float n = static_cast<float> (bars);
    return juce::jmin (room, n * juce::jmax (0.08f * room, 2.0f) + (n - 1.0f) * EmbedLayout::kBarGap);
}
} // namespace

EmbedLayout EmbedLayout::of (const reaper::DrawInfo& info)
{
    // A dpi of 256 means scale 1, so 512 gives 2; a zero or negative dpi falls back to 1.
    return of (info.width, info.height, info.dpi > 0 ? static_cast<float> (info.dpi) / 256.0f : 1.0f, 1);
}

EmbedLayout EmbedLayout::of (int pixelWidth, int pixelHeight, float scale, int bars)
{
    EmbedLayout l;
    l.scale = scale;
    l.bars = juce::jlimit (1, 2, bars);
    l.width = static_cast<float> (pixelWidth) / l.scale;
    l.height = static_cast<float> (pixelHeight) / l.scale;
    l.wide = l.width >= 1.5f * l.height;

    const float iw = juce::jmax (l.width - 4.0f, 0.0f);
    const float ih = juce::jmax (l.height - 4.0f, 0.0f);

    if (l.wide)
    {
        // Wide: the knob takes up to 40 % of the inner width but no more than the inner height. At
        // 120 × 40 pixels and scale 1, iw = 116 and ih = 36, so kw = 36, the text column starts at
        // x = 42 with width 76, and a bar 2.88 high sits at its bottom.
        const float kw = juce::jmin (0.4f * iw, ih);
        l.knob = { 2.0f, 2.0f, kw, ih };

        const float gap = juce::jmin (iw - kw, 4.0f);
        const float x = 2.0f + kw + gap;
        const float cw = iw - kw - gap;
        const float g = barAreaHeight (ih, l.bars);
        l.bar = { x, 2.0f + ih - g, cw, g };

        const float t = (ih - g) / 2.0f;
        const float tw = juce::jmax (cw - kTextMargin, 0.0f);
        l.line1 = { x, 2.0f, tw, t };
        l.line2 = { x, 2.0f + t, tw, ih - g - t };
        l.justification = juce::Justification::centredLeft;
    }
    else
    {
        const float k = juce::jmin (0.6f * ih, iw);
        const float k1 = juce::jmin (ih, k);
        l.knob = { 2.0f + (iw - k) / 2.0f, 2.0f + (k1 - k) / 2.0f, k, k };

        const float r = ih - k1;
        const float g = barAreaHeight (r, l.bars);
        l.bar = { 2.0f, 2.0f + ih - g, iw, g };

        const float r2 = r - g;
        const float t = juce::jmin (r2, r2 / 2.0f);
        const float tw = juce::jmax (iw - 2.0f * kTextMargin, 0.0f);
        const float tx = 2.0f + (iw - tw) / 2.0f;
        l.line1 = { tx, 2.0f + k1, tw, t };
        l.line2 = { tx, 2.0f + k1 + t, tw, r2 - t };
        l.justification = juce::Justification::centred;
    }

    return l;
}

juce::Rectangle<float> EmbedLayout::barRow (int index) const
{
    if (bars < 2)
        return bar;

    // Two rows share the bar with kBarGap between them, index 0 on top: a 5-unit bar gives rows 2
    // high, the second starting 3 units down.
    const float each = juce::jmax (0.0f, (bar.getHeight() - kBarGap) / 2.0f);
    return bar.withHeight (each).translated (0.0f, index == 0 ? 0.0f : each + kBarGap);
}
