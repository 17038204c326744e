#pragma once

#include "platform/SingleInstance.h"
#include "ui/editor/AudioSettingsSaver.h"
#include "ui/editor/DeviceReturn.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class StandaloneFilterWindow;
}

namespace vorn
{

/** The application: JUCE's standalone window and holder around the processor, with the same
    settings file as JUCE's own standalone application ("~/.config/VORN.settings"), plus one
    running instance per user for files opened with it.

    While it runs, the input mute and the device choice are saved as they change, and a device
    that is lost (a JACK server stopping, a card pulled) is opened again when it comes back.

    A launch that names a file of a kind the window takes (a rig, a capture, an IR) while an
    instance runs hands its command line to that instance and ends with exit code 0, without a
    window. Any other launch opens the window, queues the files it names for the editor, and
    listens for later launches (when nobody else does).
    JUCE's own single-instance lock and broadcast do nothing on Linux, so they are not used.
    Everything here runs on the message thread. */
class VornStandaloneApp : public juce::JUCEApplication
{
public:
    VornStandaloneApp();
    ~VornStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** Always true: a second launch is turned away by the instance socket, not by JUCE. */
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::StandaloneFilterWindow* createWindow();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<platform::SingleInstance> instance;
    std::unique_ptr<ui::AudioSettingsSaver> audioSettings;   // mute and device choice, saved as they change
    std::unique_ptr<ui::DeviceReturn> deviceReturn;          // a lost device opened again when it is back
    bool deviceSettled = false;   // the start-up device rule has run (once per launch)
};

} // namespace vorn
