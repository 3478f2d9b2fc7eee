/*
 * Formats numbers for the views: formatDecimal rounds the magnitude, swaps the point for a comma
 * and puts U+2212 in front unless the text would read zero; formatDb and formatPeakDb build on it.
 */
#include "processor/ValueFormat.h"
#include "ui/MeterScale.h"

#include <cmath>

juce::String formatDecimal (double value, int decimals)
{
    const double magnitude = std::abs (value);
    // Half a unit in the last printed place: with one decimal, −0.04 is below 0.05 and prints
    // "0,0" with no sign.
    const double half = 0.5 * std::pow (10.0, -decimals);
    const bool printsAsZero = magnitude < half;

    auto text = juce::String (printsAsZero ? 0.0 : magnitude, decimals).replaceCharacter ('.', ',');

    if (value < 0.0 && ! printsAsZero)
        text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text;

    return text;
}

juce::String formatDb (float value)
{
    const float tenths = value * 10.0f;
    const int decimals = std::abs (tenths - std::round (tenths)) > 0.001f ? 2 : 1;

    return juce::String (value >= 0.005f ? "+" : "") + formatDecimal (value, decimals) + " dB";
}

juce::String formatPeakDb (float linear)
{
    if (const float db = ui::meterScale::peakToDb (linear); db >= -99.0f)
        return formatDecimal (db, 1);

    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e")); // "−∞"
}
