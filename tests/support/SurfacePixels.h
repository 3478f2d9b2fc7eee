#pragma once

#include "embed/InlineDisplayInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <cstring>

/** An inline display's surface as a JUCE image: cairo's ARGB32 and JUCE's ARGB are the same
    native 32-bit words. */
inline juce::Image imageOf (const inlinedisplay::ImageSurface& surface)
{
    juce::Image image (juce::Image::ARGB, surface.width, surface.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < surface.height; ++y)
        std::memcpy (pixels.getLinePointer (y), surface.data + y * surface.stride, static_cast<size_t> (surface.width) * 4);
    return image;
}

/** How many pixels two pictures of the same size do not share. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

/** Whether two colours are the same, or near (anti-aliased text). */
inline bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
