#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>

namespace vorn::ui
{

/** Brings the standalone application's audio device back by itself after it was lost.

    A JACK server that stops (a suspend, a settings change, another client crashing it) closes
    the application's JACK device from under it; an ALSA card that is pulled leaves the device
    open with its audio thread gone. Either way the device manager keeps the dead device and
    nothing reopens it. This watch remembers the device while it plays (type, input and output,
    rate, buffer, the channels it had connected a second before), notices the loss, closes the dead device and
    opens the same setup again once it can: for JACK, once a short-lived probe client finds the
    server and the device's ports again; for other types, by trying to open it.

    The reopened device is not stored as the player's choice: the settings keep what the player
    chose. A device the player closes or changes meanwhile (in Options > Audio/MIDI Settings) ends
    the wait. Before each attempt the owner is told (`beforeReopen`), so that the processor,
    prepared again as the device starts, fades its sound in from silence.

    A check costs a few reads every second on the message thread while a device plays; while one
    is awaited, one attempt a second (JACK) or every two seconds (others). Never on the audio
    thread. */
class DeviceReturn : private juce::Timer
{
public:
    /** `blockCount` reads a counter the audio callback moves on every block (the processor's);
        `beforeReopen`, if set, runs before each attempt to open the lost device, while no audio
        callback runs. */
    DeviceReturn (juce::AudioDeviceManager& manager, std::function<std::int64_t()> blockCount,
                  std::function<void()> beforeReopen = {});
    ~DeviceReturn() override;

    /** Checks now, then every kCheckMs. */
    void start();

    /** One check at `nowMs` (milliseconds on any steady clock): what the timer does. */
    void check (double nowMs);

    /** True while a lost device is awaited. */
    bool waiting() const noexcept { return lost; }

    static constexpr int kCheckMs = 1000;
    /** An open device whose callback has not come for this long has lost its hardware. JACK
        devices are not judged by this: a stopped server closes them, and a stalled one (held by
        a debugger, say) is still the player's server. */
    static constexpr double kStallMs = 3000.0;
    /** Between two attempts at a device other than JACK's (an attempt at ALSA opens the card). */
    static constexpr double kRetryMs = 2000.0;

private:
    void timerCallback() override;
    bool sameDevice() const;
    bool reopen();
    juce::String playerChoice() const;

    juce::AudioDeviceManager& manager;
    std::function<std::int64_t()> blocks;
    std::function<void()> beforeReopen;

    // The device last heard playing, as it was a check before (see check()).
    bool known = false;
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    bool candidateValid = false;
    juce::String candidateType;
    juce::AudioDeviceManager::AudioDeviceSetup candidate;

    std::int64_t lastCount = -1;
    double lastMoveMs = 0.0;

    bool lost = false;
    juce::String choiceAtLoss;   // the player's stored choice when the device went
    double nextTryMs = 0.0;
};

} // namespace vorn::ui
