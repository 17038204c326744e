#pragma once

// Names the instruction tier the capture models run at (see VORN_SIMD) and the processor in the
// benchmark's context lines, so a figure always says what it was measured on.

#include "capture/SimdSupport.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace vornbench
{

/** The processor's model name as the kernel reports it, or "unknown". */
inline std::string cpuModelName()
{
    std::ifstream in ("/proc/cpuinfo");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("model name", 0) == 0)
            if (const auto colon = line.find (':'); colon != std::string::npos)
                return line.substr (colon + 2);
    return "unknown";
}

/** Adds "simd_tier" and "cpu_model" to the context printed before the results. */
inline bool addSimdTierContext()
{
    benchmark::AddCustomContext ("simd_tier", nam::wavenet::simd_tier_name (nam::wavenet::simd_tier()));
    benchmark::AddCustomContext ("cpu_model", cpuModelName());
    return true;
}

} // namespace vornbench
