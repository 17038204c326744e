#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{
class VornProcessor;

/** Impulse-response files of the processor: cab A's and cab B's microphones and the DUZOZ UDU
    reverb, with their recorded paths, the factory and built-in tests and the stash that keeps the
    player's cab A IRs while a built-in cabinet stands in. The processor's methods of the same
    names call these. Message thread. */
class IrFiles
{
public:
    IrFiles() = delete;

    static juce::String loadIr (VornProcessor& p, int mic, const juce::File& file);
    static void clearIr (VornProcessor& p, int mic);
    static juce::String loadIrB (VornProcessor& p, const juce::File& file, int mic);
    static void clearIrB (VornProcessor& p, int mic);
    static bool isBuiltInCabIr (const juce::String& path);
    /** A file of the factory IR folder, of the built-in folder, or of the tests' fallback "irs". */
    static bool isFactoryIrFile (const juce::File& file);
    static void stashUserIrs (VornProcessor& p);
    static bool restoreUserIrs (VornProcessor& p);
    static juce::String loadSpaceIr (VornProcessor& p, const juce::File& file);
    static void clearSpaceIr (VornProcessor& p);
    /** loadSpaceIr for a stored rig or session: the reverb algorithm it had stands (a player may
        keep an IR loaded while playing another algorithm). */
    static juce::String restoreSpaceIr (VornProcessor& p, const juce::File& file);
    /** Puts the built-in stereo cabinet on cab A: its two IRs written to the private built-in
        folder (rewritten unless they hold exactly the embedded bytes) and loaded, cab stereo and
        both mics switched on. With stashUser the player's IRs are kept for a later restore. True
        when both IRs loaded. */
    static bool loadDefaultCab (VornProcessor& p, bool stashUser);
};

} // namespace vorn
