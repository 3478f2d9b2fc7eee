#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kInstances = 200.0;

// One instance's whole audio callback, 48 kHz stereo, at its defaults and with a trim.
void processBlockStereo (benchmark::State& state, float trimDb)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto n = static_cast<int> (state.range (0));
    DorviAudioProcessor processor;
    processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (trimDb));
    processor.prepareToPlay (kRate, n);

    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = static_cast<double> (state.iterations()) * n;
    state.SetItemsProcessed (state.iterations() * n);
    // Seconds per stereo frame, and the share of one core that 200 instances take in real time.
    state.counters["s_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share_200"] =
        benchmark::Counter (frames / (kInstances * kRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (processBlockStereo, neutral, 0.0f)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (processBlockStereo, trimmed, -3.0f)->Arg (32)->Arg (128)->Arg (512);
