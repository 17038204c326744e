#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

class VornProcessor;

/** The keys input path: a second instrument on the same inputs that fades in over the chain's
    output, optionally through the pre-effect pedal board and a rotary speaker. While the keys
    are fully up the guitar chain rests (its capture slots still take new models), and it is
    returned to rest once before it plays again. Audio thread; allocates, locks and waits for
    nothing. */
struct KeysStage
{
    /** What the chunk decided for the keys. */
    struct Plan
    {
        bool active = false;     // the keys mix is up or moving
        bool full = false;       // fully up: the guitar chain rests
        bool pedals = false;     // the keys go through the pedal board
        float pedalTarget = 0.0f;
    };

    /** Sets the keys target, reads the keys signal from the host input into keysBuffer and
        decides how the chunk plays them. Runs before the working channels are touched. */
    static Plan begin (VornProcessor& p, const juce::AudioBuffer<float>& input, int start, int n, int numIn) noexcept;

    /** Keys fully up: silences io, keeps the capture slots moving and runs the keys pedal pass;
        returns true (the guitar chain must not run). Otherwise wakes a resting chain, arms the
        pedal copy of the normal pass and returns false. */
    static bool holdChain (VornProcessor& p, const Plan& plan, float* const* io, int nCh, int n) noexcept;

    /** The board alone on the mono keys mix, its result left in keysPedalBuffer. */
    static void pedalPass (VornProcessor& p, int n) noexcept;

    /** Blends the pedal result and the rotary into the keys and crossfades io to them. */
    static void finish (VornProcessor& p, const Plan& plan, float* const* io, int nCh, int n) noexcept;
};

} // namespace vorn
