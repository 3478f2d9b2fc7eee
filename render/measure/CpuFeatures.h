#pragma once

// Which vector kernels the processor running the command can take, each asked once.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DORVI_RENDER_AVX2 1
#include <immintrin.h>

namespace render::cpu
{

inline bool hasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
}

inline bool hasAvx512() noexcept
{
    static const bool has = hasAvx2() && __builtin_cpu_supports ("avx512f");
    return has;
}

} // namespace render::cpu
#else
#define DORVI_RENDER_AVX2 0
#endif
