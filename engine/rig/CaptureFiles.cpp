#include "CaptureFiles.h"

#include "CaptureSearch.h"
#include "FullRigChoices.h"
#include "RigFiles.h"
#include "VarNumber.h"

#include "store/FolderWalk.h"

namespace vorn
{
namespace
{
NamSlot& ampSlot (VornProcessor& p) { return p.frontSlots[(size_t) VornProcessor::captureAmpSlot]; }
const NamSlot& ampSlot (const VornProcessor& p) { return p.frontSlots[(size_t) VornProcessor::captureAmpSlot]; }

void clearFolderState (VornProcessor& p)
{
    p.captureFolder = {};
    p.captureFolderFiles.clear();
    p.captureFolderIndex = -1;
}

int indexIgnoringCase (const juce::Array<juce::File>& files, const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName().equalsIgnoreCase (path))
            return i;
    return -1;
}

void setAmpModel (VornProcessor& p, float model)
{
    if (auto* param = p.apvts.getParameter ("ampModel"))
        param->setValueNotifyingHost (param->convertTo0to1 (model));
}

void setTaper (VornProcessor& p, float taper)
{
    p.capTaper = taper;
    if (p.chainB != nullptr)
        p.chainB->capTaper = taper;
}

/** The player picks the folder of a scan, and a capture library of some thousands of files in a
    few levels of subfolders reads in well under a second; a whole disk does not. */
constexpr FolderWalk::Limits kScanLimits { 100000, 3000, 64 };
/** A folder named by a rig or session is restored while the rig loads on the message thread. */
constexpr FolderWalk::Limits kRestoreLimits { CaptureSearch::kMaxEntries, CaptureSearch::kMaxMs, CaptureSearch::kMaxLevels };

/** The ".nam" files (any case, not dot-named) in the folder and its subfolders, breadth first.
    False when a limit ended the walk before every folder was read; `files` then holds what was
    found so far. */
bool collectCaptures (const juce::File& folder, const FolderWalk::Limits& limits, juce::Array<juce::File>& files)
{
    const auto end = FolderWalk::walk (folder, limits, [&files] (const juce::DirectoryEntry& entry)
    {
        const auto& file = entry.getFile();
        if (! entry.isDirectory() && file.hasFileExtension ("nam") && ! file.getFileName().startsWithChar ('.'))
            files.add (file);
        return FolderWalk::Visit::next;
    });
    return end == FolderWalk::End::complete;
}
} // namespace

juce::String CaptureFiles::loadAmpCapture (VornProcessor& p, const juce::File& file, bool)
{
    p.requestReprepareBothChains();
    const auto message = ampSlot (p).load (file);
    // As the cabinet's IR loads are: the diagnostic log tells what the amp was given and whether
    // it took it.
    p.cabLogEvent ("CAPTURE load (amp): " + file.getFileName()
                   + (message.isEmpty() ? juce::String (" ok") : " ERROR " + message));
    return finishAmpCaptureLoad (p, file, message, true);
}

juce::String CaptureFiles::finishAmpCaptureLoad (VornProcessor& p, const juce::File& file, const juce::String& message,
                                                 bool selectModel)
{
    p.lastLoadError = message;
    if (message.isEmpty())
    {
        p.ampCapturePath = file.getFullPathName();
        if (! p.keepCaptureFolder)
        {
            const int index = indexIgnoringCase (p.captureFolderFiles, file);
            if (index >= 0)
                p.captureFolderIndex = index;
            else
                clearFolderState (p);
        }

        // Only a capture whose full-rig nature was guessed from its name asks the player; a
        // declared one needs no answer.
        int answer = -1;
        if (ampSlot (p).getInfo().fullRigGuessed)
            if (const auto stored = FullRigChoices::answerFor (FullRigChoices::keyFor (file)))
                answer = *stored ? 1 : 0;
        p.fullRigAnswer = answer;

        if (selectModel)
            setAmpModel (p, 3.0f);
    }
    p.sendChangeMessage();
    return message;
}

void CaptureFiles::clearAmpCapture (VornProcessor& p)
{
    ampSlot (p).clear();
    p.ampCapturePath = {};
    clearFolderState (p);
    p.fullRigAnswer = -1;
    p.sendChangeMessage();
}

void CaptureFiles::setFullRigGuessChoice (VornProcessor& p, bool isFullRig)
{
    p.fullRigAnswer = isFullRig ? 1 : 0;
    const auto& slot = ampSlot (p);
    if (slot.loaded && slot.fullRigGuessed)
        FullRigChoices::store (FullRigChoices::keyFor (juce::File (slot.getInfo().path)), isFullRig);
    p.sendChangeMessage();
}

VornProcessor::CaptureAuditionSnapshot CaptureFiles::snapshot (const VornProcessor& p)
{
    VornProcessor::CaptureAuditionSnapshot s;
    const auto& state = p.apvts.state;
    s.valid = true;
    s.capturePath = ampSlot (p).loaded ? p.ampCapturePath : juce::String();
    if (auto* param = p.apvts.getParameter ("ampModel"))
        s.ampModel = param->convertFrom0to1 (param->getValue());
    s.hasCapTaper = state.hasProperty ("capTaper");
    s.capTaper = state.getProperty ("capTaper");
    s.hasRigEdited = state.hasProperty ("rigEdited");
    s.rigEdited = state.getProperty ("rigEdited");
    s.captureFolder = p.captureFolder;
    s.captureFolderIndex = p.captureFolderIndex;
    s.fullRigAnswer = p.fullRigAnswer;
    return s;
}

juce::String CaptureFiles::restore (VornProcessor& p, const VornProcessor::CaptureAuditionSnapshot& snapshot,
                                    NamSlot::Prepared&& prepared)
{
    if (! snapshot.valid)
        return {};

    juce::String result;
    if (snapshot.capturePath.isNotEmpty())
    {
        const bool keep = p.keepCaptureFolder;
        p.keepCaptureFolder = true;
        p.requestReprepareBothChains();
        const auto message = ampSlot (p).commitPrepared (std::move (prepared));
        result = finishAmpCaptureLoad (p, juce::File (snapshot.capturePath), message, false);
        if (result.isNotEmpty())
        {
            // No half-restored rig: without its capture the slot stays empty.
            ampSlot (p).clear();
            p.ampCapturePath = {};
        }
        p.keepCaptureFolder = keep;
    }
    else
    {
        p.requestReprepareBothChains();
        ampSlot (p).clear();
        p.ampCapturePath = {};
    }

    setAmpModel (p, snapshot.ampModel);

    auto state = p.apvts.state;
    if (snapshot.hasCapTaper)
        state.setProperty ("capTaper", snapshot.capTaper, nullptr);
    else
        state.removeProperty ("capTaper", nullptr);
    setTaper (p, (float) doubleOr (state.getProperty ("capTaper"), 0.0));

    if (snapshot.hasRigEdited)
        state.setProperty ("rigEdited", snapshot.rigEdited, nullptr);
    else
        state.removeProperty ("rigEdited", nullptr);

    clearFolderState (p);
    if (snapshot.captureFolder.isNotEmpty())
        restoreCaptureFolder (p, snapshot.captureFolder, snapshot.captureFolderIndex);

    p.fullRigAnswer = snapshot.fullRigAnswer;
    p.sendChangeMessage();
    return result;
}

void CaptureFiles::restoreCaptureFolder (VornProcessor& p, const juce::String& folder, int)
{
    clearFolderState (p);
    if (folder.isEmpty() || ! (folder.startsWithChar ('~') || folder.startsWithChar ('/')) || p.ampCapturePath.isEmpty())
        return;
    const juce::File dir (folder);
    // The folder comes from a rig or session, maybe someone else's: a folder that reaches over a
    // whole disk or home is no capture folder, and walking it would hold up the rig load.
    if (! dir.isDirectory() || CaptureSearch::isTooBroadRoot (dir))
        return;

    juce::Array<juce::File> files;
    if (! collectCaptures (dir, kRestoreLimits, files))
        return;  // a list cut short would not be the one the player stepped through
    RigFiles::sortCaptureFolderList (files, dir);

    const int index = indexIgnoringCase (files, juce::File (p.ampCapturePath));
    if (index < 0)
        return;
    p.captureFolder = dir.getFullPathName();
    p.captureFolderFiles = std::move (files);
    p.captureFolderIndex = index;
}

juce::Array<juce::File> CaptureFiles::scanCaptureFolder (const juce::File& folder, bool* cut)
{
    juce::Array<juce::File> files;
    if (cut != nullptr)
        *cut = false;
    if (! folder.isDirectory())
        return files;
    collectCaptures (folder, kScanLimits, files);
    RigFiles::sortCaptureFolderList (files, folder);
    // A dropped or chosen folder may be a whole disk: the list keeps its first captures in order.
    constexpr int most = VornProcessor::kMaxFolderCaptures;
    if (files.size() > most)
    {
        files.removeRange (most, files.size() - most);
        if (cut != nullptr)
            *cut = true;
    }
    return files;
}

void CaptureFiles::useModernCaptureGain (VornProcessor& p)
{
    auto& main = p.owner != nullptr ? *p.owner : p;
    main.apvts.state.setProperty ("capTaper", 2.0, nullptr);
    setTaper (main, 2.0f);
}

bool CaptureFiles::pedalCaptureLite (const VornProcessor& p, int n)
{
    if (n < 0 || n > 9)
        return false;
    return p.apvts.state.getProperty ("pcapLite", juce::String()).toString().containsChar ((juce::juce_wchar) ('0' + n));
}

juce::Array<juce::File> CaptureFiles::pedalCaptureSiblings (const VornProcessor& p, int n)
{
    juce::Array<juce::File> files;
    if (n < 0 || n > 3)
        return files;
    const auto& file = p.pedalCaptureFiles[(size_t) n];
    if (file.getFullPathName().isEmpty())
        return files;
    int entries = 0;
    // Extension in any letter case, as the player's folder shows it.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        if (++entries > kScanLimits.maxEntries)
            break;
        if (entry.getFile().hasFileExtension ("nam"))
            files.add (entry.getFile());
    }
    RigFiles::sortSiblings (files);
    return files;
}

} // namespace vorn
