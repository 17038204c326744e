/*
 * Decides from plain settings which parts of a microphone tone change the impulse response, and
 * whether two tones bake to the same one. The swap and load tests feed both needsBake and the
 * comparison, so the two stay in step.
 */
#include "MicTone.h"

#include <cmath>

namespace vorn::dsp
{

bool MicTone::eqActive() const noexcept
{
    return eqOn
        && (lowCutHz > 20.5f || highCutHz < 19950.0f || std::abs (lowDb) >= 0.05f
            || std::abs (midDb) >= 0.05f || std::abs (highDb) >= 0.05f);
}

bool MicTone::swapActive() const noexcept
{
    // The chosen speaker is one above its row: speaker 2 with irSpeaker 1 is the same speaker, so
    // no swap.
    return speaker > 0 && irSpeaker >= 0 && speaker - 1 != irSpeaker;
}

bool MicTone::loadActive() const noexcept
{
    return (ampTapOhms != cabOhms || otherCabOhms > 0) && irSpeaker != -2;
}

bool MicTone::needsBake() const noexcept
{
    return std::abs (distIn - 1.0f) > 0.001f || eqActive() || swapActive() || loadActive()
        || angleDeg >= 0.05f;
}

int MicTone::loadRow() const noexcept
{
    if (speaker > 0 && irSpeaker >= 0)
        return speaker - 1;
    // Codes from 1000 up hold a row in steps of 32: 1101 gives 101 / 32, row 3.
    if (speaker <= 0 && irSpeaker >= 1000)
        return (irSpeaker - 1000) / 32;
    return irSpeaker >= 0 ? irSpeaker : 1;
}

bool MicTone::operator== (const MicTone& o) const noexcept
{
    if (! (distIn == o.distIn && eqOn == o.eqOn && lowCutHz == o.lowCutHz && lowDb == o.lowDb
           && midDb == o.midDb && midHz == o.midHz && highDb == o.highDb && highCutHz == o.highCutHz))
        return false;

    // Speakers count only while a swap is active: with irSpeaker 1, speaker 0 and speaker 2
    // compare equal.
    const bool swap = swapActive();
    if (swap != o.swapActive())
        return false;
    if (swap && (speaker != o.speaker || irSpeaker != o.irSpeaker))
        return false;

    const bool load = loadActive();
    if (load != o.loadActive())
        return false;
    if (load)
    {
        if (ampTapOhms != o.ampTapOhms || cabOhms != o.cabOhms || ampZoutPct != o.ampZoutPct
            || loadRow() != o.loadRow() || otherCabOhms != o.otherCabOhms)
            return false;
        if (otherCabOhms != 0 && (otherCabRow != o.otherCabRow || seriesWiring != o.seriesWiring))
            return false;
    }

    return angleDeg == o.angleDeg && lowHz == o.lowHz && highHz == o.highHz && midQ == o.midQ;
}

} // namespace vorn::dsp
