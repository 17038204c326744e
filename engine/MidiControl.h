#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

class VornProcessor;

/** MIDI control of the main instance: the 128-entry CC map with its default bindings and its
    text form, MIDI learn, the audio thread's producer and the message thread's consumer.

    The audio thread only translates MIDI into three-word records in the processor's ring (and
    binds a learnt controller); every parameter change happens on the message thread. */
class MidiControl
{
public:
    /** All entries unbound, then the default switches on CC 80..93; stores the map text. */
    static void resetToDefaults (VornProcessor& p);

    /** Parameter code of `id` (see VornProcessor::codeOf). */
    static int codeOf (const VornProcessor& p, const juce::String& id, bool chainB);

    /** "<cc>=<id>;" for every bound controller, "B:" before a chain-B identifier; "none" for an
        empty map. */
    static juce::String mapText (const VornProcessor& p);

    /** Restores the map from its text: an empty text gives the defaults, "none" an empty map;
        items for controllers outside 0..127 or unknown identifiers are ignored. */
    static void readMapText (VornProcessor& p, const juce::String& text);

    /** The integer at the start of `text` as C's atoi reads it (leading blanks, a sign, digits),
        saturated at the int range instead of overflowing; 0 without digits. */
    static int leadingInt (const juce::String& text) noexcept;

    /** Audio thread, main instance: queues the block's control and program changes, binds a
        learnt controller. Reads each message's bytes in place; never allocates, locks or waits (a
        full ring drops the event). The message thread picks the events up (AudioThreadNews). */
    static void produce (VornProcessor& p, const juce::MidiBuffer& midi) noexcept;

    /** Message thread: handles every event queued when the call starts, in order. */
    static void drain (VornProcessor& p);
};

} // namespace vorn
