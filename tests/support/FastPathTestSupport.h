#pragma once

// Shared helpers of the fast-path tests: the generic WaveNet as the oracle, exact comparison,
// and running a check on both kernel paths.

#include "capture/SimdSupport.h"
#include "support/AllocationCounter.h"
#include "nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace namtest
{

/** 1, 2, 4, ... up to and including last: a WaveNet array's dilations. */
inline std::vector<int> doublings (int last)
{
    std::vector<int> d;
    for (int v = 1; v <= last; v *= 2)
        d.push_back (v);
    return d;
}

inline std::vector<int> concat (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** The generic WaveNet built from a configuration and a weight list, at 48 kHz. */
inline std::unique_ptr<nam::DSP> genericModel (const nlohmann::json& config, std::vector<float> weights)
{
    return nam::wavenet::WaveNetConfig (nam::wavenet::parse_shape (config)).create (std::move (weights), 48000.0);
}

inline bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** Plays `count` samples through the model as an audio thread hands them: blocks of 64, 1, 200
    and 17 in turn, 200 beyond the sized maximum of 64 (run in pieces); `out` may be `in`. The
    allocations made meanwhile (0 where the counter is not built in). */
inline long playInUnevenBlocks (nam::DSP& model, const float* in, float* out, size_t count)
{
#ifdef VORN_COUNT_ALLOCATIONS
    const testalloc::Scope counting;
#endif
    const int blocks[] = { 64, 1, 200, 17 };
    for (size_t pos = 0, b = 0; pos < count; ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b % 4], count - pos);
        float* i = const_cast<float*> (in + pos);
        float* o = out + pos;
        model.process (&i, &o, n);
        pos += (size_t) n;
    }
#ifdef VORN_COUNT_ALLOCATIONS
    return counting.allocations();
#else
    return 0;
#endif
}

/** Expects `body` to throw std::runtime_error with exactly `text`. */
inline void expectRuntimeError (const std::function<void()>& body, const char* text)
{
    try
    {
        body();
        ADD_FAILURE() << "no error; expected: " << text;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), text);
    }
}

/** Runs a test body on each kernel path the processor has: 512-bit vectors, 256-bit vectors
    and scalar code, restoring the default afterwards. */
inline void forEachKernelPath (const std::function<void()>& body)
{
    const struct
    {
        const char* name;
        bool simd, wide;
    } paths[] = { { "512-bit vector kernels", true, true }, { "256-bit vector kernels", true, false }, { "scalar kernels", false, false } };
    for (const auto& p : paths)
    {
        if ((p.simd && nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx2)
            || (p.wide && nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx512))
            continue;
        SCOPED_TRACE (p.name);
        nam::wavenet::set_simd_kernels_enabled (p.simd);
        nam::wavenet::set_avx512_kernels_enabled (p.wide);
        body();
    }
    nam::wavenet::set_simd_kernels_enabled (true);
    nam::wavenet::set_avx512_kernels_enabled (true);
}

} // namespace namtest
