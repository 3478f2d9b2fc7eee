/*
 * Checks the editor's painted face by rendering it offscreen and sampling pixels at design-space
 * points. Face takes one snapshot at a given window width and maps 500-wide design coordinates
 * onto it. near compares a pixel with a palette colour channel by channel. feedMeter pushes a
 * level into the processor and runs one editor tick before the snapshot is taken. Each case builds
 * a fresh EditorRunner so no parameter or meter state carries over, and most tests repeat at 500
 * and 1000 wide to cover the unscaled and the doubled face.
 */
#include "editor/EditorTexts.h"
#include "support/EditorRunner.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ui;

/** The editor rendered offscreen at a window width; pixels are read in design units. */
struct Face
{
    // Scale maps design units to pixels: at width 1000 it is 2, so the design point (300, 44) is
    // read at pixel (600, 88).
    Face (EditorRunner& r, int width) : scale (static_cast<float> (width) / 500.0f)
    {
        // Height follows the 5:3 face, 500 → 300 and 1000 → 600; the size must be set before the
        // snapshot, which captures whatever is painted at that size.
        r.editor->setSize (width, width * 3 / 5);
        image = r.snapshot();
    }

    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
    }

    float scale;
    juce::Image image;
};

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Takes the largest difference over red, green and blue; alpha is not compared.
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

// A point on the trim knob's arc: centre (116, 136), arc radius 56 − 7.28 / 2.
juce::Point<float> onTrimArc (float angle)
{
    // 0.13 × 56 = 7.28, so r = 52.36; angle 0 points straight up and angles grow clockwise, since
    // x adds the sine and y subtracts the cosine.
    const float r = 56.0f - 0.13f * 56.0f / 2.0f;
    return { 116.0f + r * std::sin (angle), 136.0f - r * std::cos (angle) };
}

void feedMeter (EditorRunner& r, float peak)
{
    // Every channel gets the same peak, so both bars show the same level.
    for (auto& p : r.processor().editorPeak)
        p.store (peak);
    r.processor().peakMax.store (peak);
    // Runs one tick by hand so the editor takes in the stored peaks before the snapshot.
    r.editor->timerCallback();
}

const int kWidths[] { 500, 1000 };
} // namespace

TEST (BodyPainting, BandsAndBackground)
{
    for (int width : kWidths)
    {
        EditorRunner r;
        const Face face (r, width);
        SCOPED_TRACE (width);
        EXPECT_TRUE (near (face.at (300.0f, 44.0f), palette::panel)) << "header";
        EXPECT_TRUE (near (face.at (400.0f, 277.0f), palette::panel)) << "footer";
        EXPECT_TRUE (near (face.at (8.0f, 150.0f), palette::background)) << "background";
        EXPECT_TRUE (near (face.at (361.0f, 150.0f), palette::background)) << "gap before the meter";
        EXPECT_TRUE (near (face.at (90.0f, 208.0f), palette::control)) << "trim value box";
    }
}

TEST (BodyPainting, TrimArcFollowsTheTrim)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // 1.75π and 2.25π sit 45° either side of the top: with r = 52.36 they land near (79.0, 99.0)
    // and (153.0, 99.0).
    const auto upperLeft = onTrimArc (1.75f * pi), upperRight = onTrimArc (2.25f * pi);

    struct Case
    {
        float trim;
        bool sandLeft, sandRight;
    };

    // Trim −24 fills the arc to the left of the top, +24 to the right, and 0 leaves both probes in
    // the track colour.
    const Case cases[] { { -24.0f, true, false }, { 0.0f, false, false }, { 24.0f, false, true } };

    for (int width : kWidths)
    {
        for (const auto& c : cases)
        {
            EditorRunner r;
            ProcessorRunner::set (r.processor().trimParam, c.trim);
            const Face face (r, width);
            SCOPED_TRACE (testing::Message() << width << " wide, trim " << c.trim);
            EXPECT_TRUE (near (face.at (upperLeft.x, upperLeft.y), c.sandLeft ? palette::sand : palette::control));
            EXPECT_TRUE (near (face.at (upperRight.x, upperRight.y), c.sandRight ? palette::sand : palette::control));
        }
    }
}

TEST (BodyPainting, MeterBarsShowTheLevel)
{
    // Bars span y 76..226; −6.02 dBTP sits at 76 + 150 × 9.02 / 63 ≈ 97.5, 0 dBTP at 83.1.
    for (int width : kWidths)
    {
        SCOPED_TRACE (width);
        {
            EditorRunner r;
            const Face silent (r, width);
            // With no peak fed, the bar track at y 150 shows only the unfilled colour.
            EXPECT_TRUE (near (silent.at (424.0f, 150.0f), palette::control)) << "empty track";
        }
        {
            EditorRunner r;
            // 0.5 linear is −6.02 dBTP, so y 100 and y 150 lie inside the fill and y 94 lies above
            // it.
            feedMeter (r, 0.5f);
            const Face face (r, width);
            EXPECT_TRUE (near (face.at (424.0f, 150.0f), palette::accent));
            EXPECT_TRUE (near (face.at (466.0f, 100.0f), palette::accent));
            EXPECT_TRUE (near (face.at (424.0f, 94.0f), palette::control)) << "above the level";
            EXPECT_TRUE (near (face.at (445.0f, 150.0f), palette::background)) << "gap between the bars";
        }
        {
            EditorRunner r;
            // 1.122 linear is about +1.0 dBTP, so on the same scale the fill reaches 76 + 150 × 2
            // / 63 ≈ 80.8. y 82 lies between that and 0 dBTP and shows warning, while y 78 lies
            // above the fill.
            feedMeter (r, 1.122f);
            const Face face (r, width);
            EXPECT_TRUE (near (face.at (424.0f, 82.0f), palette::warning)) << "above 0 dBTP";
            EXPECT_TRUE (near (face.at (424.0f, 150.0f), palette::accent));
            EXPECT_TRUE (near (face.at (424.0f, 78.0f), palette::control)) << "above +1 dBTP";
            EXPECT_TRUE (near (face.at (380.0f, 248.0f), palette::control)) << "readout box";
        }
    }
}

TEST (BodyPainting, MonoTrackDrawsOneWideBarAndDimsTheBalance)
{
    EditorRunner stereo;
    const Face stereoFace (stereo, 500);

    // A second argument of 1 builds the one-channel case, whose editor takes the mono layout (see
    // the EditorTexts mono test).
    EditorRunner mono (true, 1);
    feedMeter (mono, 0.5f);
    const Face monoFace (mono, 500);

    // x 445 is the gap between the stereo bars; in mono the single bar covers it.
    EXPECT_TRUE (near (monoFace.at (445.0f, 150.0f), palette::accent)) << "one bar across the gap";
    EXPECT_TRUE (near (monoFace.at (482.0f, 150.0f), palette::accent));

    // The balance pointer (centre 284, 156, pointing up) at full and at 0.35 opacity.
    EXPECT_TRUE (near (stereoFace.at (284.0f, 144.0f), palette::text, 12));
    // A pointer drawn at 0.35 opacity over the control colour blends 35% of the way toward text;
    // the tolerance of 12 allows for antialiasing.
    EXPECT_TRUE (near (monoFace.at (284.0f, 144.0f), palette::control.interpolatedWith (palette::text, 0.35f), 12));

    // Its track stays opaque.
    EXPECT_TRUE (near (monoFace.at (284.0f, 124.5f), stereoFace.at (284.0f, 124.5f), 2));
}

TEST (BodyPainting, PaintedTextsFollowTheLanguage)
{
    EditorRunner english (true);
    const Face en (english, 500);
    EditorRunner spanish (false);
    const Face es (spanish, 500);

    // Compares exact pixel values at width 500, where design units and pixels coincide.
    auto differs = [&] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (en.image.getPixelAt (x, y) != es.image.getPixelAt (x, y))
                    return true;
        return false;
    };

    EXPECT_TRUE (differs ({ 126, 0, 286, 48 })) << "subtitle";
    EXPECT_TRUE (differs ({ 12, 274, 476, 26 })) << "footer";
    // Areas with no language-dependent text must render identically in both languages.
    EXPECT_FALSE (differs ({ 16, 60, 330, 160 })) << "knobs and values";
    EXPECT_FALSE (differs ({ 372, 60, 112, 202 })) << "meter";
}

TEST (BodyPainting, BalanceTextNamesTheSide)
{
    const std::pair<float, const char*> cases[] { { -35.0f, "L 35" },   { 0.0f, "C" },   { 100.0f, "R 100" },
                                                  { -100.0f, "L 100" }, { 1.0f, "R 1" }, { 0.4f, "C" } };

    // A balance of 0.4 still reads "C", while 1 already names the side.
    for (const auto& [balance, text] : cases)
        EXPECT_EQ (texts::balanceValue (balance), text) << balance;
}
