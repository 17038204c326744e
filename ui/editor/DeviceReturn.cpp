#include "DeviceReturn.h"

namespace vorn::ui
{
namespace
{
    const char* const jackType = "JACK";

    juce::AudioIODeviceType* findType (juce::AudioDeviceManager& manager, const juce::String& name)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == name)
                return type;
        return nullptr;
    }

    bool listed (const juce::AudioIODeviceType& type, bool input, const juce::String& name)
    {
        return name.isEmpty() || type.getDeviceNames (input).contains (name);
    }
} // namespace

DeviceReturn::DeviceReturn (juce::AudioDeviceManager& m, std::function<std::int64_t()> blockCount,
                            std::function<void()> onReopen)
    : manager (m), blocks (std::move (blockCount)), beforeReopen (std::move (onReopen))
{
}

DeviceReturn::~DeviceReturn()
{
    stopTimer();
}

void DeviceReturn::start()
{
    // The device the application started with is seen at once: one lost in the first second
    // comes back too.
    check (juce::Time::getMillisecondCounterHiRes());
    startTimer (kCheckMs);
}

void DeviceReturn::timerCallback()
{
    check (juce::Time::getMillisecondCounterHiRes());
}

juce::String DeviceReturn::playerChoice() const
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

bool DeviceReturn::sameDevice() const
{
    const auto now = manager.getAudioDeviceSetup();
    return known && manager.getCurrentAudioDeviceType() == typeName && now.inputDeviceName == setup.inputDeviceName
           && now.outputDeviceName == setup.outputDeviceName;
}

void DeviceReturn::check (double nowMs)
{
    const auto count = blocks != nullptr ? blocks() : std::int64_t { 0 };
    const bool moved = count != lastCount;
    if (moved)
    {
        lastCount = count;
        lastMoveMs = nowMs;
    }

    auto* device = manager.getCurrentAudioDevice();

    if (lost)
    {
        // The player picked a device, another type or none meanwhile: theirs to decide.
        if (device != nullptr || manager.getCurrentAudioDeviceType() != typeName || playerChoice() != choiceAtLoss)
        {
            lost = false;
            lastMoveMs = nowMs;
            return;
        }
        if (nowMs < nextTryMs)
            return;
        if (reopen())
        {
            lost = false;
            lastMoveMs = nowMs;   // its callback gets a full stall time to start
            return;
        }
        nextTryMs = nowMs + (typeName == jackType ? (double) kCheckMs : kRetryMs);
        return;
    }

    if (device == nullptr)
    {
        // No device open, and none lost: the player chose none, or nothing was found at start.
        known = candidateValid = false;
        return;
    }

    const bool open = device->isOpen();
    if (open && device->isPlaying() && moved)
    {
        // Playing: this is the device to bring back, with the channels it has now. What a check
        // sees is kept only once the device has played on until the next one: a JACK server that
        // stops tears the connections down first, and the channels of that moment (none, or
        // some) are not the ones to connect again.
        const auto type = manager.getCurrentAudioDeviceType();
        auto now = manager.getAudioDeviceSetup();
        if (candidateValid && candidateType == type && candidate.inputDeviceName == now.inputDeviceName
            && candidate.outputDeviceName == now.outputDeviceName)
        {
            known = true;
            typeName = candidateType;
            setup = candidate;
        }
        candidate = std::move (now);
        candidateType = type;
        candidateValid = true;
        return;
    }

    // A device lost before a second check could confirm what the first one saw (just opened,
    // or just picked in place of another) is brought back as that check saw it, unless it had no
    // channel left to connect.
    const bool newer = ! known || candidateType != typeName || candidate.inputDeviceName != setup.inputDeviceName
                       || candidate.outputDeviceName != setup.outputDeviceName;
    if (candidateValid && newer && ! (candidate.inputChannels.isZero() && candidate.outputChannels.isZero()))
    {
        known = true;
        typeName = candidateType;
        setup = candidate;
    }
    candidateValid = false;

    if (! sameDevice())
        return;   // never heard playing, or another device than the one remembered

    const bool stalled = open && device->getTypeName() != jackType && nowMs - lastMoveMs >= kStallMs;
    if (open && ! stalled)
        return;

    // Lost. The dead device goes now, so that the settings window no longer offers its empty
    // figures (and picking the device there opens it afresh); it comes back as remembered.
    choiceAtLoss = playerChoice();
    manager.closeAudioDevice();
    manager.sendChangeMessage();   // an open settings window shows the device gone
    lost = true;
    nextTryMs = nowMs + (double) kCheckMs;
}

bool DeviceReturn::reopen()
{
    auto* type = findType (manager, typeName);
    if (type == nullptr)
        return false;

    if (typeName == jackType)
    {
        // A JACK device can only be made while a server runs and lists the ports it connects to.
        // The scan opens one short-lived client and fails at once while no server runs.
        type->scanForDevices();
        if (! listed (*type, true, setup.inputDeviceName) || ! listed (*type, false, setup.outputDeviceName))
            return false;
    }

    if (beforeReopen != nullptr)
        beforeReopen();
    // Not the player's choice: what the settings store stays as the player left it.
    const auto error = manager.setAudioDeviceSetup (setup, false);
    auto* device = manager.getCurrentAudioDevice();
    if (error.isEmpty() && device != nullptr && device->isOpen())
        return true;
    if (device != nullptr)
        manager.closeAudioDevice();
    return false;
}

} // namespace vorn::ui
