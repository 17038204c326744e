#include "AudioSettingsSaver.h"

#include "SettingsFileWriter.h"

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
    // A save the disk refuses keeps the file as it was; the window says so.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
        SettingsFileWriter::writeIfNeeded (*file);
}

} // namespace vorn::ui
