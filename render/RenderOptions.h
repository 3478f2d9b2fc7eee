#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{

/** What the command line asks for. Settings left out keep the value of the loaded state, or the
    plug-in's default. */
struct RenderOptions
{
    /** The file this render reads and, if any, the one it writes. In a batch, each file's own
        copy of the options names that file. */
    juce::File input;
    std::optional<juce::File> output;

    /** Every input named, in order: more than one makes a batch. */
    juce::Array<juce::File> inputs;
    std::optional<juce::File> outDir;
    bool measureOnly = false;

    std::optional<float> trimDb;
    std::optional<bool> invertLeft, invertRight, mono;
    std::optional<float> balance;
    std::optional<juce::File> stateIn, stateOut;

    /** Loudness normalisation: the trim is chosen, never given. */
    std::optional<double> targetLufs;
    double ceilingDbtp = -1.0;
    bool bs1770Ceiling = false; // hold the ceiling under DORVI's BS.1770-4 reading alone
    bool bestEffort = false;

    /** A set of files that takes one trim: an album (read as one programme) or stems (parts
        of one mix, whose sum is what counts). */
    enum class Set
    {
        none,
        album,
        stems
    };
    Set set = Set::none;

    /** A file of a set rendered at the set's trim: its ceiling is held as a chosen trim's is. */
    bool holdsSetCeiling = false;

    /** A picture of the output: one named file, or in a batch one beside each output. */
    std::optional<juce::File> plot;
    bool plotBesideOutputs = false;

    bool force = false;
    bool json = false;
    bool csv = false;
    bool help = false;
    bool version = false;

    bool isBatch() const { return inputs.size() > 1 || outDir.has_value() || measureOnly; }
};

/** Parses the arguments after the program's name. Values outside their ranges are refused, not
    clamped. A number may use '.' or ',' as its decimal mark and '-' or U+2212 as its minus. */
Expected<RenderOptions> parseArguments (const juce::StringArray& args);

/** The --help text. */
juce::String usageText();

} // namespace render
