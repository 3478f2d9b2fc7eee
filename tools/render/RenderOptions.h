#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{

/** What the command line asks for. Settings left out keep the value of the loaded state, or the
    plug-in's default. */
struct RenderOptions
{
    juce::File input;
    std::optional<juce::File> output;
    std::optional<float> trimDb;
    std::optional<bool> invertLeft, invertRight, mono;
    std::optional<float> balance;
    std::optional<juce::File> stateIn, stateOut;
    bool force = false;
    bool json = false;
    bool help = false;
};

/** The command line was wrong: the message is one line, without the program's name. */
struct UsageError
{
    juce::String message;
};

/** Parses the arguments after the program's name. Values outside their ranges are refused, not
    clamped. A number may use '.' or ',' as its decimal mark and '-' or U+2212 as its minus. */
std::optional<UsageError> parseArguments (const juce::StringArray& args, RenderOptions& options);

/** The --help text. */
juce::String usageText();

} // namespace render
