/*
 * Turns one render's RenderResult, or a batch of them with an optional set summary, into reports:
 * an aligned text table for people, JSON, or CSV. Levels are held linear and turned into dB
 * through levelDb only at output. Any figure without a value becomes "no value", "-", an empty CSV
 * cell or an empty var. The JSON reports build juce::var trees from DynamicObjects and print them
 * with writeJson instead of JUCE's own number formatting, so rounded figures stay short. The batch
 * reports reuse jsonObject for each successful file and count failures as they go.
 */
#include "render/RenderReport.h"

#include "render/Normalise.h"

#include <charconv>
#include <cmath>

namespace render
{

namespace
{
    /** A level with its unit; "no value" for silence, as for every figure the audio cannot give. */
    juce::String levelText (double linear, const char* unit)
    {
        // An infinite level is caught before levelDb and printed as "+inf" with its unit, so it
        // never reads as "no value".
        if (std::isinf (linear))
            return juce::String ("+inf ") + unit;

        // With a dB value the text is signed with two decimals, e.g. -6.0206 prints as "-6.02
        // dBFS" and 3 as "+3.00 dBFS"; without one the unit is dropped.
        const auto db = levelDb (linear);
        return db ? juce::String::formatted ("%+.2f ", *db) + unit : juce::String ("no value");
    }

    juce::var dbValue (double linear)
    {
        // Rounded to hundredths for JSON, e.g. -6.0206 dB becomes -602.06, rounds to -602 and
        // gives -6.02; with no dB value the var stays empty.
        const auto db = levelDb (linear);
        return db ? juce::var (std::round (*db * 100.0) / 100.0) : juce::var();
    }

    // Infinite or NaN amplitudes become an empty var, so a linear figure never reaches writeJson
    // as a non-finite double.
    juce::var linearValue (double linear) { return std::isfinite (linear) ? juce::var (linear) : juce::var(); }

    /** JSON with every number in its shortest exact form: JUCE's writer prints a rounded 0.07 as
        0.07000000000000001. */
    void writeJson (juce::String& out, const juce::var& v, int indent)
    {
        // Children are indented two spaces deeper than their parent's own indent.
        const auto newLine = "\n" + juce::String::repeatedString (" ", indent + 2);

        if (v.isDouble())
        {
            char digits[32];
            // Without a precision, std::to_chars writes the shortest text that reads back to the
            // same double, which keeps 0.07 as "0.07"; 32 characters hold any such form.
            const auto end = std::to_chars (digits, digits + sizeof digits, static_cast<double> (v)).ptr;
            const juce::String text (digits, static_cast<size_t> (end - digits));
            // A whole number such as 3.0 prints as "3", so ".0" is added unless the text already
            // has a point or an exponent (as in 1e+20), keeping it a floating value; non-finite
            // doubles, which JSON cannot hold, print as null.
            out << (std::isfinite (static_cast<double> (v)) ? text + (text.containsAnyOf (".en") ? "" : ".0")
                                                            : juce::String ("null"));
        }
        else if (v.isArray())
        {
            out << "[";
            for (int i = 0; i < v.size(); ++i)
            {
                out << (i > 0 ? "," : "") << newLine;
                writeJson (out, v[i], indent + 2);
            }
            // An empty array closes at once as "[]"; a non-empty one puts its closing bracket on
            // its own line at the parent's indent.
            out << (v.size() > 0 ? "\n" + juce::String::repeatedString (" ", indent) : juce::String()) << "]";
        }
        else if (auto* object = v.getDynamicObject())
        {
            out << "{";
            // Properties are walked by index, so keys come out in the order setProperty added them
            // and each report's layout follows the code that builds it.
            const auto& properties = object->getProperties();
            for (int i = 0; i < properties.size(); ++i)
            {
                out << (i > 0 ? "," : "") << newLine << "\"" << juce::JSON::escapeString (properties.getName (i).toString())
                    << "\": ";
                writeJson (out, properties.getValueAt (i), indent + 2);
            }
            out << (properties.size() > 0 ? "\n" + juce::String::repeatedString (" ", indent) : juce::String()) << "}";
        }
        else
        {
            // Strings, integers, bools and empty vars fall through to JUCE's writer on one line;
            // only doubles need the exact form above.
            out << juce::JSON::toString (v, true);
        }
    }

    juce::String jsonText (const juce::var& v)
    {
        juce::String out;
        writeJson (out, v, 0);
        return out;
    }

    // Two decimals for JSON, e.g. -14.236 LUFS gives -14.24; an absent figure stays an empty var.
    juce::var rounded (const std::optional<double>& v) { return v ? juce::var (std::round (*v * 100.0) / 100.0) : juce::var(); }

    juce::String loudnessText (const std::optional<double>& v, const char* unit)
    {
        // The text keeps one decimal, e.g. -14.236 gives "-14.2 LUFS", while JSON keeps two.
        return v ? juce::String::formatted ("%.1f ", *v) + unit : juce::String ("no value");
    }

    juce::var loudnessObject (const Loudness& l)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("integratedLufs", rounded (l.integratedLufs));
        object->setProperty ("rangeLu", rounded (l.rangeLu));
        object->setProperty ("maxMomentaryLufs", rounded (l.maxMomentaryLufs));
        object->setProperty ("maxShortTermLufs", rounded (l.maxShortTermLufs));
        return juce::var (object);
    }

    juce::var normalisationObject (const RenderResult& r)
    {
        // Without normalisation the property is an empty var rather than an object.
        if (! r.normalisation)
            return {};

        const auto& n = *r.normalisation;
        auto* object = new juce::DynamicObject();
        object->setProperty ("targetLufs", n.targetLufs);
        object->setProperty ("ceilingDbtp", n.ceilingDbtp);
        // The trim comes from the settings the plug-in ran with, not from the Normalisation,
        // rounded to 0.01 dB like the other figures.
        object->setProperty ("trimDb", std::round (static_cast<double> (r.settings.trimDb) * 100.0) / 100.0);
        object->setProperty ("decidedBy", limitName (n.decidedBy));
        object->setProperty ("heldUnder", n.heldUnder == Normalisation::Meter::both ? "BS.1770-4 and reference" : "BS.1770-4");
        // Which reading came closer only matters when the ceiling decided, so otherwise it is left
        // empty.
        object->setProperty ("ceilingReading", n.decidedBy == Normalisation::Limit::ceiling
                                                   ? juce::var (readingName (n.ceilingReading))
                                                   : juce::var());
        object->setProperty ("reached", n.reached);
        return juce::var (object);
    }

    juce::String channelName (const RenderResult& r, int ch)
    {
        // A one-channel file is "mono" whatever the index; in stereo index 0 is "left" and any
        // other "right".
        return r.numChannels == 1 ? "mono" : (ch == 0 ? "left" : "right");
    }

    juce::String sampleFormatText (const RenderResult& r)
    {
        // E.g. an integer file gives "24-bit " plus the format name, a float file "32-bit float "
        // plus it.
        return juce::String (r.bitsPerSample) + "-bit " + (r.floatingPoint ? "float " : "") + r.formatName;
    }

    juce::var peaksObject (const Peaks& p)
    {
        auto* object = new juce::DynamicObject();
        // Each peak appears twice, in dB rounded to 0.01 and as a linear amplitude; topBand
        // appears only linear.
        object->setProperty ("samplePeakDbfs", dbValue (p.samplePeak));
        object->setProperty ("truePeakDbtp", dbValue (p.truePeak));
        object->setProperty ("referencePeakDbtp", dbValue (p.referencePeak));
        object->setProperty ("samplePeak", linearValue (p.samplePeak));
        object->setProperty ("truePeak", linearValue (p.truePeak));
        object->setProperty ("referencePeak", linearValue (p.referencePeak));
        object->setProperty ("topBand", linearValue (p.topBand));
        return juce::var (object);
    }
} // namespace

// Builds a file line (name, format, rate, channels, length), the settings, a peak table, the
// loudness line, the normalisation lines when a target was used, then the paths written. Names are
// padded to 10 characters and each level to 16 so the rows line up.
juce::String textReport (const RenderOptions& options, const RenderResult& r)
{
    const auto& s = r.settings;
    juce::String out;
    out << options.input.getFileName() << ": " << sampleFormatText (r) << ", " << juce::String (r.sampleRate, 0) << " Hz, "
        << (r.numChannels == 1 ? "mono" : "stereo") << ", " << durationText (r.frames, r.sampleRate) << "\n";
    out << "settings: trim " << juce::String::formatted ("%+.2f", static_cast<double> (s.trimDb)) << " dB, polarity "
        << (s.invertLeft ? "inverted" : "normal");

    // Right polarity, balance and mono belong to two channels, so a mono file's settings line
    // stops after the left polarity.
    if (r.numChannels == 2)
        out << "/" << (s.invertRight ? "inverted" : "normal") << ", balance "
            << juce::String::formatted ("%+.0f", static_cast<double> (s.balance)) << ", mono " << (s.mono ? "on" : "off");

    out << "\n\n";
    out << juce::String ("channel").paddedRight (' ', 10) << juce::String ("sample peak").paddedLeft (' ', 16)
        << juce::String ("true peak").paddedLeft (' ', 16) << juce::String ("reference").paddedLeft (' ', 16) << "\n";

    const auto row = [&] (const juce::String& name, const Peaks& p) {
        out << name.paddedRight (' ', 10) << levelText (p.samplePeak, "dBFS").paddedLeft (' ', 16)
            << levelText (p.truePeak, "dBTP").paddedLeft (' ', 16) << levelText (p.referencePeak, "dBTP").paddedLeft (' ', 16)
            << "\n";
    };

    // r.channels has two slots, but only the first numChannels are read.
    for (int ch = 0; ch < r.numChannels; ++ch)
        row (channelName (r, ch), r.channels[ch]);

    // Only stereo gets an overall row; a mono file shows just its own channel.
    if (r.numChannels == 2)
        row ("overall", r.overall);

    const auto& l = r.loudness;
    out << "\nloudness: integrated " << loudnessText (l.integratedLufs, "LUFS") << ", range " << loudnessText (l.rangeLu, "LU")
        << ", max momentary " << loudnessText (l.maxMomentaryLufs, "LUFS") << ", max short-term "
        << loudnessText (l.maxShortTermLufs, "LUFS") << "\n";

    // Two lines when a target was used: what decided the trim and whether the target was reached,
    // then the overall true peak under both meters, with a note when the ceiling was held under
    // BS.1770-4 alone.
    if (const auto& n = r.normalisation)
        out << "normalised to " << juce::String::formatted ("%.1f LUFS", n->targetLufs) << " with a ceiling of "
            << juce::String::formatted ("%.1f dBTP", n->ceilingDbtp) << ": trim "
            << juce::String::formatted ("%+.2f dB", static_cast<double> (r.settings.trimDb))
            << ", decided by: " << limitName (n->decidedBy)
            << (n->decidedBy == Normalisation::Limit::ceiling ? juce::String (" (") + readingName (n->ceilingReading) + ")"
                                                              : juce::String())
            << (n->reached ? "; target reached" : "; target NOT reached (best effort)") << "\n"
            << "true peak " << levelText (r.overall.truePeak, "dBTP") << " (BS.1770-4), "
            << levelText (r.overall.referencePeak, "dBTP") << " (reference)"
            << (n->heldUnder == Normalisation::Meter::bs1770 ? "; the ceiling holds under BS.1770-4 alone" : "") << "\n";

    // One blank line separates the figures from the written paths, only when there is a path to
    // list.
    if (options.output || options.stateOut || options.plot)
        out << "\n";

    if (options.output)
        out << "wrote " << options.output->getFullPathName() << "\n";

    if (options.stateOut)
        out << "saved state to " << options.stateOut->getFullPathName() << "\n";

    if (options.plot)
        out << "drew " << options.plot->getFullPathName() << "\n";

    return out;
}

juce::String jsonReport (const RenderOptions& options, const RenderResult& r)
{
    // The object jsonObject builds, printed through writeJson with a closing newline.
    return jsonText (jsonObject (options, r)) + "\n";
}

juce::var jsonObject (const RenderOptions& options, const RenderResult& r)
{
    auto* settings = new juce::DynamicObject();
    // Rounding after widening also drops the float's extra digits: -3.1f widens to
    // -3.0999999046325684, times 100 rounds to -310, and prints as -3.1.
    settings->setProperty ("trimDb", std::round (static_cast<double> (r.settings.trimDb) * 100.0) / 100.0);
    settings->setProperty ("invertLeft", r.settings.invertLeft);
    settings->setProperty ("invertRight", r.settings.invertRight);
    settings->setProperty ("mono", r.settings.mono);
    settings->setProperty ("balance", static_cast<double> (r.settings.balance));

    // One object per channel: its peaks, with a "channel" name added after them.
    juce::Array<juce::var> channels;
    for (int ch = 0; ch < r.numChannels; ++ch)
    {
        auto entry = peaksObject (r.channels[ch]);
        entry.getDynamicObject()->setProperty ("channel", channelName (r, ch));
        channels.add (entry);
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("input", options.input.getFullPathName());
    // A missing output or plot path still gets its key, holding an empty var.
    root->setProperty ("output", options.output ? juce::var (options.output->getFullPathName()) : juce::var());
    root->setProperty ("format", r.formatName);
    root->setProperty ("bitsPerSample", r.bitsPerSample);
    root->setProperty ("floatingPoint", r.floatingPoint);
    root->setProperty ("sampleRate", r.sampleRate);
    root->setProperty ("channels", r.numChannels);
    root->setProperty ("frames", r.frames);
    root->setProperty ("settings", juce::var (settings));
    root->setProperty ("peaks", channels);
    root->setProperty ("overall", peaksObject (r.overall));
    root->setProperty ("loudness", loudnessObject (r.loudness));
    root->setProperty ("normalisation", normalisationObject (r));
    root->setProperty ("plot", options.plot ? juce::var (options.plot->getFullPathName()) : juce::var());
    root->setProperty ("clippedSamples", r.clippedSamples);
    root->setProperty ("notes", r.notes);
    return juce::var (root);
}

// Any kind other than stems reads as "album".
const char* setName (RenderOptions::Set kind) { return kind == RenderOptions::Set::stems ? "stems" : "album"; }

juce::String batchTextReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set)
{
    // The name column starts at 4, the length of "file", and widens to the longest input name,
    // with two spaces after it; names of 9 and 12 characters give a 14-wide column.
    int nameWidth = 4;
    for (const auto& e : entries)
        nameWidth = std::max (nameWidth, e.options.input.getFileName().length());

    juce::String out;
    out << juce::String ("file").paddedRight (' ', nameWidth + 2) << juce::String ("integrated").paddedLeft (' ', 12)
        << juce::String ("range").paddedLeft (' ', 9) << juce::String ("true peak").paddedLeft (' ', 12)
        << juce::String ("trim").paddedLeft (' ', 9) << "  result\n";

    int failed = 0;

    for (const auto& e : entries)
    {
        out << e.options.input.getFileName().paddedRight (' ', nameWidth + 2);

        // A failed file keeps its row: dashes in the four figure columns and its message as the
        // result, and it is counted for the summary.
        if (const auto* failure = std::get_if<Failure> (&e.outcome))
        {
            ++failed;
            out << juce::String ("-").paddedLeft (' ', 12) << juce::String ("-").paddedLeft (' ', 9)
                << juce::String ("-").paddedLeft (' ', 12) << juce::String ("-").paddedLeft (' ', 9)
                << "  FAILED: " << failure->message << "\n";
            continue;
        }

        const auto& r = std::get<RenderResult> (e.outcome);
        const auto& l = r.loudness;
        // The overall true peak in dB with one decimal, or "no value" when levelDb gives none; the
        // trim column is always filled from the settings.
        const auto tp = levelDb (r.overall.truePeak);
        out << (l.integratedLufs ? juce::String::formatted ("%.1f LUFS", *l.integratedLufs) : juce::String ("-"))
                   .paddedLeft (' ', 12)
            << (l.rangeLu ? juce::String::formatted ("%.1f LU", *l.rangeLu) : juce::String ("-")).paddedLeft (' ', 9)
            << (tp ? juce::String::formatted ("%.1f dBTP", *tp) : juce::String ("no value")).paddedLeft (' ', 12)
            << juce::String::formatted ("%+.2f", static_cast<double> (r.settings.trimDb)).paddedLeft (' ', 9) << "  ";

        // A normalised file names what decided its trim; one rendered at a given trim just says
        // "ok".
        if (r.normalisation)
            out << "decided by: " << limitName (r.normalisation->decidedBy)
                << (r.normalisation->reached ? "" : ", target NOT reached");
        else
            out << "ok";

        if (e.options.output)
            out << ", wrote " << e.options.output->getFileName();

        out << "\n";
    }

    // E.g. 10 entries with 2 failures read "8 of 10 files done, 2 failed".
    out << "\n" << static_cast<int> (entries.size()) - failed << " of " << static_cast<int> (entries.size()) << " files done";

    if (failed > 0)
        out << ", " << failed << " failed";

    out << "\n";

    // The set's lines follow the table: its loudness (the stems' sum, or the album read as one
    // programme), its true peak under both meters and, when normalised, the one trim shared by
    // every file.
    if (set)
    {
        const auto& l = set->loudness;
        out << "\n"
            << (set->kind == RenderOptions::Set::stems ? "the stems' sum" : "the album as one programme") << ": integrated "
            << loudnessText (l.integratedLufs, "LUFS") << ", range " << loudnessText (l.rangeLu, "LU") << ", true peak "
            << levelText (set->peaks.truePeak, "dBTP") << " (BS.1770-4), " << levelText (set->peaks.referencePeak, "dBTP")
            << " (reference)\n";

        if (const auto& n = set->normalisation)
            out << "one trim for the " << setName (set->kind) << ": " << juce::String::formatted ("%+.2f dB", *set->trimDb)
                << " to " << juce::String::formatted ("%.1f LUFS", n->targetLufs) << " with a ceiling of "
                << juce::String::formatted ("%.1f dBTP", n->ceilingDbtp) << ", decided by: " << limitName (n->decidedBy)
                << (n->decidedBy == Normalisation::Limit::ceiling ? juce::String (" (") + readingName (n->ceilingReading) + ")"
                                                                  : juce::String())
                << (n->reached ? "; target reached" : "; target NOT reached (best effort)") << "\n";
    }

    return out;
}

juce::String batchJsonReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set)
{
    juce::Array<juce::var> files;
    int failed = 0;

    for (const auto& e : entries)
    {
        // A failed file carries only input and error; a successful one carries the whole
        // jsonObject plus an empty error, so every entry has an error key to test.
        if (const auto* failure = std::get_if<Failure> (&e.outcome))
        {
            ++failed;
            auto* object = new juce::DynamicObject();
            object->setProperty ("input", e.options.input.getFullPathName());
            object->setProperty ("error", failure->message);
            files.add (juce::var (object));
        }
        else
        {
            auto object = jsonObject (e.options, std::get<RenderResult> (e.outcome));
            object.getDynamicObject()->setProperty ("error", juce::var());
            files.add (object);
        }
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("files", files);
    root->setProperty ("failed", failed);

    // The set's dB figures are rounded as for a single file; the normalisation fields sit flat in
    // this object and appear only when the set was normalised.
    if (set)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("kind", setName (set->kind));
        object->setProperty ("integratedLufs", rounded (set->loudness.integratedLufs));
        object->setProperty ("rangeLu", rounded (set->loudness.rangeLu));
        object->setProperty ("truePeakDbtp", dbValue (set->peaks.truePeak));
        object->setProperty ("referencePeakDbtp", dbValue (set->peaks.referencePeak));
        object->setProperty ("samplePeakDbfs", dbValue (set->peaks.samplePeak));

        if (const auto& n = set->normalisation)
        {
            object->setProperty ("trimDb", std::round (*set->trimDb * 100.0) / 100.0);
            object->setProperty ("targetLufs", n->targetLufs);
            object->setProperty ("ceilingDbtp", n->ceilingDbtp);
            object->setProperty ("decidedBy", limitName (n->decidedBy));
            object->setProperty ("reached", n->reached);
        }

        root->setProperty ("set", juce::var (object));
    }
    return jsonText (juce::var (root)) + "\n";
}

juce::String batchCsvReport (const std::vector<BatchEntry>& entries, const std::optional<SetFigures>& set)
{
    // Quoted always, doubled quotes inside: names may hold commas.
    const auto cell = [] (const juce::String& text) { return "\"" + text.replace ("\"", "\"\"") + "\""; };
    // Two decimals, e.g. -14.236 gives "-14.24"; no value gives an empty cell.
    const auto number = [] (const std::optional<double>& v) { return v ? juce::String (*v, 2) : juce::String(); };

    // Thirteen columns, and every row below writes exactly thirteen cells whatever its outcome.
    juce::String out = "input,output,error,integrated_lufs,range_lu,max_momentary_lufs,max_short_term_lufs,true_peak_dbtp,"
                       "sample_peak_dbfs,trim_db,decided_by,target_reached,reference_peak_dbtp\n";

    for (const auto& e : entries)
    {
        out << cell (e.options.input.getFullPathName()) << ","
            << cell (e.options.output ? e.options.output->getFullPathName() : juce::String()) << ",";

        if (const auto* failure = std::get_if<Failure> (&e.outcome))
        {
            // After input, output and the error cell, ten empty cells fill out the thirteen
            // columns.
            out << cell (failure->message) << ",,,,,,,,,,\n";
            continue;
        }

        const auto& r = std::get<RenderResult> (e.outcome);
        const auto& l = r.loudness;
        // The leading comma leaves the error cell empty for a file that succeeded; decided_by and
        // target_reached stay empty when no target was used.
        out << "," << number (l.integratedLufs) << "," << number (l.rangeLu) << "," << number (l.maxMomentaryLufs) << ","
            << number (l.maxShortTermLufs) << "," << number (levelDb (r.overall.truePeak)) << ","
            << number (levelDb (r.overall.samplePeak)) << "," << juce::String (static_cast<double> (r.settings.trimDb), 2) << ","
            << (r.normalisation ? juce::String (limitName (r.normalisation->decidedBy)) : juce::String()) << ","
            << (r.normalisation ? (r.normalisation->reached ? "yes" : "no") : "") << ","
            << number (levelDb (r.overall.referencePeak)) << "\n";
    }

    // The set as a line of its own, its name in brackets where a file's would be.
    if (set)
    {
        const auto& l = set->loudness;
        const auto& n = set->normalisation;
        // Output and error are empty, and so are the momentary and short-term columns, which the
        // set's figures do not carry.
        out << cell ("(" + juce::String (setName (set->kind)) + ")") << ",,," << number (l.integratedLufs) << ","
            << number (l.rangeLu) << ",,," << number (levelDb (set->peaks.truePeak)) << ","
            << number (levelDb (set->peaks.samplePeak)) << "," << (n ? juce::String (*set->trimDb, 2) : juce::String()) << ","
            << (n ? juce::String (limitName (n->decidedBy)) : juce::String()) << "," << (n ? (n->reached ? "yes" : "no") : "")
            << "," << number (levelDb (set->peaks.referencePeak)) << "\n";
    }

    return out;
}

} // namespace render
