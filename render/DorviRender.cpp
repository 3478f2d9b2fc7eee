// dorvi-render: runs audio files through DORVI as a host would, prints their peaks and loudness,
// and optionally writes the results. See usageText() or README for the options.

#include "processor/GlobalSettings.h"
#include "render/FileRender.h"
#include "render/RenderOptions.h"
#include "render/RenderReport.h"
#include "render/SetRender.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
void printTo (FILE* stream, const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stream);
    std::fflush (stream);
}

/** Well-formed UTF-8 (no stray continuation byte, no sequence cut short, no overlong form, no
    surrogate, nothing past U+10FFFF). JUCE's own check lets some of these through. */
bool isUtf8 (const char* text)
{
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
    {
        const unsigned lead = *p++;
        if (lead < 0x80)
            continue;

        const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
        if (more < 0 || lead > 0xf4)
            return false;

        std::uint32_t code = lead & (0x3fu >> more);
        for (int i = 0; i < more; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3fu);
        }

        const std::uint32_t smallest[] { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

bool someoneIsWatching() { return ::isatty (STDERR_FILENO) != 0; }

void drawBar (double fraction, const juce::String& suffix)
{
    constexpr int kWidth = 40;
    const int filled = juce::jlimit (0, kWidth, static_cast<int> (fraction * kWidth));
    printTo (stderr, "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (" ", kWidth - filled)
                         + "] " + juce::String (static_cast<int> (fraction * 100.0)).paddedLeft (' ', 3) + "%" + suffix);
}

void clearBar() { printTo (stderr, "\r\033[K"); }

/** A bar on standard error, only when a person is watching; drawn tells whether it showed. */
std::function<void (double)> progressBar (bool& drawn)
{
    if (! someoneIsWatching())
        return {};

    return [&drawn] (double fraction) {
        drawBar (fraction, "");
        drawn = true;
    };
}

void printNotes (const juce::String& prefix, const render::RenderResult& result)
{
    for (const auto& note : result.notes)
        printTo (stderr, "dorvi-render: " + prefix + "note: " + note + "\n");

    if (result.clippedSamples > 0)
        printTo (stderr, "dorvi-render: " + prefix + "warning: " + juce::String (result.clippedSamples)
                             + " samples were beyond full scale and were clipped in the written file\n");

    if (result.normalisation && ! result.normalisation->reached)
        printTo (stderr, "dorvi-render: " + prefix + "warning: the loudness target was not reached (best effort)\n");
}

int renderOne (const render::RenderOptions& options)
{
    bool barDrawn = false;
    const auto outcome = render::renderFile (options, progressBar (barDrawn));

    // The last update may come short of 100 %: the report must not start on the bar's line.
    if (barDrawn)
        clearBar();

    if (const auto* failure = std::get_if<render::Failure> (&outcome))
    {
        printTo (stderr, "dorvi-render: " + failure->message + "\n");
        return failure->exitCode;
    }

    const auto& result = std::get<render::RenderResult> (outcome);
    printNotes ({}, result);

    if (options.csv)
        printTo (stdout, render::batchCsvReport ({ { options, result } }));
    else
        printTo (stdout, options.json ? render::jsonReport (options, result) : render::textReport (options, result));

    return 0;
}

/** Every input's own options: its output in the folder under its own name, its picture beside
    that. Two inputs that would write the same file, or a file that may not be written, stop the
    batch before anything runs. */
render::Expected<std::vector<render::BatchEntry>> planBatch (const render::RenderOptions& options)
{
    std::vector<render::BatchEntry> entries;
    std::map<juce::String, juce::File> writers; // every name the batch writes, and the input that writes it

    const auto claim = [&writers] (const juce::File& output, const juce::File& input) -> render::Outcome {
        const auto [at, isNew] = writers.emplace (output.getFullPathName(), input);

        if (isNew)
            return std::nullopt;

        if (at->second.getFileName() == input.getFileName())
            return render::usageFailure ("two inputs are named " + input.getFileName().quoted ('\'') + ": both would write "
                                         + render::quoted (output));

        return render::usageFailure (at->second.getFileName().quoted ('\'') + " and " + input.getFileName().quoted ('\'')
                                     + " would both write " + render::quoted (output));
    };

    for (const auto& input : options.inputs)
    {
        render::BatchEntry entry;
        entry.options = options;
        entry.options.input = input;
        entry.options.inputs = { input };

        if (options.outDir)
        {
            const auto output = options.outDir->getChildFile (input.getFileName());
            entry.options.output = output;

            if (auto failure = claim (output, input))
                return *failure;

            if (options.plotBesideOutputs)
            {
                entry.options.plot = output.withFileExtension (".png");

                if (auto failure = claim (*entry.options.plot, input))
                    return *failure;
            }
        }

        entries.push_back (std::move (entry));
    }

    if (options.outDir)
    {
        if (options.outDir->existsAsFile())
            return render::usageFailure ("--out-dir " + render::quoted (*options.outDir) + " is a file, not a folder");

        for (const auto& entry : entries)
            if (auto failure = render::checkOutputNames (entry.options))
                return render::Failure { entry.options.input.getFileName() + ": " + failure->message, failure->exitCode };

        if (! options.outDir->isDirectory() && options.outDir->createDirectory().failed())
            return render::fileFailure ("cannot create the folder " + render::quoted (*options.outDir));
    }

    return entries;
}

/** The files in parallel, one per core; one bar for the whole batch. */
void runBatch (std::vector<render::BatchEntry>& entries)
{
    const size_t count = entries.size();
    const size_t workers = std::min<size_t> (count, std::max (1u, std::thread::hardware_concurrency()));
    std::vector<std::atomic<double>> done (count);
    std::atomic<size_t> next { 0 }, finished { 0 };

    for (auto& d : done)
        d.store (0.0);

    std::vector<std::thread> threads;

    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back ([&] {
            for (size_t i = next++; i < count; i = next++)
            {
                entries[i].outcome =
                    render::renderFile (entries[i].options, [&done, i] (double fraction) { done[i].store (fraction); });
                done[i].store (1.0);
                ++finished;
            }
        });

    if (someoneIsWatching())
    {
        while (finished.load() < count)
        {
            double sum = 0.0;
            for (const auto& d : done)
                sum += d.load();

            drawBar (sum / static_cast<double> (count),
                     "  " + juce::String (finished.load()) + "/" + juce::String (count) + " files");
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        clearBar();
    }

    for (auto& t : threads)
        t.join();
}

int renderBatch (const render::RenderOptions& options)
{
    auto planned = planBatch (options);

    if (const auto* failure = std::get_if<render::Failure> (&planned))
    {
        printTo (stderr, "dorvi-render: " + failure->message + "\n");
        return failure->exitCode;
    }

    auto& entries = std::get<0> (planned);
    std::optional<render::SetFigures> set;

    if (options.set != render::RenderOptions::Set::none)
    {
        // One set: it succeeds or fails as a whole, and a failure is one line.
        auto outcome = render::renderSet (entries);

        if (const auto* failure = std::get_if<render::Failure> (&outcome))
        {
            printTo (stderr, "dorvi-render: " + failure->message + "\n");
            return failure->exitCode;
        }

        set = std::get<render::SetFigures> (outcome);
    }
    else
    {
        runBatch (entries);
    }

    int exitCode = 0;

    for (const auto& e : entries)
    {
        const auto prefix = e.options.input.getFileName() + ": ";

        if (const auto* failure = std::get_if<render::Failure> (&e.outcome))
        {
            printTo (stderr,
                     "dorvi-render: " + (failure->message.contains (e.options.input.getFullPathName()) ? juce::String() : prefix)
                         + failure->message + "\n");
            exitCode = std::max (exitCode, failure->exitCode);
        }
        else
        {
            printNotes (prefix, std::get<render::RenderResult> (e.outcome));
        }
    }

    printTo (stdout, options.json  ? render::batchJsonReport (entries, set)
                     : options.csv ? render::batchCsvReport (entries, set)
                                   : render::batchTextReport (entries, set));
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // Names reach the files as text: a name in another encoding (Latin-1 from an old card
        // or archive) would name a different file, so it is refused as what it is.
        if (! isUtf8 (argv[i]))
        {
            printTo (stderr, "dorvi-render: " + render::quotedBytes (argv[i])
                                 + " is not UTF-8 text; rename the file (for instance with convmv) and run again\n");
            return 2;
        }

        args.add (juce::String::fromUTF8 (argv[i]));
    }

    const auto parsed = render::parseArguments (args);

    if (const auto* failure = std::get_if<render::Failure> (&parsed))
    {
        printTo (stderr, "dorvi-render: " + failure->message + "\n");
        return failure->exitCode;
    }

    const auto& options = std::get<render::RenderOptions> (parsed);

    if (options.help)
    {
        printTo (stdout, render::usageText());
        return 0;
    }

    if (options.version)
    {
        printTo (stdout, "dorvi-render " JucePlugin_VersionString "\n");
        return 0;
    }

    // Past a file-size limit a write should fail and be reported, not kill the process and leave
    // its temporary files behind.
    std::signal (SIGXFSZ, SIG_IGN);

    // The processor's parameter tree runs a timer, which needs a message manager; no window opens.
    juce::ScopedJuceInitialiser_GUI juce;

    // Each processor asks the language as it names its switches: asked once here, before the
    // batch's threads start, every later answer comes from memory.
    juce::ignoreUnused (isUiEnglish());

    return options.isBatch() ? renderBatch (options) : renderOne (options);
}
