// The inline display Ardour shows, as a class: its pictures against the strip's own drawing, and
// when the audio side asks the host for one, in audio time.

#include "embed/InlineDisplay.h"
#include "embed/EmbedLayout.h"
#include "embed/InstanceTable.h"
#include "embed/StripFace.h"
#include "support/ProcessorRunner.h"
#include "support/Signals.h"
#include "support/SurfacePixels.h"

#include <gtest/gtest.h>

namespace
{
double testNow = 1000.0;

struct Host
{
    int asked = 0;
    inlinedisplay::QueueDraw feature()
    {
        return { this, [] (void* self) { ++static_cast<Host*> (self)->asked; } };
    }
};

class InlineDisplayTest : public testing::Test
{
protected:
    explicit InlineDisplayTest (int channels = 2) : runner (channels)
    {
        display = std::make_unique<InlineDisplay> (*runner.processor, host.feature(), 48000.0);
        display->clock = [] { return testNow; };
    }

    /** A block of `frames` at this peak through the processor, then the audio side's look. */
    void run (float peak, std::uint32_t frames = 64)
    {
        auto buffer = ProcessorRunner::buffer (runner.processor->getTotalNumOutputChannels(), std::vector<float> (frames, peak));
        runner.process (buffer);
        display->afterRun (frames);
    }

    /** Asks over `seconds` of blocks, each answered with a picture as the host does. */
    int asksOver (double seconds, float peak)
    {
        host.asked = 0;
        for (int i = 0; i < static_cast<int> (seconds * 48000.0 / 64.0); ++i)
        {
            const int before = host.asked;
            run (peak);
            if (host.asked != before)
                picture();
        }
        return host.asked;
    }

    // At the width of Ardour's strip at its normal scale, where the picture is the face in units.
    juce::Image picture (std::uint32_t width = 80) { return imageOf (*display->render (width, 112)); }

    static juce::Image drawn (const StripFace& face, int bars, int width = 80, int height = 40)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        face.paint (g, EmbedLayout::of (width, height, 1.0f, bars));
        return image;
    }

    static StripFace faceAt (float leftDb, float rightDb, float maxLinear)
    {
        StripFace face;
        face.ceilingMark = true;
        face.maxLinear = maxLinear;
        face.barDb[0] = leftDb;
        face.barDb[1] = rightDb;
        return face;
    }

    ProcessorRunner runner;
    Host host;
    std::unique_ptr<InlineDisplay> display;
};

class MonoInlineDisplay : public InlineDisplayTest
{
protected:
    MonoInlineDisplay() : InlineDisplayTest (1) {}
};
} // namespace

TEST_F (InlineDisplayTest, BarsJumpToEachChannelsPeakAndFallTwentyDbPerSecond)
{
    runner.processor->embedPeak[0].store (0.5f);
    runner.processor->embedPeak[1].store (0.1f);
    runner.processor->peakMax.store (0.5f);
    EXPECT_EQ (differingPixels (picture(), drawn (faceAt (-6.0206f, -20.0f, 0.5f), 2)), 0);
    EXPECT_EQ (runner.processor->embedPeak[0].load(), 0.0f) << "the display takes its peaks";

    testNow += 100.0;
    EXPECT_EQ (differingPixels (picture(), drawn (faceAt (-8.0206f, -22.0f, 0.5f), 2)), 0);

    testNow += 5000.0; // a long pause falls by 20 dB at most
    EXPECT_EQ (differingPixels (picture(), drawn (faceAt (-28.0206f, -42.0f, 0.5f), 2)), 0);
}

TEST_F (InlineDisplayTest, LeavesTheEditorsPeaksAlone)
{
    run (0.5f);
    picture();
    EXPECT_GT (runner.processor->editorPeak[0].load(), 0.4f);
    EXPECT_GT (runner.processor->editorPeak[1].load(), 0.4f);
}

TEST_F (MonoInlineDisplay, AMonoInstanceHasOneBar)
{
    runner.processor->embedPeak[0].store (0.5f);
    runner.processor->peakMax.store (0.5f);
    EXPECT_EQ (differingPixels (picture(), drawn (faceAt (-6.0206f, ui::meterScale::kSilenceDb, 0.5f), 1)), 0);
}

TEST_F (InlineDisplayTest, AsksAtMostThirtyTimesASecondOfAudioWhileTheMeterMoves)
{
    EXPECT_EQ (asksOver (1.0, 0.5f), 30);
    EXPECT_EQ (asksOver (1.0, 0.0f), 30) << "the bars still show the peak (no time passed for them to fall)";
}

TEST_F (InlineDisplayTest, AsksNothingAtRestAndOnceForEachChangeItWouldShow)
{
    struct Case
    {
        const char* change;
        std::function<void (DorviAudioProcessor&)> apply;
        float peak;
        int asks;
    };

    const Case cases[] {
        { "nothing", [] (DorviAudioProcessor&) {}, 0.0f, 0 },
        { "a signal below the scale (−70 dB)", [] (DorviAudioProcessor&) {}, 0.000316f, 0 },
        { "a new trim", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.trimParam, -6.0f); }, 0.0f, 1 },
        { "the maximum reset", [] (DorviAudioProcessor& p) { p.peakMax.store (0.0f); }, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        // At rest: a peak long gone and drawn, the bars below the scale (a picture falls by
        // 20 dB at most, however long since the last).
        run (0.25f);
        run (0.0f); // the detector's tail of the step back to silence
        for (int i = 0; i < 4; ++i, testNow += 1000.0)
            picture();
        ASSERT_EQ (asksOver (0.5, 0.0f), 0) << "at rest before " << c.change;

        c.apply (*runner.processor);
        EXPECT_EQ (asksOver (0.1, c.peak), c.asks > 0 ? 1 : 0) << c.change;
        picture();
        EXPECT_EQ (asksOver (0.5, c.peak), 0) << "after the picture of " << c.change;
    }
}

TEST (InstanceTable, FindsWhatWasAddedUntilItIsRemoved)
{
    InstanceTable<int, 8> table;
    int values[10] {};
    char handles[10] {};

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (table.add (&handles[i], &values[i])) << i;
    EXPECT_FALSE (table.add (&handles[8], &values[8])) << "full";

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (table.find (&handles[i]), &values[i]) << i;
    EXPECT_EQ (table.find (&handles[9]), nullptr);

    // Freed slots take new handles; the others are still found past them.
    EXPECT_EQ (table.remove (&handles[3]), &values[3]);
    EXPECT_EQ (table.remove (&handles[3]), nullptr);
    EXPECT_EQ (table.find (&handles[3]), nullptr);
    EXPECT_TRUE (table.add (&handles[9], &values[9]));
    for (int i : { 0, 1, 2, 4, 5, 6, 7, 9 })
        EXPECT_EQ (table.find (&handles[i]), &values[i]) << i;
}

TEST_F (InlineDisplayTest, AnySizeAHostAsksForGivesABoundedPicture)
{
    struct Case
    {
        std::uint32_t width, maxHeight;
        int expectedWidth, expectedHeight;
    };

    for (const auto& c : { Case { 1, 1, 1, 1 }, Case { 3, 1000, 3, 2 }, Case { 120, 5, 120, 5 },
                           Case { 5000, 5000, InlineDisplay::kMaxWidth, InlineDisplay::kMaxHeight },
                           Case { 0xFFFFFFFFu, 0xFFFFFFFFu, InlineDisplay::kMaxWidth, InlineDisplay::kMaxHeight } })
    {
        const auto* s = display->render (c.width, c.maxHeight);
        ASSERT_NE (s, nullptr) << c.width << " x " << c.maxHeight;
        EXPECT_EQ (s->width, c.expectedWidth);
        EXPECT_EQ (s->height, c.expectedHeight);
        EXPECT_GE (s->stride, 4 * s->width);
    }

    EXPECT_EQ (display->render (0, 60), nullptr);
    EXPECT_EQ (display->render (60, 0), nullptr);
}
