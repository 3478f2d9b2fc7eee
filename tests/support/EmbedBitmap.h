#pragma once

#include "embed/ReaperEmbedInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A bitmap as REAPER lends one: rows `rowSpan` pixels apart (wider than the image), bottom-up
    when flipped. Every pixel starts as a sentinel so writes outside the image show. */
struct EmbedBitmap : reaper::Bitmap
{
    static constexpr std::uint32_t kSentinel = 0xDEADBEEF;

    EmbedBitmap (int w, int h, int span, bool flip)
        : width (w), height (h), rowSpan (span), flipped (flip),
          pixels (static_cast<size_t> (std::max (span, 1) * std::max (h, 1)), kSentinel)
    {
    }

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
