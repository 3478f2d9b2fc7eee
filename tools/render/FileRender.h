#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <variant>

namespace render
{

struct Peaks
{
    double samplePeak = 0.0; // largest |sample| of the output, linear; +inf if a sample was not finite
    double truePeak = 0.0; // the plug-in's true-peak reading, linear
};

/** The settings the plug-in ran with, as its parameters hold them. */
struct Settings
{
    float trimDb = 0.0f;
    bool invertLeft = false, invertRight = false, mono = false;
    float balance = 0.0f;
};

struct RenderResult
{
    juce::String formatName; // "WAV", "AIFF" or "FLAC"
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 frames = 0;
    Settings settings;
    Peaks channels[2];
    Peaks overall;
    juce::int64 clippedSamples = 0; // integer output only: beyond full scale, or not finite
    juce::StringArray notes; // harmless oddities worth a line on standard error
};

struct Failure
{
    juce::String message;
    int exitCode; // 1: a file could not be read or written; 2: the command line asks for something wrong
};

/** Runs IN through a DorviAudioProcessor in host-sized blocks, measures the output, and writes
    OUT and the state file when asked; nothing appears under a final name unless all went well.
    Streams: memory does not grow with the file's length. progress, if given, hears how far the
    render is on files longer than a few seconds. */
std::variant<RenderResult, Failure> renderFile (const RenderOptions& options,
                                                const std::function<void (double fractionDone)>& progress);

} // namespace render
