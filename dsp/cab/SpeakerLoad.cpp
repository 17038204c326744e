/*
 * Turns impedance choices into a load-to-tap ratio and smooths it chunk by chunk, from the value
 * prepare seeds.
 */
#include "SpeakerLoad.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

int SpeakerLoad::ohms (float choice) noexcept
{
    const int n = (int) (choice + 0.5f);
    return n <= 0 ? 4 : (n == 1 ? 8 : 16);
}

float SpeakerLoad::ratio (const Params& p) noexcept
{
    if (p.ampTap == nullptr || p.cabOhms == nullptr || (p.bassOn != nullptr && p.bassOn->load() > 0.5f))
        return 1.0f;

    const float a = (float) ohms (p.cabOhms->load());
    float load = a;
    if (p.cabBOn != nullptr && p.cabBOn->load() > 0.5f && p.cabBOhms != nullptr)
    {
        const float b = (float) ohms (p.cabBOhms->load());
        const bool series = p.cabWiring != nullptr && p.cabWiring->load() > 0.5f;
        // Two 8 ohm cabinets make 16 in series or 4 in parallel, so an 8 ohm tap sees 2 or 0.5.
        load = series ? a + b : a * b / (a + b);
    }
    return load / (float) ohms (p.ampTap->load());
}

void SpeakerLoad::prepare (double rate, float target) noexcept
{
    sampleRate = rate;
    glided = target;
}

float SpeakerLoad::glide (int numSamples, float target) noexcept
{
    if (glided != target)
    {
        // At 48 kHz the divisor is 1440, so 144 samples close a tenth of the remaining gap; the
        // cap stops long chunks overshooting.
        const float step = std::min ((float) numSamples / (float) (0.03 * sampleRate), 1.0f);
        glided += step * (target - glided);
        if (std::abs (glided - target) < 0.001f)
            glided = target;
    }
    return glided;
}

} // namespace vorn::dsp
