#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{
class VornProcessor;

/** The input setup: how the player's interface was set up (not at all, picked from the list of
    interfaces, or measured by the play test) and the input trim in dB that follows from it.
    Kept in the state tree ("ifMode", "ifName", "ifTrimDb"), published to the chain as the
    interface trim and, in the standalone application, saved as the settings file's "inputSetup".
    Message thread. */
class InputSetup
{
public:
    InputSetup() = delete;

    static void set (VornProcessor& p, int mode, const juce::String& name, float trimDb, bool save);
    static int mode (const VornProcessor& p);
    static float trimDb (const VornProcessor& p);
    /** The setup saved in the settings file, taken back at start-up (standalone main instance). */
    static void restoreAtStartup (VornProcessor& p);
};

} // namespace vorn
