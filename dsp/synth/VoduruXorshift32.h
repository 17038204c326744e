#pragma once

namespace vorn::dsp::voduru
{

/** The synth's xorshift32 random source; each user starts from a fixed seed so a reset engine
    repeats its random choices. */
struct Xorshift32
{
    unsigned int state = 0x2545F491u;

    unsigned int next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** In [-1, 1). */
    float signedDraw() noexcept { return (float) (int) next() * (1.0f / 2147483648.0f); }

    /** In [0, 1). */
    float unitDraw() noexcept { return (float) (next() >> 8) * (1.0f / 16777216.0f); }
};

} // namespace vorn::dsp::voduru
