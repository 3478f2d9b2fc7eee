/*
 * Turns a RenderResult and the options behind it into either a fixed-width text table for people
 * or one JSON object for scripts. Both forms share the same helpers. toDb gives a dB figure only
 * for a finite level above zero. channelName calls a single channel "mono" and two channels "left"
 * and "right". The text form prints a header line and the settings, then one row per channel plus
 * an "overall" row for stereo, then the paths written. The JSON form holds the same figures, with
 * dB rounded to hundredths and null where no finite figure exists.
 */
#include "tools/render/RenderReport.h"

#include <cmath>

namespace render
{

namespace
{
    std::optional<double> toDb (double linear)
    {
        // The negated comparison also rejects NaN, because NaN fails every comparison. Zero and
        // negative levels have no dB value. Infinity is refused too, so a caller that wants "+inf"
        // must test for it first.
        if (! (linear > 0.0) || ! std::isfinite (linear))
            return std::nullopt;

        // For example, 0.5 gives 20 × log10(0.5) ≈ -6.02 dB, and 1.0 gives 0 dB.
        return 20.0 * std::log10 (linear);
    }

    juce::String dbText (double linear)
    {
        // This check must come before toDb. Without it, toDb's refusal would make an infinite
        // level print as "-inf".
        if (std::isinf (linear))
            return "+inf";

        const auto db = toDb (linear);
        // The "+" flag always prints a sign, so 1.0 prints "+0.00" and 0.5 prints "-6.02". Zero,
        // negative and NaN levels print "-inf".
        return db ? juce::String::formatted ("%+.2f", *db) : juce::String ("-inf");
    }

    juce::var dbValue (double linear)
    {
        const auto db = toDb (linear);
        // Rounds to hundredths: -6.0206 becomes -602.06, rounds to -602, and gives -6.02. A level
        // with no dB value becomes a void var, which the JSON writer emits as null.
        return db ? juce::var (std::round (*db * 100.0) / 100.0) : juce::var();
    }

    // JSON has no infinity or NaN, so those levels become null instead of a number.
    juce::var linearValue (double linear) { return std::isfinite (linear) ? juce::var (linear) : juce::var(); }

    juce::String channelName (const RenderResult& r, int ch)
    {
        // In stereo, channel 0 is "left" and any other index is "right".
        return r.numChannels == 1 ? "mono" : (ch == 0 ? "left" : "right");
    }

    juce::String durationText (const RenderResult& r)
    {
        // For example, 96000 frames at 48000 Hz is 2 s and prints "0:02.000". 90.5 s gives one
        // minute and prints "1:30.500". The width of 6 in "%06.3f" keeps two integer digits for
        // the seconds.
        const double seconds = static_cast<double> (r.frames) / r.sampleRate;
        const auto minutes = static_cast<int> (seconds / 60.0);
        return juce::String (minutes) + ":" + juce::String::formatted ("%06.3f", seconds - 60.0 * minutes);
    }

    juce::String sampleFormatText (const RenderResult& r)
    {
        // The bit depth comes first, then "float " only for floating-point data, then the format's
        // name.
        return juce::String (r.bitsPerSample) + "-bit " + (r.floatingPoint ? "float " : "") + r.formatName;
    }

    juce::var peaksObject (const Peaks& p)
    {
        // The object is reference counted, and the var built at the end takes ownership of it.
        auto* object = new juce::DynamicObject();
        object->setProperty ("samplePeakDbfs", dbValue (p.samplePeak));
        object->setProperty ("truePeakDbtp", dbValue (p.truePeak));
        object->setProperty ("samplePeak", linearValue (p.samplePeak));
        object->setProperty ("truePeak", linearValue (p.truePeak));
        return juce::var (object);
    }
} // namespace

juce::String textReport (const RenderOptions& options, const RenderResult& r)
{
    const auto& s = r.settings;
    juce::String out;
    // The second argument, 0, prints the sample rate with no decimals, e.g. "44100".
    out << options.input.getFileName() << ": " << sampleFormatText (r) << ", " << juce::String (r.sampleRate, 0) << " Hz, "
        << (r.numChannels == 1 ? "mono" : "stereo") << ", " << durationText (r) << "\n";
    out << "settings: trim " << juce::String::formatted ("%+.2f", static_cast<double> (s.trimDb)) << " dB, polarity "
        << (s.invertLeft ? "inverted" : "normal");

    // The right channel's polarity, the balance and the mono switch are printed only for
    // two-channel input.
    if (r.numChannels == 2)
        out << "/" << (s.invertRight ? "inverted" : "normal") << ", balance "
            << juce::String::formatted ("%+.0f", static_cast<double> (s.balance)) << ", mono " << (s.mono ? "on" : "off");

    out << "\n\n";
    // These column widths (10, 16, 16) must match the ones in row below, or the table loses its
    // alignment.
    out << juce::String ("channel").paddedRight (' ', 10) << juce::String ("sample peak").paddedLeft (' ', 16)
        << juce::String ("true peak").paddedLeft (' ', 16) << "\n";

    const auto row = [&] (const juce::String& name, const Peaks& p) {
        out << name.paddedRight (' ', 10) << (dbText (p.samplePeak) + " dBFS").paddedLeft (' ', 16)
            << (dbText (p.truePeak) + " dBTP").paddedLeft (' ', 16) << "\n";
    };

    for (int ch = 0; ch < r.numChannels; ++ch)
        row (channelName (r, ch), r.channels[ch]);

    // The overall row appears only in stereo; for mono it would repeat the single channel's row.
    if (r.numChannels == 2)
        row ("overall", r.overall);

    if (options.output)
        out << "\nwrote " << options.output->getFullPathName() << "\n";

    // Adds the blank separator line only when no "wrote" line has already started this section.
    if (options.stateOut)
        out << (options.output ? "" : "\n") << "saved state to " << options.stateOut->getFullPathName() << "\n";

    return out;
}

juce::String jsonReport (const RenderOptions& options, const RenderResult& r)
{
    auto* settings = new juce::DynamicObject();
    // The float settings are widened to double before being stored in the var.
    settings->setProperty ("trimDb", static_cast<double> (r.settings.trimDb));
    settings->setProperty ("invertLeft", r.settings.invertLeft);
    settings->setProperty ("invertRight", r.settings.invertRight);
    settings->setProperty ("mono", r.settings.mono);
    settings->setProperty ("balance", static_cast<double> (r.settings.balance));

    juce::Array<juce::var> channels;
    for (int ch = 0; ch < r.numChannels; ++ch)
    {
        auto entry = peaksObject (r.channels[ch]);
        // Adds the channel's name to the same object peaksObject built, through the var's shared
        // DynamicObject.
        entry.getDynamicObject()->setProperty ("channel", channelName (r, ch));
        channels.add (entry);
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("input", options.input.getFullPathName());
    // When no output file was written, the key is still present, with the value null.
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
    root->setProperty ("clippedSamples", r.clippedSamples);

    // Passing false asks for the indented multi-line layout instead of a single line. A newline
    // then ends the output.
    return juce::JSON::toString (juce::var (root), false) + "\n";
}

} // namespace render
