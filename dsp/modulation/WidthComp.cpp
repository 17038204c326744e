/*
 * Follows the K-weighted power of mid and side separately and turns the two into a gain that hides
 * a width change. prepare() designs the filters and coefficients and clears the state; gain() then
 * runs once per sample, updating both powers before it works out the faded width and the gain. The
 * accessors return what that call left behind, and flushTiny() zeroes states that have decayed to
 * almost nothing.
 */
#include "WidthComp.h"

#include "dsp/core/KWeighting.h"

#include <cmath>

namespace vorn::dsp
{

namespace
{
// Loudness is followed over 0.8 s (about a played phrase); the stereo switch fades in 30 ms.
constexpr double kPowerSeconds = 0.8;
constexpr double kFlagSeconds = 0.03;

constexpr float kTinyState = 1e-20f;
constexpr double kTinyPower = 1e-30;

/** The float section that runs a double design. */
void narrow (const Biquad& d, WidthComp::Section& s) noexcept
{
    s.b0 = (float) d.b0;
    s.b1 = (float) d.b1;
    s.b2 = (float) d.b2;
    s.a1 = (float) d.a1;
    s.a2 = (float) d.a2;
}
} // namespace

void WidthComp::Section::flushTiny() noexcept
{
    if (std::abs (s1) < kTinyState)
        s1 = 0.0f;
    if (std::abs (s2) < kTinyState)
        s2 = 0.0f;
}

void WidthComp::designKWeighting (double fs, Section& shelf, Section& highPass) noexcept
{
    Biquad s, h;
    KWeighting::design (fs, s, h);
    narrow (s, shelf);
    narrow (h, highPass);
}

void WidthComp::prepare (double fs) noexcept
{
    designKWeighting (fs, midShelf, midHighPass);
    designKWeighting (fs, sideShelf, sideHighPass);
    powerCoeff = (float) (1.0 - std::exp (-1.0 / (kPowerSeconds * fs)));
    flagCoeff = (float) (1.0 - std::exp (-1.0 / (kFlagSeconds * fs)));
    reset();
}

void WidthComp::reset() noexcept
{
    midShelf.clear();
    midHighPass.clear();
    sideShelf.clear();
    sideHighPass.clear();
    midPower = sidePower = 0.0;
    monoFade = 0.0f;
    gainNow = 1.0f;
    lastWidth = 1.0f;
}

float WidthComp::gain (bool mono, float mid, float side, float width, float reference) noexcept
{
    const float km = midHighPass.process (midShelf.process (mid));
    const float ks = sideHighPass.process (sideShelf.process (side));
    midPower += powerCoeff * ((double) km * km - midPower);
    sidePower += powerCoeff * ((double) ks * ks - sidePower);

    const float flag = mono ? 1.0f : 0.0f;
    monoFade += flagCoeff * (flag - monoFade);
    // The exponential fade would creep towards its target for a long time; the snap gives the
    // exact 0 that the test below needs.
    if (std::abs (monoFade - flag) < 0.00001f)
        monoFade = flag;

    const float w = width * (1.0f - monoFade);
    lastWidth = w;

    // The powers are updated above even on this path, so they are current when the width moves
    // away from the reference.
    if (monoFade == 0.0f && std::abs (w - reference) < 0.0001f)
    {
        gainNow = 1.0f;
        return gainNow;
    }

    const double den = midPower + sidePower * (double) w * w;
    // With almost no power left at width w the quotient means nothing, so the last gain stays.
    if (den > 1e-12)
    {
        // Side power grows with the square of the width: powers of 1 and 1, reference 1 and w = 0
        // give sqrt(2 / 1) = 1.41.
        double g = std::sqrt ((midPower + sidePower * (double) reference * reference) / den);
        if (g < 0.5)
            g = 0.5;
        if (g > 2.0)
            g = 2.0;
        gainNow = (float) g;
    }
    return gainNow;
}

void WidthComp::flushTiny() noexcept
{
    midShelf.flushTiny();
    midHighPass.flushTiny();
    sideShelf.flushTiny();
    sideHighPass.flushTiny();
    if (std::abs (midPower) < kTinyPower)
        midPower = 0.0;
    if (std::abs (sidePower) < kTinyPower)
        sidePower = 0.0;
}

} // namespace vorn::dsp
