/*
 * Applies two speaker voicings in place, each in two phases: first it decides whether a changed
 * request is taken in this block, then it filters the samples and blends them with the dry signal.
 * All the state sits in the VornProcessor that is passed in. A change taken in silence sets the
 * mix straight to its end value, while one taken during sound leaves the mix where it is and lets
 * it move by fadeStep per sample. With a voicing off and its mix at 0, the audio is left
 * untouched.
 */
#include "SpeakerVoicing.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void SpeakerVoicing::clean (VornProcessor& p, float* left, float* right, int n) noexcept
{
    // The clean speaker voicing: changed at once while the output is silent, else after a
    // quarter second of audio (chain B follows at once) and then ramped.
    const bool target = p.cabVoice.load (std::memory_order_relaxed);
    // A request that returns to the current value drops the count, so a brief toggle changes
    // nothing. At 48 kHz the count must exceed 12000 samples: blocks of 512 take the change in the
    // 24th, at 12288.
    if (p.voiceCurrent == target)
        p.voiceWait = 0;
    else if (! p.isChainB && p.swapGain <= 0.0f)
    {
        p.voiceCurrent = target;
        p.voiceMix = target ? 1.0f : 0.0f;
        p.voiceWait = 0;
        // The mix is already 0 here, so the return below skips the filters; their memory is
        // cleared now and not carried into the next switch-on.
        if (! target)
            for (auto& bank : p.cleanVoice)
                for (auto& section : bank)
                    section.reset();
    }
    else
    {
        p.voiceWait += n;
        if (p.isChainB || p.voiceWait > (int) (0.25 * p.sampleRate))
        {
            p.voiceCurrent = target;
            p.voiceWait = 0;
        }
    }

    if (! p.voiceCurrent && p.voiceMix <= 0.0f)
        return;
    const float step = p.voiceCurrent ? p.fadeStep : -p.fadeStep;
    for (int i = 0; i < n; ++i)
    {
        p.voiceMix = juce::jlimit (0.0f, 1.0f, p.voiceMix + step);
        // This curve is flat at both ends, so the blend starts and stops without a corner: a mix
        // of 0.25 gives a weight of about 0.156, and 0.5 gives 0.5.
        const double w = (double) (p.voiceMix * p.voiceMix * (3.0f - 2.0f * p.voiceMix));
        float* channels[2] { left, right };
        for (int c = 0; c < 2; ++c)
        {
            const double x = channels[c][i];
            double y = x;
            for (auto& section : p.cleanVoice[c])
                y = section.process (y);
            channels[c][i] = (float) (x + (y - x) * w);
        }
    }
}

void SpeakerVoicing::highGain (VornProcessor& p, float* left, float* right, int n) noexcept
{
    // The high-gain rigs' speaker voicing: like the clean one, a change waits for silence or a
    // quarter second of audio, then ramps. Runs with the cabinet off too (on the mono chain).
    const int target = juce::jlimit (0, dsp::HighGainVoice::numVariants, p.hgVoice.load (std::memory_order_relaxed));
    // Design, section count and variant change together, so the sample loop cannot run one
    // variant's filters with another's count.
    auto adopt = [&p, target]
    {
        for (auto& bank : p.highGainVoice)
            dsp::HighGainVoice::design (bank, p.sampleRate, target);
        p.hgCount = dsp::HighGainVoice::usesAllSections (target) ? dsp::HighGainVoice::numSections : 6;
        p.hgVariant = target;
    };
    if (p.hgVariant == target)
        p.hgWait = 0;
    else if ((! p.isChainB && p.swapGain <= 0.0f) || (p.isChainB && p.owner != nullptr && p.owner->swapWindowA))
    {
        if (target != 0)
            adopt();
        else
            for (auto& bank : p.highGainVoice)
                dsp::HighGainVoice::design (bank, p.sampleRate, 0);
        p.hgVariant = target;
        p.hgMix = target != 0 ? 1.0f : 0.0f;
        p.hgWait = 0;
    }
    else
    {
        p.hgWait += n;
        if (p.hgWait > (int) (0.25 * p.sampleRate))
        {
            // Switching off during sound keeps the old design, because those filters are still
            // heard while hgMix falls to 0.
            if (target == 0)
                p.hgVariant = 0;
            else
                adopt();
            p.hgWait = 0;
        }
    }

    if (p.hgVariant == 0 && p.hgMix <= 0.0f)
        return;
    const float step = p.hgVariant != 0 ? p.fadeStep : -p.fadeStep;
    const int channels = p.chainStereo ? 2 : 1;
    float* io[2] { left, right };
    for (int i = 0; i < n; ++i)
    {
        p.hgMix = juce::jlimit (0.0f, 1.0f, p.hgMix + step);
        const double w = (double) (p.hgMix * p.hgMix * (3.0f - 2.0f * p.hgMix));
        for (int c = 0; c < channels; ++c)
        {
            const double x = io[c][i];
            double y = x;
            for (int s = 0; s < p.hgCount; ++s)
                y = p.highGainVoice[c][s].process (y);
            io[c][i] = (float) (x + (y - x) * w);
        }
    }
    // Reached with the mix at 0 only in the block where the fade-out ends, as later blocks return
    // earlier. The next fade-in then starts from empty filters.
    if (p.hgVariant == 0 && p.hgMix <= 0.0f)
        for (auto& bank : p.highGainVoice)
            for (auto& section : bank)
                section.reset();
}

} // namespace vorn
