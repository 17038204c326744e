/*
 * Checks how the SIMD tier is chosen from a request and the processor's own tier, and how the
 * kernel switches behave under that tier. The first test feeds resolve_simd_tier a table of
 * requests with a pretended processor, so it gives the same result on any machine. The second
 * works on the real tier and on switches shared by the whole process.
 */
#include "capture/SimdSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace simd_support_test
{
namespace
{

using nam::wavenet::SimdTier;

TEST (SimdSupport, ForcedTierNeverExceedsTheProcessorAndSaysWhenRefused)
{
    const struct
    {
        const char* asked;
        SimdTier cpu, expected;
        const char* complaint; // empty when nothing is said
    } cases[] = {
        { nullptr, SimdTier::avx512, SimdTier::avx512, "" },
        { "", SimdTier::avx2, SimdTier::avx2, "" },
        { "avx2", SimdTier::avx512, SimdTier::avx2, "" },
        { "generic", SimdTier::avx512, SimdTier::generic, "" },
        { "avx512", SimdTier::avx512, SimdTier::avx512, "" },
        { "avx2", SimdTier::avx2, SimdTier::avx2, "" },
        { "avx512", SimdTier::avx2, SimdTier::avx2, "VORN_SIMD=avx512: this processor lacks avx512; running avx2" },
        { "avx2", SimdTier::generic, SimdTier::generic, "VORN_SIMD=avx2: this processor lacks avx2; running generic" },
        { "AVX2", SimdTier::avx512, SimdTier::avx512, "VORN_SIMD=AVX2 is not avx512, avx2 or generic; running avx512" },
        { "sse", SimdTier::avx2, SimdTier::avx2, "VORN_SIMD=sse is not avx512, avx2 or generic; running avx2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked == nullptr ? "(unset)" : c.asked);
        // Filled beforehand so that a call with nothing to report must still clear the buffer.
        char complaint[160] = "stale";
        // A known request gives the lower of the two tiers: avx2 on an avx512 processor gives
        // avx2, avx512 on an avx2 one gives avx2. An unknown word, even AVX2 in capitals, leaves
        // the processor's tier.
        EXPECT_EQ (nam::wavenet::resolve_simd_tier (c.asked, c.cpu, complaint, sizeof (complaint)), c.expected);
        EXPECT_EQ (std::string (complaint), c.complaint);
    }
}

TEST (SimdSupport, SwitchesStayWithinTheTier)
{
    // Asking for more than the tier allows leaves the kernels at the tier; the defaults are the tier.
    const SimdTier tier = nam::wavenet::simd_tier();
    EXPECT_LE (tier, nam::wavenet::cpu_simd_tier());
    nam::wavenet::set_simd_kernels_enabled (true);
    nam::wavenet::set_avx512_kernels_enabled (true);
    EXPECT_EQ (nam::wavenet::simd_kernels_enabled(), tier >= SimdTier::avx2);
    EXPECT_EQ (nam::wavenet::avx512_kernels_enabled(), tier >= SimdTier::avx512);
    nam::wavenet::set_simd_kernels_enabled (false);
    // The AVX-512 switch was left on above, yet it must read as off while the general switch is
    // off.
    EXPECT_FALSE (nam::wavenet::avx512_kernels_enabled());
    // Turned back on because later tests in the same process read the same switch.
    nam::wavenet::set_simd_kernels_enabled (true);
}

} // namespace
} // namespace simd_support_test
