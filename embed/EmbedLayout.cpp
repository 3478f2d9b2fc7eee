#include "embed/EmbedLayout.h"

EmbedLayout EmbedLayout::of (const reaper::DrawInfo& info)
{
    EmbedLayout l;
    l.scale = info.dpi > 0 ? static_cast<float> (info.dpi) / 256.0f : 1.0f;
    l.width = static_cast<float> (info.width) / l.scale;
    l.height = static_cast<float> (info.height) / l.scale;
    l.wide = l.width >= 1.5f * l.height;

    const float iw = juce::jmax (l.width - 4.0f, 0.0f);
    const float ih = juce::jmax (l.height - 4.0f, 0.0f);

    if (l.wide)
    {
        const float kw = juce::jmin (0.4f * iw, ih);
        l.knob = { 2.0f, 2.0f, kw, ih };

        const float gap = juce::jmin (iw - kw, 4.0f);
        const float x = 2.0f + kw + gap;
        const float cw = iw - kw - gap;
        const float g = juce::jmin (ih, juce::jmax (0.08f * ih, 2.0f));
        l.bar = { x, 2.0f + ih - g, cw, g };

        const float t = (ih - g) / 2.0f;
        l.line1 = { x, 2.0f, cw, t };
        l.line2 = { x, 2.0f + t, cw, ih - g - t };
        l.justification = juce::Justification::centredLeft;
    }
    else
    {
        const float k = juce::jmin (0.6f * ih, iw);
        const float k1 = juce::jmin (ih, k);
        l.knob = { 2.0f + (iw - k) / 2.0f, 2.0f + (k1 - k) / 2.0f, k, k };

        const float r = ih - k1;
        const float g = juce::jmin (r, juce::jmax (0.08f * r, 2.0f));
        l.bar = { 2.0f, 2.0f + ih - g, iw, g };

        const float r2 = r - g;
        const float t = juce::jmin (r2, r2 / 2.0f);
        l.line1 = { 2.0f, 2.0f + k1, iw, t };
        l.line2 = { 2.0f, 2.0f + k1 + t, iw, r2 - t };
        l.justification = juce::Justification::centred;
    }

    return l;
}
