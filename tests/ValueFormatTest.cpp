/*
 * Tests the two number formatters that the views print with: a comma as the decimal separator, the
 * U+2212 minus for negatives, and no sign on values that round to zero. formatDb adds a plus sign
 * to positives and appends " dB". It shows tenths unless the value needs hundredths: 1.5 gives
 * "+1,5 dB", 0.25 gives "+0,25 dB", and 0.004 and −0.004 both give an unsigned "0,00 dB".
 */
#include "processor/ValueFormat.h"

#include <gtest/gtest.h>

namespace
{
// "−" is U+2212; the views never print an ASCII hyphen as a sign.
juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }
} // namespace

TEST (ValueFormat, FormatDbPrintsTenthsOrHundredthsWithSign)
{
    // clang-format off
    const std::pair<float, const char*> cases[] {
        { 1.5f, "+1,5 dB" },   { 0.0f, "0,0 dB" },      { -24.0f, "\xe2\x88\x92" "24,0 dB" },
        { 0.25f, "+0,25 dB" }, { 12.34f, "+12,34 dB" }, { -0.05f, "\xe2\x88\x92" "0,05 dB" },
        { 0.004f, "0,00 dB" }, { -0.004f, "0,00 dB" },  { 24.0f, "+24,0 dB" },
        { -3.5f, "\xe2\x88\x92" "3,5 dB" }, { 0.01f, "+0,01 dB" }, { -0.0f, "0,0 dB" },
    };
    // clang-format on

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (formatDb (value), text (expected)) << value;
}

// The expected texts in the cases below show that the decimals argument is not a fixed digit
// count: 7.5 with 0 gives "7,5", while 0.3 with 0 gives "0" and −6.0 with 0 gives "−6".
TEST (ValueFormat, FormatDecimalUsesCommaAndTrueMinus)
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };

    // clang-format off
    const Case cases[] {
        { -3.25, 2, "\xe2\x88\x92" "3,25" }, { -6.0, 0, "\xe2\x88\x92" "6" }, { 7.5, 0, "7,5" },
        { 0.3, 0, "0" },                     { -0.004, 2, "0,00" },            { 100.0, 0, "100" },
        { -35.0, 0, "\xe2\x88\x92" "35" },   { 1.005, 1, "1,0" },              { 0.0, 1, "0,0" },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (formatDecimal (c.value, c.decimals), text (c.expected)) << c.value << " with " << c.decimals;
}
