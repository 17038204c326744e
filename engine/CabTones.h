#pragma once

#include "dsp/cab/CabSim.h"
#include "dsp/cab/MicTone.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace vorn
{

/** Builds the tone of each microphone of cab A and cab B from the processor's parameter values:
    distance, angle, IR EQ, the chosen and the IR's own speaker, and the load the amp's output
    tap sees from one or both cabinets. The result goes to `CabSim::setTone`, whose equality
    test decides whether the tone thread bakes again. Message thread. */
class CabTones
{
public:
    /** Current plain value of a parameter by id; nullopt when the rig has no such parameter. */
    using Values = std::function<std::optional<float> (const juce::String& id)>;

    /** True while the amp capture slot holds a capture that is a full rig (declared, or guessed
        and confirmed by the player): with the smart cab bypass on, no load is modelled. */
    using FullRigCapture = std::function<bool()>;

    CabTones (Values values, const dsp::CabSim& cabA, const dsp::CabSim& cabB, FullRigCapture fullRig);

    /** Cab A's mic 0 or 1 on its own. */
    dsp::MicTone micToneBase (int mic) const;
    /** Cab A's mic with cab B sharing the tap when cab B is on. */
    dsp::MicTone micTone (int mic) const;
    /** Cab B's mic 0 or 1, matched to the tap on its own. */
    dsp::MicTone cabBToneBase (int mic) const;
    /** Cab B's mic with its own impedance, sharing the tap with cab A. */
    dsp::MicTone cabBTone (int mic) const;

    /** Amp output impedance in percent of the tap for an `ampModel` value (absent: 200). */
    static int ampZoutPct (std::optional<float> ampModel) noexcept;

private:
    bool bassOn() const;
    int speakerChoice (const char* id) const;
    int irSpeakerOf (const dsp::CabSim& cab, int mic) const;
    int applyIrSpeakerChoice (int irSpeaker, const juce::String& id) const;

    Values values;
    const dsp::CabSim& cabA;
    const dsp::CabSim& cabB;
    FullRigCapture fullRig;
};

} // namespace vorn
