#include "Notch.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// Below this magnitude (about -600 dB) a decaying state is set to zero, so an idle-decaying
// notch never lands on slow denormal arithmetic.
constexpr double kTiny = 1e-30;
} // namespace

void Notch::reset() noexcept
{
    *this = Notch{};
}

void Notch::design (double hz, const Context& bank) noexcept
{
    const double w = 2.0 * kPi * hz / bank.sampleRate;
    const double s = std::sin (w);
    const double c = std::cos (w);
    const double q = hz / bank.bandwidthHz;
    const double alpha = s / (2.0 * q);
    const double norm = 1.0 / (1.0 + alpha);

    b0 = norm;
    b1 = -2.0 * c * norm;
    a1 = b1;
    a2 = (1.0 - alpha) * norm;
}

void Notch::engage (double hz, const Context& bank) noexcept
{
    reset();
    active = true;
    freqHz = hz;
    design (hz, bank);
    target = 1.0;
    seen = true;
}

void Notch::retune (double hz, const Context& bank) noexcept
{
    freqHz = hz;
    design (hz, bank);
}

double Notch::runSample (double x, const Context& bank) noexcept
{
    if (! active)
        return x;

    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b0 * x - a2 * y;

    if (depth < target)
        depth = std::min (depth + bank.rampStep, target);
    else if (depth > target)
        depth = std::max (depth - bank.rampStep, target);

    const double removed = x - y;
    const double removedSq = removed * removed;
    bandEnergy += removedSq;
    bandPower += bank.powerCoeff * (removedSq - bandPower);

    if (bank.guardEnabled && refPower > 0.0)
    {
        bool fade;
        if (guardTripped)
        {
            // Once lifted, the notch comes back as soon as its band is near the quiet level
            // again, whether or not the player is still playing.
            fade = bandPower >= refPower * bank.guardOffRatio;
            guardTripped = fade;
        }
        else
        {
            // Only a played note trips the guard: in quiet hops a louder whistle is still a whistle.
            fade = bank.inputAboveCeiling && bandPower > refPower * bank.guardOnRatio;
            guardTripped = fade;
        }

        if (fade)
            guardGain = std::max (guardGain - bank.fadeStep, 0.0);
        else if (guardGain < 1.0)
            guardGain = std::min (guardGain + bank.rampStep, 1.0);
    }

    const double out = x + depth * guardGain * (y - x);

    if (target <= 0.0 && depth <= 0.0)
        reset();

    return out;
}

void Notch::updateReference (int hopSize) noexcept
{
    // A notch that the guard has lifted, even partly, is hearing the player, not the quiet.
    if (! active || guardGain < 1.0)
        return;

    const int heldBefore = framesHeld;
    ++framesHeld;

    // The first quiet hop after engaging still has the notch fading in; it only counts.
    if (heldBefore > 0)
    {
        const double perSample = bandEnergy / (double) hopSize;
        refPower = refPower <= 0.0 ? perSample : refPower + 0.25 * (perSample - refPower);
    }
}

void Notch::flush() noexcept
{
    if (std::abs (z1) < kTiny)
        z1 = 0.0;
    if (std::abs (z2) < kTiny)
        z2 = 0.0;
    if (bandPower < kTiny)
        bandPower = 0.0;
}

} // namespace vorn::dsp
