#pragma once

// Audio files for the dorvi-render tests: written and read as the files hold their samples.

#include "dsp/ExactlyEqual.h"
#include "support/RunCommand.h"
#include "ui/JuceCompat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

struct FileKind
{
    const char* extension;
    int bits;
    bool isFloat;
    const char* name;
};

/** Samples as files hold them: left-justified integers, or float bits. */
struct AudioData
{
    double sampleRate = 0;
    int bits = 0;
    bool isFloat = false;
    std::vector<std::vector<int>> channels;
};

/** WAV and AIFF through JUCE's codecs; FLAC goes through the flac command and a WAV file (JUCE's
    FLAC codec is compiled out: dorvi-render reads and writes FLAC with libFLAC itself). */
inline std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

/** Where two files' samples first differ, as text; empty when they are the same. */
inline std::string firstDifference (const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b)
{
    if (a.size() != b.size())
        return std::to_string (a.size()) + " channels against " + std::to_string (b.size());

    for (size_t ch = 0; ch < a.size(); ++ch)
    {
        if (a[ch].size() != b[ch].size())
            return "channel " + std::to_string (ch) + ": " + std::to_string (a[ch].size()) + " samples against "
                   + std::to_string (b[ch].size());

        for (size_t i = 0; i < a[ch].size(); ++i)
            if (a[ch][i] != b[ch][i])
                return "channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ": " + std::to_string (a[ch][i])
                       + " against " + std::to_string (b[ch][i]);
    }

    return {};
}

/** The flac command: FLAC to WAV (decode) or back, replacing the output. */
inline void runFlac (bool decode, const juce::File& from, const juce::File& to)
{
    juce::StringArray args { "--silent", "--force", "-o", to.getFullPathName(), from.getFullPathName() };
    if (decode)
        args.insert (0, "--decode");
    const auto result = runCommand ("/usr/bin/flac", args);
    ASSERT_EQ (result.exitCode, 0) << result.err;
}

inline void writeAudio (const juce::File& file, const AudioData& data)
{
    if (file.hasFileExtension (".flac"))
    {
        const auto wav = file.withFileExtension (".flac-source.wav");
        writeAudio (wav, data);
        runFlac (false, wav, file);
        wav.deleteFile();
        return;
    }

    auto format = formatFor (file.getFileExtension());
    file.deleteFile(); // a file stream appends to what is there
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (fileStream->openedOk());
    std::unique_ptr<juce::OutputStream> stream = std::move (fileStream);
    auto writer =
        ui::compat::createWriter (*format, stream, data.sampleRate, static_cast<int> (data.channels.size()), data.bits, {}, 0);
    ASSERT_NE (writer, nullptr) << file.getFileName();

    std::vector<const int*> pointers;
    for (auto& ch : data.channels)
        pointers.push_back (ch.data());
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), static_cast<int> (data.channels[0].size())));
}

inline AudioData readAudio (const juce::File& file)
{
    if (file.hasFileExtension (".flac"))
    {
        const auto wav = file.withFileExtension (".flac-decoded.wav");
        runFlac (true, file, wav);
        auto data = readAudio (wav);
        wav.deleteFile();
        return data;
    }

    auto format = formatFor (file.getFileExtension());
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (file.createInputStream().release(), true));
    AudioData data;

    if (reader == nullptr)
        return data;

    data.sampleRate = reader->sampleRate;
    data.bits = static_cast<int> (reader->bitsPerSample);
    data.isFloat = reader->usesFloatingPointData;
    data.channels.assign (reader->numChannels, std::vector<int> (static_cast<size_t> (reader->lengthInSamples)));
    std::vector<int*> pointers;
    for (auto& ch : data.channels)
        pointers.push_back (ch.data());
    reader->read (pointers.data(), static_cast<int> (pointers.size()), 0, static_cast<int> (reader->lengthInSamples), false);
    return data;
}

inline int floatBits (float f)
{
    int v;
    std::memcpy (&v, &f, sizeof v);
    return v;
}

inline float bitsToFloat (int v)
{
    float f;
    std::memcpy (&f, &v, sizeof f);
    return f;
}

/** Noise at about −6 dBFS in the kind's sample format; float files also carry the values a
    passthrough must keep exactly. */
inline AudioData noiseFile (const FileKind& kind, int numChannels, int frames, unsigned seed = 1)
{
    AudioData data { 48000.0, kind.bits, kind.isFloat, {} };
    std::mt19937 rng (seed);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::vector<int> samples (static_cast<size_t> (frames));

        for (auto& s : samples)
        {
            if (kind.isFloat)
                s = floatBits (std::uniform_real_distribution<float> (-0.5f, 0.5f) (rng));
            else
            {
                const int limit = 1 << (kind.bits - 2);
                s = static_cast<int> (static_cast<unsigned> (std::uniform_int_distribution<int> (-limit, limit) (rng))
                                      << (32 - kind.bits));
            }
        }

        if (kind.isFloat)
        {
            const float specials[] { -0.0f, 1.0e-45f, -1.0e-40f, 1.5f, -2.0f, std::numeric_limits<float>::min() };
            for (size_t i = 0; i < std::size (specials); ++i)
                samples[i * 7] = floatBits (specials[i]);
        }

        data.channels.push_back (std::move (samples));
    }

    return data;
}

inline AudioData floatFile (const std::vector<std::vector<float>>& channels, double sampleRate = 48000.0)
{
    AudioData data { sampleRate, 32, true, {} };
    for (const auto& ch : channels)
    {
        std::vector<int> samples;
        for (float f : ch)
            samples.push_back (floatBits (f));
        data.channels.push_back (std::move (samples));
    }
    return data;
}

/** A sine at a quarter of the rate sampled at 45°: samples at ±0.7071, true peak above 1. */
inline std::vector<float> quarterRateSine (int frames)
{
    std::vector<float> x (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t> (i)] =
            static_cast<float> (std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0));
    return x;
}
/** Raw little-endian 32-bit samples of a file, as sox decodes it; empty when sox cannot. */
inline std::string decodedBySox (const juce::File& in, const juce::File& raw)
{
    const auto result = runCommand (
        "/usr/bin/sox", { in.getFullPathName(), "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", raw.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << in.getFileName() << ": " << result.err;
    juce::MemoryBlock block;
    if (result.exitCode != 0 || ! raw.loadFileAsData (block))
        return {};
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** A private folder for each test, and the built command run in it. */
class RenderFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("dorvi-render-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()),
                                               "", false);
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    CommandResult render (const juce::StringArray& args) { return runCommand (DORVI_RENDER_BINARY, args); }

    /** Runs a command line that must be refused: its exit status, one line on standard error
        that names the reason, nothing on standard output. */
    void expectRefused (const juce::StringArray& args, int exitCode, const char* message)
    {
        const auto result = render (args);
        const auto name = args.joinIntoString (" ");
        EXPECT_EQ (result.exitCode, exitCode) << name;
        EXPECT_TRUE (result.err.startsWith ("dorvi-render: ")) << name << ": " << result.err;
        EXPECT_TRUE (result.err.contains (message)) << name << ": " << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << name << ": " << result.out;
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** Every name in the folder, hidden ones (temporary files) included, sorted. */
    juce::String filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.addIfNotAlreadyThere (f.getFileName());
        names.sort (false);
        return names.joinIntoString (", ");
    }

    juce::var renderJson (const juce::StringArray& args)
    {
        auto withJson = args;
        withJson.add ("--json");
        const auto result = render (withJson);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return juce::JSON::parse (result.out);
    }

    juce::File folder;
};
