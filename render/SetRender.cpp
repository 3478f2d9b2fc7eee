/*
 * Renders a set of files, an album or the stems of one mix, so that every file gets the same trim.
 * renderSet checks that stems agree in rate, channels and length, measures every file in parallel
 * (and for stems their sum), and chooses one trim from the set's loudness and highest peaks. It
 * then renders every file at that trim under temporary names, measures what was written and
 * corrects the trim a few times, as for a single file. Only when the final figures pass are the
 * files committed under their own names; the entries receive each file's result along the way.
 */
#include "render/SetRender.h"

#include "dsp/ExactlyEqual.h"
#include "render/FileRender.h"
#include "render/Normalise.h"
#include "render/StemSum.h"
#include "render/files/AudioFile.h"

#include <atomic>
#include <thread>

namespace render
{

namespace
{
    // Stems of one mix may differ by what a host's last block leaves, no more.
    constexpr juce::int64 kStemLengthTolerance = 512;

    // As a single file: the written set is measured again and corrected at most this many times.
    constexpr int kMaxCorrections = 3;

    /** job (i) for every file, on one thread per core. */
    template <typename Job>
    void forEachFile (size_t count, Job&& job)
    {
        // One worker per core, at least one when the core count is reported as 0, and never more
        // than the files: 3 files on 8 cores use 3 threads.
        const size_t workers = std::min<size_t> (count, std::max (1u, std::thread::hardware_concurrency()));
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> threads;

        for (size_t w = 0; w < workers; ++w)
            threads.emplace_back ([&] {
                // Each worker takes the next index from the shared atomic counter, so each index
                // runs once across all threads; job must touch only slot i. The joins below keep
                // the captured references valid until every job is done.
                for (size_t i = next++; i < count; i = next++)
                    job (i);
            });

        for (auto& t : threads)
            t.join();
    }

    template <typename T>
    std::vector<Expected<T>> notRunYet (size_t count)
    {
        // Every slot exists before the threads start, so workers assign into their own element and
        // the vector never resizes while they write.
        std::vector<Expected<T>> outcomes;
        for (size_t i = 0; i < count; ++i)
            outcomes.emplace_back (Failure { "not run", 1 });
        return outcomes;
    }

    /** The first failure of a set, naming its file. */
    template <typename T>
    std::optional<Failure> firstFailure (const std::vector<Expected<T>>& outcomes, const std::vector<BatchEntry>& entries)
    {
        // The lowest-index failure is reported, not the first in time; the file's name is prefixed
        // unless the message already holds its full path.
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (const auto* failure = std::get_if<Failure> (&outcomes[i]))
                return Failure { failure->message.contains (entries[i].options.input.getFullPathName())
                                     ? failure->message
                                     : entries[i].options.input.getFileName() + ": " + failure->message,
                                 failure->exitCode };
        return std::nullopt;
    }

    // Every stem is opened first, stopping at the first that cannot be, and each is then compared
    // with the first stem.
    Outcome checkStemsMatch (const std::vector<BatchEntry>& entries)
    {
        std::vector<AudioFileInfo> infos;

        for (const auto& e : entries)
        {
            auto opened = openAudioSource (e.options.input);
            if (auto* failure = std::get_if<Failure> (&opened))
                return *failure;
            infos.push_back (std::get<std::unique_ptr<AudioSource>> (opened)->info());
        }

        const auto& first = infos.front();
        const auto firstName = entries.front().options.input.getFileName().quoted ('\'');

        for (size_t i = 1; i < infos.size(); ++i)
        {
            const auto& other = infos[i];
            const auto name = entries[i].options.input.getFileName().quoted ('\'');

            if (! dorvi::exactlyEqual (other.sampleRate, first.sampleRate))
                return fileFailure ("the stems are not one mix: " + firstName + " is at " + juce::String (first.sampleRate)
                                    + " Hz, " + name + " at " + juce::String (other.sampleRate) + " Hz");

            if (other.numChannels != first.numChannels)
                return fileFailure ("the stems are not one mix: " + firstName + " has " + juce::String (first.numChannels)
                                    + " channels, " + name + " " + juce::String (other.numChannels));

            // Rates must be exactly equal and channel counts the same, but lengths may differ by
            // up to 512 frames: 1,000,000 against 1,000,400 passes, against 1,000,600 fails.
            if (std::abs (other.frames - first.frames) > kStemLengthTolerance)
                return fileFailure ("the stems are not one mix: " + firstName + " is "
                                    + durationText (first.frames, first.sampleRate) + " long, " + name + " "
                                    + durationText (other.frames, other.sampleRate));
        }

        return std::nullopt;
    }

    std::vector<RenderOptions> optionsOf (const std::vector<BatchEntry>& entries)
    {
        std::vector<RenderOptions> options;
        for (const auto& e : entries)
            options.push_back (e.options);
        return options;
    }

    /** The set's figures from its files' results and loudness records (and, for stems, the
        sum's measurement). */
    SetFigures figuresOf (RenderOptions::Set kind, const std::vector<RenderResult>& results,
                          const std::vector<LoudnessMeter::Record>& records, const std::optional<MeasuredInput>& sum)
    {
        SetFigures f;
        f.kind = kind;

        for (const auto& r : results)
            f.peaks = highest (f.peaks, r.overall);

        // For stems the sum's loudness stands for the set and its peaks join the files'; an
        // album's loudness combines every file's loudness records.
        if (sum)
        {
            f.loudness = sum->result.loudness;
            f.peaks = highest (f.peaks, sum->result.overall);
        }
        else
        {
            f.loudness = LoudnessMeter::combined (records);
        }

        return f;
    }

    /** A refusal of the set's trim, naming the set instead of its first file. */
    Outcome setRefusal (const std::vector<BatchEntry>& entries, const TrimChoice& choice, const Normalisation& outcome,
                        std::optional<Peaks> output)
    {
        const auto& options = entries.front().options;
        auto failure = refusal (options.input, choice, outcome, output, options.bestEffort);

        // refusal names the first file; its quoted path becomes e.g. "the album of 12 files",
        // since the decision was about the whole set.
        if (failure)
            failure->message =
                failure->message.replace (quoted (options.input), "the " + juce::String (setName (options.set)) + " of "
                                                                      + juce::String (entries.size()) + " files");
        return failure;
    }

    /** The set measured as it comes: every file, and for stems their sum. */
    Expected<SetFigures> measureSet (std::vector<BatchEntry>& entries)
    {
        const auto kind = entries.front().options.set;
        auto measured = notRunYet<MeasuredInput> (entries.size());
        forEachFile (entries.size(), [&] (size_t i) { measured[i] = measureInput (entries[i].options); });

        if (auto failure = firstFailure (measured, entries))
            return *failure;

        std::optional<MeasuredInput> sum;

        if (kind == RenderOptions::Set::stems)
        {
            auto summed = measureSum (optionsOf (entries), true);
            if (auto* failure = std::get_if<Failure> (&summed))
                return *failure;
            sum = std::move (std::get<MeasuredInput> (summed));
        }

        std::vector<RenderResult> results;
        std::vector<LoudnessMeter::Record> records;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& m = std::get<MeasuredInput> (measured[i]);
            results.push_back (m.result);
            records.push_back (m.loudnessRecord);
            // The measurement becomes each entry's outcome, so a measure-only run reports every
            // file and a later render replaces it.
            entries[i].outcome = std::move (m.result);
        }

        return figuresOf (kind, results, records, sum);
    }

    /** Every file at one trim, complete under temporary names. */
    Expected<std::vector<PendingRender>> renderAtTrim (const std::vector<BatchEntry>& entries, double trimDb)
    {
        auto outcomes = notRunYet<PendingRender> (entries.size());

        forEachFile (entries.size(), [&] (size_t i) {
            // Each file's own options, with its target cleared so it does not normalise on its
            // own, the shared trim in its place and holdsSetCeiling set.
            auto options = entries[i].options;
            options.targetLufs.reset();
            options.trimDb = static_cast<float> (trimDb);
            options.holdsSetCeiling = true;
            outcomes[i] = prepareRender (options, {});
        });

        if (auto failure = firstFailure (outcomes, entries))
            return *failure;

        std::vector<PendingRender> pending;
        for (auto& o : outcomes)
            pending.push_back (std::move (std::get<PendingRender> (o)));
        return pending;
    }

    /** The written set's own figures: its files', and for stems the sum of what was written. */
    Expected<SetFigures> writtenFigures (const std::vector<BatchEntry>& entries, const std::vector<PendingRender>& pending)
    {
        const auto kind = entries.front().options.set;
        std::vector<RenderResult> results;
        std::vector<LoudnessMeter::Record> records;
        std::vector<RenderOptions> written;

        for (const auto& p : pending)
        {
            results.push_back (p.result);
            records.push_back (p.loudnessRecord);
            RenderOptions o;
            // The stems' sum is taken from the written temporary files, so it reflects what would
            // be committed.
            o.input = p.files.front().first->getTemporaryFile();
            written.push_back (o);
        }

        std::optional<MeasuredInput> sum;

        if (kind == RenderOptions::Set::stems)
        {
            auto summed = measureSum (written, false);
            if (auto* failure = std::get_if<Failure> (&summed))
                return *failure;
            sum = std::move (std::get<MeasuredInput> (summed));
        }

        return figuresOf (kind, results, records, sum);
    }
} // namespace

Expected<SetFigures> renderSet (std::vector<BatchEntry>& entries)
{
    const auto& options = entries.front().options;

    if (options.set == RenderOptions::Set::stems)
        if (auto failure = checkStemsMatch (entries))
            return *failure;

    auto measured = measureSet (entries);

    // A measure-only run stops here with the measured figures; entries already hold each file's
    // measurement.
    if (auto* failure = std::get_if<Failure> (&measured); failure != nullptr || options.measureOnly)
        return measured;

    const auto& input = std::get<SetFigures> (measured);
    const Ceiling ceiling { options.ceilingDbtp,
                            options.bs1770Ceiling ? Normalisation::Meter::bs1770 : Normalisation::Meter::both };
    // One trim for the whole set, from its loudness and highest peaks; targetLufs must be set on
    // any run that is not measure-only.
    auto choice = chooseTrim (*options.targetLufs, ceiling, input.loudness.integratedLufs, input.peaks);

    // A choice that cannot stand is refused before anything is rendered; there are no output peaks
    // yet.
    if (auto failure = setRefusal (entries, choice, choice.normalisation, std::nullopt))
        return *failure;

    double trim = choice.trimDb;
    std::vector<PendingRender> pending;
    SetFigures written;

    // Each attempt renders the whole set again at the current trim and replaces the last pending
    // renders; corrections stop once correctTrim gives nothing or after kMaxCorrections, so at
    // most four renders run.
    for (int attempt = 0;; ++attempt)
    {
        auto rendered = renderAtTrim (entries, trim);
        if (auto* failure = std::get_if<Failure> (&rendered))
            return *failure;
        pending = std::move (std::get<std::vector<PendingRender>> (rendered));

        auto figures = writtenFigures (entries, pending);
        if (auto* failure = std::get_if<Failure> (&figures))
            return *failure;
        written = std::get<SetFigures> (figures);

        // As for one file: what was written counts, for the loudness and the ceiling alike.
        const auto corrected =
            attempt < kMaxCorrections ? correctTrim (choice, trim, written.loudness.integratedLufs, written.peaks) : std::nullopt;
        if (! corrected)
            break;
        trim = *corrected;
    }

    // The outcome is judged on the written set's figures, and the reported trim is the last one
    // rendered.
    written.normalisation = finalNormalisation (choice, written.loudness.integratedLufs, written.peaks);
    written.trimDb = trim;

    // Checked again with the written peaks; a refusal here returns before any file is committed.
    if (auto failure = setRefusal (entries, choice, *written.normalisation, written.peaks))
        return *failure;

    // Every file of the set is complete and proven: only now do they take their names.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Each file commits with its own force option, and the first failure ends the loop.
        if (auto failure = pending[i].commit (entries[i].options.force))
            return *failure;
        entries[i].outcome = std::move (pending[i].result);
    }

    return written;
}

} // namespace render
