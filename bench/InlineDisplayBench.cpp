// What Ardour's mixer pays for DORVI's inline display: one picture at a strip's usual size,
// drawn on its GUI thread each time the meter moves (at most 30 a second per instance), and the
// audio thread's look after each run.

#include "embed/InlineDisplay.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void noDraw (void*) {}

void inlineDisplayRender (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DorviAudioProcessor processor;
    InlineDisplay display (processor, { nullptr, &noDraw }, 48000.0);
    const auto width = static_cast<std::uint32_t> (state.range (0));

    for (auto _ : state)
    {
        // A moving meter: a new peak for each picture, as while music plays.
        processor.embedPeak[0].store (0.5f);
        processor.embedPeak[1].store (0.25f);
        benchmark::DoNotOptimize (display.render (width, static_cast<std::uint32_t> (state.range (1))));
    }
}

void inlineDisplayLookAfterRun (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DorviAudioProcessor processor;
    InlineDisplay display (processor, { nullptr, &noDraw }, 48000.0);
    display.render (120, 60);

    for (auto _ : state)
        display.afterRun (64);
}
} // namespace

BENCHMARK (inlineDisplayRender)->Args ({ 120, 60 })->Args ({ 300, 112 })->Unit (benchmark::kMicrosecond);
BENCHMARK (inlineDisplayLookAfterRun);
