#include "DeviceChoice.h"

namespace vorn::ui
{
namespace
{
    const juce::AudioIODeviceType* findType (const juce::OwnedArray<juce::AudioIODeviceType>& types,
                                             const juce::String& name)
    {
        for (auto* type : types)
            if (type->getTypeName() == name)
                return type;
        return nullptr;
    }

    juce::String defaultName (const juce::AudioIODeviceType& type, bool input)
    {
        const auto names = type.getDeviceNames (input);
        return names[juce::jlimit (0, juce::jmax (0, names.size() - 1), type.getDefaultDeviceIndex (input))];
    }

    // A type's default input and output; empty names when it lists no device (for JACK: no
    // server is running).
    DeviceChoice::Device defaultsOf (const juce::AudioIODeviceType& type)
    {
        return { type.getTypeName(), defaultName (type, true), defaultName (type, false) };
    }

    DeviceChoice::Device currentOf (juce::AudioDeviceManager& manager)
    {
        const auto setup = manager.getAudioDeviceSetup();
        return { manager.getCurrentAudioDeviceType(), setup.inputDeviceName, setup.outputDeviceName };
    }
} // namespace

DeviceChoice::Device DeviceChoice::savedDevice (const juce::XmlElement* audioSetup)
{
    if (audioSetup == nullptr || ! audioSetup->hasTagName ("DEVICESETUP"))
        return {};

    Device d;
    d.type = audioSetup->getStringAttribute ("deviceType");
    // The same attributes the device manager reads: one name for both directions, or two.
    const auto both = audioSetup->getStringAttribute ("audioDeviceName");
    d.input = both.isNotEmpty() ? both : audioSetup->getStringAttribute ("audioInputDeviceName");
    d.output = both.isNotEmpty() ? both : audioSetup->getStringAttribute ("audioOutputDeviceName");
    return d;
}

std::vector<DeviceChoice::Device> DeviceChoice::candidates (const juce::OwnedArray<juce::AudioIODeviceType>& types,
                                                            const Device& saved, const Device& current, bool isOpen)
{
    // The player's device is open: it stays, whatever else is running.
    if (saved.namesDevice() && isOpen && current.type == saved.type
        && (saved.input.isEmpty() || saved.input == current.input)
        && (saved.output.isEmpty() || saved.output == current.output))
        return {};

    std::vector<Device> list;
    for (const auto* name : { kJack, kAlsa })
        if (const auto* type = findType (types, name))
            if (const auto d = defaultsOf (*type); d.namesDevice())
                list.push_back (d);
    return list;
}

bool DeviceChoice::apply (juce::AudioDeviceManager& manager, const juce::XmlElement* saved, double sampleRate,
                          int bufferSize)
{
    const auto current = currentOf (manager);
    const bool isOpen = manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDevice()->isOpen();
    const auto list = candidates (manager.getAvailableDeviceTypes(), savedDevice (saved), current, isOpen);
    if (list.empty())
        return false;
    if (isOpen && current == list.front())
        return false;   // the fallback the manager already made is the rule's first choice

    for (const auto& d : list)
    {
        // Closed first, so that switching the type does not wait for the old device to settle.
        manager.closeAudioDevice();
        manager.setCurrentAudioDeviceType (d.type, false);
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = d.input;
        setup.outputDeviceName = d.output;
        setup.sampleRate = sampleRate;
        setup.bufferSize = bufferSize;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        // Not the player's choice: the settings keep what the player chose, if anything.
        if (manager.setAudioDeviceSetup (setup, false).isEmpty() && manager.getCurrentAudioDevice() != nullptr)
            return true;
    }
    return true;
}

} // namespace vorn::ui
