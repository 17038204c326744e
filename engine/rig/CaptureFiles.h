#pragma once

#include "engine/VornProcessor.h"

namespace vorn
{

/** The processor's side of the amp capture slot: loading and clearing the amp capture with its
    path, the capture folder the player steps through, the full-rig answer, the audition snapshot,
    the capture gain law and two services of the capture pedals. The processor's methods of the
    same names call these. Message thread. */
class CaptureFiles
{
public:
    CaptureFiles() = delete;

    static juce::String loadAmpCapture (VornProcessor& p, const juce::File& file, bool fromUser);
    static juce::String finishAmpCaptureLoad (VornProcessor& p, const juce::File& file, const juce::String& message,
                                              bool selectModel);
    static void clearAmpCapture (VornProcessor& p);
    static void setFullRigGuessChoice (VornProcessor& p, bool isFullRig);
    static VornProcessor::CaptureAuditionSnapshot snapshot (const VornProcessor& p);
    static juce::String restore (VornProcessor& p, const VornProcessor::CaptureAuditionSnapshot& snapshot,
                                 NamSlot::Prepared&& prepared);
    /** Rebuilds the folder state around the loaded capture from a rig's or session's folder text:
        only an absolute folder that is not too broad (CaptureSearch::isTooBroadRoot) and whose
        walk stays within the search bounds (5000 entries, 250 ms, four levels); otherwise the
        folder state stays empty and the capture plays on. */
    static void restoreCaptureFolder (VornProcessor& p, const juce::String& folder, int index);
    /** The ".nam" files of a folder the player picked and of its subfolders, in natural order of
        their relative paths, at most the first VornProcessor::kMaxFolderCaptures of them (`cut`,
        when given, says whether more were found). The walk reads each real folder once, so a
        link back up the tree is not followed round, and stops after 100,000 entries, 3 s or 64
        levels, keeping what it found. */
    static juce::Array<juce::File> scanCaptureFolder (const juce::File& folder, bool* cut = nullptr);
    static void useModernCaptureGain (VornProcessor& p);
    static bool pedalCaptureLite (const VornProcessor& p, int n);
    static juce::Array<juce::File> pedalCaptureSiblings (const VornProcessor& p, int n);
};

} // namespace vorn
