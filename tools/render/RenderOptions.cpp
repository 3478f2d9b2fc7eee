/*
 * Turns the command-line words into RenderOptions, or into a UsageError naming the first problem
 * met. Each word is an option, with its value either after "=" or in the next word, or else a file
 * name. The first file name becomes IN and an optional second becomes OUT, both resolved against
 * the current directory. Numbers are read strictly and checked against their ranges: trim against
 * the shared trim limit, balance against ±100. usageText gives the help printed for --help.
 */
#include "tools/render/RenderOptions.h"

#include "processor/TrimRange.h"

#include <cmath>
#include <cstdlib>

namespace render
{

namespace
{
    constexpr float kBalanceLimit = 100.0f;

    // Strict: the whole text must be one finite number.
    std::optional<double> readNumber (juce::String text)
    {
        // Trims spaces, turns the typographic minus into '-' and a decimal comma into a point, so
        // "−1,5" reads as -1.5.
        text = text.trim().replace (juce::String::charToString (0x2212), "-").replaceCharacter (',', '.');

        // strtod would also take hexadecimal numbers, which nobody means here.
        if (text.isEmpty() || text.containsAnyOf ("xXpP"))
            return std::nullopt;

        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        // end must reach the terminator, so "6dB" is refused. strtod accepts "inf" and "nan",
        // which the isfinite test then rejects.
        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    juce::String shown (const juce::String& text) { return "'" + text + "'"; }

    struct ValueOption
    {
        const char* name;
        double low, high;
        const char* unit;
    };

    // Bounds are inclusive. The message shows both limits without decimals, e.g. "--balance must
    // be between -100 and +100 (got 150)". into changes only on success.
    std::optional<UsageError> readRanged (const ValueOption& option, const juce::String& text, std::optional<float>& into)
    {
        const auto value = readNumber (text);

        if (! value)
            return UsageError { juce::String (option.name) + " needs a number, not " + shown (text) };

        if (*value < option.low || *value > option.high)
            return UsageError { juce::String (option.name) + " must be between " + juce::String (option.low, 0) + " and +"
                                + juce::String (option.high, 0) + option.unit + " (got " + text.trim() + ")" };

        into = static_cast<float> (*value);
        return std::nullopt;
    }
} // namespace

// Fields are filled as their options are met, so options may be partly set when an error is
// returned.
std::optional<UsageError> parseArguments (const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String inlineValue;
        bool hasInlineValue = false;

        // Only options starting with "--" are split at the first '=': "--trim=-6" gives "--trim"
        // and "-6". "--trim=" gives an empty value, which readNumber then refuses.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // An option's value is the next argument whatever it looks like, so "--trim -6" works.
        const auto takeValue = [&]() -> std::optional<juce::String> {
            if (hasInlineValue)
                return inlineValue;

            // A value option as the last word has no value.
            if (i + 1 >= args.size())
                return std::nullopt;

            return args[++i];
        };

        // Refuses an inline value, e.g. "--force=yes".
        const auto flag = [&] (bool& into) -> std::optional<UsageError> {
            if (hasInlineValue)
                return UsageError { arg + " takes no value" };

            into = true;
            return std::nullopt;
        };

        // Gives the optional a value, so an option that was given overrides the state chunk; an
        // option not given leaves it empty and the chunk's setting stands.
        const auto optionalFlag = [&] (std::optional<bool>& into) -> std::optional<UsageError> {
            bool on = false;
            auto error = flag (on);
            into = on;
            return error;
        };

        std::optional<UsageError> error;

        if (arg == "--help" || arg == "-h")
            error = flag (options.help);
        else if (arg == "--trim" || arg == "--balance")
        {
            const auto value = takeValue();

            if (! value)
                return UsageError { arg + " needs a value" };

            error = arg == "--trim" ? readRanged ({ "--trim", -kTrimLimitDb, kTrimLimitDb, " dB" }, *value, options.trimDb)
                                    : readRanged ({ "--balance", -kBalanceLimit, kBalanceLimit, "" }, *value, options.balance);
        }
        else if (arg == "--invert-left")
            error = optionalFlag (options.invertLeft);
        else if (arg == "--invert-right")
            error = optionalFlag (options.invertRight);
        else if (arg == "--mono")
            error = optionalFlag (options.mono);
        else if (arg == "--force")
            error = flag (options.force);
        else if (arg == "--json")
            error = flag (options.json);
        else if (arg == "--state" || arg == "--save-state")
        {
            const auto value = takeValue();

            // Covers both a missing next word and "--state=".
            if (! value || value->isEmpty())
                return UsageError { arg + " needs a file name" };

            (arg == "--state" ? options.stateIn : options.stateOut) =
                juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg.startsWith ("-") && arg != "-")
            return UsageError { "unknown option " + shown (arg) + " (see --help)" };
        else
            files.add (arg);

        if (error)
            return error;
    }

    // With --help the file checks are skipped, so "--help" alone succeeds.
    if (options.help)
        return std::nullopt;

    if (files.isEmpty())
        return UsageError { "no input file given (see --help)" };

    // The first surplus name is quoted in the message.
    if (files.size() > 2)
        return UsageError { "too many file names: " + shown (files[2]) + " (give IN and at most one OUT)" };

    // An empty word would otherwise resolve to the current directory itself.
    for (const auto& name : files)
        if (name.isEmpty())
            return UsageError { "an empty file name was given" };

    const auto here = juce::File::getCurrentWorkingDirectory();
    options.input = here.getChildFile (files[0]);

    if (files.size() == 2)
        options.output = here.getChildFile (files[1]);

    return std::nullopt;
}

juce::String usageText()
{
    return "Usage: dorvi-render IN [OUT] [options]\n"
           "\n"
           "Runs an audio file through the DORVI plug-in as a host would and prints the sample peak\n"
           "and the true peak (ITU-R BS.1770-4, 4x oversampled) of the result, per channel and\n"
           "overall. With OUT, also writes the result there in IN's format and bit depth.\n"
           "IN: a mono or stereo WAV, AIFF or FLAC file. Without OUT nothing is written.\n"
           "\n"
           "Options:\n"
           "  --trim DB          gain in dB, -24 to +24 (default 0)\n"
           "  --invert-left      flip the polarity of the left (or mono) channel\n"
           "  --invert-right     flip the polarity of the right channel\n"
           "  --mono             sum to mono, (L + R) / 2 on both sides\n"
           "  --balance N        -100 (left only) to +100 (right only), default 0\n"
           "  --state FILE       start from a state chunk saved by a host; options given\n"
           "                     on the command line take precedence\n"
           "  --save-state FILE  write the settings used as a state chunk\n"
           "  --force            replace OUT or the --save-state file if it exists\n"
           "  --json             print the figures as JSON\n"
           "  --help             show this text\n"
           "\n"
           "OUT is written to a temporary file beside it and renamed into place once complete.\n"
           "Integer samples are rounded to the file's bit depth without dither; samples beyond\n"
           "full scale are clipped and counted.\n"
           "Exit status: 0 done, 1 a file could not be read or written, 2 the command line is wrong.\n"
           "\n"
           "Example:\n"
           "  dorvi-render mix.wav mix-trimmed.wav --trim -1.5 --invert-right\n";
}

} // namespace render
