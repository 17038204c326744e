#pragma once

#include <vector>

namespace vorn::dsp::voduru
{

/** The synth's nine additive wavetables, each at eleven band limits (level L keeps
    max(1, 1024 >> L) harmonics, the top 30 % of them faded out: level 9 is therefore a pure
    sine and level 10, whose single harmonic is faded away, is silent).
    Built once per process before the first stack reads it, read-only afterwards. */
struct WavetableBank
{
    static constexpr int kTables = 9;
    static constexpr int kLevels = 11;
    static constexpr int kSize = 2048;          // samples per cycle
    static constexpr int kStride = kSize + 1;   // the last sample repeats the first
    static constexpr int kFloats = kTables * kLevels * kStride;

    std::vector<float> data;
    bool built = false;

    /** Computes every table (allocates); does nothing once built. */
    void build();

    /** Table t at level L, kStride samples. */
    const float* table (int t, int level) const noexcept { return data.data() + (t * kLevels + level) * kStride; }

    /** Amplitude of harmonic k (1-based) of table t; 0 skips the harmonic. */
    static double harmonic (int t, int k) noexcept;
};

} // namespace vorn::dsp::voduru
