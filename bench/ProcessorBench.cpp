#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// One instance's whole audio callback, stereo, at its defaults and with a trim.
void processBlockStereo (benchmark::State& state, float trimDb)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto n = static_cast<int> (state.range (0));
    DorviAudioProcessor processor;
    processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (trimDb));
    processor.prepareToPlay (48000.0, n);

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

    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK_CAPTURE (processBlockStereo, neutral, 0.0f)->Arg (512);
BENCHMARK_CAPTURE (processBlockStereo, trimmed, -3.0f)->Arg (512);
