#pragma once

#include <juce_core/juce_core.h>

/** Numbers as the views print them in both languages: a decimal comma and the minus sign
    U+2212; a value that prints as zero carries no sign. */
juce::String formatDecimal (double value, int decimals);

/** A trim in dB: one decimal for whole tenths, two otherwise, "+" from 0,01 up, then " dB". */
juce::String formatDb (float value);

/** A held true peak in dB with one decimal, or "−∞" for none or one below −99 dB. */
juce::String formatPeakDb (float linear);
