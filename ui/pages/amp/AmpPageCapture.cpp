// The CAPTURE amp's captures: the import menu, files and folders dropped on the page, removal.
#include "AmpPage.h"

#include "ui/library/Library.h"

namespace vorn::ui
{

void AmpPage::importCapture()
{
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const juce::File current = slot.loaded.load() && slot.getInfo().path.isNotEmpty() ? juce::File (slot.getInfo().path)
                                                                                     : juce::File();
    showCaptureMenu ([this] (const juce::File& f) { loadPickedCapture (f); },
                     [this] {
                         services.chooseFile ("Import a NAM capture (.nam)", "*.nam",
                                              [this] (const juce::File& f) { loadPickedCapture (f); });
                     },
                     current);
}

void AmpPage::showCaptureMenu (std::function<void (const juce::File&)> onPick, std::function<void()> onBrowse,
                               const juce::File& current)
{
    // The menu opens at the import button also when the nameplate was clicked.
    Library::showMenu (*importButton, Library::captures, std::move (onPick), std::move (onBrowse), {}, current);
}

void AmpPage::loadPickedCapture (const juce::File& file)
{
    processor.useModernCaptureGain();
    const auto message = processor.loadAmpCapture (file, true);
    if (message.isNotEmpty())
    {
        services.toast (message);
        return;
    }
    if (processor.isChainB)
        setParam ("ampModel", 3.0f);
    auto name = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].getInfo().name;
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    services.toast ("Loaded " + name);
}

bool AmpPage::handleFileDrop (const juce::File& file, juce::Point<int>)
{
    if (file.getFullPathName().isNotEmpty() && file.isDirectory())
    {
        dropCaptureFolder (file);
        return true;
    }
    if (! file.hasFileExtension ("nam"))
        return false;
    processor.useModernCaptureGain();
    auto message = processor.loadAmpCapture (file, true);
    if (message.isEmpty())
        message = "Loaded " + processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].getInfo().name
                  + " on the CAPTURE amp";
    services.toast (message);
    return true;
}

void AmpPage::dropCaptureFolder (const juce::File& folder)
{
    processor.useModernCaptureGain();
    const auto files = VornProcessor::scanCaptureFolder (folder);

    juce::String message;
    if (files.isEmpty())
        message = "No .nam captures in " + folder.getFileName();
    else
    {
        processor.captureFolder = folder.getFullPathName();
        processor.captureFolderFiles = files;
        processor.captureFolderIndex = 0;
        bool loadedOne = false;
        auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        for (int k = 0; k < files.size() && ! loadedOne; ++k)
        {
            const auto& candidate = files.getReference (k);
            const bool wasStepping = processor.keepCaptureFolder;
            processor.keepCaptureFolder = true;
            processor.requestReprepareBothChains();
            message = processor.finishAmpCaptureLoad (candidate, slot.load (candidate), true);
            processor.keepCaptureFolder = wasStepping;
            if (message.isEmpty())
            {
                processor.captureFolderIndex = k;
                processor.apvts.state.setProperty ("rigEdited", true, nullptr);
                loadedOne = true;
            }
        }
        if (! loadedOne)
        {
            processor.captureFolder = {};
            processor.captureFolderFiles.clear();
            processor.captureFolderIndex = -1;
        }
    }

    if (message.isNotEmpty())
        services.toast (message);
    else
    {
        if (processor.isChainB)
            setParam ("ampModel", 3.0f);
        services.toast ("Capture folder " + folder.getFileName() + ": " + juce::String (processor.captureFolderFiles.size())
                        + " captures");
    }
    refresh();
    repaint();
}

void AmpPage::removeCapture()
{
    processor.clearAmpCapture();
    // Chain A keeps the CAPTURE amp, empty; chain B goes back to DOZO.
    if (processor.isChainB && (int) getParam ("ampModel") == 3)
        setParam ("ampModel", 1.0f);
}
} // namespace vorn::ui
