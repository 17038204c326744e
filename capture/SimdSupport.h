#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

/** Whether this build carries the 512-bit kernels. A build that only ever runs on the machine
    that compiles it, on a processor without AVX-512 (the instrumented fuzz targets), may leave
    them out with VORN_WITHOUT_512_BIT_KERNELS: its models run on the 256-bit kernels, as they
    would on that processor anyway. */
#if defined(VORN_WITHOUT_512_BIT_KERNELS)
inline constexpr bool kHas512BitKernels = false;
#else
inline constexpr bool kHas512BitKernels = true;
#endif

/** The instruction tiers the kernels are built for, lowest first. */
enum class SimdTier
{
    generic, // plain scalar code
    avx2,    // 256-bit vectors with fused multiply-add
    avx512   // 512-bit vectors where a kernel has them, 256-bit elsewhere
};

/** The tier's name as VORN_SIMD spells it. */
inline const char* simd_tier_name (SimdTier tier) noexcept
{
    return tier == SimdTier::avx512 ? "avx512" : tier == SimdTier::avx2 ? "avx2" : "generic";
}

/** The highest tier this processor runs. */
inline SimdTier cpu_simd_tier() noexcept
{
    return cpu_has_avx512() ? SimdTier::avx512 : cpu_has_avx2_fma() ? SimdTier::avx2 : SimdTier::generic;
}

/** The tier that `asked` (a VORN_SIMD value, or null when it is not set) gives on a processor whose
    highest tier is `cpu`: the tier named, or `cpu` when the name is unknown or names a tier the
    processor lacks. In those two cases `complaint` receives one line saying so;
    otherwise it is left empty. */
inline SimdTier resolve_simd_tier (const char* asked, SimdTier cpu, char* complaint, size_t complaintSize) noexcept
{
    complaint[0] = 0;
    if (asked == nullptr || asked[0] == 0)
        return cpu;
    for (SimdTier tier : { SimdTier::generic, SimdTier::avx2, SimdTier::avx512 })
    {
        if (std::strcmp (asked, simd_tier_name (tier)) != 0)
            continue;
        if (tier <= cpu)
            return tier;
        std::snprintf (complaint, complaintSize, "VORN_SIMD=%s: this processor lacks %s; running %s", asked,
                       simd_tier_name (tier), simd_tier_name (cpu));
        return cpu;
    }
    std::snprintf (complaint, complaintSize, "VORN_SIMD=%.40s is not avx512, avx2 or generic; running %s", asked,
                   simd_tier_name (cpu));
    return cpu;
}

/** The highest tier models may use: the processor's, or a lower one forced with the environment
    variable VORN_SIMD=avx512|avx2|generic so that one machine can measure and test every tier.
    Read once, at the first model built (a loader or the message thread, never the audio thread);
    a tier the processor lacks falls back to its own, with one line on stderr. */
inline SimdTier simd_tier() noexcept
{
    static const SimdTier tier = []
    {
        char complaint[160];
        const SimdTier t = resolve_simd_tier (std::getenv ("VORN_SIMD"), cpu_simd_tier(), complaint, sizeof (complaint));
        if (complaint[0] != 0)
            std::fprintf (stderr, "%s\n", complaint);
        return t;
    }();
    return tier;
}

/** The switch behind simd_kernels_enabled(): written by tests, read by model construction on
    loader threads. */
inline std::atomic<bool>& simd_kernels_switch() noexcept
{
    static std::atomic<bool> enabled { simd_tier() >= SimdTier::avx2 };
    return enabled;
}

/** Whether models built from now on use the vector kernels: true from the avx2 tier up. */
inline bool simd_kernels_enabled() noexcept
{
    return simd_kernels_switch().load (std::memory_order_relaxed);
}

/** Lets tests build models on the scalar kernels; asking for vectors below the avx2 tier (see
    simd_tier()) leaves the scalar kernels on. Any thread; affects only models built afterwards. */
inline void set_simd_kernels_enabled (bool enabled) noexcept
{
    simd_kernels_switch().store (enabled && simd_tier() >= SimdTier::avx2, std::memory_order_relaxed);
}

inline std::atomic<bool>& avx512_kernels_switch() noexcept
{
    static std::atomic<bool> enabled { simd_tier() >= SimdTier::avx512 };
    return enabled;
}

/** Whether models built from now on run on 512-bit vectors where they have such kernels (WaveNet
    rows of 16 and 24 lanes, the narrow WaveNets and A2 with several frames per vector, the
    LSTM's gate sums): at the avx512 tier, with the vector kernels on. Lane by lane the
    operations are those of the 256-bit kernels, so the output is the same to the bit. */
inline bool avx512_kernels_enabled() noexcept
{
    return kHas512BitKernels && simd_kernels_enabled() && avx512_kernels_switch().load (std::memory_order_relaxed);
}

/** Lets tests and benchmarks keep the 256-bit kernels at the avx512 tier; asking for 512-bit
    vectors below it leaves the 256-bit kernels on. */
inline void set_avx512_kernels_enabled (bool enabled) noexcept
{
    avx512_kernels_switch().store (enabled && simd_tier() >= SimdTier::avx512, std::memory_order_relaxed);
}

} // namespace nam::wavenet
