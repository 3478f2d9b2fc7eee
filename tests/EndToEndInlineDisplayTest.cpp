// Ardour's inline display, as a host sees it: DORVI's built LV2 loaded through lilv with Ardour's
// queue_draw, asked for pictures at the widths Ardour's mixer strips have.

#include "embed/EmbedLayout.h"
#include "embed/StripFace.h"
#include "support/LilvDorvi.h"
#include "support/SurfacePixels.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
constexpr std::uint32_t kArdourMaxHeight = 112; // what Ardour allows at its default scale

std::unique_ptr<LilvDorvi> load (bool offerQueueDraw = true)
{
    return std::make_unique<LilvDorvi> (juce::File (DORVI_LV2_BUNDLE), DORVI_LV2_URI, offerQueueDraw);
}

/** Pixels of this colour inside an area of the picture. */
int count (const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour, int tolerance = 0)
{
    int n = 0;
    const auto r = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += nearColour (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

/** How far a bar reaches, as a fraction of its width: its last accent or warning pixel. */
float barReach (const juce::Image& image, juce::Rectangle<float> bar)
{
    const int y = juce::roundToInt (bar.getCentreY() - 0.5f);
    int reach = 0;
    for (int x = juce::roundToInt (bar.getX()); x < juce::roundToInt (bar.getRight()); ++x)
    {
        const auto c = image.getPixelAt (x, y);
        if (nearColour (c, ui::palette::accent, 8) || nearColour (c, ui::palette::warning, 8))
            reach = x + 1 - juce::roundToInt (bar.getX());
    }
    return static_cast<float> (reach) / bar.getWidth();
}

/** Runs `seconds` of audio in real time, drawing whenever the plug-in asks, as Ardour does. */
void play (LilvDorvi& dorvi, float left, float right, double seconds, std::uint32_t width = 120)
{
    const int blocks = static_cast<int> (seconds * 48000.0 / LilvDorvi::kMaxBlock);
    for (int i = 0; i < blocks; ++i)
    {
        const int before = dorvi.queueDraws.load();
        dorvi.runSine (left, right, LilvDorvi::kMaxBlock);
        if (dorvi.queueDraws.load() != before)
            dorvi.render (width, kArdourMaxHeight);
        juce::Thread::sleep (10);
    }
}
} // namespace

TEST (InlineDisplay, TheBundleDeclaresTheInterfaceAndQueueDraw)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();
    EXPECT_TRUE (dorvi->declaresExtensionData (inlinedisplay::kInterfaceUri));
    EXPECT_TRUE (dorvi->declaresOptionalFeature (inlinedisplay::kQueueDrawUri));
}

TEST (InlineDisplay, OfferedOnlyToAHostThatGivesQueueDraw)
{
    const auto with = load (true);
    ASSERT_TRUE (with->loaded()) << with->failure();
    ASSERT_NE (with->inlineDisplay(), nullptr);
    EXPECT_NE (with->inlineDisplay()->render, nullptr);

    const auto without = load (false);
    ASSERT_TRUE (without->loaded()) << without->failure();
    EXPECT_EQ (without->inlineDisplay(), nullptr);
}

TEST (InlineDisplay, RendersAtArdoursStripWidthsWithABoundedHeight)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();

    struct Case
    {
        std::uint32_t width, maxHeight;
        int height;
    };

    // Half the width, within what the host allows.
    for (const auto& c : { Case { 60, 112, 30 }, Case { 90, 112, 45 }, Case { 120, 112, 60 }, Case { 200, 112, 100 },
                           Case { 300, 112, 112 }, Case { 300, 60, 60 }, Case { 120, 20, 20 } })
    {
        const inlinedisplay::ImageSurface* surface = nullptr;
        const auto image = dorvi->render (c.width, c.maxHeight, &surface);
        ASSERT_NE (surface, nullptr) << c.width;
        EXPECT_EQ (surface->width, static_cast<int> (c.width));
        EXPECT_EQ (surface->height, c.height) << c.width << " x " << c.maxHeight;
        EXPECT_GE (surface->stride, 4 * surface->width);

        // Opaque throughout: Ardour lays it over its own strip.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    }

    const inlinedisplay::ImageSurface* none = nullptr;
    dorvi->render (0, 112, &none);
    EXPECT_EQ (none, nullptr) << "no width";
    dorvi->render (120, 0, &none);
    EXPECT_EQ (none, nullptr) << "no height";
}

TEST (InlineDisplay, APictureAtRestIsTheStripsOwnDrawing)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();
    dorvi->runSine (0.0f, 0.0f, 256);
    const auto picture = dorvi->render (80, kArdourMaxHeight);
    ASSERT_TRUE (picture.isValid());

    // The same face drawn here by the strip's code at Ardour's normal scale: trim 0 dB, no
    // maximum, both bars empty.
    StripFace face;
    face.ceilingMark = true;
    const auto layout = EmbedLayout::of (80, 40, 1.0f, 2);
    juce::Image expected (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (expected);
        face.paint (g, layout);
    }

    EXPECT_EQ (differingPixels (picture, expected), 0);
}

TEST (InlineDisplay, EachChannelHasItsBarAndALoudSignalFillsIt)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();
    const auto layout = EmbedLayout::of (120, 60, 1.0f, 2);

    dorvi->runSine (0.0f, 0.0f, 512);
    const auto silent = dorvi->render (120, kArdourMaxHeight);
    EXPECT_EQ (barReach (silent, layout.barRow (0)), 0.0f);
    EXPECT_EQ (barReach (silent, layout.barRow (1)), 0.0f);

    // Left at −6 dBFS, right at −30: each bar on the −60..+3 dB scale.
    dorvi->runSine (0.5f, 0.0316f, 512);
    const auto loud = dorvi->render (120, kArdourMaxHeight);
    EXPECT_NEAR (barReach (loud, layout.barRow (0)), ui::meterScale::fillFraction (-6.02f), 0.03f);
    EXPECT_NEAR (barReach (loud, layout.barRow (1)), ui::meterScale::fillFraction (-30.0f), 0.03f);
    EXPECT_GT (count (loud, layout.bar, ui::palette::accent), count (silent, layout.bar, ui::palette::accent));
}

TEST (InlineDisplay, AMaximumAboveZeroDbtpTurnsTheReadoutRed)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();
    const auto layout = EmbedLayout::of (120, 60, 1.0f, 2);

    dorvi->runSine (0.8f, 0.8f, 512);
    const auto below = dorvi->render (120, kArdourMaxHeight);
    EXPECT_EQ (count (below, layout.line2, ui::palette::warning, 40), 0);
    EXPECT_GT (count (below, layout.line2, ui::palette::textMuted, 40), 0);

    dorvi->runSine (1.4f, 0.2f, 512);
    const auto above = dorvi->render (120, kArdourMaxHeight);
    EXPECT_GT (count (above, layout.line2, ui::palette::warning, 40), 5);
    EXPECT_EQ (count (above, layout.line2, ui::palette::textMuted, 40), 0);
}

TEST (InlineDisplay, AsksForPicturesWhileTheMeterMovesAndNeverAtRest)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();

    // Moving: at most about 30 a second of audio.
    play (*dorvi, 0.5f, 0.5f, 1.0);
    const int moving = dorvi->queueDraws.exchange (0);
    EXPECT_GE (moving, 10);
    EXPECT_LE (moving, 32);

    // Silence: the bars fall 20 dB a second and rest below −60 dB within 3.5 s; then nothing.
    play (*dorvi, 0.0f, 0.0f, 3.5);
    EXPECT_GT (dorvi->queueDraws.exchange (0), 0) << "the falling bars are pictures too";
    play (*dorvi, 0.0f, 0.0f, 1.0);
    EXPECT_EQ (dorvi->queueDraws.exchange (0), 0);

    // A new trim at rest is one new picture.
    dorvi->setTrim (-6.0f);
    play (*dorvi, 0.0f, 0.0f, 0.5);
    EXPECT_EQ (dorvi->queueDraws.exchange (0), 1);
}

// Ardour at 200 % gives the display twice the width (and allows twice the height): the whole
// picture, text included, is drawn at twice the size. The text stayed 9-10 px tall beside
// Ardour's own doubled labels.
TEST (InlineDisplay, TextGrowsWithTheWidthArdourGives)
{
    const auto dorvi = load();
    ASSERT_TRUE (dorvi->loaded()) << dorvi->failure();

    // How tall the trim's text stands: the rows of its line, right of the knob, with two pixels
    // or more a third of the way from the background to the text's colour. The line is the
    // strip's at Ardour's normal scale (80 × 40), as many times larger as the picture is.
    const auto textHeight = [&dorvi] (std::uint32_t width, std::uint32_t maxHeight) {
        const inlinedisplay::ImageSurface* surface = nullptr;
        const auto image = dorvi->render (width, maxHeight, &surface);
        const float scale = static_cast<float> (width) / 80.0f;
        const auto line = EmbedLayout::of (80, 40, 1.0f, 2).line1 * scale;
        const float background = ui::palette::background.getPerceivedBrightness();
        const float threshold = background + (ui::palette::text.getPerceivedBrightness() - background) / 3.0f;
        int rows = 0;
        for (int y = juce::roundToInt (line.getY()); y < juce::roundToInt (line.getBottom()); ++y)
        {
            int bright = 0;
            for (int x = image.getWidth() / 2; x < image.getWidth(); ++x)
                bright += image.getPixelAt (x, y).getPerceivedBrightness() > threshold ? 1 : 0;
            rows += bright >= 2 ? 1 : 0;
        }
        return rows;
    };

    const int normal = textHeight (80, kArdourMaxHeight);
    const int doubled = textHeight (160, 2 * kArdourMaxHeight);
    ASSERT_GT (normal, 4);
    EXPECT_NEAR (static_cast<double> (doubled) / normal, 2.0, 0.35) << normal << " rows at 80 px wide, " << doubled << " at 160";
}
