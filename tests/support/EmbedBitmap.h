#pragma once

#include "embed/ReaperEmbedInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

/** A bitmap as REAPER lends one: rows `rowSpan` pixels apart (wider than the image), bottom-up
    when flipped. Every pixel starts as a sentinel so writes outside the image show. */
struct EmbedBitmap : reaper::Bitmap
{
    static constexpr std::uint32_t kSentinel = 0xDEADBEEF;

    EmbedBitmap (int w, int h, int span, bool flip)
        : width (w), height (h), rowSpan (span), flipped (flip),
          pixels (static_cast<size_t> (std::max (span, 1) * std::max (h, 1)), kSentinel)
    {}

    std::uint32_t* getBits() override { return pixels.data(); }
    int getWidth() override { return width; }
    int getHeight() override { return height; }
    int getRowSpan() override { return rowSpan; }
    bool isFlipped() override { return flipped; }

    /** The pixel at (x, y) of the picture, y = 0 at its top, whatever the row order. */
    juce::Colour at (int x, int y) const
    {
        const int row = flipped ? height - 1 - y : y;
        return juce::Colour (pixels[static_cast<size_t> (row * rowSpan + x)]);
    }

    bool paddingUntouched() const
    {
        for (int row = 0; row < height; ++row)
            for (int x = width; x < rowSpan; ++x)
                if (pixels[static_cast<size_t> (row * rowSpan + x)] != kSentinel)
                    return false;
        return true;
    }

    int width, height, rowSpan;
    bool flipped;
    std::vector<std::uint32_t> pixels;
};

/** Which of the candidate colours the text in an area is drawn with, or -1 for an area of bare
    background. Antialiased glyphs rarely reach their full colour, so every other pixel is taken as
    the background blended some way towards a candidate; the candidate that explains the area with
    the least error is the one the text is drawn with. */
inline int textColourIn (const EmbedBitmap& bitmap, juce::Rectangle<int> area, juce::Colour background,
                         std::initializer_list<juce::Colour> candidates)
{
    std::vector<double> error (candidates.size(), 0.0);
    bool anyText = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = bitmap.at (x, y);
            if (p == background)
                continue;

            anyText = true;
            const double d[] { p.getRed() - background.getRed() + 0.0, p.getGreen() - background.getGreen() + 0.0,
                               p.getBlue() - background.getBlue() + 0.0 };
            size_t i = 0;

            for (auto c : candidates)
            {
                const double v[] { c.getRed() - background.getRed() + 0.0, c.getGreen() - background.getGreen() + 0.0,
                                   c.getBlue() - background.getBlue() + 0.0 };
                const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                const double a = vv > 0.0 ? juce::jlimit (0.0, 1.0, (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / vv) : 0.0;

                for (int k = 0; k < 3; ++k)
                    error[i] += (d[k] - a * v[k]) * (d[k] - a * v[k]);

                ++i;
            }
        }
    }

    if (! anyText)
        return -1;

    return static_cast<int> (std::min_element (error.begin(), error.end()) - error.begin());
}

inline reaper::DrawInfo drawInfo (int width, int height, int dpi = 256, int mouseX = 0, int mouseY = 0, int flags = 0,
                                  int wheel = 0)
{
    reaper::DrawInfo info {};
    info.dpi = dpi;
    info.width = width;
    info.height = height;
    info.mouseX = mouseX;
    info.mouseY = mouseY;
    info.flags = flags;
    info.mouseWheelAmount = wheel;
    return info;
}

inline Steinberg::TPtrInt ptr (const void* p) { return reinterpret_cast<Steinberg::TPtrInt> (p); }
