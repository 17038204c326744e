#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vorn
{
class VornProcessor;

/** Tells a poller whether the rig of a processor, its chain B's included, may have changed since
    the poller last asked: whether anything that the rig tree (RigTree::make) or the state
    fingerprint (StateFingerprint::of) is made of moved. The parameters and the state tree are
    followed by the processors' change count; the rest of the rig (its files, the capture
    folder, the tempo, the doubler engine, the capture an audition holds back) is compared with
    what the last call saw. A false answer means both would come out as they did then.

    A rig input kept outside the parameters and the state tree belongs in `Side` as well.

    Message thread, like the members it compares. */
class RigWatch
{
public:
    /** True on the first call, and then whenever the rig may differ from the last call's. */
    bool changed (const VornProcessor& p);

private:
    /** One chain's rig inputs outside its parameters and state tree. */
    struct Side
    {
        std::array<juce::String, 13> texts;
        std::array<double, 8> numbers {};
        juce::var capTaper;

        bool operator== (const Side& other) const;
        bool operator!= (const Side& other) const { return ! (*this == other); }
    };

    static Side sideOf (const VornProcessor& p);
    /** Stores `p`'s side in `kept`; true when it differs from what `kept` held. */
    static bool take (Side& kept, const VornProcessor& p);

    bool seen = false;
    std::uint64_t revision = 0;
    std::array<Side, 2> sides;   // chain A's, chain B's
};

} // namespace vorn
