// The same noise through libebur128's true-peak meter, the one most Linux audio tools use, so
// its cost and ours come from one run. Its true-peak mode always runs the momentary-loudness
// filter too; the momentary-only case shows that part alone.

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <random>
#include <vector>

namespace
{
void libebur128 (benchmark::State& state, int mode)
{
    const auto n = static_cast<size_t> (state.range (0));
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);

    ebur128_state* meter = ebur128_init (1, 48000, mode);

    for (auto _ : state)
    {
        ebur128_add_frames_float (meter, x.data(), n);
        double peak = 0.0;
        if ((mode & EBUR128_MODE_TRUE_PEAK) == EBUR128_MODE_TRUE_PEAK)
            ebur128_prev_true_peak (meter, 0, &peak);
        benchmark::DoNotOptimize (peak);
    }

    ebur128_destroy (&meter);
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (n));
}
} // namespace

BENCHMARK_CAPTURE (libebur128, truePeak, EBUR128_MODE_TRUE_PEAK)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (libebur128, momentaryOnly, EBUR128_MODE_M)->Arg (64)->Arg (512);
