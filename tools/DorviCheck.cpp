// dorvi-check: proves an installed DORVI works by running a test signal through it as a host
// would, at neutral settings and with a +6 dB trim, and printing the true peak before and after.
//
//   dorvi-check [path/to/DORVI.vst3 [folder/holding/DORVI.lv2]]
//
// Defaults: ~/.vst3/DORVI.vst3, and for LV2 the host's default folders (~/.lv2 among them).
// What this program's own host layer logs goes to standard error marked "dorvi-check (host):",
// so that anything else there is known to be the plug-in's.

#include "dsp/TruePeak.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLength = 48000;

// A quarter-rate sine sampled at 45°: its samples miss the crest by 3 dB, the true peak does not.
std::vector<float> testSignal()
{
    std::vector<float> x (kLength);
    for (int i = 0; i < kLength; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (
            0.5 * std::sin (juce::MathConstants<double>::halfPi * i + 0.25 * juce::MathConstants<double>::pi));
    return x;
}

juce::String db (float linear) { return linear > 0.0f ? juce::String (20.0 * std::log10 (linear), 2) : juce::String ("-inf"); }

float truePeak (const std::vector<float>& x)
{
    dorvi::TruePeak detector;
    return detector.process (x.data(), static_cast<int> (x.size()));
}

float samplePeak (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

std::vector<float> runLeft (juce::AudioPluginInstance& plugin, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    juce::MidiBuffer midi;

    for (int start = 0; start < kLength; start += kBlock)
    {
        const int n = std::min (kBlock, kLength - start);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input.data() + start, n);

        plugin.processBlock (block, midi);
        std::memcpy (out.data() + start, block.getReadPointer (0), static_cast<size_t> (n) * sizeof (float));
    }

    return out;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

int check (juce::AudioPluginFormat& format, const juce::PluginDescription& wanted)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription (wanted, kRate, kBlock, error);

    if (plugin == nullptr)
    {
        std::cerr << "dorvi-check: could not load " << wanted.fileOrIdentifier << ": " << error << "\n";
        return 1;
    }

    const auto d = plugin->getPluginDescription();
    std::cout << "Loaded " << d.name << (d.version.isNotEmpty() ? " " + d.version : juce::String()) << " by "
              << d.manufacturerName << " (" << format.getName() << ") from " << wanted.fileOrIdentifier << "\n"
              << "  latency " << plugin->getLatencySamples() << " samples, " << plugin->getParameters().size()
              << " host parameters\n";

    plugin->prepareToPlay (kRate, kBlock);
    const auto input = testSignal();
    const auto neutral = runLeft (*plugin, input);
    const bool bitExact = std::memcmp (neutral.data(), input.data(), input.size() * sizeof (float)) == 0;

    auto* trim = findParameter (*plugin, "Trim");
    if (trim == nullptr)
    {
        std::cerr << "dorvi-check: the plug-in has no Trim parameter\n";
        return 1;
    }

    trim->beginChangeGesture();
    trim->setValueNotifyingHost (trim->getValueForText ("6"));
    trim->endChangeGesture();
    auto trimmed = runLeft (*plugin, input);
    trimmed.erase (trimmed.begin(), trimmed.begin() + kBlock * 2); // past the 20 ms fade

    const float inTp = truePeak (input), outTp = truePeak (trimmed);
    const double change = 20.0 * std::log10 (outTp / inTp);

    std::cout << "Test signal: 12 kHz sine at 48 kHz, sample peak " << db (samplePeak (input)) << " dBFS, true peak " << db (inTp)
              << " dBTP\n"
              << "  trim 0 dB:  output " << (bitExact ? "bit-exact copy of the input" : "DIFFERS from the input") << "\n"
              << "  trim +6 dB: output true peak " << db (outTp) << " dBTP (" << juce::String (change, 2) << " dB)\n";

    const bool ok = bitExact && std::abs (change - 6.0) < 0.01;
    std::cout << (ok ? "OK: DORVI works.\n" : "FAILED: DORVI did not behave as expected.\n");
    return ok ? 0 : 1;
}

/** The host layer's own log (JUCE's assertions among it), marked as this program's: the plug-in
    carries its own copy of JUCE and logs, if ever, unmarked. */
class HostLog : public juce::Logger
{
    void logMessage (const juce::String& message) override { std::cerr << "dorvi-check (host): " << message << std::endl; }
};

/** The VST3 as a host's scan finds it in its bundle. */
std::optional<juce::PluginDescription> scanVst3 (juce::VST3PluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);

    if (types.isEmpty())
    {
        std::cerr << "dorvi-check: no plug-in found in " << bundle << "\n";
        return {};
    }

    return *types[0];
}

/** The LV2 as a host reopening a session finds it: by the URI the session saved. (JUCE's scan
    of a single LV2 also reads the identifier as a file: JUCE 8 rejects a URI there with an
    assertion, and a bundle's path makes its lilv complain that the path is no URI.) */
juce::PluginDescription lv2ByUri (const juce::LV2PluginFormat& format)
{
    juce::PluginDescription description;
    description.pluginFormatName = format.getName();
    description.fileOrIdentifier = JucePlugin_LV2URI;
    return description;
}

int checkBoth (int argc, char** argv)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    const juce::String vst3 = (argc > 1 ? here.getChildFile (argv[1]) : juce::File ("~/.vst3/DORVI.vst3")).getFullPathName();

    juce::VST3PluginFormat vst3Format;
    const auto vst3Description = scanVst3 (vst3Format, vst3);
    const int vst3Result = vst3Description ? check (vst3Format, *vst3Description) : 1;

    // The format has read the host's default folders (~/.lv2 among them) when it was made.
    juce::LV2PluginFormat lv2Format;
    if (argc > 2)
        lv2Format.searchPathsForPlugins (juce::FileSearchPath (here.getChildFile (argv[2]).getFullPathName()), true, false);
    std::cout << "\n";
    const int lv2Result = check (lv2Format, lv2ByUri (lv2Format));

    return vst3Result != 0 ? vst3Result : lv2Result;
}
} // namespace

int main (int argc, char** argv)
{
    HostLog log;
    juce::Logger::setCurrentLogger (&log);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = checkBoth (argc, argv);
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
