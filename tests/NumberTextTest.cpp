/*
 * Checks that withBoundedExponent replaces an exponent of more than eight digits with 99999999,
 * keeping the sign, the mantissa and any text after it.
 */
#include "processor/NumberText.h"

#include <gtest/gtest.h>

TEST (NumberText, LongExponentsAreCutWithoutChangingTheValue)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] {
        { "1.5", "1.5" },                       { "2e10", "2e10" },
        { "3e99999999", "3e99999999" },         { "3e999999999", "3e99999999" },
        { ",64e9666666666", ",64e9666666666" }, { "64e9666666666 dB", "64e99999999 dB" },
        { " -1.25E+0000123456789012", " -1.25E+99999999" }, { "7e-123456789012x", "7e-99999999x" },
        { "e123456789012", "e99999999" },       { "abc", "abc" }, { "", "" },
    };
    // clang-format on

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (withBoundedExponent (text), expected) << text;

    // The cut keeps the parsed value: 9e99999999 still overflows to infinity, and 9e-99999999
    // still underflows to 0.
    EXPECT_EQ (withBoundedExponent ("9e123456789012").getDoubleValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (withBoundedExponent ("9e-123456789012").getDoubleValue(), 0.0);
}
