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

/** What a set of files (--album, --stems) came to as a whole. */
struct SetFigures
{
    RenderOptions::Set kind = RenderOptions::Set::album;

    /** The album's loudness read as one programme (every file's gating blocks together), or the
        loudness of the stems' sum; of the output when the set was written. */
    Loudness loudness;

    /** The highest readings over the set: every file's and, for stems, the sum's. */
    Peaks peaks;

    std::optional<Normalisation> normalisation;

    /** The one trim every file was written with, when the set was written. */
    std::optional<double> trimDb;
};

/** "album" or "stems". */
const char* setName (RenderOptions::Set kind);

/** A batch: a table of every file, one JSON document, or CSV with a header line; with the
    figures of the set when it was one (--album, --stems). */
juce::String batchTextReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set = {});
juce::String batchJsonReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set = {});
juce::String batchCsvReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set = {});

} // namespace render
