#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace vorn
{

class VornProcessor;

/** How chain B stays related to chain A (message thread only).

    While "Dual Link A+B" is on, a pedal edit in either chain is copied to the other, the seven
    amp knobs and the two mix levels follow each other relatively (each gesture keeps the offset
    it began with), and the 66 ms timer mirrors chain A's pedal board and capture-pedal files to
    chain B. Independently of the link, chain B keeps a fixed routing: the main instance runs
    the gate, the post EQs, delay, reverb and harmoniser once on the mix, so chain B never does. */
class DualLink
{
public:
    static bool isPedalLinkId (const juce::String& id);
    static bool isAmpLinkId (const juce::String& id);
    static bool isDualLinked (const VornProcessor& p);
    static void edit (VornProcessor& p, const juce::String& id, int phase, bool fromB);
    static void sync (VornProcessor& a);
    static void forceChainBRouting (VornProcessor& a);
    /** Chain B's part of loading factory rig `rig` on chain A (negative: none). */
    static void resetChainBToFactory (VornProcessor& a, int rig);
    static juce::String loadPedalCapture (VornProcessor& p, int slot, const juce::File& file);
    static void clearPedalCapture (VornProcessor& p, int slot);

    /** The pedal-board fingerprint of a processor: every pedal-link parameter's identifier and
        value folded into 64 bits, so that the timer mirrors only after a change. */
    static std::uint64_t pedalHash (const VornProcessor& p);
};

} // namespace vorn
