#include "CaptureFiles.h"

namespace vorn
{

juce::String CaptureFiles::loadAmpCapture (VornProcessor& p, const juce::File& file, bool)
{
    p.reprepareRequest = true;
    if (p.chainB != nullptr)
        p.chainB->reprepareRequest = true;
    const auto message = p.frontSlots[VornProcessor::captureAmpSlot].load (file);
    return finishAmpCaptureLoad (p, file, message, true);
}

juce::String CaptureFiles::finishAmpCaptureLoad (VornProcessor& p, const juce::File& file, const juce::String& message,
                                                 bool)
{
    p.lastLoadError = message;
    if (message.isEmpty())
        p.ampCapturePath = file.getFullPathName();
    p.sendChangeMessage();
    return message;
}

void CaptureFiles::clearAmpCapture (VornProcessor& p)
{
    p.frontSlots[VornProcessor::captureAmpSlot].clear();
    p.ampCapturePath = {};
    p.sendChangeMessage();
}

void CaptureFiles::setFullRigGuessChoice (VornProcessor& p, bool isFullRig) { p.fullRigAnswer = isFullRig ? 1 : 0; }

VornProcessor::CaptureAuditionSnapshot CaptureFiles::snapshot (const VornProcessor&) { return {}; }

juce::String CaptureFiles::restore (VornProcessor&, const VornProcessor::CaptureAuditionSnapshot&, NamSlot::Prepared&&)
{
    return {};
}

void CaptureFiles::restoreCaptureFolder (VornProcessor&, const juce::String&, int) {}

juce::Array<juce::File> CaptureFiles::scanCaptureFolder (const juce::File&) { return {}; }

void CaptureFiles::useModernCaptureGain (VornProcessor&) {}

bool CaptureFiles::pedalCaptureLite (const VornProcessor&, int) { return false; }

juce::Array<juce::File> CaptureFiles::pedalCaptureSiblings (const VornProcessor&, int) { return {}; }

} // namespace vorn
