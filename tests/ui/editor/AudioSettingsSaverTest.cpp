#include "support/FakeAudioDevice.h"
#include "support/ResourceLimit.h"
#include "support/WriteFailureLog.h"
#include "ui/editor/AudioSettingsSaver.h"

#include <gtest/gtest.h>

namespace audio_settings_saver_test
{
using testui::FakeAudioDeviceType;
using testui::FakeDeviceState;
using vorn::ui::AudioSettingsSaver;

std::shared_ptr<FakeDeviceState> named (const char* name)
{
    auto s = std::make_shared<FakeDeviceState>();
    s->name = name;
    return s;
}

/** A settings file that the application would only write by itself hours from now, so what
    reaches the disk was written by the saver. */
juce::PropertiesFile::Options lazyFile()
{
    juce::PropertiesFile::Options o;
    o.millisecondsBeforeSaving = 3600 * 1000;
    return o;
}

void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (AudioSettingsSaver, MuteAndDeviceChoiceReachTheFileAsTheyChangeWithoutAQuit)
{
    const juce::TemporaryFile temp (".settings");
    const auto file = temp.getFile();
    juce::PropertiesFile settings (file, lazyFile());

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (
        std::vector<std::shared_ptr<FakeDeviceState>> { named ("Interface A"), named ("Interface B") }));
    manager.initialise (2, 2, nullptr, false);
    juce::Value mute (true);
    AudioSettingsSaver saver (manager, mute, settings);

    // What a start after a crash at this moment would read.
    const auto onDisk = [&] { return juce::PropertiesFile (file, lazyFile()); };
    const auto chosenOutput = [&]
    {
        const auto xml = onDisk().getXmlValue ("audioSetup");
        return xml != nullptr ? xml->getStringAttribute ("audioOutputDeviceName") : juce::String ("(none)");
    };

    // The player unmutes the input.
    mute = false;
    pump();
    ASSERT_TRUE (onDisk().containsKey ("shouldMuteInput"));
    EXPECT_FALSE (onDisk().getBoolValue ("shouldMuteInput", true));

    // ... picks interface B in the audio settings ...
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Interface B";
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    pump();
    EXPECT_EQ (chosenOutput(), "Interface B");

    // ... and a device opened for them (a fallback, a device brought back) is not their choice.
    setup.inputDeviceName = setup.outputDeviceName = "Interface A";
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, false).isEmpty());
    pump();
    EXPECT_EQ (chosenOutput(), "Interface B");

    // Muting again is saved as well.
    mute = true;
    pump();
    EXPECT_TRUE (onDisk().getBoolValue ("shouldMuteInput", false));

    // A disk that refuses the save keeps the file as it was and the window is told.
    const auto before = file.loadFileAsString();
    WriteFailureLog reported;
    {
        ResourceLimit disk (RLIMIT_FSIZE, 16);
        mute = false;
        pump();
    }
    EXPECT_EQ (file.loadFileAsString(), before);
    ASSERT_EQ (reported.failures().size(), 1);
    EXPECT_EQ (reported.failures()[0],
               "Couldn't write " + file.getFullPathName() + ": the file is larger than the disk allows");
}

} // namespace audio_settings_saver_test
