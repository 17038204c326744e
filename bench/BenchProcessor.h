#pragma once

// The processor the engine benchmarks share: built once per run (it loads eight captures), with
// its private scratch folder and its log folder in a temporary place rather than the user's.

#include "engine/VornProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vornbench
{

inline vorn::VornProcessor& processor()
{
    // JUCE and the processor live until the process ends: the processor's threads and timers
    // still run at exit, and tearing JUCE down under them crashes its shutdown.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    struct Scratch
    {
        Scratch()
        {
            dir.createDirectory();
            ::setenv ("XDG_RUNTIME_DIR", dir.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_STATE_HOME", dir.getFullPathName().toRawUTF8(), 1);
        }
        ~Scratch() { dir.deleteRecursively(); }
        const juce::File dir = juce::File::createTempFile ("vorn-bench");
    };
    static Scratch scratch;
    static auto* p = new vorn::VornProcessor (false);
    return *p;
}

/** A plucked-string-like signal around -12 dBFS, one second long. */
inline std::vector<float> pluckSignal (double rate)
{
    std::vector<float> v ((size_t) rate);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / rate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * 110 * t) + 0.5 * std::sin (2 * M_PI * 330 * t)));
    }
    return v;
}

} // namespace vornbench
