#include "DeviceWatch.h"
#include "SettingsFileWriter.h"

#include "platform/LogFolder.h"
#include "ui/editor/DeviceAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace vorn::ui
{

namespace
{
    // 128 samples is about 2.7 ms at 48 kHz, short enough to play through; 256 is the fallback
    // for interfaces that cannot go that low.
    constexpr int preferredBuffer = 128;
    constexpr int fallbackBuffer = 256;

    // Settings written by the standalone application (its holder's PropertySet).
    const char* const startDefaultKey = "bufferDefaulted";
    const char* const deviceKeyPrefix = "buf128:";

    void saveIfFile (juce::PropertySet& settings)
    {
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
            SettingsFileWriter::writeIfNeeded (*file);
    }

    // Applies a buffer size as if the user had chosen it, so the manager remembers it for the
    // device. Returns the manager's error text (empty on success).
    juce::String applyBuffer (juce::AudioDeviceManager& manager, int size)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = size;
        return manager.setAudioDeviceSetup (setup, true);
    }

    bool runsAt (juce::AudioDeviceManager& manager, int size)
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->getCurrentBufferSizeSamples() == size;
    }
} // namespace

void DeviceWatch::applyStartDefault (bool isStandalone)
{
    auto* manager = DeviceAccess::deviceManager();
    auto* settings = DeviceAccess::settings();
    if (! isStandalone || manager == nullptr || settings == nullptr || settings->getBoolValue (startDefaultKey, false))
        return;

    // Without a device there is nothing to set; applying a setup then would only store "no
    // device" as the player's choice. The first start with a device gets the default.
    auto* device = manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    auto setup = manager->getAudioDeviceSetup();
    int target = preferredBuffer;
    if (device->isOpen() && ! device->getAvailableBufferSizes().contains (preferredBuffer))
        target = fallbackBuffer;

    if (setup.bufferSize != target)
    {
        setup.bufferSize = target;
        manager->setAudioDeviceSetup (setup, true);  // a refusal is not reported: the device keeps its size
    }

    // Once per settings file, whatever the device did: a later editor leaves the user's choice alone.
    settings->setValue (startDefaultKey, true);
    saveIfFile (*settings);
}

void DeviceWatch::applyDeviceDefault (juce::AudioDeviceManager& manager, juce::AudioIODevice& device,
                                      juce::PropertySet& settings)
{
    const auto key = deviceKeyPrefix + device.getTypeName() + ":" + device.getName();
    if (settings.getBoolValue (key, false) || ! device.isOpen())
        return;

    // One attempt per device, set before trying: a device that fails is not retried on every
    // tick, nor in later sessions.
    settings.setValue (key, true);
    const auto sizes = device.getAvailableBufferSizes();

    [&]
    {
        // `device` may be gone after a failed attempt (the manager deletes a device it could not
        // open), so everything below reads the manager's current device afresh.
        if (sizes.isEmpty() || sizes.contains (preferredBuffer))
        {
            if (runsAt (manager, preferredBuffer))
                return;
            if (applyBuffer (manager, preferredBuffer).isEmpty() && runsAt (manager, preferredBuffer))
                return;
        }
        if (sizes.isEmpty() || sizes.contains (fallbackBuffer))
        {
            if (manager.getCurrentAudioDevice() == nullptr || runsAt (manager, fallbackBuffer))
                return;
            applyBuffer (manager, fallbackBuffer);
        }
        // Neither size offered: the device keeps the size it has.
    }();

    saveIfFile (settings);
}

DeviceWatch::Result DeviceWatch::tick (int processorLatencySamples, bool callbackRunning)
{
    Result result;
    auto* manager = DeviceAccess::deviceManager();
    if (manager == nullptr)
        return result;
    result.hasManager = true;

    if (auto* settings = DeviceAccess::settings(); settings != nullptr && manager->getCurrentAudioDevice() != nullptr)
        applyDeviceDefault (*manager, *manager->getCurrentAudioDevice(), *settings);

    auto* device = manager->getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || ! callbackRunning)
    {
        // The device went, or stays but plays no more: no round trip to show, and one that comes
        // back is logged and shown afresh. Nothing more is asked of a device that stopped (a
        // closed JACK device has no server left to answer).
        deviceSignature.clear();
        if (! absentShown)
        {
            absentShown = true;
            result.labelChanged = true;
            result.labelText = absentText();
            result.tooltip = "No audio device is playing: a device that was lost is opened again when it comes "
                             "back, or pick one in Options > Audio/MIDI Settings";
        }
        return result;
    }
    absentShown = false;

    const auto name = device->getName();
    const int buffer = device->getCurrentBufferSizeSamples();
    const int inLat = device->getInputLatencyInSamples();
    const int outLat = device->getOutputLatencyInSamples();
    const double rate = device->getCurrentSampleRate();
    const int totalSamples = inLat + outLat + processorLatencySamples;

    result.hasDevice = true;
    result.bufferSize = buffer;
    result.roundTripMs = rate > 0.0 ? totalSamples * 1000.0 / rate : 0.0;
    result.roundTripSamples = totalSamples;

    const auto rateText = formatRate (rate);
    const auto signature = name + juce::String (buffer) + "/" + juce::String (inLat) + "/" + juce::String (outLat)
                           + "/" + juce::String (processorLatencySamples) + "/" + rateText;
    if (signature == deviceSignature)
        return result;

    deviceSignature = signature;
    appendToLog (logLine (juce::Time::getCurrentTime(), name, buffer, rate, inLat, outLat, processorLatencySamples));

    result.labelChanged = true;
    result.labelText = "RTL " + juce::String (result.roundTripMs, 1) + " ms";
    result.tooltip = "Round trip " + juce::String (totalSamples) + " smp @ " + rateText + " Hz: input "
                     + juce::String (inLat) + " + output " + juce::String (outLat)
                     + " (device + safety offset + stream latency + " + juce::String (buffer)
                     + "-smp buffers) + VORN " + juce::String (processorLatencySamples) + "  [" + name + "]";
    return result;
}

juce::String DeviceWatch::logLine (juce::Time time, const juce::String& deviceName, int bufferSize,
                                   double sampleRate, int inputLatency, int outputLatency, int processorLatency)
{
    // Date, time with seconds, 12-hour clock: "9 Mar 2025 7:05:09pm".
    return time.toString (true, true, true, false) + "  device '" + deviceName + "' buffer " + juce::String (bufferSize)
           + " sr " + formatRate (sampleRate) + " inLat " + juce::String (inputLatency) + " outLat "
           + juce::String (outputLatency) + " vorn " + juce::String (processorLatency);
}

juce::File DeviceWatch::logFile()
{
    return platform::logFolder().getChildFile ("VORN-audio.log");
}

juce::String DeviceWatch::formatRate (double sampleRate)
{
    if (sampleRate == std::floor (sampleRate) && std::abs (sampleRate) < 1.0e15)
        return juce::String (static_cast<juce::int64> (sampleRate));

    auto text = juce::String (sampleRate, 6).trimCharactersAtEnd ("0");
    return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
}

void DeviceWatch::appendToLog (const juce::String& line)
{
    // The log is a diagnostic aid: a folder or file that cannot be written costs the line only.
    const auto file = logFile();
    if (! file.getParentDirectory().createDirectory())
        return;

    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;
    out.writeText (line + "\r\n", false, false, nullptr);
}

} // namespace vorn::ui
