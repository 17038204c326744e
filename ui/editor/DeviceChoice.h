#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace vorn::ui
{

/** Which audio device the standalone application plays through when the player's own choice is
    not there.

    The settings remember the device the player last chose; a start without any audio server may
    have remembered "no device", and a device may be unplugged since. The rule: keep a device the
    player chose while it opens; otherwise play through JACK when a JACK server is running, else
    through ALSA's default device (which also reaches PipeWire and PulseAudio). The rule does not
    store its pick as the player's choice (the per-device buffer default applied to it later
    may), so with nothing stored it runs again at the next start. Message thread only. */
class DeviceChoice
{
public:
    /** Names of the two device types the rule knows. */
    static constexpr const char* kJack = "JACK";
    static constexpr const char* kAlsa = "ALSA";

    /** A device: its type's name and the input and output device names (either may be empty). */
    struct Device
    {
        juce::String type, input, output;
        bool namesDevice() const { return input.isNotEmpty() || output.isNotEmpty(); }
        bool operator== (const Device& other) const
        {
            return type == other.type && input == other.input && output == other.output;
        }
    };

    /** The device a saved audio setup ("DEVICESETUP" element) names; empty without one. */
    static Device savedDevice (const juce::XmlElement* audioSetup);

    /** The devices to try, in order, for a manager that has `current` open (`isOpen`) after it
        restored `saved`. Empty when the player's device is open and stays. Otherwise the running
        JACK server's default devices (when the JACK type lists any), then ALSA's default devices
        (when it lists any). */
    static std::vector<Device> candidates (const juce::OwnedArray<juce::AudioIODeviceType>& types,
                                           const Device& saved, const Device& current, bool isOpen);

    /** Runs the rule on a manager that has restored the saved setup (`saved` is that setup):
        opens the first candidate that opens, at `sampleRate` and `bufferSize`, without storing it
        as the player's choice. Returns true when it changed (or, with every candidate failing,
        closed) the device. */
    static bool apply (juce::AudioDeviceManager& manager, const juce::XmlElement* saved, double sampleRate,
                       int bufferSize);
};

} // namespace vorn::ui
