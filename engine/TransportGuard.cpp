/*
 * Compares each block's host time with the position predicted by the block before, and resets the
 * guitar chain when playback starts or a jump persists. Stopped blocks, chain B and unknown times
 * during playback return early; other blocks fall through to the shared bookkeeping at the end. A
 * suspected jump is followed as a second timeline beside the expected one until one of them is
 * confirmed.
 */
#include "TransportGuard.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace vorn
{

void TransportGuard::run (VornProcessor& p, bool playing, bool timeKnown, juce::int64 time, int n) noexcept
{
    const juce::int64 tol = std::max<juce::int64> (8192, 4 * (juce::int64) n);
    auto forgetSuspect = [&p]
    {
        p.jumpPos = -1;
        p.jumpSamples = 0;
        p.jumpBlocks = 0;
    };
    auto reset = [&p]
    {
        p.resetGuitarChainState();
        p.transportFadeFlag = true;
        p.requestReprepareBothChains();
        p.resetCooldown = (int) p.sampleRate;
        ++p.transportResets;
    };

    if (! playing || p.isChainB)
    {
        forgetSuspect();
        p.expectedPos = timeKnown ? time + n : -1;
        p.resetLatched = false;
        if (p.resetCooldown > 0)
            p.resetCooldown -= n;
        p.wasPlaying = playing;
        return;
    }

    bool watching = false;
    bool didReset = false;
    if (! p.wasPlaying)
    {
        // Transport start: one reset (unless an earlier one is still cooling down).
        if (p.resetWindowLeft <= 0)
        {
            p.resetWindowLeft = (int) (8.0 * p.sampleRate);
            p.resetsInWindow = 0;
        }
        if (p.resetCooldown <= 0)
        {
            reset();
            didReset = true;
        }
        forgetSuspect();
    }
    else if (! timeKnown)
    {
        p.resetCooldown -= n;
        p.resetWindowLeft -= n;
        // With no prediction left, the next known time is adopted without being judged a jump.
        p.expectedPos = -1;
        return;
    }
    else if (p.expectedPos >= 0 && ! p.resetLatched)
    {
        if (std::abs (time - p.expectedPos) <= tol)
        {
            forgetSuspect();
        }
        else if (p.jumpPos >= 0 && std::abs (time - p.jumpPos) <= tol)
        {
            const int blocksBefore = p.jumpBlocks;
            p.jumpPos = time + n;
            p.jumpSamples += n;
            p.jumpBlocks += 1;
            watching = true;
            // At 48 kHz the threshold is 4800 samples, so with 512-sample blocks the tenth block
            // (5120) confirms the jump.
            if (blocksBefore >= 5 && p.jumpSamples >= (juce::int64) (0.1 * p.sampleRate))
            {
                // A jump that held for six blocks and 100 ms: a loop or a seek, not a glitch.
                watching = false;
                forgetSuspect();
                // Either way the fourth confirmed jump in a window latches: a transport start
                // opens the window at 0, a jump opens it at 1. Jumps count even while the cooldown
                // withholds their reset.
                if (p.resetWindowLeft <= 0)
                {
                    p.resetWindowLeft = (int) (8.0 * p.sampleRate);
                    p.resetsInWindow = 1;
                }
                else if (p.resetsInWindow++ >= 3)
                {
                    p.resetLatched = true; // a host looping this fast gets no more resets until it stops
                }
                if (p.resetCooldown <= 0 && ! p.resetLatched)
                {
                    reset();
                    didReset = true;
                }
            }
        }
        else
        {
            p.jumpPos = time + n;
            p.jumpSamples = n;
            p.jumpBlocks = 1;
            watching = true;
        }
    }

    p.resetCooldown -= n;
    p.resetWindowLeft -= n;
    // While a jump is only suspected the old timeline keeps advancing, so a host that returns to
    // it after a glitch matches again and clears the suspicion.
    if (watching && ! didReset && p.expectedPos >= 0)
        p.expectedPos += n;
    else
        p.expectedPos = timeKnown ? time + n : -1;
    p.wasPlaying = playing;
}

} // namespace vorn
