#include "FaultRecovery.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void FaultRecovery::publish (VornProcessor& p) noexcept
{
    // Flags only: the owning processor's news poll sees them and resets the chain on the message
    // thread.
    for (auto* q = &p; q != nullptr; q = q->owner)
        q->faultFlag = true;
}

void FaultRecovery::resetChainState (VornProcessor& p) noexcept
{
    // The gate's detectors and noise-floor trackers return to rest, and MAGNETAR, whose feedback
    // loop is the likeliest to hold a broken value. Capture slots, reverbs, delays and the
    // parameters are untouched.
    p.inputGate.reset();
    p.magnetar.reset();
    p.brightPeak.reset();
    p.inputHp70.reset();
    p.brightCap.voicePeak.reset();
    p.brightCap.voiceShelf.reset();
}

void FaultRecovery::service (VornProcessor& p)
{
    const bool mine = p.faultFlag.exchange (false);
    const bool chainBs = p.chainB != nullptr && p.chainB->faultFlag.exchange (false);
    if (! (mine || chainBs) || p.isChainB || p.sampleRate <= 0.0)
        return;

    const double rate = p.sampleRate;
    const int block = p.hostBlock;
    p.suspendProcessing (true);
    p.prepareToPlay (rate, block);
    p.suspendProcessing (false);
    ++p.faultResets;
    p.cabLogEvent ("safety reset: non-finite audio -> chain re-prepared (" + juce::String (rate) + " Hz / "
                   + juce::String (block) + ")");
}

} // namespace vorn
