/*
 * Plays the bass amp's two channels and mixes them by qbMix, where 0 is clean and 1 is drive.
 * While it rests on one channel, only that one is processed. The tone section then shapes the
 * result, whichever channel it came from, and the master level goes into outGain rather than into
 * x.
 */
#include "DiveziStage.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void DiveziStage::run (VornProcessor& p, float* x, int n, const dsp::AmpSettings& settings, float& outGain) noexcept
{
    const double rate = p.sampleRate;
    const bool silent = p.swapWindow || p.ampMix <= 0.0f;

    // 1. Channel target. Coming from pure CLEAN, DRIVE waits 100 ms so the capture, idle while
    // only the clean channel played, settles before it is heard.
    const int drive = p.raw (rp::qbChannel) >= 0.5f ? 1 : 0;
    // Nothing is heard yet after a fresh start, so the channel is taken as it stands, with no
    // fade.
    if (silent && p.ampFresh)
    {
        p.qbChannelTarget = drive;
        p.qbMix = (float) drive;
        p.qbHold = 0;
    }
    else if (drive != p.qbChannelTarget)
    {
        p.qbChannelTarget = drive;
        // The hold is 4800 samples at 48 kHz; a switch made during a crossfade starts moving at
        // once.
        p.qbHold = drive == 1 && p.qbMix <= 0.0f ? (int) std::floor (0.1 * rate) : 0;
    }

    // 2. Clean channel, while it is heard or fading.
    const bool crossfading = p.qbMix < 1.0f || p.qbChannelTarget == 0;
    bool cleanOnly = false;
    if (crossfading)
    {
        if (! p.qbCleanReady)
            p.qbClean.startAt (settings.gain);
        float* clean = p.qbCleanBuffer.data();
        juce::FloatVectorOperations::copy (clean, x, n);
        p.qbClean.process (clean, n, settings.gain);
        p.qbCleanReady = true;
        if (p.qbMix <= 0.0f && p.qbChannelTarget == 0)
        {
            juce::FloatVectorOperations::copy (x, clean, n);
            p.ampFresh = false;
            p.ampDriveSnapped = false;
            cleanOnly = true;
        }
    }
    else
        p.qbCleanReady = false;

    if (! cleanOnly)
    {
        // 3. Drive channel: the capture.
        const float target = std::pow (10.0f, (settings.gain - 5.0f) * 2.6f / 20.0f);
        // Gain 5 is 0 dB and 10 is +13 dB, a factor of about 4.5.
        p.qbDriveGain.setTargetValue (target);
        // While the drive channel is unheard, including the start of its hold, the gain jumps to
        // its target; otherwise it ramps, so a knob turn does not click.
        if ((silent && (p.ampFresh || ! p.ampDriveSnapped)) || (p.qbMix <= 0.0f && p.qbHold > 0 && ! p.ampDriveSnapped))
            p.qbDriveGain.setCurrentAndTargetValue (target);
        p.ampFresh = false;
        p.ampDriveSnapped = true;
        if (p.qbDriveGain.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= p.qbDriveGain.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, p.qbDriveGain.getTargetValue(), n);
        p.frontSlots[VornProcessor::vodoveSlot].process (x, n, p.swapWindow);

        // 4. Crossfade, a raised cosine over 30 ms.
        if (crossfading)
        {
            const float step = 1.0f / (float) (0.03 * rate);
            const float* clean = p.qbCleanBuffer.data();
            for (int i = 0; i < n; ++i)
            {
                // During the hold the weight stays at 0, but the capture above already runs on the
                // input and settles.
                if (p.qbHold > 0)
                    --p.qbHold;
                else
                    p.qbMix = p.qbChannelTarget == 1 ? std::min (p.qbMix + step, 1.0f) : std::max (p.qbMix - step, 0.0f);
                const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * p.qbMix);
                x[i] = clean[i] + (x[i] - clean[i]) * w;
            }
        }
    }

    // 5.-9. Tone section.
    float bands[dsp::VodoveBxTone::numBands];
    for (int b = 0; b < dsp::VodoveBxTone::numBands; ++b)
        bands[b] = p.raw (rp::qbEq + b);
    p.qbTone.setTargets (settings.bass, settings.mid, settings.treble, (int) p.raw (rp::qbFreq),
                         p.raw (rp::qbEqOn) > 0.5f, bands);
    p.qbTone.process (x, n);

    // 10. Level.
    outGain *= std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
}

} // namespace vorn
