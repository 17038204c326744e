#pragma once

// Shared helpers of the fast-path tests: the generic WaveNet as the oracle, exact comparison,
// and running a check on both kernel paths.

#include "capture/SimdSupport.h"
#include "nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace namtest
{

/** The generic WaveNet built from a configuration and a weight list, at 48 kHz. */
inline std::unique_ptr<nam::DSP> genericModel (const nlohmann::json& config, std::vector<float> weights)
{
    return nam::wavenet::WaveNetConfig (nam::wavenet::parse_shape (config)).create (std::move (weights), 48000.0);
}

inline bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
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
