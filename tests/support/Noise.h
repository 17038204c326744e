#pragma once

// Seeded uniform white noise, the one generator the tests share: the same seed gives the same
// samples in every test that uses it.

#include <random>
#include <vector>

namespace vorntest
{

inline std::vector<float> whiteNoise (size_t n, unsigned seed, float amplitude = 0.25f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

} // namespace vorntest
