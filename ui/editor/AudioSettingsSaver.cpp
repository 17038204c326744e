#include "AudioSettingsSaver.h"

namespace vorn::ui
{

AudioSettingsSaver::AudioSettingsSaver (juce::AudioDeviceManager& m, juce::Value& mute, juce::PropertySet& s)
    : manager (m), settings (s)
{
    muteInput.referTo (mute);
    muteInput.addListener (this);
    manager.addChangeListener (this);
}

AudioSettingsSaver::~AudioSettingsSaver()
{
    manager.removeChangeListener (this);
    muteInput.removeListener (this);
}

void AudioSettingsSaver::save()
{
    // The same keys and forms as the holder's own save on quit.
    const auto choice = manager.createStateXml();
    settings.setValue ("audioSetup", choice.get());
    settings.setValue ("shouldMuteInput", static_cast<bool> (muteInput.getValue()));
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
        file->saveIfNeeded();
}

} // namespace vorn::ui
