/*
 * Turns the working signal into the amp's output in place, chunk by chunk, with the state between
 * chunks kept in VornProcessor. AmpStage::run settles bypass and the active model first, then
 * sends x down one path: a bank, a built-in capture, DIVEZI DO, the parametric amp, the capture
 * amp or the attenuated dry guitar. The paths meet again in a common tail of latency, output gain,
 * crossfade and non-finite check. Model changes hang on ampMix: the old model plays until it
 * reaches 0, and only then does the new one take over. CabOutputCorrections later reads
 * ampLatency, bassFollowGain and ampModelActive.
 */
#include "AmpStage.h"

#include "engine/FaultRecovery.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "engine/stages/AmpGainTaper.h"
#include "engine/stages/DiveziStage.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

// Three values carry the on/off state: ampMix is the amp's share of the output, ampBypassing says
// the dry signal is being blended in, and ampBypassed lets a chunk leave early once the fade-out
// is complete.
void AmpStage::run (VornProcessor& proc, float* x, int n, bool handsToChainB) noexcept
{
    const double rate = proc.sampleRate;
    auto slotHasModel = [&proc] (int s) { return proc.frontSlots[(size_t) s].liveLoaded.load(); };
    auto slotOf = [] (int model) -> int
    {
        return model <= 2 ? VornProcessor::vadudaSlot + model
                          : model == 3 ? (int) VornProcessor::captureAmpSlot : (int) VornProcessor::vodoveSlot;
    };
    auto pedalLatency = [&proc, &slotHasModel]
    {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
            if (proc.raw (rp::pcapOn + k) > 0.5f && slotHasModel (VornProcessor::firstPedalSlot + k))
                sum += proc.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].liveLatency.load();
        return sum;
    };
    // The message thread's news poll reports a changed latency to the host.
    auto publishLatency = [&proc, handsToChainB] (int total)
    {
        // Kept for both chains, since the bass recombination delays its clean bands by this value;
        // the published figure comes from chain A alone, and only while chain B is not fed.
        proc.ampLatency = total;
        if (! proc.isChainB && ! handsToChainB)
            proc.ampLatencyPublished.store (total);
    };
    constexpr int kAmpSlots[5] = { VornProcessor::vadudaSlot, VornProcessor::dozoSlot, VornProcessor::rivavovoraSlot,
                                   VornProcessor::vodoveSlot, VornProcessor::captureAmpSlot };

    // 1. Amp on or off.
    const bool on = proc.raw (rp::ampOn) > 0.5f;
    if (! on)
        proc.ampBypassing = true;
    else if (proc.ampBypassed)
    {
        // Back from full bypass, the amp's share stays at 0 for 15 ms, 720 samples at 48 kHz,
        // before it fades in. The fresh flags let the gains jump to their targets instead of
        // gliding from old values.
        proc.ampBypassed = false;
        proc.ampMix = 0.0f;
        clearFilters (proc);
        proc.ampHold = (int) (0.015 * rate);
        proc.ampFresh = proc.ampOutFresh = true;
    }
    // Taken before a path overwrites x, because the crossfade at the end needs the untouched
    // signal.
    if (proc.ampBypassing)
        juce::FloatVectorOperations::copy (proc.ampDryBuffer.getWritePointer (0), x, n);
    if (proc.ampBypassed)
    {
        for (int s : kAmpSlots)
            proc.frontSlots[(size_t) s].tryAdoptPending();
        publishLatency (pedalLatency());
        return;
    }

    // 2. Model and bank.
    const int model = juce::jlimit (0, 4, (int) proc.raw (rp::ampModel));
    int bank = -1;
    if (! proc.isChainB && proc.raw (rp::anOn) > 0.5f && proc.rizuvirur.loadedCount.load() > 0)
        bank = proc.rizuvirur.resolveBank ((int) std::lround (proc.raw (rp::anChannel)),
                                           (int) std::lround (proc.raw (rp::anVoicing)));
    if (proc.ampModelActive < 0)
    {
        proc.ampModelActive = model;
        proc.rizuvirurBankActive = bank;
    }
    // While ampMix is above 0 a change only starts the fade, and m and b below stay on the old
    // choice. Returning to the old model mid-fade makes same true again, and the mix climbs from
    // where it stood.
    const bool same = model == proc.ampModelActive && bank == proc.rizuvirurBankActive;
    const bool fadeOut = (! on || ! same) && proc.ampMix > 0.0f;
    // At ampMix 0 the switch goes unheard. A change takes about 20 ms down, 15 ms of silence and
    // 20 ms up; another change during the silence restarts the hold.
    if (! same && proc.ampMix <= 0.0f)
    {
        proc.ampModelActive = model;
        proc.rizuvirurBankActive = bank;
        proc.frontSlots[(size_t) slotOf (model)].tryRestartMuted();
        clearFilters (proc);
        proc.ampHold = (int) (0.015 * rate);
        proc.ampFresh = proc.ampOutFresh = true;
    }
    const int m = proc.ampModelActive;
    const int b = proc.rizuvirurBankActive;

    // 3. Settings.
    dsp::AmpSettings settings;
    settings.model = m;
    settings.gain = proc.raw (rp::ampGain);
    settings.bass = proc.raw (rp::ampBass);
    settings.mid = proc.raw (rp::ampMid);
    settings.treble = proc.raw (rp::ampTreble);
    settings.master = proc.raw (rp::ampMaster);
    settings.presence = proc.raw (rp::ampPresence);
    settings.bright = proc.raw (rp::ampBright) > 0.5f;
    float outGain = std::pow (10.0f, (proc.raw (rp::ampOutput) - 5.0f) * 2.4f / 20.0f);

    // 4. Swap window: pending captures go live only while the output is silent.
    if (proc.swapWindow)
        for (int s : kAmpSlots)
            proc.frontSlots[(size_t) s].tryAdoptPending();
    if (! proc.isChainB)
        proc.rizuvirur.applyPending (proc.swapWindow);

    // 5.-6. The path.
    int latency = 0;
    const bool silent = proc.swapWindow || proc.ampMix <= 0.0f;
    if (b >= 0)
    {
        const float amount = AmpGainTaper::brightAmountDb (settings.gain);
        // begin is asked once per chunk and its answer kept, so the part before the amp and the
        // part behind it run as a pair.
        const bool capRuns = proc.brightCap.begin (settings.bright, n, amount, 1.0f);
        if (capRuns)
            proc.brightCap.runPre (x, n);
        proc.rizuvirur.process (x, n, settings, b, proc.swapWindow);
        if (capRuns)
            proc.brightCap.run (proc.brightCap.voicePeak,
                                proc.brightCap.useVoiceShelf ? &proc.brightCap.voiceShelf : nullptr, x, n,
                                proc.brightCap.mixStart, proc.brightCap.mix);
        outGain = std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
        proc.ampFresh = false;
        proc.ampDriveSnapped = true;

        // The latency of the first loaded rung of the bank (the voicing preset never counts).
        const int lb = proc.rizuvirur.bankComplete (b) ? b : 3;
        for (int step : kRizuvirurLadderStep)
            if (proc.rizuvirur.loaded[lb][step].load())
            {
                latency = proc.rizuvirur.slots[lb][step].liveLatency.load();
                break;
            }
    }
    else if (m <= 2 && slotHasModel (slotOf (m)))
    {
        auto& slot = proc.frontSlots[(size_t) slotOf (m)];
        if (proc.brightPeakReady < 0.0f)
        {
            proc.brightPeak.peak (rate, 3200.0, 0.6, 6.0);
            proc.brightPeakReady = 1.0f;
        }
        proc.brightBlend.setTargetValue (settings.bright ? 1.0f : 0.0f);
        const float cut = VornProcessor::builtinGainCutDb (m, settings.gain);
        const float driveTarget =
            std::pow (10.0f, (VornProcessor::kDriveDb[m] + 2.6f * (settings.gain - 5.0f) - cut) / 20.0f);
        proc.driveGain.setTargetValue (driveTarget);
        // A drive left over from another path or model would otherwise glide through the fade-in.
        // Once the amp is audible, the same change has to ramp or it would click.
        if (silent && (proc.ampFresh || ! proc.ampDriveSnapped))
            proc.driveGain.setCurrentAndTargetValue (driveTarget);
        proc.ampFresh = false;
        proc.ampDriveSnapped = true;

        auto& hp = m == 0 ? proc.inputHp35 : proc.inputHp70;
        for (int i = 0; i < n; ++i)
        {
            // The peak filter runs even with the switch off, so its state is current when blend
            // rises; blend 0 gives y, 1 gives p, and values between mix the two without a jump.
            const double y = hp.process ((double) x[i]);
            const double p = proc.brightPeak.process (y);
            const float blend = proc.brightBlend.getNextValue();
            x[i] = (float) (y + (p - y) * (double) blend) * proc.driveGain.getNextValue();
        }
        slot.driveDb = driveTarget > 0.0f ? std::max (20.0f * std::log10 (driveTarget), -100.0f) : -100.0f;
        slot.process (x, n, proc.swapWindow);
        juce::FloatVectorOperations::multiply (x, std::pow (10.0f, VornProcessor::kOutDb[m] / 20.0f), n);
        proc.captureToneStack.setPresenceHz (5000.0);
        proc.captureToneStack.process (x, n, settings);
        proc.loadReflect.process (x, n, glideLoad (proc, n), VornProcessor::kLoadDepth[m]);
        // Here the bright amount is 0 dB and gain sets the blend instead: none up to 4.5, half at
        // 6.25, all from 8.
        if (proc.brightCap.begin (settings.bright, n, 0.0f, juce::jlimit (0.0f, 1.0f, (settings.gain - 4.5f) / 3.5f)))
            proc.brightCap.run (proc.brightCap.voicePeak,
                                proc.brightCap.useVoiceShelf ? &proc.brightCap.voiceShelf : nullptr, x, n,
                                proc.brightCap.mixStart, proc.brightCap.mix);
        outGain *= std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
        if (cut > 0.0f)
            outGain *= std::pow (10.0f, cut * VornProcessor::gainMakeup[m] / 20.0f);
        latency = proc.latencySamples;
    }
    else if (m == 4 && slotHasModel (VornProcessor::vodoveSlot))
    {
        DiveziStage::run (proc, x, n, settings, outGain);
        if (proc.qbChannelTarget != 0 || proc.qbMix > 0.0f)
            latency = proc.latencySamples; // the capture is heard (or about to be)
    }
    else if (m <= 2 || m == 4)
    {
        // The parametric amp: a built-in amp without its capture, DIVEZI DO without its
        // capture in the VADUDA voicing.
        auto copy = settings;
        if (copy.model == 4)
            copy.model = 0;
        proc.builtInAmp.loadExponent = copy.model == 0 ? 0.25f : 0.5f;
        proc.builtInAmp.loadRatio = glideLoad (proc, n);
        if (proc.oversampleActive <= 0)
            proc.builtInAmp.process (x, n, copy);
        else
        {
            // The block wraps x itself, so processSamplesDown writes the result back in place. The
            // amp sees the upsampled count, while the load glide above advances by the plain n.
            auto& os = *proc.oversamplers[(size_t) proc.oversampleActive];
            float* channels[1] = { x };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            auto up = os.processSamplesUp (block);
            proc.builtInAmp.process (up.getChannelPointer (0), (int) up.getNumSamples(), copy);
            os.processSamplesDown (block);
            latency = (int) std::lround (os.getLatencyInSamples());
        }
        // This path leaves driveGain untouched, so the next capture path may snap it in silence
        // rather than ramp from a stale value.
        proc.ampDriveSnapped = false;
    }
    else if (slotHasModel (VornProcessor::captureAmpSlot))
    {
        auto& slot = proc.frontSlots[VornProcessor::captureAmpSlot];
        const float taper = proc.capTaper.load();
        const float cut = AmpGainTaper::captureCutDb (settings.gain, proc.capKnee.load(), proc.capCutDb.load());
        const float driveDb = AmpGainTaper::captureDriveDb (settings.gain, taper);
        float inGain = 1.0f;
        if (slot.liveHasInputLevel.load())
        {
            // inCal minus the capture's own input level is applied as gain: 12 against 6 gives +6
            // dB, about 2.0. At -100 dB or lower it becomes a true 0.
            const float d = proc.raw (rp::inCal) - slot.liveInputLevel.load();
            inGain = d <= -100.0f ? 0.0f : std::pow (10.0f, d / 20.0f);
        }
        // With taper 2, gain 2.5, knee 5 and a full cut of 8 dB, the drive is -9 dB and the cut 6
        // dB, so -15 dB or about 0.178 before inGain.
        const float driveTarget = std::pow (10.0f, (driveDb - cut) / 20.0f) * inGain;
        proc.driveGain.setTargetValue (driveTarget);
        // A changed liveSerial means another capture sits in the slot; its drive snaps as after a
        // model change, though only in silence.
        if (silent && (proc.ampFresh || ! proc.ampDriveSnapped || slot.liveSerial != proc.ampDriveSnapCount))
            proc.driveGain.setCurrentAndTargetValue (driveTarget);
        proc.ampFresh = false;
        proc.ampDriveSnapped = true;
        proc.ampDriveSnapCount = slot.liveSerial;

        const bool capRuns = proc.brightCap.begin (settings.bright, n, AmpGainTaper::brightAmountDb (settings.gain), 1.0f);
        if (capRuns)
            proc.brightCap.runPre (x, n);
        if (proc.driveGain.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= proc.driveGain.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, proc.driveGain.getTargetValue(), n);
        slot.driveDb = driveTarget > 0.0f ? std::max (20.0f * std::log10 (driveTarget), -100.0f) : -100.0f;
        slot.process (x, n, proc.swapWindow);
        juce::FloatVectorOperations::multiply (x, slot.liveGain.load(), n);
        // The presence corner follows the capture playing: its name was read when it loaded.
        proc.captureToneStack.setPresenceHz (slot.liveToneCornerHz.load());
        proc.captureToneStack.process (x, n, settings);
        if (capRuns)
            proc.brightCap.run (proc.brightCap.voicePeak,
                                proc.brightCap.useVoiceShelf ? &proc.brightCap.voiceShelf : nullptr, x, n,
                                proc.brightCap.mixStart, proc.brightCap.mix);
        // Half the cut returns as level, so a 6 dB cut gives back 3 dB, and master adds 1.2 dB per
        // step from 5. The steeper taper also adds the slot's compensation for driveDb.
        float makeupDb = 0.5f * cut + 1.2f * (settings.master - 5.0f);
        if (taper >= 2.0f)
            makeupDb += slot.driveCompDb (driveDb);
        outGain *= std::pow (10.0f, makeupDb / 20.0f);
        latency = proc.latencySamples;
    }
    else
    {
        outGain *= 0.25f; // no capture to play: the dry guitar, 12 dB down
        proc.ampDriveSnapped = false;
    }

    // 7. DOZO voicing.
    if (m == 1 && b < 0)
    {
        // Designed again only when the sample rate differs from the last design's. The a values
        // are square roots of the amplitude gain, so 0.8964 makes the shelf -1.9 dB and 1.0593
        // makes the peak +1 dB.
        if (proc.dozoEqRate != rate)
        {
            auto design = [rate] (dsp::Biquad& f, bool shelf, double f0, double q, double a)
            {
                const double w = juce::MathConstants<double>::twoPi * f0 / rate, cw = std::cos (w);
                const double alpha = std::sin (w) / (2.0 * q);
                double b0, b1, b2, a0, a1, a2;
                if (shelf)
                {
                    const double sa = 2.0 * std::sqrt (a) * alpha;
                    b0 = a * ((a + 1) - (a - 1) * cw + sa);
                    b1 = 2 * a * ((a - 1) - (a + 1) * cw);
                    b2 = a * ((a + 1) - (a - 1) * cw - sa);
                    a0 = (a + 1) + (a - 1) * cw + sa;
                    a1 = -2 * ((a - 1) + (a + 1) * cw);
                    a2 = (a + 1) + (a - 1) * cw - sa;
                }
                else
                {
                    b0 = 1 + alpha * a;
                    b1 = -2 * cw;
                    b2 = 1 - alpha * a;
                    a0 = 1 + alpha / a;
                    a1 = -2 * cw;
                    a2 = 1 - alpha / a;
                }
                f.b0 = b0 / a0, f.b1 = b1 / a0, f.b2 = b2 / a0, f.a1 = a1 / a0, f.a2 = a2 / a0;
                f.reset();
            };
            design (proc.dozoShelf, true, 220.0, 0.8, 0.89639618594995);
            design (proc.dozoPeak, false, 2000.0, 0.9, 1.0592537251772889);
            proc.dozoEqRate = rate;
        }
        for (int i = 0; i < n; ++i)
            x[i] = (float) proc.dozoPeak.process (proc.dozoShelf.process ((double) x[i]));
    }
    else
    {
        // Cleared while the voicing is out of use, so its next turn does not start with an old
        // tail.
        proc.dozoShelf.reset();
        proc.dozoPeak.reset();
    }

    // 8. Latency.
    publishLatency (latency + pedalLatency());

    // 9. Output gain.
    proc.ampOutGain.setTargetValue (outGain);
    const bool capLoaded = slotHasModel (VornProcessor::captureAmpSlot);
    const int capCount = proc.frontSlots[VornProcessor::captureAmpSlot].liveSerial;
    // Snaps in silence after a restart or, for model 3, when a capture appeared, left or was
    // replaced; otherwise the step between the empty slot's 12 dB drop and a capture's level would
    // swell through the fade-in.
    if (silent
        && (proc.ampOutFresh
            || (m == 3 && (capLoaded != proc.ampOutCapLoaded || (capLoaded && capCount != proc.ampOutCapCount)))))
        proc.ampOutGain.setCurrentAndTargetValue (outGain);
    proc.ampOutFresh = false;
    proc.ampOutCapLoaded = capLoaded;
    proc.ampOutCapCount = capCount;
    if (proc.ampOutGain.isSmoothing())
        for (int i = 0; i < n; ++i)
            x[i] *= proc.ampOutGain.getNextValue();
    else
        juce::FloatVectorOperations::multiply (x, proc.ampOutGain.getTargetValue(), n);

    // 10. Bass follow: the split-off low end follows the clean channel's gain law, fading out of
    // it as the drive channel comes in.
    proc.bassFollowOn = m == 4 && proc.raw (rp::bxLink) > 0.5f;
    if (proc.bassFollowOn)
    {
        // The cosine turns qbMix into a smooth weight. At gain 7 the follow is 3.2 + 11.54 = 14.74
        // dB with qbMix 0, 13.14 dB at 0.5 and 11.54 dB at 1, each times outGain.
        const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * proc.qbMix);
        proc.bassFollowGain = std::pow (10.0f, (1.6f * (settings.gain - 5.0f) * (1.0f - w) + 11.54f) / 20.0f) * outGain;
    }
    else
        proc.bassFollowGain = 1.0f;

    // 11. Amp crossfade.
    if (proc.ampMix < 1.0f || fadeOut || proc.ampHold > 0)
    {
        const float step = 1.0f / (float) (0.02 * rate);
        const float* dry = proc.ampDryBuffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            if (fadeOut || ! on)
                proc.ampMix = std::max (proc.ampMix - step, 0.0f);
            else if (proc.ampHold > 0)
            {
                --proc.ampHold;
                proc.ampMix = 0.0f;
            }
            else
                proc.ampMix = std::min (proc.ampMix + step, 1.0f);
            // Dry is added only around bypass: ampMix 0.25 gives a quarter amp and three quarters
            // dry, and the hold after switching on plays dry in full. A model change on a running
            // amp passes through silence instead.
            x[i] = proc.ampMix * x[i] + (proc.ampBypassing ? (1.0f - proc.ampMix) * dry[i] : 0.0f);
        }
    }
    if (! on && proc.ampMix <= 0.0f)
        proc.ampBypassed = true;
    if (on && proc.ampMix >= 1.0f && proc.ampHold <= 0)
        proc.ampBypassing = false;

    // 12. Non-finite guard: a capture or filter that blew up is silenced and the chain re-prepared.
    bool nonFinite = false;
    // Comes after the crossfade and still catches a fault at ampMix 0, because 0 times infinity or
    // NaN is NaN.
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
        {
            x[i] = 0.0f;
            nonFinite = true;
        }
    if (nonFinite)
    {
        // Zeroing the samples is not enough: recursive filters would feed the bad value into the
        // next chunk, so state is cleared as well.
        proc.resetGuitarChainState();
        proc.brightPeak.reset();
        proc.inputHp70.reset();
        FaultRecovery::publish (proc);
        ++proc.heals;
        proc.requestReprepareBothChains();
    }
}

// Both calls in run happen at ampMix 0; dropping filter state under a sounding amp would click.
void AmpStage::clearFilters (VornProcessor& proc) noexcept
{
    proc.brightPeak.reset();
    proc.inputHp70.reset();
    proc.inputHp35.reset();
    proc.brightCap.reset(); // filters cleared, faded out, no amounts: inactive until it begins again
    proc.qbTone.reset();
}

// Moves by a share of the remaining distance: 480 samples at 48 kHz cover 480/1440, a third, so 1
// heading for 2 reaches 1.33, then 1.56. Each call advances the glide, so a second one in the same
// chunk would speed it up.
float AmpStage::glideLoad (VornProcessor& proc, int numSamples) noexcept
{
    const float t = proc.ampLoadRatio();
    if (proc.loadGlide != t)
    {
        const float step = std::min ((float) numSamples / (0.03f * (float) proc.sampleRate), 1.0f);
        proc.loadGlide += step * (t - proc.loadGlide);
        if (std::abs (proc.loadGlide - t) < 0.001f)
            proc.loadGlide = t;
    }
    return proc.loadGlide;
}

} // namespace vorn
