#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The scale every true-peak bar uses, in the editor and in the REAPER strip alike. */
namespace ui::meterScale
{
constexpr float kTopDb = 3.0f;
constexpr float kBottomDb = -60.0f;

/** How fast the compact strips' bars fall (REAPER's and Ardour's), in dB per second. */
constexpr float kFallDbPerSecond = 20.0f;

/** The mark drawn across the bars at the usual delivery ceiling, and how strongly. */
constexpr float kMarkDb = -1.0f;
constexpr float kMarkAlpha = 0.7f;

/** What a peak of 0 (nothing since the last look) reads as, far below the scale. */
constexpr float kSilenceDb = -1000.0f;

/** A linear peak in dB, silence (0 or less) at kSilenceDb. */
inline float peakToDb (float peak) { return juce::Decibels::gainToDecibels (peak, kSilenceDb); }

/** Seconds since the last picture, and now the last: 0 for the first, at most 1, so a strip
    shown again after a pause falls no further than a second's worth. */
inline float secondsSince (double& lastMs, double nowMs)
{
    const double seconds = lastMs > 0.0 ? juce::jlimit (0.0, 1.0, (nowMs - lastMs) / 1000.0) : 0.0;
    lastMs = nowMs;
    return static_cast<float> (seconds);
}

/** A compact strip's bar after `seconds`: up at once to a new peak, else down at the fall rate. */
inline float afterFall (float shownDb, float seconds, float peak)
{
    return juce::jmax (shownDb - kFallDbPerSecond * seconds, peakToDb (peak));
}

/** How far up the scale a level reaches: 0 at or below the bottom, 1 at or above the top. */
inline float fillFraction (float db) { return (juce::jmin (db, kTopDb) - kBottomDb) / (kTopDb - kBottomDb); }
} // namespace ui::meterScale
