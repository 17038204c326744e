#pragma once

#include "FbSsShift.h"
#include "Legacy174ReverbSettings.h"
#include "SpaceLab.h"

namespace vorn::dsp::legacy174
{

/** The older reverb engine that rigs and sessions saved before version 2 keep. It runs the current
    engine's network code with the older rules (a freeze that holds the network's own loop, the
    string-tank shimmer in place of the plates, no spectral freeze, twin or onset admission) on
    state of its own.

    Threads: as the current engine: `prepare` while no audio runs, the rest on the audio thread. */
class SpaceLab : private dsp::SpaceLab
{
public:
    SpaceLab() : dsp::SpaceLab (Flavour::legacy174) {}

    /** Sizes and clears everything for a rate and a largest block, the spectral shifter included. */
    void prepare (double sampleRate, int blockSize)
    {
        dsp::SpaceLab::prepare (sampleRate, blockSize);
        spectralShift.prepare (sampleRate);
    }

    void reset() noexcept
    {
        dsp::SpaceLab::reset();
        spectralShift.reset();
    }

    /** One block in place: the silence sleep around the network. */
    void process (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
    {
        dsp::SpaceLab::process (channels, numChannels, numSamples, toCurrent (s));
    }

    void processNet (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
    {
        dsp::SpaceLab::processNet (channels, numChannels, numSamples, toCurrent (s));
    }

    using dsp::SpaceLab::configure;
    using dsp::SpaceLab::restartGlides;
    using dsp::SpaceLab::restart;
    using dsp::SpaceLab::followAmount;
    using dsp::SpaceLab::getBlockSize;
    using dsp::SpaceLab::getSampleRate;
    using dsp::SpaceLab::healFade;
    using dsp::SpaceLab::healFadeStep;
    using dsp::SpaceLab::inputTrim;
    using dsp::SpaceLab::irLoaded;
    using dsp::SpaceLab::irSlot;
    using dsp::SpaceLab::shimReset;
    using dsp::SpaceLab::vConfigure;

    /** The spectral shifter the older engine prepares (no path sends audio through it). */
    FbSsShift spectralShift;

private:
    friend struct LegacySpaceLabInspector;

    static dsp::ReverbSettings toCurrent (const ReverbSettings& s) noexcept
    {
        dsp::ReverbSettings c = s;
        c.shimStyle = s.shimStyle == 6 ? 6 : 0;
        return c;
    }
};

} // namespace vorn::dsp::legacy174
