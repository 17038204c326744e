#pragma once

#include <atomic>

namespace nam::wavenet
{

// The fast models carry up to three builds of their inner loops: 512-bit vectors on processors
// that have them, 256-bit vectors with fused multiply-add, and plain scalar code for processors
// without either. The choice is made once per model, when it is built, so one model never mixes
// the vector and scalar builds (their roundings differ).

/** True when this processor runs AVX2 and FMA instructions. */
inline bool cpu_has_avx2_fma() noexcept
{
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return supported;
}

/** The switch behind simd_kernels_enabled(): written by tests, read by model construction on
    loader threads. */
inline std::atomic<bool>& simd_kernels_switch() noexcept
{
    static std::atomic<bool> enabled { cpu_has_avx2_fma() };
    return enabled;
}

/** Whether models built from now on use the vector kernels: true on AVX2/FMA processors. */
inline bool simd_kernels_enabled() noexcept
{
    return simd_kernels_switch().load (std::memory_order_relaxed);
}

/** Lets tests build models on the scalar kernels; asking for vectors on a processor without
    them leaves the scalar kernels on. Any thread; affects only models built afterwards. */
inline void set_simd_kernels_enabled (bool enabled) noexcept
{
    simd_kernels_switch().store (enabled && cpu_has_avx2_fma(), std::memory_order_relaxed);
}

/** True when this processor also runs AVX-512 instructions (foundation, 256-bit forms, and the
    doubleword and byte/word groups the kernels use). */
inline bool cpu_has_avx512() noexcept
{
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
            && __builtin_cpu_supports ("avx512bw") && cpu_has_avx2_fma();
    }();
    return supported;
}

inline std::atomic<bool>& avx512_kernels_switch() noexcept
{
    static std::atomic<bool> enabled { cpu_has_avx512() };
    return enabled;
}

/** Whether models built from now on run on 512-bit vectors where they have such kernels (WaveNet
    rows of 16 and 24 lanes, the narrow WaveNets and A2 with several frames per vector, the
    LSTM's gate sums): on AVX-512 processors, with the vector kernels on. Lane by lane the
    operations are those of the 256-bit kernels, so the output is the same to the bit. */
inline bool avx512_kernels_enabled() noexcept
{
    return simd_kernels_enabled() && avx512_kernels_switch().load (std::memory_order_relaxed);
}

/** Lets tests and benchmarks keep the 256-bit kernels on an AVX-512 processor. */
inline void set_avx512_kernels_enabled (bool enabled) noexcept
{
    avx512_kernels_switch().store (enabled && cpu_has_avx512(), std::memory_order_relaxed);
}

} // namespace nam::wavenet
