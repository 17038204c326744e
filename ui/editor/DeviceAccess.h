#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vorn::ui
{

/** The standalone application's audio device manager, settings and input mute, as the editor
    reaches them.

    The application sets them once its holder exists; outside the standalone application (and in
    tests that do not set them) all are null and the editor applies no device defaults. Tests point
    them at a device manager over a fake device type and an in-memory property set.
    Message thread only. */
class DeviceAccess
{
public:
    /** The holder's device manager, or null outside the standalone application. */
    static juce::AudioDeviceManager* deviceManager() noexcept { return slot().manager; }
    /** The holder's settings, or null when it has none. */
    static juce::PropertySet* settings() noexcept { return slot().settings; }

    /** Installs (or, with nulls, removes) what the editor reaches. */
    static void set (juce::AudioDeviceManager* manager, juce::PropertySet* settings) noexcept
    {
        slot().manager = manager;
        slot().settings = settings;
    }

    /** True while the standalone application's feedback guard holds the input muted: the rig
        then hears silence however hard the player strums. False outside the standalone
        application. */
    static bool inputMuted()
    {
        const auto* value = slot().muteInput;
        return value != nullptr && static_cast<bool> (value->getValue());
    }
    /** Installs (or, with null, removes) the holder's mute switch. */
    static void setMuteInput (juce::Value* value) noexcept { slot().muteInput = value; }

    /** Where the player turns the guard off, as the interface tells it. */
    static juce::String unmuteHint()
    {
        return "Unmute it in Options > Audio/MIDI Settings (untick Mute audio input).";
    }

private:
    struct Slot
    {
        juce::AudioDeviceManager* manager = nullptr;
        juce::PropertySet* settings = nullptr;
        juce::Value* muteInput = nullptr;
    };
    static Slot& slot() noexcept
    {
        static Slot s;
        return s;
    }
};

} // namespace vorn::ui
