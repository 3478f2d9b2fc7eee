// dorvi-check: proves an installed DORVI works by running a test signal through it as a host
// would, at neutral settings and with a +6 dB trim, and printing the true peak before and after.
//
//   dorvi-check [path/to/DORVI.vst3 [folder/holding/DORVI.lv2]]
//
// Defaults: ~/.vst3/DORVI.vst3, and for LV2 the first of the host's default folders (~/.lv2
// among them) that holds DORVI.lv2. What this program's own host layer logs goes to standard
// error marked "dorvi-check (host):", so that anything else there is known to be the plug-in's.

#include "dsp/TruePeak.h"
#include "ui/JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <iostream>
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

int check (juce::AudioPluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);

    if (types.isEmpty())
    {
        std::cerr << "dorvi-check: no plug-in found in " << bundle << "\n";
        return 1;
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], kRate, kBlock, error);

    if (plugin == nullptr)
    {
        std::cerr << "dorvi-check: could not load " << bundle << ": " << error << "\n";
        return 1;
    }

    const auto& d = *types[0];
    std::cout << "Loaded " << d.name << (d.version.isNotEmpty() ? " " + d.version : juce::String()) << " by "
              << d.manufacturerName << " (" << format.getName() << ") from " << bundle << "\n"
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

/** The LV2 bundle in the folder given, or in the first of the host's default folders holding one. */
juce::File findLv2Bundle (juce::LV2PluginFormat& format, const juce::String& folder)
{
    const auto bundleName = juce::String (JucePlugin_Name) + ".lv2";
    const auto folders = folder.isNotEmpty() ? juce::FileSearchPath (folder) : format.getDefaultLocationsToSearch();

    for (int i = 0; i < folders.getNumPaths(); ++i)
        if (const auto bundle = folders[i].getChildFile (bundleName); bundle.isDirectory())
            return bundle;

    return folders[0].getChildFile (bundleName);
}

int checkBoth (int argc, char** argv)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    const juce::String vst3 = (argc > 1 ? here.getChildFile (argv[1]) : juce::File ("~/.vst3/DORVI.vst3")).getFullPathName();

    juce::VST3PluginFormat vst3Format;
    const int vst3Result = check (vst3Format, vst3);

    juce::LV2PluginFormat lv2Format;
    const auto lv2Folder = argc > 2 ? here.getChildFile (argv[2]).getFullPathName() : juce::String();
    const auto bundle = findLv2Bundle (lv2Format, lv2Folder);
    if (lv2Folder.isNotEmpty())
        lv2Format.searchPathsForPlugins (juce::FileSearchPath (lv2Folder), true, false);
    std::cout << "\n";
    const int lv2Result = check (lv2Format, ui::compat::lv2PluginIdentifier (JucePlugin_LV2URI, bundle));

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
