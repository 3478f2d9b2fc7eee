#pragma once

#include <juce_core/juce_core.h>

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

} // namespace render
