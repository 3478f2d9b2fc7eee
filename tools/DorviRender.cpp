// dorvi-render: runs an audio file through DORVI as a host would, prints its sample and true
// peaks, and optionally writes the result. See usageText() or README for the options.

#include "tools/render/FileRender.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderReport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
void printTo (FILE* stream, const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stream);
    std::fflush (stream);
}

/** A bar on standard error, only when a person is watching. */
std::function<void (double)> progressBar()
{
    if (! ::isatty (STDERR_FILENO))
        return {};

    return [] (double fraction) {
        constexpr int kWidth = 40;
        const int filled = static_cast<int> (fraction * kWidth);
        printTo (stderr, "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (" ", kWidth - filled)
                             + "] " + juce::String (static_cast<int> (fraction * 100.0)).paddedLeft (' ', 3) + "%"
                             + (fraction >= 1.0 ? "\r\033[K" : ""));
    };
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    render::RenderOptions options;

    if (auto error = render::parseArguments (args, options))
    {
        printTo (stderr, "dorvi-render: " + error->message + "\n");
        return 2;
    }

    if (options.help)
    {
        printTo (stdout, render::usageText());
        return 0;
    }

    // The processor's parameter tree runs a timer, which needs a message manager; no window opens.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto outcome = render::renderFile (options, progressBar());

    if (const auto* failure = std::get_if<render::Failure> (&outcome))
    {
        printTo (stderr, "dorvi-render: " + failure->message + "\n");
        return failure->exitCode;
    }

    const auto& result = std::get<render::RenderResult> (outcome);

    for (const auto& note : result.notes)
        printTo (stderr, "dorvi-render: note: " + note + "\n");

    if (result.clippedSamples > 0)
        printTo (stderr, "dorvi-render: warning: " + juce::String (result.clippedSamples)
                             + " samples were beyond full scale and were clipped in the written file\n");

    printTo (stdout, options.json ? render::jsonReport (options, result) : render::textReport (options, result));
    return 0;
}
