#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <variant>

namespace render
{

/** Why dorvi-render stopped, in one line without the program's name, and the exit status it
    stops with. */
struct Failure
{
    juce::String message;
    int exitCode; // 1: a file could not be read or written, or a target cannot be met; 2: the command line is wrong
};

inline Failure fileFailure (juce::String message) { return { std::move (message), 1 }; }
inline Failure usageFailure (juce::String message) { return { std::move (message), 2 }; }

/** A value, or the reason there is none. */
template <typename T>
using Expected = std::variant<T, Failure>;

/** A step that has nothing to give back but may fail. */
using Outcome = std::optional<Failure>;

inline juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

/** Bytes from a file or the command line, quoted as a terminal can show them on one line: a
    newline as \n, a backslash doubled, anything else outside printable ASCII as \xNN. */
inline juce::String quotedBytes (const std::string& bytes)
{
    juce::String text = "'";
    for (const auto ch : bytes)
    {
        const auto byte = static_cast<unsigned char> (ch);
        if (byte == '\n')
            text << "\\n";
        else if (byte == '\\')
            text << "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            text << juce::String::charToString (static_cast<juce::juce_wchar> (byte));
        else
            text << "\\x" << juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2);
    }
    return text + "'";
}

} // namespace render
