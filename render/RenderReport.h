#pragma once

#include "render/RenderOptions.h"
#include "render/RenderResult.h"

namespace render
{

/** The figures as a small table for people. */
juce::String textReport (const RenderOptions& options, const RenderResult& result);

/** The same as one JSON object for scripts: levels in dB rounded to 0.01 (null where there is
    no value, as for silence) and peaks also as linear amplitudes. */
juce::String jsonReport (const RenderOptions& options, const RenderResult& result);
juce::var jsonObject (const RenderOptions& options, const RenderResult& result);

/** One file of a batch: its own options, and what came of it. */
struct BatchEntry
{
    RenderOptions options;
    Expected<RenderResult> outcome = Failure { "not run", 1 };
};

/** A batch: a table of every file, one JSON document, or CSV with a header line. */
juce::String batchTextReport (const std::vector<BatchEntry>& entries);
juce::String batchJsonReport (const std::vector<BatchEntry>& entries);
juce::String batchCsvReport (const std::vector<BatchEntry>& entries);

} // namespace render
