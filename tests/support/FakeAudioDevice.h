#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <utility>
#include <vector>

namespace testui
{

/** What a fake audio device is like. The test keeps it and may change it between ticks; it
    outlives the device objects the manager creates and deletes for that name. */
struct FakeDeviceState
{
    juce::String name { "Fake Interface" };
    juce::Array<int> bufferSizes { 64, 128, 256, 512, 1024 };  // offered sizes; may be empty
    int defaultBufferSize = 512;   // the manager opens at this size when asked for one not offered
    int bufferSize = 512;          // current size, set by open() (a test may set it as a driver panel would)
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    double sampleRate = 48000.0;   // current rate, set by open()
    int inputLatency = 0;          // samples
    int outputLatency = 0;         // samples
    int rejectSize = -1;           // open() at this size fails...
    bool rejectQuietly = false;    // ...or, when set, succeeds but keeps the size it had
    bool unplugged = false;        // open() fails: the hardware (or the server) is not there
    std::vector<int> opens;        // every buffer size open() was called with, in order
};

/** A device that plays nothing: open/start/stop only record and report the state. No audio
    callbacks run; start and stop tell the manager's callback as a real device does. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (std::shared_ptr<FakeDeviceState> s, const juce::String& typeName)
        : juce::AudioIODevice (s->name, typeName), state (std::move (s))
    {
    }
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return state->sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return state->bufferSizes; }
    int getDefaultBufferSize() override { return state->defaultBufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        state->opens.push_back (size);
        if (state->unplugged)
            return lastError = "Fake device is not there";
        if (size == state->rejectSize && ! state->rejectQuietly)
            return lastError = "Fake device refuses " + juce::String (size) + " samples";
        lastError = {};
        if (size != state->rejectSize)
            state->bufferSize = size;
        if (rate > 0.0)
            state->sampleRate = rate;
        inputs = ins;
        outputs = outs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (! opened || cb == nullptr)
            return;
        stop();
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return state->bufferSize; }
    double getCurrentSampleRate() override { return state->sampleRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return state->outputLatency; }
    int getInputLatencyInSamples() override { return state->inputLatency; }

    /** The driver restarting itself with new settings, as after a change in its own control
        panel: the manager learns the new rate and size through its callback. */
    void restart (double rate, int size)
    {
        auto* cb = callback;
        stop();
        state->sampleRate = rate;
        state->bufferSize = size;
        if (cb != nullptr)
            start (cb);
    }

    /** Every channel disconnected, as a JACK server does to its clients' ports as it stops;
        the type's listChanged then tells the manager, as JUCE's JACK type does. */
    void disconnectAll()
    {
        inputs.clear();
        outputs.clear();
    }

private:
    std::shared_ptr<FakeDeviceState> state;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger inputs, outputs;
    juce::String lastError;
    bool opened = false;
};

/** A device type listing the given fake devices (one name each for input and output); add it
    with `juce::AudioDeviceManager::addAudioDeviceType` before `initialise`, and no real audio
    system is touched. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (std::vector<std::shared_ptr<FakeDeviceState>> deviceStates,
                                  const juce::String& typeName = "Fake")
        : juce::AudioIODeviceType (typeName), devices (std::move (deviceStates))
    {
    }

    void scanForDevices() override {}
    /** Tells the managers that use this type that its devices changed. */
    void listChanged() { callDeviceChangeListeners(); }
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d->name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto& wanted = outputName.isNotEmpty() ? outputName : inputName;
        for (const auto& d : devices)
            if (d->name == wanted)
                return new FakeAudioDevice (d, getTypeName());
        return nullptr;
    }

private:
    std::vector<std::shared_ptr<FakeDeviceState>> devices;
};

} // namespace testui
