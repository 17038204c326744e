#include "SwapFade.h"

#include "RigReset.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void SwapFade::run (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    const double rate = p.sampleRate;
    if (p.reprepareRequest.exchange (false))
    {
        if (p.swapGain > 0.0f)
        {
            p.swapHold = (int) (rate * (p.transportFadeFlag ? 0.12 : 0.03));
            p.swapHoldArmed = true;
            p.swapResetPending = ! p.transportFadeFlag;
        }
        p.transportFadeFlag = false;
        p.swapFading = true;
    }

    // A model change waits for silence; chain B counts only while it can be heard.
    bool needed = anyFrontSlotPending (p);
    if (! needed && p.chainB != nullptr && (p.dualAmount.getCurrentValue() > 0.0f || p.dualAmount.isSmoothing()))
        needed = anyFrontSlotPending (*p.chainB);
    // The multi-capture amp's pending models count while it plays or is switched on (chain B
    // never loads any).
    if (! needed && p.rizuvirur.anyPending() && (p.rizuvirurBankActive >= 0 || p.raw (rp::anOn) > 0.5f))
        needed = true;

    if (needed && ! p.swapFading && p.swapGain > 0.0f && ! p.swapForced)
        p.swapFading = true;

    if (! (p.swapGain < 1.0f || p.swapFading))
        return;

    const float outStep = 1.0f / (float) (rate * (p.swapHoldArmed ? 0.015 : 0.004));
    const float inStep = 1.0f / (float) (0.05 * rate);
    bool reprimedThisChunk = false;
    for (int i = 0; i < length; ++i)
    {
        p.swapMuteCount = p.swapGain <= 0.0f ? p.swapMuteCount + 1 : 0;
        if (p.swapMuteCount > 1.5 * rate)
        {
            // Watchdog: a model that never arrives must not keep the player in silence.
            p.swapFading = p.swapHoldArmed = false;
            p.swapHold = 0;
            p.swapForced = true;
            p.swapMuteCount = 0;
            ++p.muteWatchdog;
        }

        if (p.swapFading)
        {
            p.swapGain = std::max (0.0f, p.swapGain - outStep);
            if (p.swapGain <= 0.0f)
            {
                // A rig load's units start afresh once nobody hears them.
                RigReset::take (p);
                p.swapFading = p.swapHoldArmed = false;
                if (p.swapResetPending)
                {
                    // The post effects restart clean after a swap, and the cabinet's level
                    // followers forget the sound that was there before it.
                    p.timeLabResetRequest = p.spaceLabResetRequest = true;
                    p.cabA.energyL = p.cabA.energyR = 0.0f;
                    p.cabA.balance = 1.0f;
                    p.resetCabLevel (true);
                    p.cabB.restLevels();
                    if (p.chainB != nullptr)
                    {
                        p.chainB->resetCabLevel (true);
                        p.chainB->cabB.restLevels();
                    }
                    p.dualCabDirty = true;
                    p.bandPower.fill (0.0);
                    p.dualCabOutPower.fill (0.0);
                    p.swapReprime = true;
                    p.swapResetPending = false;
                }
            }
        }
        else if (p.swapHold > 0 && p.swapGain <= 0.0f)
        {
            --p.swapHold;
        }
        else if (needed && ! p.swapForced)
        {
            // stay silent until the models are in place
        }
        else if (p.swapReprime && p.swapGain <= 0.0f)
        {
            // Whatever played into the silence (a tail, a new model settling) must not have
            // taught the loudness match: it starts over once more before the fade-in.
            p.swapReprime = false;
            p.timeLabResetRequest = p.spaceLabResetRequest = true;
            if (p.matchKeyEnv > VornProcessor::kMatchKeyFloor)
            {
                p.resetCabLevel (false);
                if (p.chainB != nullptr)
                    p.chainB->resetCabLevel (false);
            }
            reprimedThisChunk = true;
        }
        else if (! reprimedThisChunk)
        {
            p.swapGain = std::min (1.0f, p.swapGain + inStep);
            if (p.swapGain >= 1.0f)
                p.swapForced = false;
        }

        const float g = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * p.swapGain);
        for (int c = 0; c < nCh; ++c)
            io[c][i] *= g;
    }
}

bool SwapFade::anyFrontSlotPending (const VornProcessor& p) noexcept
{
    for (const auto& slot : p.frontSlots)
        if (slot.swapPending.load() || slot.litePending.load())
            return true;
    return false;
}

} // namespace vorn
