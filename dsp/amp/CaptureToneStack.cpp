/*
 * Runs a block through four tone filters in series, whose gains move gradually from their current
 * to their target values. process() derives targets from the knobs on each call; a model that
 * differs from the adopted one copies them across at once, otherwise the loop steps towards them
 * and calls design() at grid points. invalidate() forces the jump by making the adopted model one
 * that the amp settings do not use.
 */
#include "CaptureToneStack.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

namespace
{
constexpr int kGrid = 32;            // samples between glide steps and redesigns
constexpr double kSnapDb = 0.005;    // a lane this close to its target lands on it

inline float runSection (Biquad& s, float x) noexcept
{
    return (float) s.process ((double) x);
}
} // namespace

void CaptureToneStack::prepare (double rate) noexcept
{
    sampleRate = rate;
    // At 48 kHz this is 1 - exp (-32 / 720), so each step covers about 4.3% of the remaining
    // distance.
    glide = (float) (1.0 - std::exp (-32.0 / (0.015 * rate)));
    std::fill (std::begin (currentDb), std::end (currentDb), 0.0);
    std::fill (std::begin (targetDb), std::end (targetDb), 0.0);
    design();
    reset();
}

void CaptureToneStack::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
    counter = 0;
    invalidate();
}

void CaptureToneStack::invalidate() noexcept
{
    designed = AmpSettings {};
    designed.model = -1;
}

void CaptureToneStack::setPresenceHz (double hz) noexcept
{
    if (hz != presenceHz)
    {
        presenceHz = hz;
        invalidate();
    }
}

void CaptureToneStack::design() noexcept
{
    const double fs = sampleRate;
    const double top = 0.49 * fs;
    sections[bassShelf].lowShelf (fs, std::min (110.0, top), currentDb[bassShelf], 0.8);
    sections[midPeak].peak (fs, 700.0, 0.7, currentDb[midPeak]);
    sections[trebleShelf].highShelf (fs, 2500.0, currentDb[trebleShelf], 0.8);
    // Keeps the corner above zero and below half the sample rate.
    sections[presenceShelf].highShelf (fs, std::min (std::max (presenceHz, 5.0), top), currentDb[presenceShelf], 0.8);
}

void CaptureToneStack::process (float* block, int numSamples, const AmpSettings& settings) noexcept
{
    // Knob ends give +/-12 dB for bass and treble, +/-10 for mid and +/-8 for presence.
    targetDb[bassShelf] = (AmpSettings::designKnob (settings.bass) - 5.0) * 2.4;
    targetDb[midPeak] = (AmpSettings::designKnob (settings.mid) - 5.0) * 2.0;
    targetDb[trebleShelf] = (AmpSettings::designKnob (settings.treble) - 5.0) * 2.4;
    targetDb[presenceShelf] = (AmpSettings::designKnob (settings.presence) - 5.0) * 1.6;

    if (settings.model != designed.model)
    {
        // A new amp (or a preparation) jumps to the new voicing; only knob moves glide.
        designed = settings;
        std::copy (std::begin (targetDb), std::end (targetDb), std::begin (currentDb));
        design();
    }
    else if (settings.bass != designed.bass || settings.mid != designed.mid
             || settings.treble != designed.treble || settings.presence != designed.presence)
    {
        // Only records the knobs; the glide itself follows from currentDb differing from targetDb.
        designed = settings;
    }

    auto stillGliding = [this]
    {
        for (int i = 0; i < numSections; ++i)
            if (currentDb[i] != targetDb[i])
                return true;
        return false;
    };

    bool gliding = stillGliding();

    for (int i = 0; i < numSamples; ++i)
    {
        if (gliding && counter == 0)
        {
            for (int lane = 0; lane < numSections; ++lane)
            {
                currentDb[lane] += (targetDb[lane] - currentDb[lane]) * (double) glide;
                // The steps shrink as the distance does, so without this landing the filters would
                // go on being redesigned long after the change became negligible.
                if (std::abs (targetDb[lane] - currentDb[lane]) < kSnapDb)
                    currentDb[lane] = targetDb[lane];
            }
            gliding = stillGliding();
            design();
        }
        // Counts on across blocks, so the step spacing does not depend on block size.
        counter = (counter + 1) % kGrid;

        float x = block[i];
        x = runSection (sections[bassShelf], x);
        x = runSection (sections[midPeak], x);
        x = runSection (sections[trebleShelf], x);
        block[i] = runSection (sections[presenceShelf], x);
    }

    for (auto& s : sections)
        flushTinyState (s);
}

} // namespace vorn::dsp
