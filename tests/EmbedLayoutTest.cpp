#include "embed/EmbedLayout.h"
#include "support/EmbedBitmap.h"

#include <gtest/gtest.h>

TEST (EmbedLayout, WideAndTallExamples)
{
    const auto wide = EmbedLayout::of (drawInfo (300, 60, 256));
    EXPECT_TRUE (wide.wide);
    EXPECT_EQ (wide.knob, juce::Rectangle<float> (2.0f, 2.0f, 56.0f, 56.0f));
    EXPECT_FLOAT_EQ (wide.line1.getX(), 62.0f);
    EXPECT_FLOAT_EQ (wide.line1.getWidth(), 233.0f);
    EXPECT_FLOAT_EQ (wide.bar.getHeight(), 4.48f);
    EXPECT_FLOAT_EQ (wide.bar.getY(), 53.52f);
    EXPECT_FLOAT_EQ (wide.line1.getHeight(), 25.76f);
    EXPECT_FLOAT_EQ (wide.line2.getHeight(), 25.76f);
    EXPECT_FLOAT_EQ (wide.line2.getY(), 27.76f);
    EXPECT_EQ (wide.justification, juce::Justification::centredLeft);

    const auto tall = EmbedLayout::of (drawInfo (60, 120, 512));
    EXPECT_FALSE (tall.wide);
    EXPECT_FLOAT_EQ (tall.scale, 2.0f);
    EXPECT_FLOAT_EQ (tall.width, 30.0f);
    EXPECT_FLOAT_EQ (tall.height, 60.0f);
    EXPECT_EQ (tall.knob, juce::Rectangle<float> (2.0f, 2.0f, 26.0f, 26.0f));
    EXPECT_FLOAT_EQ (tall.bar.getHeight(), 2.4f);
    EXPECT_FLOAT_EQ (tall.line1.getHeight(), 13.8f);
    EXPECT_FLOAT_EQ (tall.line2.getHeight(), 13.8f);
    EXPECT_EQ (tall.justification, juce::Justification::centred);

    EXPECT_FLOAT_EQ (EmbedLayout::of (drawInfo (100, 50, 0)).scale, 1.0f) << "no dpi given";
}

// Ardour's strip shows a bar per channel: each as high as the single bar, one unit apart, the
// text above taking what is left.
TEST (EmbedLayout, TwoBarsStackInTheBarArea)
{
    const auto one = EmbedLayout::of (120, 60, 1.0f, 1);
    const auto two = EmbedLayout::of (120, 60, 1.0f, 2);
    EXPECT_TRUE (two.wide);
    EXPECT_EQ (two.knob, one.knob);
    EXPECT_FLOAT_EQ (two.bar.getHeight(), 2.0f * 4.48f + 1.0f);
    EXPECT_EQ (two.barRow (0), juce::Rectangle<float> (two.bar.getX(), 48.04f, two.bar.getWidth(), 4.48f));
    EXPECT_FLOAT_EQ (two.barRow (1).getY(), 53.52f);
    EXPECT_FLOAT_EQ (two.barRow (1).getBottom(), 58.0f);
    EXPECT_FLOAT_EQ (two.line2.getBottom(), two.bar.getY());
    EXPECT_EQ (one.barRow (0), one.bar);

    // Tall: below the knob, the bars never take more than the room left.
    const auto tall = EmbedLayout::of (40, 30, 1.0f, 2);
    EXPECT_FALSE (tall.wide);
    EXPECT_LE (tall.bar.getBottom(), 28.0f + 1e-4f);
    EXPECT_GE (tall.barRow (0).getHeight(), 0.0f);
}

// Text is fitted to its line, squeezed when long ("−17,72 dB" at Ardour's default strip width):
// the lines end short of the strip's edges, so no text ever touches them.
TEST (EmbedLayout, TextsKeepAMarginToTheStripsEdges)
{
    struct Size
    {
        int width, height, bars;
    };

    for (const auto& size :
         { Size { 86, 43, 2 }, Size { 120, 60, 2 }, Size { 300, 60, 1 }, Size { 60, 120, 1 }, Size { 40, 80, 2 } })
    {
        const auto l = EmbedLayout::of (size.width, size.height, 1.0f, size.bars);
        for (const auto& line : { l.line1, l.line2 })
        {
            EXPECT_LE (line.getRight(), l.width - 2.0f - EmbedLayout::kTextMargin + 1e-4f) << size.width << " x " << size.height;
            EXPECT_GE (line.getX(), 2.0f) << size.width << " x " << size.height;
        }
    }
}
