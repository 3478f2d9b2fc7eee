// The true-peak meter as hosts drive it: the full measurement beside the one above a floor, on
// white noise at -6 dBFS (the worst case for the bound) and on recorded music, in the meter
// states that really occur: editor closed (the values only grow), editor open (its 30 Hz tick
// takes the per-channel values), and the held maximum reset before every block.

#include "dsp/TruePeak.h"
#include "processor/PluginProcessor.h"
#include "support/Music.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kEditorTickFrames = 1600; // 33 ms at 48 kHz

enum class Meters
{
    editorClosed,
    editorOpen,
    maximumReset
};

struct Stereo
{
    std::vector<float> left, right;
};

/** The music, rendered on first use when it is not there yet (never committed). */
const Stereo& material (int index)
{
    static std::vector<Stereo> all = [] {
        if (! music::folder().getChildFile ("SHA256SUMS").existsAsFile())
        {
            const auto script = juce::File (DORVI_SOURCE_DIR).getChildFile ("tools/test-music/make-test-music.sh");
            const auto command = "'" + script.getFullPathName() + "' '" + music::folder().getFullPathName() + "' >&2";
            if (std::system (command.toRawUTF8()) != 0)
                std::cerr << "MeterBench: the recorded music could not be rendered\n";
        }

        std::vector<Stereo> v;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        Stereo noise { std::vector<float> (static_cast<size_t> (kRate) * 10),
                       std::vector<float> (static_cast<size_t> (kRate) * 10) };
        for (auto* ch : { &noise.left, &noise.right })
            for (auto& x : *ch)
                x = dist (rng);
        v.push_back (std::move (noise));

        for (const char* file : music::kFiles)
            v.push_back ({ music::channel (file, 0, 0.0, 60.0), music::channel (file, 1, 0.0, 60.0) });
        return v;
    }();

    return all[static_cast<size_t> (index)];
}

const char* const kMaterialNames[] { "noise-6dBFS", "drums", "bigband", "pads" };

bool usable (benchmark::State& state, const Stereo& s)
{
    if (s.left.empty())
        state.SkipWithError (music::kMissing);
    return ! s.left.empty();
}

// One channel through the detector, block after block, with the floor a processor would pass.
void detector (benchmark::State& state, bool aboveFloor, Meters meters)
{
    const auto& s = material (static_cast<int> (state.range (0)));
    if (! usable (state, s))
        return;

    const int n = 512;
    const auto& x = s.left;
    dorvi::TruePeak tp;
    float editor = 0.0f, held = 0.0f;
    size_t at = 0;
    int sinceTick = 0;

    for (auto _ : state)
    {
        if (at + n > x.size())
            at = 0;

        if (meters == Meters::maximumReset)
            held = 0.0f;
        if (meters == Meters::editorOpen && (sinceTick += n) >= kEditorTickFrames)
        {
            editor = 0.0f;
            sinceTick = 0;
        }

        const float floor = std::min (editor, held);
        const float p = aboveFloor ? tp.processAbove (x.data() + at, n, floor) : tp.process (x.data() + at, n);
        editor = std::max (editor, p);
        held = std::max (held, p);
        at += n;
    }

    state.SetLabel (kMaterialNames[state.range (0)]);
    state.SetItemsProcessed (state.iterations() * n);
    state.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * n * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole audio callback of one stereo instance at -3 dB, fed the material block by block.
void processBlock (benchmark::State& state, Meters meters)
{
    const auto& s = material (static_cast<int> (state.range (0)));
    if (! usable (state, s))
        return;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto n = static_cast<int> (state.range (1));
    DorviAudioProcessor processor;
    processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (-3.0f));
    processor.prepareToPlay (kRate, n);
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    size_t at = 0;
    int sinceTick = 0;

    for (auto _ : state)
    {
        // The copy into the host's buffer is timed too: well under 0.1 ns a frame.
        if (at + static_cast<size_t> (n) > s.left.size())
            at = 0;
        buffer.copyFrom (0, 0, s.left.data() + at, n);
        buffer.copyFrom (1, 0, s.right.data() + at, n);
        at += static_cast<size_t> (n);

        if (meters == Meters::maximumReset)
            processor.peakMax.store (0.0f);
        if (meters == Meters::editorOpen && (sinceTick += n) >= kEditorTickFrames)
        {
            processor.editorPeak[0].exchange (0.0f);
            processor.editorPeak[1].exchange (0.0f);
            sinceTick = 0;
        }

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (kMaterialNames[state.range (0)]);
    state.SetItemsProcessed (state.iterations() * n);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations()) * n * 1.0e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (detector, full, false, Meters::editorClosed)->DenseRange (0, 3);
BENCHMARK_CAPTURE (detector, aboveFloor_editorClosed, true, Meters::editorClosed)->DenseRange (0, 3);
BENCHMARK_CAPTURE (detector, aboveFloor_editorOpen, true, Meters::editorOpen)->DenseRange (0, 3);
BENCHMARK_CAPTURE (detector, aboveFloor_maximumReset, true, Meters::maximumReset)->DenseRange (0, 3);
BENCHMARK_CAPTURE (processBlock, editorClosed, Meters::editorClosed)->ArgsProduct ({ { 0, 1, 2, 3 }, { 32, 128, 512 } });
BENCHMARK_CAPTURE (processBlock, editorOpen, Meters::editorOpen)->ArgsProduct ({ { 0, 1, 2, 3 }, { 32, 128, 512 } });
BENCHMARK_CAPTURE (processBlock, maximumReset, Meters::maximumReset)->ArgsProduct ({ { 0, 1, 2, 3 }, { 32, 128, 512 } });
