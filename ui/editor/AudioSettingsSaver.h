#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vorn::ui
{

/** Writes the standalone application's input mute and audio device choice to its settings file
    as soon as either changes, under the keys the standalone holder reads at start
    ("shouldMuteInput", "audioSetup"). The holder itself writes them only on a clean quit, so a
    crash or a killed process used to forget an unmute or a device picked in that session.

    The device choice is the player's own (what the device manager stores as chosen): a device
    opened by the start-up rule or brought back after a loss is not written as a choice. The file
    is written only when a value differs from what it holds. Message thread only. */
class AudioSettingsSaver : private juce::Value::Listener, private juce::ChangeListener
{
public:
    AudioSettingsSaver (juce::AudioDeviceManager& manager, juce::Value& muteInput, juce::PropertySet& settings);
    ~AudioSettingsSaver() override;

    /** Puts both values into the settings and writes the file if they changed it. */
    void save();

private:
    void valueChanged (juce::Value&) override { save(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { save(); }

    juce::AudioDeviceManager& manager;
    juce::Value muteInput;   // refers to the holder's value
    juce::PropertySet& settings;
};

} // namespace vorn::ui
