// The cabinet's tone thread "VORN cab tone".
#pragma once

#include <juce_core/juce_core.h>

namespace vorn::dsp
{

class CabSim;

/** The cabinet's worker thread "VORN cab tone": bakes the requested mic tones into the
    impulse responses and rebuilds built-in responses off the audio thread. Started by the
    cabinet on the first tone or voice change; lives until the cabinet is destroyed. */
class ToneThread : public juce::Thread
{
public:
    explicit ToneThread (CabSim& owner);
    ~ToneThread() override;

    void run() override;

private:
    CabSim& owner;
};

} // namespace vorn::dsp
