#pragma once

#include <juce_core/juce_core.h>

/** JUCE's number reader (String::getFloatValue, getDoubleValue and the XML attribute readers)
    overflows a signed int on an exponent of nine or more significant digits. Such an exponent
    makes the value 0 or infinite anyway, so it is cut to 99999999 before JUCE reads the text:
    the same value, without the undefined behaviour. Only the leading number is looked at, as
    JUCE reads only that. */
juce::String withBoundedExponent (const juce::String& text);
