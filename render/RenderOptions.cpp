/*
 * Turns the program's arguments into a RenderOptions. parseArguments walks the arguments once.
 * Each known option fills its field through small helpers that take a value either inline after
 * '=' or from the next argument; anything else starting with '-' is refused, and the rest are
 * collected as file names. Options that depend on one another are judged only afterwards by
 * checkCombinations, which also resolves the file names against the working directory and decides
 * input, output and picture. Every refusal is a usage failure returned at once, and --help and
 * --version skip the combination checks.
 */
#include "render/RenderOptions.h"

#include "processor/TrimRange.h"

#include <cmath>
#include <cstdlib>

namespace render
{

namespace
{
    // Balance runs symmetrically from -100 to +100; the lowest target and ceiling pair with an
    // upper bound of 0 given where they are used.
    constexpr float kBalanceLimit = 100.0f;
    constexpr double kLowestTargetLufs = -60.0;
    constexpr double kLowestCeilingDbtp = -30.0;

    // Strict: the whole text must be one finite number.
    std::optional<double> readNumber (juce::String text)
    {
        // Trimming first keeps surrounding spaces from being left over after the number; mapping
        // U+2212 to '-' and ',' to '.' lets text such as "−6,5" read as -6.5.
        text = text.trim().replace (juce::String::charToString (0x2212), "-").replaceCharacter (',', '.');

        // strtod would also take hexadecimal numbers, which nobody means here.
        if (text.isEmpty() || text.containsAnyOf ("xXpP"))
            return std::nullopt;

        // strtod reads a C string, so the text goes through UTF-8.
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        // Nothing read, characters left after the number (as in "6dB") or an infinite or NaN
        // result all fail; strtod accepts "inf" and "nan", but isfinite catches them.
        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    juce::String shown (const juce::String& text) { return "'" + text + "'"; }

    // Describes one ranged option for both the check and its message: the option's name, its
    // inclusive bounds and the unit text printed after the upper bound.
    struct ValueOption
    {
        const char* name;
        double low, high;
        const char* unit;
    };

    // Stores the number only when it lies within [low, high]; on failure the field keeps its
    // earlier value. Bounds print with no decimals and a '+' before a positive high, so "--balance
    // 150" gives "--balance must be between -100 and +100 (got 150)".
    template <typename Value>
    Outcome readRanged (const ValueOption& option, const juce::String& text, std::optional<Value>& into)
    {
        const auto value = readNumber (text);

        if (! value)
            return usageFailure (juce::String (option.name) + " needs a number, not " + shown (text));

        if (*value < option.low || *value > option.high)
            return usageFailure (juce::String (option.name) + " must be between " + juce::String (option.low, 0) + " and "
                                 + (option.high > 0.0 ? "+" : "") + juce::String (option.high, 0) + option.unit + " (got "
                                 + text.trim() + ")");

        // Value is float for trim and balance and double for target and ceiling, so the number is
        // narrowed where the field needs it.
        into = static_cast<Value> (*value);
        return std::nullopt;
    }

    // Case is ignored, so "Plot.PNG" counts as a picture name.
    bool isPictureName (const juce::String& name) { return name.endsWithIgnoreCase (".png"); }

    /** Everything that depends on more than one option, once all are read. */
    Outcome checkCombinations (RenderOptions& o, const juce::StringArray& files, bool ceilingGiven, bool plotAsked)
    {
        if (files.isEmpty())
            return usageFailure ("no input file given (see --help)");

        // An empty name is refused here rather than resolved, since getChildFile of an empty path
        // gives the working directory itself.
        for (const auto& name : files)
            if (name.isEmpty())
                return usageFailure ("an empty file name was given");

        if (o.outDir && o.measureOnly)
            return usageFailure ("--out-dir writes files and --measure writes none: give one of them");

        if (o.json && o.csv)
            return usageFailure ("--json and --csv: choose one report format");

        if (o.targetLufs && o.trimDb)
            return usageFailure ("--target-lufs chooses the trim itself; leave out --trim");

        // ceilingDbtp always holds a value (its default is -1.0), so whether --ceiling was given
        // is tracked separately through ceilingGiven.
        if (! o.targetLufs && ceilingGiven)
            return usageFailure ("--ceiling applies only with --target-lufs");

        if (! o.targetLufs && o.bestEffort)
            return usageFailure ("--best-effort applies only with --target-lufs");

        if (! o.targetLufs && o.bs1770Ceiling)
            return usageFailure ("--bs1770-ceiling applies only with --target-lufs");

        // Every name is resolved against the working directory, and the names are kept in inputs
        // in their given order.
        const auto here = juce::File::getCurrentWorkingDirectory();

        for (const auto& name : files)
            o.inputs.add (here.getChildFile (name));

        // A set is accepted in only two forms: --out-dir together with --target-lufs, or --measure
        // without a target.
        if (o.set != RenderOptions::Set::none)
        {
            const auto name = o.set == RenderOptions::Set::album ? juce::String ("--album") : juce::String ("--stems");

            if (! o.outDir && ! o.measureOnly)
                return usageFailure (name + " works on a set of files: give --out-dir DIR with --target-lufs, or --measure");

            if (o.outDir && ! o.targetLufs)
                return usageFailure (name + " with --out-dir needs --target-lufs: the set's one trim is chosen, never given");

            if (o.measureOnly && o.targetLufs)
                return usageFailure ("--measure writes nothing: leave out --target-lufs, or give --out-dir");
        }

        // In a batch every name is an input and no OUT is taken; input holds the first name, while
        // inputs keeps them all.
        if (o.outDir || o.measureOnly)
        {
            if (o.stateOut)
                return usageFailure ("--save-state writes one file; it cannot be used with --out-dir or --measure");

            // plot is filled only when --plot was followed by a .png name; a bare --plot in a
            // batch instead sets plotBesideOutputs, so each picture goes beside its output.
            if (plotAsked && o.plot)
                return usageFailure ("with --out-dir, --plot takes no file name: each picture goes beside its output");

            if (plotAsked && o.measureOnly)
                return usageFailure ("--plot draws the written output: use it with --out-dir or OUT");

            o.plotBesideOutputs = plotAsked;
            o.input = o.inputs.getFirst();
            return std::nullopt;
        }

        // The single-file form is IN plus an optional OUT, so the third name is the one reported.
        if (files.size() > 2)
            return usageFailure ("too many file names: " + shown (files[2])
                                 + " (give IN and at most one OUT, or several inputs with --out-dir DIR or --measure)");

        o.input = o.inputs.getFirst();
        // Cutting inputs to one entry keeps isBatch false for the IN OUT form.
        o.inputs.resize (1);

        if (files.size() == 2)
            o.output = here.getChildFile (files[1]);

        // A bare --plot takes its name from OUT, so out.wav gives out.png.
        if (plotAsked && ! o.plot)
        {
            if (! o.output)
                return usageFailure ("--plot needs a file name (FILE.png) when no OUT is written");

            o.plot = o.output->withFileExtension (".png");
        }

        return std::nullopt;
    }
} // namespace

Expected<RenderOptions> parseArguments (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray files;
    // These record what the fields alone cannot show: ceilingDbtp has a default, and a --plot
    // without a name leaves plot empty.
    bool ceilingGiven = false, plotAsked = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String inlineValue;
        bool hasInlineValue = false;

        // Only options starting with "--" may carry "=value". The split is at the first '=', so
        // "--trim=-6" gives "--trim" and "-6", and "--state=a=b" keeps "a=b" as the file name.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // An option's value is the next argument whatever it looks like, so "--trim -6" works.
        const auto takeValue = [&]() -> std::optional<juce::String> {
            // An inline value wins. Otherwise the next argument is consumed by advancing i, so the
            // outer loop will not read it again as an option or a file.
            if (hasInlineValue)
                return inlineValue;

            if (i + 1 >= args.size())
                return std::nullopt;

            return args[++i];
        };

        const auto flag = [&] (bool& into) -> Outcome {
            // A flag given "=value" is refused; a flag repeated simply sets true again.
            if (hasInlineValue)
                return usageFailure (arg + " takes no value");

            into = true;
            return std::nullopt;
        };

        const auto optionalFlag = [&] (std::optional<bool>& into) -> Outcome {
            bool on = false;
            auto error = flag (on);
            // Storing the result even on refusal is harmless, because the error ends the parse; a
            // flag left unset stays empty, so a loaded state's value survives.
            into = on;
            return error;
        };

        const auto fileValue = [&] (std::optional<juce::File>& into) -> Outcome {
            const auto value = takeValue();

            // Both a missing value and an empty one such as "--state=" are refused.
            if (! value || value->isEmpty())
                return usageFailure (arg + " needs a file name");

            into = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            return std::nullopt;
        };

        const auto ranged = [&] (const ValueOption& option, auto& into) -> Outcome {
            const auto value = takeValue();

            // Only a missing value is caught here; an empty value reaches readNumber and is
            // refused as not a number.
            if (! value)
                return usageFailure (arg + " needs a value");

            return readRanged (option, *value, into);
        };

        Outcome error;

        // The name is matched exactly, after any "=value" has been cut off.
        if (arg == "--help" || arg == "-h")
            error = flag (options.help);
        else if (arg == "--version")
            error = flag (options.version);
        else if (arg == "--trim")
            error = ranged ({ "--trim", -kTrimLimitDb, kTrimLimitDb, " dB" }, options.trimDb);
        else if (arg == "--balance")
            error = ranged ({ "--balance", -kBalanceLimit, kBalanceLimit, "" }, options.balance);
        else if (arg == "--target-lufs")
            error = ranged ({ "--target-lufs", kLowestTargetLufs, 0.0, " LUFS" }, options.targetLufs);
        else if (arg == "--ceiling")
        {
            // A local holds the ceiling, so a refused value leaves the -1.0 default; ceilingGiven
            // is set even then, but the error ends the parse first.
            std::optional<double> ceiling;
            error = ranged ({ "--ceiling", kLowestCeilingDbtp, 0.0, " dBTP" }, ceiling);
            options.ceilingDbtp = ceiling.value_or (options.ceilingDbtp);
            ceilingGiven = true;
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
        else if (arg == "--csv")
            error = flag (options.csv);
        else if (arg == "--best-effort")
            error = flag (options.bestEffort);
        else if (arg == "--bs1770-ceiling")
            error = flag (options.bs1770Ceiling);
        else if (arg == "--measure")
            error = flag (options.measureOnly);
        else if (arg == "--album" || arg == "--stems")
        {
            bool on = false;
            // Giving both set options, or one of them twice, is refused as "choose one"; the later
            // option's set is stored before the error is returned.
            error = flag (on);
            if (! error && options.set != RenderOptions::Set::none)
                error = usageFailure ("--album and --stems: choose one");
            options.set = arg == "--album" ? RenderOptions::Set::album : RenderOptions::Set::stems;
        }
        else if (arg == "--state")
            error = fileValue (options.stateIn);
        else if (arg == "--save-state")
            error = fileValue (options.stateOut);
        else if (arg == "--out-dir")
            error = fileValue (options.outDir);
        else if (arg == "--plot")
        {
            // The picture's name is optional: taken only when it is one.
            plotAsked = true;
            // A following argument is taken as the picture only when it ends in .png, so "--plot
            // out.wav" leaves out.wav as a file name; an inline value is always taken and must end
            // in .png.
            if (hasInlineValue || (i + 1 < args.size() && isPictureName (args[i + 1])))
            {
                const auto name = takeValue().value_or (juce::String());

                if (! isPictureName (name))
                    return usageFailure ("--plot writes a PNG picture: name it FILE.png, not " + shown (name));

                options.plot = juce::File::getCurrentWorkingDirectory().getChildFile (name);
            }
        }
        else if (arg.startsWith ("-") && arg != "-")
            return usageFailure ("unknown option " + shown (arg) + " (see --help)");
        else
            files.add (arg);

        // The parse stops at the first bad argument.
        if (error)
            return *error;
    }

    // --help and --version answer without the combination checks, so they work with no file names
    // at all.
    if (options.help || options.version)
        return options;

    if (auto error = checkCombinations (options, files, ceilingGiven, plotAsked))
        return *error;

    return options;
}

juce::String usageText()
{
    // Plain text that nothing parses, so the ranges and rules it states have to be changed along
    // with the constants and checks above.
    return "Usage: dorvi-render IN [OUT] [options]\n"
           "  or:  dorvi-render IN... --out-dir DIR [options]\n"
           "  or:  dorvi-render IN... --measure [options]\n"
           "\n"
           "Runs audio files through the DORVI plug-in as a host would and reports, for the result,\n"
           "the sample peak, the true peak (ITU-R BS.1770-4, 4x oversampled) and a reference\n"
           "reading of the inter-sample peak (the band-limited signal on 32 points a sample,\n"
           "within 0.015 dB) per channel and overall, and its loudness by EBU R 128: integrated\n"
           "(LUFS), loudness range (LU), maximum momentary and maximum short-term (LUFS). A\n"
           "figure the audio cannot give (silence, or a file shorter than 0.4 s, or than 3 s for\n"
           "the range and short-term) reads \"no value\" (null in JSON). With OUT, also writes\n"
           "the result there in IN's format and bit depth.\n"
           "IN: a mono or stereo WAV, AIFF or FLAC file. Without OUT nothing is written.\n"
           "\n"
           "Options:\n"
           "  --trim DB          gain in dB, -24 to +24 (default 0)\n"
           "  --invert-left      flip the polarity of the left (or mono) channel\n"
           "  --invert-right     flip the polarity of the right channel\n"
           "  --mono             sum to mono, (L + R) / 2 on both sides\n"
           "  --balance N        -100 (left only) to +100 (right only), default 0\n"
           "  --state FILE       start from a state chunk saved by a host; options given\n"
           "                     on the command line take precedence; a value in it that is\n"
           "                     not a number within its range is refused, never clamped\n"
           "  --save-state FILE  write the settings used as a state chunk (one input only)\n"
           "\n"
           "Loudness normalisation (linear gain only, nothing else changes):\n"
           "  --target-lufs L    choose the trim, in 0.01 dB steps, that brings the integrated\n"
           "                     loudness to L (-60 to 0), measured on the output; not with --trim\n"
           "  --ceiling DBTP     the highest true peak allowed, -30 to 0 (default -1.0): the trim\n"
           "                     is lowered until both DORVI's BS.1770-4 reading and the\n"
           "                     reference reading (plus its 0.015 dB error bound) hold it\n"
           "  --bs1770-ceiling   hold the ceiling under the BS.1770-4 reading alone, for a client\n"
           "                     whose delivery checks specify that meter\n"
           "  --best-effort      when the ceiling, the trim's range or silence keeps the output\n"
           "                     off the target, render as close as allowed instead of failing\n"
           "\n"
           "Several inputs:\n"
           "  --out-dir DIR      write each result to DIR under its input's name (DIR is created\n"
           "                     if missing); the files run in parallel, one per core\n"
           "  --measure          measure every input, write nothing\n"
           "  --album            one trim for every input, chosen on the loudness of the set\n"
           "                     played one after another (with --out-dir and --target-lufs)\n"
           "  --stems            one trim for every input, chosen on the loudness of their sum;\n"
           "                     the inputs must have one rate, channel count and length\n"
           "\n"
           "Output:\n"
           "  --plot [FILE.png]  draw the output's short-term loudness and true peak per 100 ms\n"
           "                     (1200 x 500 PNG); without a name, beside OUT (OUT.png), or in a\n"
           "                     batch beside each output\n"
           "  --force            replace OUT, the state file or the picture if it exists\n"
           "  --json             print the figures as JSON (a batch: one document)\n"
           "  --csv              print the figures as CSV, one line per file\n"
           "  --help             show this text\n"
           "  --version          print the version\n"
           "\n"
           "Every file is written to a temporary file beside it, synced, read back and compared\n"
           "with what was meant, and only then renamed into place; an input is never overwritten.\n"
           "An input that holds less audio than its header promises is refused, never padded. Integer samples are rounded to the file's bit\n"
           "depth without dither; samples beyond full scale are clipped and counted.\n"
           "Exit status: 0 done, 1 a file could not be read or written or a loudness target cannot\n"
           "be reached (nothing is written then), 2 the command line is wrong. In a batch a bad\n"
           "file is reported and skipped, the others complete, and the status is that file's.\n"
           "\n"
           "Examples:\n"
           "  dorvi-render mix.wav mix-trimmed.wav --trim -1.5 --invert-right\n"
           "  dorvi-render podcast.wav podcast-16.wav --target-lufs -16 --ceiling -1 --plot\n"
           "  dorvi-render stems/*.wav --stems --out-dir delivery --target-lufs -23 --csv\n"
           "\n"
           "The full manual: man dorvi-render.\n";
}

} // namespace render
