#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** Where a refused write of the player's settings ("ui-settings.json") or full-rig answers
    ("fullrig-choices.json") is told, whichever page, panel, migration or thread made it: the
    writers report each failure here, and the window listens and shows it. One for the process.

    Any thread but the audio thread. Listeners are called on the reporting thread while the
    reporter's lock is held, so they only hand the text on (and never write settings themselves). */
class WriteFailures
{
public:
    WriteFailures() = delete;

    struct Listener
    {
        virtual ~Listener() = default;
        /** One refused write, in plain words; on the thread that reported it. */
        virtual void writeRefused (const juce::String& failure) = 0;
    };

    /** Tells every listener of a failure; an empty text (a write that succeeded) tells nobody.
        Returns the text, so a writer can report and return in one step. */
    static juce::String report (const juce::String& failure);

    /** Listeners are added and removed on any thread; after removeListener returns, the listener
        is called no more. */
    static void addListener (Listener* listener);
    static void removeListener (Listener* listener);
};

} // namespace vorn
