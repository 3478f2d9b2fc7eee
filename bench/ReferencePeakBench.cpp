// dorvi-render's reference reading of the true peak, one channel: the fast path beside the
// reference path (which sums every point), and the estimate a normalisation's first pass makes,
// on white noise at -6 dBFS and on recorded music.

#include "render/measure/InterSamplePeak.h"
#include "support/Music.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using render::InterSamplePeak;

const std::vector<float>& material (int index)
{
    static const std::vector<std::vector<float>> all = [] {
        std::vector<std::vector<float>> v;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> noise (48000 * 10);
        for (auto& x : noise)
            x = dist (rng);
        v.push_back (std::move (noise));

        for (const char* file : music::kFiles)
            v.push_back (music::channel (file, 0, 0.0, 30.0));
        return v;
    }();
    return all[static_cast<size_t> (index)];
}

void run (benchmark::State& state, InterSamplePeak::Path path, bool estimate)
{
    const auto& x = material (static_cast<int> (state.range (0)));
    if (x.empty())
    {
        state.SkipWithError (music::kMissing);
        return;
    }

    // The reference path sums 32 points a sample one by one: a second of it is plenty.
    const size_t length = path == InterSamplePeak::Path::reference ? std::min<size_t> (x.size(), 48000) : x.size();

    for (auto _ : state)
    {
        InterSamplePeak peak (path);
        peak.setEstimating (estimate);
        for (size_t i = 0; i < length; i += 512)
            peak.add (x.data() + i, static_cast<int> (std::min<size_t> (512, length - i)));
        benchmark::DoNotOptimize (peak.finish());
    }

    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (length));
}

void BM_ReferencePeakFast (benchmark::State& s) { run (s, InterSamplePeak::Path::fast, false); }
void BM_ReferencePeakEstimate (benchmark::State& s) { run (s, InterSamplePeak::Path::fast, true); }
void BM_ReferencePeakReferencePath (benchmark::State& s) { run (s, InterSamplePeak::Path::reference, false); }
} // namespace

// Material: 0 noise, 1 drums, 2 big band, 3 pads.
BENCHMARK (BM_ReferencePeakFast)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferencePeakEstimate)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferencePeakReferencePath)->Arg (0)->Unit (benchmark::kMillisecond);
