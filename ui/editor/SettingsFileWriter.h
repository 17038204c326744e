#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn::ui
{

/** Writes the standalone application's own settings file ("VORN.settings": the audio device,
    input mute, window place and session) in the form JUCE's PropertiesFile reads, through the
    store's safe writer. JUCE's own save renames a temporary whose last write or close it never
    checked, so on a full disk it left a cut file and reported success; here a refused write
    keeps the old file byte for byte and is reported to the window's write-failure toast. */
class SettingsFileWriter
{
public:
    SettingsFileWriter() = delete;

    /** Writes every value of the file now; empty on success, else the failure as reported.
        Either way the file no longer asks JUCE to save it (its own save is the unsafe one).
        Message thread. */
    static juce::String write (juce::PropertiesFile& file);

    /** write() when the file has unsaved changes; empty when it had none. */
    static juce::String writeIfNeeded (juce::PropertiesFile& file);
};

} // namespace vorn::ui
