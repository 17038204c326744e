#include "VornStandaloneApp.h"

#include "engine/VornProcessor.h"
#include "platform/FileSizeSignal.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/DeviceChoice.h"
#include "ui/editor/DisplayRefresh.h"
#include "ui/editor/OpenFiles.h"
#include "ui/editor/SettingsFileWriter.h"
#include "ui/editor/VornEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace vorn
{
namespace
{
    /** Shows the holder's device manager, settings and input mute to the editor (nulls remove them). */
    void shareHolder (juce::StandalonePluginHolder* holder)
    {
        if (holder != nullptr)
        {
            ui::DeviceAccess::set (&holder->deviceManager, holder->settings.get());
            ui::DeviceAccess::setMuteInput (&holder->getMuteInputValue());
        }
        else
        {
            ui::DeviceAccess::set (nullptr, nullptr);
            ui::DeviceAccess::setMuteInput (nullptr);
        }
    }

    // The rate and block the holder gives the processor before any device runs.
    constexpr double startRate = 44100.0;
    constexpr int startBlock = 512;

    /** Plays through a device whenever one is there: the holder has restored the saved setup,
        which may name no device (a start without any audio server) or one that is gone. */
    void settleDevice (juce::StandalonePluginHolder& holder)
    {
        const auto saved = holder.deviceManager.createStateXml();
        ui::DeviceChoice::apply (holder.deviceManager, saved.get(), startRate, startBlock);
    }
} // namespace

VornStandaloneApp::VornStandaloneApp()
{
    // The settings file of JUCE's own standalone application, so that existing audio setups,
    // window places and saved state carry over.
    juce::PropertiesFile::Options options;
    options.applicationName     = getApplicationName();
    options.filenameSuffix      = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName          = "~/.config";
   #else
    options.folderName          = "";
   #endif
    // Never saved by JUCE's own timer: every save goes through SettingsFileWriter, which keeps
    // the old file whole when the disk refuses the new one.
    options.millisecondsBeforeSaving = -1;
    appProperties.setStorageParameters (options);
}

VornStandaloneApp::~VornStandaloneApp() = default;

const juce::String VornStandaloneApp::getApplicationName()    { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String VornStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

juce::StandaloneFilterWindow* VornStandaloneApp::createWindow()
{
   #ifdef JucePlugin_PreferredChannelConfigurations
    juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> constrain (channels, juce::numElementsInArray (channels));
   #else
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> constrain;
   #endif

    return new juce::StandaloneFilterWindow (getApplicationName(),
                                             juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                             appProperties.getUserSettings(),
                                             false, {}, nullptr, constrain);
}

void VornStandaloneApp::initialise (const juce::String&)
{
    platform::ignoreFileSizeSignal();   // a full quota fails a write instead of ending the program

    // A file opened while an instance runs (a rig, a capture, an IR) belongs in that instance's
    // window.
    // The arguments as the program got them: the command line JUCE joins from them would split
    // a path holding a line break into two.
    const auto arguments = getCommandLineParameterArray();
    if (argumentsNameOpenedFile (arguments) && platform::SingleInstance::tryHandOver (arguments))
    {
        setApplicationReturnValue (0);
        quit();
        return;
    }

    // The processor's main instances start and stop the update check from here on.
    update::installProcessorHooks();

    // No editor exists yet: the files wait in the pending list for the first one.
    vornStandaloneOpenArguments (arguments);

    VornProcessor::editorFactory() = [this] (VornProcessor& p) -> juce::AudioProcessorEditor*
    {
        // The window builds its editor inside its own constructor, before initialise sees the
        // window; the holder is already reachable, so the editor finds the device manager and
        // settings while it is being built, with the device already settled.
        auto* holder = juce::StandalonePluginHolder::getInstance();
        if (holder != nullptr && ! deviceSettled)
        {
            deviceSettled = true;
            settleDevice (*holder);
        }
        shareHolder (holder);
        return new VornEditor (p);
    };

    // The window's paint clock reads its display's refresh rate as the window is placed.
    ui::DisplayRefresh::fillUnreported();
    mainWindow.reset (createWindow());
    shareHolder (mainWindow->getPluginHolder());

   #if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
   #endif

    mainWindow->setVisible (true);

    if (auto* holder = mainWindow->getPluginHolder())
    {
        if (holder->settings != nullptr)
            audioSettings = std::make_unique<ui::AudioSettingsSaver> (holder->deviceManager, holder->getMuteInputValue(),
                                                                      *holder->settings);
        if (auto* processor = dynamic_cast<VornProcessor*> (holder->processor.get()))
        {
            deviceReturn = std::make_unique<ui::DeviceReturn> (
                holder->deviceManager,
                [processor] { return (std::int64_t) processor->processedBlocks.load (std::memory_order_relaxed); },
                [processor] { processor->requestSilentStart(); });   // the sound fades in as the device returns
            deviceReturn->start();
        }
    }

    instance = std::make_unique<platform::SingleInstance>();
    instance->listen ([] (juce::StringArray handedOver) { vornStandaloneOpenArguments (handedOver); });
}

void VornStandaloneApp::anotherInstanceStarted (const juce::String& commandLine)
{
    vornStandaloneOpenFiles (commandLine);
}

void VornStandaloneApp::shutdown()
{
    instance = nullptr;   // no more hand-overs; ones already posted are dropped
    deviceReturn = nullptr;
    audioSettings = nullptr;
    shareHolder (nullptr);
    mainWindow = nullptr;
    VornProcessor::editorFactory() = nullptr;
    // The holder put the session, window place and device into the settings as it closed.
    if (auto* settings = appProperties.getUserSettings())
        ui::SettingsFileWriter::writeIfNeeded (*settings);
}

void VornStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

} // namespace vorn

// The standalone wrapper asks for the application through this entry point.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new vorn::VornStandaloneApp();
}
