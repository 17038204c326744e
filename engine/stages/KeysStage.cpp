/*
 * Plays the keys in place of the guitar, crossfaded by keysMix. For each chunk begin comes first:
 * it fills keysBuffer and decides in the Plan what the later calls do. holdChain then either
 * leaves the guitar chain to run or, once the keys alone are heard, silences io and sends the keys
 * through the pedal board itself. finish blends the pedal result into keysBuffer, applies the
 * rotary and mixes into io. The mixes and the idle flag live in the processor and carry over
 * between chunks.
 */
#include "KeysStage.h"

#include "BassSplitStage.h"
#include "PedalBoardStage.h"
#include "TransposeStage.h"
#include "engine/UnitBypass.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

namespace
{
// Tells whether the keys need the board pass. A capture pedal counts as switched on only with a
// live model in its slot.
bool pedalsInUse (VornProcessor& p) noexcept
{
    for (int id : { rp::hzOn, rp::ncOn, rp::puOn, rp::quOn, rp::ecOn, rp::orOn, rp::cpOn })
        if (p.raw (id) > 0.5f)
            return true;
    for (int j = 0; j < 4; ++j)
        if (p.raw (rp::pcapOn + j) > 0.5f && p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + j)].liveLoaded.load())
            return true;
    // A pedal still fading out keeps the keys on the board until it is gone.
    for (int f : { fadeHorizon, fadeNeutron, fadePulsar, fadeVodove, fadeOrbit, fadeCepheid, fadeCrescent,
                   fadeCapture1, fadeCapture2, fadeCapture3, fadeCapture4 })
        if (p.unitFade[(size_t) f] > 0.0f)
            return true;
    return false;
}
} // namespace

KeysStage::Plan KeysStage::begin (VornProcessor& p, const juce::AudioBuffer<float>& input, int start, int n,
                                  int numIn) noexcept
{
    p.keysMix.setTargetValue (! p.isChainB && p.raw (rp::keysOn) > 0.5f ? 1.0f : 0.0f);

    Plan plan;
    const float gainTarget = std::pow (10.0f, 0.05f * p.raw (rp::inGain));
    plan.active = p.keysMix.getTargetValue() > 0.0f || p.keysMix.isSmoothing();
    if (! plan.active)
    {
        // While the keys rest, the gain follows the knob without a glide and the pedal mix returns
        // to 0, so the next entry starts at the right level and fades the board in from the dry
        // keys.
        p.keysGain.setCurrentAndTargetValue (gainTarget);
        p.keysPedalMix = 0.0f;
        return plan;
    }

    p.keysGain.setTargetValue (gainTarget);
    float* left = p.keysBuffer.getWritePointer (0);
    float* right = p.keysBuffer.getWritePointer (1);
    const float* in0 = numIn >= 1 ? input.getReadPointer (0, start) : nullptr;
    const float* in1 = numIn >= 2 ? input.getReadPointer (1, start) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float g = p.keysGain.getNextValue();
        left[i] = in0 != nullptr ? g * in0[i] : 0.0f;
        // A single input feeds both sides; without inputs both are silent. One gain step per
        // sample serves both channels, keeping their balance during a glide.
        right[i] = in1 != nullptr ? g * in1[i] : left[i];
    }

    // Full means the crossfade has settled at 1, where the guitar no longer contributes to the
    // output. During the fade both signals are still needed.
    plan.full = ! p.keysMix.isSmoothing() && p.keysMix.getCurrentValue() >= 1.0f;
    if (! p.isChainB && pedalsInUse (p))
    {
        plan.pedals = true;
        plan.pedalTarget = 1.0f;
    }
    else
    {
        // With the board no longer in use, its pass continues until keysPedalMix reaches 0, so
        // finish can ramp the pedal signal instead of cutting it.
        plan.pedals = p.keysPedalMix > 0.0f;
        if (! plan.pedals)
        {
            // Nothing on the board: the tuner hears the keys directly.
            p.writeTunerRing (n, [left, right] (int i) { return 0.5f * (left[i] + right[i]); });
        }
    }
    return plan;
}

bool KeysStage::holdChain (VornProcessor& p, const Plan& plan, float* const* io, int nCh, int n) noexcept
{
    if (! plan.full)
    {
        p.keysPedalCopy = plan.pedals;
        if (p.keysChainIdle)
        {
            // The guitar chain stood still while the keys played alone. Its state is reset once on
            // return, so that leftovers from before the pause do not sound.
            p.keysChainIdle = false;
            p.resetGuitarChainState();
        }
        return false;
    }

    for (int c = 0; c < nCh; ++c)
        juce::FloatVectorOperations::clear (io[c], n);
    p.keysChainIdle = true;

    // The resting chain's capture slots still take the models the player loads meanwhile.
    for (auto& slot : p.frontSlots)
        slot.tryAdoptPending();
    if (! p.isChainB)
        p.rizuvirur.applyPending (true);

    if (plan.pedals)
    {
        // The flag is raised before pedalPass, so the stages it calls run with it set, and dropped
        // again afterwards.
        p.keysPedalCopy = true;
        pedalPass (p, n);
        for (int c = 0; c < nCh; ++c)
            juce::FloatVectorOperations::clear (io[c], n);
    }
    p.keysPedalCopy = false;
    return true;
}

// Sends the mean of both key channels through the mono board and leaves the result in
// keysPedalBuffer for finish. chainBuffer serves as the working signal, so this must not run in a
// chunk where the guitar chain still needs it.
void KeysStage::pedalPass (VornProcessor& p, int n) noexcept
{
    float* x = p.chainBuffer.getWritePointer (0);
    const float* left = p.keysBuffer.getReadPointer (0);
    const float* right = p.keysBuffer.getReadPointer (1);
    for (int i = 0; i < n; ++i)
        x[i] = 0.5f * (left[i] + right[i]);

    // Of the input stage only the synth's and the tuner's copies run; the gate does not, and says so.
    juce::FloatVectorOperations::copy (p.conditionedInput.getWritePointer (0), x, n);
    p.gateLevel.store (1.0f);
    if (p.raw (rp::tunerOn) > 0.5f)
        p.writeTunerRing (n, [x] (int i) { return x[i]; });

    // Of the transposition only the shaping analysis runs, asking for no shaping.
    TransposeStage::run (p, x, n, true);
    // Bass mode's split goes on while its amount is up or moving; VODOVE keeps its board place here.
    BassSplitStage::run (p, x, n, true);
    PedalBoardStage::run (p, x, n, true);
    juce::FloatVectorOperations::copy (p.keysPedalBuffer.getWritePointer (0), x, n);

    for (int s : { (int) VornProcessor::captureAmpSlot, (int) VornProcessor::vadudaSlot, (int) VornProcessor::dozoSlot,
                   (int) VornProcessor::rivavovoraSlot, (int) VornProcessor::vodoveSlot })
        p.frontSlots[(size_t) s].tryAdoptPending();
}

void KeysStage::finish (VornProcessor& p, const Plan& plan, float* const* io, int nCh, int n) noexcept
{
    if (! plan.active)
        return;

    float* left = p.keysBuffer.getWritePointer (0);
    float* right = p.keysBuffer.getWritePointer (1);

    if (plan.pedals)
    {
        const float* pedal = p.keysPedalBuffer.getReadPointer (0);
        const float step = (float) (1.0 / (0.01 * p.sampleRate));
        float m = p.keysPedalMix;
        for (int i = 0; i < n; ++i)
        {
            // A full ramp takes 10 ms, or 480 samples at 48 kHz. The pedal signal is mono, so both
            // sides converge on it: left 0.4, right 0.2 and pedal 0.1 at m = 0.5 become 0.25 and
            // 0.15.
            m = m < plan.pedalTarget ? std::min (plan.pedalTarget, m + step) : std::max (plan.pedalTarget, m - step);
            left[i] += m * (pedal[i] - left[i]);
            right[i] += m * (pedal[i] - right[i]);
        }
        p.keysPedalMix = m;
    }

    float* keys[2] { left, right };
    // The rotary comes after the pedal blend, so it turns the board's sound as well as the dry
    // keys.
    UnitBypass::run (keys, 2, n, p.raw (rp::rtOn) > 0.5f, p.unitFade[(size_t) fadeRotary], p.fadeStep, p.dryBuffer,
                     [&]
                     {
                         p.keysRotary.process (left, right, n, p.raw (rp::rtFast) > 0.5f, p.raw (rp::rtDrive),
                                               p.raw (rp::rtBal));
                     });

    for (int i = 0; i < n; ++i)
    {
        // The keys crossfade advances here, one step per sample, while begin merely sets its
        // target and reads it; an active chunk that skipped finish would stall the fade. With k =
        // 0.25, a guitar sample of 0.8 and a key sample of 0.4 give 0.7.
        const float k = p.keysMix.getNextValue();
        if (nCh == 1)
            io[0][i] += k * (0.5f * (left[i] + right[i]) - io[0][i]);
        else
        {
            io[0][i] += k * (left[i] - io[0][i]);
            io[1][i] += k * (right[i] - io[1][i]);
        }
    }
}

} // namespace vorn
