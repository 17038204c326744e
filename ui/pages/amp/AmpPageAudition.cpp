// Capture folder audition: the step arrows through the capture folder and the audition panel.
#include "AmpPage.h"

#include "ui/ControlFocus.h"
#include "ui/panels/CaptureBrowser.h"

namespace vorn::ui
{

void AmpPage::stepCaptureFolder (int step)
{
    const int n = processor.captureFolderFiles.size();
    juce::String message, lastFailure;
    bool played = false;
    if (n == 0)
        message = "No capture folder";
    else
    {
        auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        const int index = processor.captureFolderIndex;
        // Attempt n comes back to the capture that plays now: a folder of one reloads it.
        for (int a = 1; a <= n && ! played; ++a)
        {
            const int k = ((index + a * step) % n + n) % n;
            const auto candidate = processor.captureFolderFiles[k];
            if (candidate.getFullPathName().isEmpty() || ! candidate.existsAsFile())
                continue;
            const bool wasStepping = processor.keepCaptureFolder;
            processor.keepCaptureFolder = true;
            processor.useModernCaptureGain();
            processor.requestReprepareBothChains();
            const auto result = processor.finishAmpCaptureLoad (candidate, slot.load (candidate), true);
            processor.keepCaptureFolder = wasStepping;
            if (result.isEmpty())
            {
                processor.captureFolderIndex = k;
                processor.sendChangeMessage();
                played = true;
            }
            else
                lastFailure = result;
        }
        if (! played)
            message = lastFailure.isNotEmpty() ? lastFailure : juce::String ("No playable captures left in the folder");
    }

    if (message.isNotEmpty())
        services.toast (message);
    else if (processor.isChainB)
        setParam ("ampModel", 3.0f);
    refresh();
    repaint();
}

void AmpPage::showCaptureBrowser (bool show)
{
    if (! show)
    {
        if (captureBrowser != nullptr && captureBrowser->isVisible())
        {
            if (captureBrowser->snapshot.valid)
                captureBrowser->restore();
            captureBrowser->onClose();
        }
        auditionButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    if (captureBrowser == nullptr)
    {
        captureBrowser = std::make_unique<CaptureBrowser> (processor, services);
        captureBrowser->onClose = [this] {
            captureBrowser->setVisible (false);
            refresh();
        };
        addChildComponent (*captureBrowser);
        captureBrowser->setBounds (kAuditionPanelRect);
        ControlFocus::release (*captureBrowser);   // built after the window applied the rule
    }
    captureBrowser->refresh();
    captureBrowser->setVisible (true);
    // With the keys on its list the arrows, Return and Escape work at once.
    captureBrowser->toFront (false);
    captureBrowser->focusList();
    auditionButton->setToggleState (true, juce::dontSendNotification);
}
} // namespace vorn::ui
