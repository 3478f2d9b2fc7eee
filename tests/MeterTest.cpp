/*
 * Tests the editor's level meter. dbToMeterPosition maps +3 dB to the top (0) and -60 dB to the
 * bottom (1), linear in between and clamped outside, and passes NaN through. Each timer tick takes
 * the processor's editor peaks, lifts the bar at once to a higher one, and otherwise lowers it by
 * two thirds of a dB. meterReadoutText writes the maximum with a decimal comma, and the readout's
 * click resets that maximum.
 */
#include "editor/MeterColumn.h"
#include "support/EditorRunner.h"

#include <gtest/gtest.h>

TEST (Meter, PositionIsLinearInDbFromPlus3ToMinus60)
{
    // clang-format off
    const std::pair<float, float> cases[] {
        { 6.0f, 0.0f },           { 3.0f, 0.0f },           { 0.0f, 3.0f / 63.0f }, { -1.0f, 4.0f / 63.0f },
        { -6.02f, 9.02f / 63.0f }, { -60.0f, 1.0f },        { -60.5f, 1.0f },       { -1000.0f, 1.0f },
    };
    // clang-format on

    for (const auto& [db, position] : cases)
        EXPECT_NEAR (dbToMeterPosition (db), position, 1e-6f) << db;

    EXPECT_TRUE (std::isnan (dbToMeterPosition (std::nanf (""))));
}

TEST (Meter, LevelsJumpUpAndFallTwoThirdsOfADbPerTick)
{
    EditorRunner r;
    auto& e = *r.editor;
    auto& p = r.processor();

    p.editorPeak[0].store (1.0f);
    p.editorPeak[1].store (0.5f);
    e.timerCallback();
    EXPECT_EQ (e.displayDb[0], 0.0f);
    EXPECT_NEAR (e.displayDb[1], -6.0206f, 1e-4f);
    EXPECT_EQ (p.editorPeak[0].load(), 0.0f) << "the tick takes the peak";

    e.timerCallback();
    EXPECT_EQ (e.displayDb[0], -0.6666667f);

    // A higher peak lifts the bar at once; a lower one is ignored while the bar is above it.
    p.editorPeak[0].store (0.25f);
    e.timerCallback();
    EXPECT_EQ (e.displayDb[0], -0.6666667f - 0.6666667f);

    p.editorPeak[0].store (1.0f);
    e.timerCallback();
    EXPECT_EQ (e.displayDb[0], 0.0f);

    // After the jump to 0 dB, 90 ticks of 2/3 dB reach exactly -60, so the bar stays above -60 on
    // ticks 1 to 89 only.
    for (int tick = 1; tick <= 90; ++tick)
    {
        e.timerCallback();
        EXPECT_EQ (e.displayDb[0] > -60.0f, tick < 90) << "tick " << tick << ": " << e.displayDb[0];
    }

    // The fall itself has no floor: -100 falls to -100.67.
    EXPECT_EQ (meterLevelAfterTick (-100.0f, 0.0f), -100.6666667f);
}

TEST (Meter, ReadoutTextAndReset)
{
    const std::pair<float, const char*> cases[] {
        { 0.0f, "−∞ dBTP" },   { 1.0f, "0,0 dBTP" },   { 1.122f, "1,0 dBTP" },
        { 0.5f, "−6,0 dBTP" }, { 1.0e-5f, "−∞ dBTP" }, { 1.2e-5f, "−98,4 dBTP" },
    };

    for (const auto& [linear, text] : cases)
        EXPECT_EQ (meterReadoutText (linear), juce::String::fromUTF8 (text)) << linear;

    EditorRunner r;
    r.processor().peakMax.store (0.9f);
    r.editor->meterHit.onClick();
    EXPECT_EQ (r.processor().peakMax.load(), 0.0f);
}
