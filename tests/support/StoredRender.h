#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

/** Renders stored under tests/data as raw floats, from a unit as it stood before a faster form of
    its maths, and the check that the unit as it stands differs from them by float rounding only. */
namespace storedrender
{

/** `count` floats from the file; fewer where it is shorter, none where it is missing. */
inline std::vector<float> read (const std::string& path, size_t count)
{
    std::vector<float> stored (count);
    std::FILE* f = std::fopen (path.c_str(), "rb");
    if (f == nullptr)
        return {};
    stored.resize (std::fread (stored.data(), sizeof (float), count, f));
    std::fclose (f);
    return stored;
}

/** Every `segment` values of `out` (one setting's render each) lie within `tolerance` times that
    segment's stored peak of the stored render, and no stored segment is silent. */
inline void expectWithinRounding (const std::vector<float>& out, const std::vector<float>& stored, size_t segment,
                                  double tolerance = 1.0e-6)
{
    ASSERT_EQ (stored.size(), out.size());
    for (size_t c = 0; c * segment < out.size(); ++c)
    {
        SCOPED_TRACE (c);
        double peak = 0.0, worst = 0.0;
        for (size_t i = c * segment; i < std::min (out.size(), (c + 1) * segment); ++i)
        {
            peak = std::max (peak, (double) std::abs (stored[i]));
            worst = std::max (worst, (double) std::abs (out[i] - stored[i]));
        }
        ASSERT_GT (peak, 0.01);
        EXPECT_LT (worst, tolerance * peak);
    }
}

/** Sample `i` of a plucked two-note chord struck every 0.2 s, loud for the first strike and quiet
    after: the left channel A2 and E4, the right (with `right`) A2 and A3 in other phases. */
inline float chord (size_t i, double sr, bool right = false)
{
    const double pi = 3.14159265358979323846;
    const double t = (double) i / sr;
    const double env = (t < 0.2 ? 0.8 : 0.05) * std::exp (-5.0 * std::fmod (t, 0.2));
    return right ? (float) (env * (std::sin (2 * pi * 110.0 * t + 0.7) + 0.4 * std::sin (2 * pi * 220.0 * t)))
                 : (float) (env * (std::sin (2 * pi * 110.0 * t) + 0.5 * std::sin (2 * pi * 329.6 * t + 0.4)));
}

} // namespace storedrender
