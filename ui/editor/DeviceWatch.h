#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace vorn::ui
{

/** The standalone application's audio-device duties of the editor window.

    - The one-time buffer default of a fresh settings file, applied by the editor's constructor.
    - Every timer tick: the per-device buffer default (once per device ever opened), the buffer
      size and round-trip latency the header shows, one line in "VORN-audio.log" per change of the
      device state, and the latency label's text and tooltip when that state changed.

    A device counts as there only while it is open and its audio callback keeps coming: a JACK
    server that stopped leaves a closed device object behind (at rate 0), and an ALSA card that
    was pulled leaves an open one whose callback no longer runs. Neither has a figure worth
    showing.

    Both reach the device manager and settings through DeviceAccess; with no device manager they
    do nothing. Message thread only. */
class DeviceWatch
{
public:
    /** What one tick found; the editor copies it into its members and its latency label. */
    struct Result
    {
        bool hasManager = false;    ///< the application has a device manager (the standalone one)
        bool hasDevice = false;     ///< a current audio device exists and plays
        int bufferSize = 0;         ///< its buffer size in samples, 0 without a device
        double roundTripMs = 0.0;   ///< (input + output + processor latency) in ms, 0 at rate 0
        int roundTripSamples = 0;   ///< input + output + processor latency in samples
        bool labelChanged = false;  ///< the device state changed (or the device went): set the label to the texts below
        juce::String labelText;     ///< "RTL 4.7 ms", or "NO AUDIO DEVICE"
        juce::String tooltip;       ///< the latency breakdown
    };

    /** The constructor's buffer default: in the standalone application, once per settings file
        ("bufferDefaulted"), the device is asked for 128 samples, or 256 when it does not offer
        128. The flag is set and saved whether or not the device accepted; a start without a
        device leaves both alone. */
    static void applyStartDefault (bool isStandalone);

    /** The timer's device duty. `processorLatencySamples` is the latency the processor reports
        to the host; `callbackRunning` is false once the audio callback has stopped coming.
        Applies the per-device buffer default ("buf128:" keys), reads the device, and writes the
        log line and label texts only when the device state changed. */
    Result tick (int processorLatencySamples, bool callbackRunning = true);

    /** The label's text while no device plays. */
    static juce::String absentText() { return "NO AUDIO DEVICE"; }

    /** One audio-log line without its line end, e.g.
        "9 Mar 2025 7:05:09pm  device 'USB Audio' buffer 128 sr 48000 inLat 32 outLat 64 vorn 0". */
    static juce::String logLine (juce::Time time, const juce::String& deviceName, int bufferSize,
                                 double sampleRate, int inputLatency, int outputLatency,
                                 int processorLatency);

    /** The audio log's file: "VORN-audio.log" in the diagnostic log folder. */
    static juce::File logFile();

    /** A sample rate as a plain number without trailing zeros: 48000, 44100, 22050.5. */
    static juce::String formatRate (double sampleRate);

    /** Device name, buffer size, latencies and rate of the last logged state (empty at first). */
    const juce::String& signature() const noexcept { return deviceSignature; }

private:
    static void applyDeviceDefault (juce::AudioDeviceManager& manager, juce::AudioIODevice& device,
                                    juce::PropertySet& settings);
    static void appendToLog (const juce::String& line);

    juce::String deviceSignature;
    bool absentShown = false;   // the label says no device plays
};

} // namespace vorn::ui
