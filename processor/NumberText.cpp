/*
 * Finds the exponent of the text's leading number and, when it has more than eight significant
 * digits, rewrites those digits as 99999999, keeping the sign, the mantissa and any trailing text.
 */
#include "processor/NumberText.h"

juce::String withBoundedExponent (const juce::String& text)
{
    constexpr int kMaxSignificantDigits = 8;
    auto p = text.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    p = p.findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;

    while (isDigit (*p) || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;
    if (*p == '+' || *p == '-')
        ++p;

    const auto digitsStart = p;
    int significant = 0;

    for (; isDigit (*p); ++p)
        if (significant > 0 || *p != '0')
            ++significant;

    if (significant <= kMaxSignificantDigits)
        return text;

    // For example, "2e+0001234567890" has ten significant digits, so every exponent digit, the
    // leading zeros included, is replaced, giving "2e+99999999".
    return juce::String (text.getCharPointer(), digitsStart) + juce::String::repeatedString ("9", kMaxSignificantDigits)
           + juce::String (p);
}
