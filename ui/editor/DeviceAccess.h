#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace vorn::ui
{

/** The standalone application's audio device manager and settings, as the editor reaches them.

    The application sets both once its holder exists; outside the standalone application (and in
    tests that do not set them) both are null and the editor applies no device defaults. Tests point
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

private:
    struct Slot
    {
        juce::AudioDeviceManager* manager = nullptr;
        juce::PropertySet* settings = nullptr;
    };
    static Slot& slot() noexcept
    {
        static Slot s;
        return s;
    }
};

} // namespace vorn::ui
