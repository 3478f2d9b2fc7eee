// The true-peak ceiling of dorvi-render's normalisation, checked from outside: files normalised
// under --ceiling -1 are measured by ffmpeg's ebur128 filter and by libebur128's true-peak mode,
// the meters a distributor's delivery check is likely to run.

#include "support/Music.h"
#include "support/RenderFiles.h"

#include <ebur128.h>

#include <functional>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kCeilingDbtp = -1.0;

// Every channel gets the same samples, value(n) for n from 0 up to seconds × rate: 2.0 s at 48000
// Hz gives 96000 frames.
AudioData floatSignal (double rate, int numChannels, double seconds, const std::function<double (int)>& value)
{
    std::vector<float> x (static_cast<size_t> (seconds * rate));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float> (value (static_cast<int> (n)));
    return floatFile (std::vector<std::vector<float>> (static_cast<size_t> (numChannels), x), rate);
}

/** The same audio as integers of `bits`, rounded. */
AudioData asIntegers (AudioData data, int bits)
{
    // Each sample's float bits are read back, scaled by 2^(bits-1), rounded and clamped to the
    // integer range. For 16 bits, 0.5 becomes 16384 and 1.0 clamps to 32767; the code is then
    // placed in the top bits of the 32-bit word.
    data.bits = bits;
    data.isFloat = false;
    const double scale = std::ldexp (1.0, bits - 1);

    for (auto& ch : data.channels)
        for (auto& s : ch)
        {
            const auto v = std::clamp (std::round (static_cast<double> (bitsToFloat (s)) * scale), -scale, scale - 1.0);
            // The shift goes through unsigned because left-shifting a negative int is undefined
            // before C++20.
            s = static_cast<int> (static_cast<unsigned> (static_cast<int> (v)) << (32 - bits));
        }

    return data;
}

// Integer samples are divided by 2^31 because they sit in the top bits of the word; float samples
// are reinterpreted from their stored bits.
std::vector<std::vector<float>> floatsOf (const AudioData& data)
{
    std::vector<std::vector<float>> out;
    for (const auto& ch : data.channels)
    {
        std::vector<float> x;
        for (int s : ch)
            x.push_back (data.isFloat ? bitsToFloat (s) : static_cast<float> (std::ldexp (static_cast<double> (s), -31)));
        out.push_back (std::move (x));
    }
    return out;
}

/** libebur128's true peak of the file, the largest of its channels, in dBTP. */
double libebur128TruePeak (const juce::File& file)
{
    const auto data = readAudio (file);
    const auto channels = floatsOf (data);
    const auto frames = channels.at (0).size();
    std::vector<float> interleaved;

    // ebur128_add_frames_float takes interleaved frames, so the channels are woven sample by
    // sample: L0 R0 L1 R1.
    for (size_t i = 0; i < frames; ++i)
        for (const auto& ch : channels)
            interleaved.push_back (ch[i]);

    // True-peak mode gives ebur128_true_peak a linear reading per channel. The largest is
    // converted to dBTP once, at the end.
    auto* state = ebur128_init (static_cast<unsigned> (channels.size()), static_cast<unsigned long> (data.sampleRate),
                                EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float (state, interleaved.data(), frames);
    double largest = 0.0;

    for (unsigned ch = 0; ch < channels.size(); ++ch)
    {
        double peak = 0.0;
        ebur128_true_peak (state, ch, &peak);
        largest = std::max (largest, peak);
    }

    ebur128_destroy (&state);
    return 20.0 * std::log10 (largest);
}

/** ffmpeg's ebur128 filter with peak=true: the largest true peak it reports along the way
    (linear, three decimals) and the one of its summary (dBFS, one decimal), as printed. */
struct FfmpegReading
{
    double largestLinear = 0.0, summaryDb = 0.0;
};

// ffmpeg writes everything to stderr. ametadata prints each frame's lavfi.r128.true_peak, and the
// largest is kept. The summary's Peak line, in dBFS, is read once the True peak heading has
// passed. "-f null -" filters the audio without writing a file.
FfmpegReading ffmpegTruePeak (const juce::File& file)
{
    const auto result = runCommand (
        "/usr/bin/ffmpeg", { "-hide_banner", "-nostats", "-i", file.getFullPathName(), "-af",
                             "ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.true_peak", "-f", "null", "-" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    FfmpegReading reading;
    bool inTruePeak = false;

    for (const auto& line : juce::StringArray::fromLines (result.err))
    {
        if (line.contains ("lavfi.r128.true_peak="))
            reading.largestLinear =
                std::max (reading.largestLinear, line.fromLastOccurrenceOf ("=", false, false).getDoubleValue());

        // The flag keeps a Peak: line printed before that heading from being taken as the summary.
        if (line.contains ("True peak:"))
            inTruePeak = true;
        else if (inTruePeak && line.trim().startsWith ("Peak:"))
            reading.summaryDb = line.fromFirstOccurrenceOf ("Peak:", false, false).trim().getDoubleValue();
    }

    return reading;
}

class RenderCeiling : public RenderFolder
{
protected:
    struct Readings
    {
        double ffmpegLinear, ffmpegSummaryDb, libebur128Db;
        juce::var report;
    };

    /** Normalises `input` far louder than the ceiling allows, so that the ceiling decides, and
        measures what was written. */
    Readings normalise (const juce::File& input, bool bs1770Alone)
    {
        const auto output = file ("out.wav");
        // A target of 0 LUFS is far above what the ceiling allows, so the ceiling decides.
        // --best-effort keeps the missed target from being refused, and --force lets each call
        // replace out.wav. --json gives the report parsed into Readings.
        juce::StringArray args { input.getFullPathName(),     output.getFullPathName(), "--target-lufs", "0",     "--ceiling",
                                 juce::String (kCeilingDbtp), "--best-effort",          "--force",       "--json" };
        if (bs1770Alone)
            args.add ("--bs1770-ceiling");

        const auto result = render (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        const auto ffmpeg = ffmpegTruePeak (output);
        return { ffmpeg.largestLinear, ffmpeg.summaryDb, libebur128TruePeak (output), juce::JSON::parse (result.out) };
    }
};

struct Signal
{
    const char* name;
    std::function<AudioData()> make;
};

double dbFromLinear (double v) { return 20.0 * std::log10 (v); }

/** Short bursts of a tone in silence: 48 samples every quarter second. */
AudioData bursts (double rate, double hz)
{
    return floatSignal (rate, 2, 3.0, [=] (int n) {
        // At 48000 Hz a quarter second is 12000 samples. The first 48 of each hold a 0.5 tone, so
        // 3 s gives 12 bursts.
        const int within = n % static_cast<int> (rate / 4);
        return within < 48 ? 0.5 * std::sin (2.0 * kPi * hz / rate * n + 1.1) : 0.0;
    });
}

// These signals peak between samples. The quarter-rate tone of 0.7071 starting at 45 degrees has
// every sample at ±0.5 while its waveform reaches 0.7071, 3.01 dB higher. The square waves switch
// every 3 and every 5 samples: periods of 6 and 10, so 8 kHz and 4.8 kHz at 48 kHz. At 24 bits,
// 0.999 becomes 8380219, under the clamp at 8388607.
const Signal kSignals[] {
    { "white noise, 16-bit",
      [] {
          // A fixed seed gives the same noise on every run.
          std::mt19937 rng (3);
          std::uniform_real_distribution<double> dist (-0.5, 0.5);
          return asIntegers (floatSignal (48000.0, 2, 5.0, [&] (int) { return dist (rng); }), 16);
      } },
    { "a quarter of the rate at 45 degrees, starting at full swing",
      [] { return floatSignal (48000.0, 1, 2.0, [] (int n) { return 0.7071 * std::sin (kPi / 2 * n + kPi / 4); }); } },
    { "21.5 kHz at 48 kHz, cut in and out",
      [] {
          return floatSignal (48000.0, 2, 2.0, [] (int n) { return 0.5 * std::sin (2.0 * kPi * 21500.0 / 48000.0 * n + 0.3); });
      } },
    { "22 kHz at 48 kHz, cut in and out",
      [] {
          return floatSignal (48000.0, 2, 2.0, [] (int n) { return 0.5 * std::sin (2.0 * kPi * 22000.0 / 48000.0 * n + 0.3); });
      } },
    { "20 kHz at 44.1 kHz, 24-bit",
      [] {
          return asIntegers (
              floatSignal (44100.0, 2, 2.0, [] (int n) { return 0.5 * std::sin (2.0 * kPi * 20000.0 / 44100.0 * n + 0.7); }), 24);
      } },
    { "full-scale square wave, 8 kHz at 48 kHz",
      [] { return floatSignal (48000.0, 2, 2.0, [] (int n) { return (n / 3) % 2 == 0 ? 1.0 : -1.0; }); } },
    { "full-scale square wave, 4.8 kHz at 48 kHz, 24-bit",
      [] { return asIntegers (floatSignal (48000.0, 2, 2.0, [] (int n) { return (n / 5) % 2 == 0 ? 0.999 : -0.999; }), 24); } },
    { "bursts of 21.5 kHz at 48 kHz", [] { return bursts (48000.0, 21500.0); } },
    { "bursts of 23 kHz at 48 kHz", [] { return bursts (48000.0, 23000.0); } },
    { "bursts of 20.5 kHz at 44.1 kHz", [] { return bursts (44100.0, 20500.0); } },
};
} // namespace

// Every generated signal and the first two recorded files are rendered with the ceiling deciding.
// Both outside meters and both readings in DORVI's report must then stay at or below -1 dBTP.
TEST_F (RenderCeiling, NoOtherMeterReadsTheWrittenFileAboveTheCeiling)
{
    // 10^(-1/20) ≈ 0.8913; ffmpeg prints three decimals, so the bound it is held to is 0.891.
    const double ceilingLinear = std::pow (10.0, kCeilingDbtp / 20.0);
    std::vector<std::pair<juce::String, juce::File>> inputs;

    for (const auto& s : kSignals)
    {
        // Spaces, commas and dots become underscores, giving names such as
        // white_noise__16-bit.wav.
        const auto input = file (juce::String (s.name).replaceCharacters (" ,.", "___") + ".wav");
        writeAudio (input, s.make());
        inputs.emplace_back (s.name, input);
    }

    for (const char* name : { music::kFiles[0], music::kFiles[1] })
    {
        const auto recorded = music::folder().getChildFile (name);
        ASSERT_TRUE (recorded.existsAsFile()) << music::kMissing;
        inputs.emplace_back (juce::String ("recorded: ") + name, recorded);
    }

    for (const auto& [name, input] : inputs)
    {
        const auto r = normalise (input, false);
        const auto& overall = r.report["overall"];

        // ffmpeg prints its readings rounded: three decimals along the way, one in the summary.
        EXPECT_LE (r.ffmpegLinear, std::round (ceilingLinear * 1000.0) / 1000.0)
            << name << ": ffmpeg " << dbFromLinear (r.ffmpegLinear);
        EXPECT_LE (r.ffmpegSummaryDb, kCeilingDbtp) << name;
        EXPECT_LE (r.libebur128Db, kCeilingDbtp) << name << ": libebur128";

        // Both of DORVI's readings hold it, the reference with its error bound. Signals whose
        // loudness K-weighting raises (high tones, square waves) reach 0 LUFS below it.
        EXPECT_LE (static_cast<double> (overall["truePeakDbtp"]), kCeilingDbtp) << name;
        // Multiplying by 10^(0.015/20), about 1.0017, raises the linear reference reading by 0.015
        // dB before it meets the ceiling.
        EXPECT_LE (static_cast<double> (overall["referencePeak"]) * std::pow (10.0, 0.015 / 20.0), ceilingLinear) << name;
        const auto& n = r.report["normalisation"];
        // A run the ceiling decided may miss the 0 LUFS target; any other run must have reached
        // it.
        EXPECT_TRUE (static_cast<bool> (n["reached"]) || n["decidedBy"].toString() == "ceiling") << name;
    }
}

TEST_F (RenderCeiling, TheBs1770ReadingAloneLetsOtherMetersReadAboveTheCeiling)
{
    // What --bs1770-ceiling keeps for a client who asks for that meter: on content near the top
    // of the band it is not enough for the others.
    const std::pair<const char*, AudioData> cases[] {
        { "white noise", kSignals[0].make() },
        { "bursts of 21.5 kHz", bursts (48000.0, 21500.0) },
    };

    for (const auto& [name, audio] : cases)
    {
        writeAudio (file ("in.wav"), audio);
        const auto alone = normalise (file ("in.wav"), true);
        // Under --bs1770-ceiling, the BS.1770-4 reading lands within 0.011 dB of -1, and the
        // report names BS.1770-4 as what the ceiling was held under.
        EXPECT_NEAR (static_cast<double> (alone.report["overall"]["truePeakDbtp"]), kCeilingDbtp, 0.011) << name;
        EXPECT_EQ (alone.report["normalisation"]["heldUnder"].toString(), "BS.1770-4") << name;
        // On these signals, ffmpeg or libebur128 reads more than 0.1 dB above the ceiling.
        EXPECT_GT (std::max (dbFromLinear (alone.ffmpegLinear), alone.libebur128Db), kCeilingDbtp + 0.1)
            << name << ": ffmpeg " << dbFromLinear (alone.ffmpegLinear) << ", libebur128 " << alone.libebur128Db;

        // Without the flag, the reference reading decides and the chosen trim is lower than under
        // BS.1770-4 alone.
        const auto both = normalise (file ("in.wav"), false);
        EXPECT_EQ (both.report["normalisation"]["ceilingReading"].toString(), "reference") << name;
        EXPECT_LT (static_cast<double> (both.report["settings"]["trimDb"]),
                   static_cast<double> (alone.report["settings"]["trimDb"]))
            << name;
    }
}
