// The core's clock, from a chain of dependent integer additions (one cycle each), so that the
// other figures of the same run can be read as cycles.

#include <benchmark/benchmark.h>

namespace
{
void cpuClock (benchmark::State& state)
{
#if defined(__x86_64__) && defined(__GNUC__)
    constexpr int kAdds = 1000;
    long x = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < kAdds / 10; ++i)
            asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                         : "+r"(x));
    }

    benchmark::DoNotOptimize (x);
    state.counters["Hz"] = benchmark::Counter (static_cast<double> (state.iterations()) * kAdds, benchmark::Counter::kIsRate);
#else
    state.SkipWithError ("x86-64 only");
#endif
}
} // namespace

BENCHMARK (cpuClock);
