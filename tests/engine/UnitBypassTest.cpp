/*
 * Checks the on/off crossfade of a processing unit by running a doubling unit over constant
 * buffers. The caller keeps the fade position and passes it to each run, which moves it toward the
 * on or off end and leaves the new value there.
 */
#include "engine/UnitBypass.h"

#include <gtest/gtest.h>

#include <vector>

namespace unit_bypass_test
{
namespace
{

// A unit that doubles its input: wet = 2 x dry, so the output shows the crossfade weight.
struct Doubler
{
    // The call operator takes no arguments, so these must be the same channels and length that are
    // handed to run.
    float* const* ch;
    int numChannels, n;
    int calls = 0;
    void operator()() noexcept
    {
        ++calls;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                ch[c][i] *= 2.0f;
    }
};

} // namespace

TEST (UnitBypass, RestingUnitsRunInPlaceOrNotAtAll)
{
    juce::AudioBuffer<float> dry (2, 16);
    std::vector<float> a (16, 1.0f);
    float* ch[] { a.data() };

    Doubler unit { ch, 1, 16 };
    float fade = 1.0f;
    EXPECT_TRUE (vorn::UnitBypass::run (ch, 1, 16, true, fade, 0.1f, dry, unit));
    EXPECT_EQ (a[7], 2.0f);

    fade = 0.0f;
    // The count stays at 1 and the sample at 2.0 because a unit resting at off is not called.
    EXPECT_FALSE (vorn::UnitBypass::run (ch, 1, 16, false, fade, 0.1f, dry, unit));
    EXPECT_EQ (unit.calls, 1);
    EXPECT_EQ (a[7], 2.0f);
}

TEST (UnitBypass, SwitchingOnFollowsTheSmoothstepAndLandsOn)
{
    const int n = 8;
    const float step = 0.25f; // four samples for the whole travel
    juce::AudioBuffer<float> dry (2, n);
    std::vector<float> left (n, 1.0f), right (n, -1.0f);
    float* ch[] { left.data(), right.data() };
    Doubler unit { ch, 2, n };

    float fade = 0.0f;
    vorn::UnitBypass::run (ch, 2, n, true, fade, step, dry, unit);
    for (int i = 0; i < n; ++i)
    {
        const float m = std::min (1.0f, (float) (i + 1) * step);
        // The first sample has m = 0.25, so w = 0.0625 x 2.5 = 0.15625 and the left channel reads
        // 1.15625.
        const float w = m * m * (3.0f - 2.0f * m);
        EXPECT_NEAR (left[(size_t) i], 1.0f + w, 1.0e-6f) << i;
        EXPECT_NEAR (right[(size_t) i], -1.0f - w, 1.0e-6f) << i;
    }
    EXPECT_EQ (fade, 1.0f);
}

TEST (UnitBypass, BrokenPositionRestartsFromOffAndNoChannelsStillAdvance)
{
    juce::AudioBuffer<float> dry (2, 4);
    float fade = std::nanf ("");
    std::vector<float> a (4, 1.0f);
    float* ch[] { a.data() };
    Doubler unit { ch, 1, 4 };
    // A NaN position with the switch off counts as fully off.
    EXPECT_FALSE (vorn::UnitBypass::run (ch, 1, 4, false, fade, 0.5f, dry, unit));
    EXPECT_EQ (fade, 0.0f);

    fade = 0.5f;
    Doubler none { ch, 0, 4 };
    vorn::UnitBypass::run (ch, 0, 4, false, fade, 0.1f, dry, none);
    // Four samples at 0.1 each take the position from 0.5 down to 0.1, even with no audio to
    // process.
    EXPECT_NEAR (fade, 0.1f, 1.0e-6f);
}
} // namespace unit_bypass_test
