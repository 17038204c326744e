// IR loading on the cabinet page: the IR menus, stepping through the IRs, dropping and clearing them, VODOVE 810 and DEFAULT CAB.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "store/ContentFolders.h"
#include "ui/library/Library.h"

#include <map>

namespace vorn::ui
{
using namespace cabpage;

namespace
{
// Gets IR files into a cab's two mic slots, by menu, file chooser, arrows, drop or preset button.
// The arrow, pick and drop paths end in loadOn, which selects the cab's loader and hands back an
// error text that is empty on success; that text decides which toast appears. Menu and chooser
// answers arrive later, so they carry the cab and mic fixed at the press and check that the page
// still exists. DEFAULT CAB swaps between the built-in IRs and the player's stashed ones.
const char* const kIrPattern = "*.wav;*.aif;*.aiff;*.flac";
// vodove810 looks this up by exact name in the factory folder, so it has to match the file on
// disk.
const char* const kBass8x10Ribbon = "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav";

/** The pack a factory IR belongs to: its name before the first " - ", else "Cabs". */
juce::String packOf (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    // "VORN Bass 8x10 - Ribbon (VORN original, CC0)" gives the pack "VORN Bass 8x10".
    return name.contains (" - ") ? name.upToFirstOccurrenceOf (" - ", false, false) : juce::String ("Cabs");
}

// Accepts the same four types as kIrPattern; keep the two in step, or a file the chooser offers
// could be refused when dropped. The comparison ignores case.
bool isIrExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav") || file.hasFileExtension ("aif;aiff;flac");
}
} // namespace

// Builds the order the arrows walk through: packs sorted by name, and inside a pack the order
// factoryFiles gave. Empty when there are no factory files.
juce::Array<juce::File> CabPage::factoryRing()
{
    std::map<juce::String, juce::Array<juce::File>> packs;   // case-sensitive order of pack names
    for (const auto& file : ContentFolders::factoryFiles (Library::irs))
        packs[packOf (file)].add (file);
    juce::Array<juce::File> ring;
    for (const auto& pack : packs)
        ring.addArray (pack.second);
    return ring;
}

// The two loaders take their arguments in opposite order, which is why callers go through here.
juce::String CabPage::loadOn (int cab, int mic, const juce::File& file)
{
    return cab == 1 ? processor.loadIrB (file, mic) : processor.loadIr (mic, file);
}

// Tries the player's own folder first and falls back to the factory ring when that yields no step.
void CabPage::stepIr (int mic, int dir)
{
    const int s = dir < 0 ? -1 : 1;
    const int cab = shownCab();
    const auto current = hasIr (cab, mic) ? irFile (cab, mic) : juce::File();
    const auto fdir = ContentFolders::factoryDir (Library::irs);
    juce::File next;
    bool stepped = false;

    // The player's own IR: the next file of its folder tree, round and round.
    if (current != juce::File() && current.existsAsFile() && ! (fdir != juce::File() && current.isAChildOf (fdir))
        && current.getParentDirectory().getFileName() != "VORN-builtin")
    {
        const auto userDir = ContentFolders::userIrDir();
        // Inside the user IR folder the walk covers that whole tree; an IR from elsewhere walks
        // from its own parent folder.
        const auto folder = userDir != juce::File() && current.isAChildOf (userDir) ? userDir : current.getParentDirectory();
        const auto list = ContentFolders::userIrs (folder);
        const int i = list.indexOf (current), n = list.size();
        // A folder with just this one file has nowhere to step to, so it falls through to the
        // factory ring.
        if (i >= 0 && n > 1)
        {
            // Adding n before the second remainder keeps the index from going negative: n = 5, i =
            // 0, s = -1 gives (5 - 1) % 5 = 4, the last file.
            next = list[(n + (i + s) % n) % n];
            stepped = true;
        }
    }

    if (! stepped)
    {
        const auto list = factoryRing();
        const int n = list.size();
        int i = list.indexOf (current);
        // If the path isn't in the ring, a factory file of the same name counts as the current
        // position, so stepping goes on from there and doesn't restart.
        if (i < 0 && current != juce::File())
            for (int j = 0; j < n && i < 0; ++j)
                if (list[j].getFileName() == current.getFileName())
                    i = j;
        // With no known position, PREV starts at the last file and NEXT at the first.
        if (i >= 0)
            next = list[(n + (i + s) % n) % n];
        else if (n > 0)
            next = s < 0 ? list.getLast() : list.getFirst();
    }

    processor.cabLogEvent ("USER pressed IR " + juce::String (s < 0 ? "PREV" : "NEXT") + " arrow (mic " + juce::String (mic + 1)
                           + "): " + (next != juce::File() ? next.getFileName() : juce::String()));
    if (next == juce::File())
    {
        services.toast ("No factory IRs installed");
        return;
    }
    const auto err = loadOn (cab, mic, next);
    services.toast (err.isNotEmpty() ? err : "IR loaded on mic " + juce::String (mic + 1) + ": " + next.getFileName());
}

void CabPage::pickIr (int cab, int mic, const juce::File& file)
{
    processor.cabLogEvent ("USER picked IR from LOAD IR: " + file.getFileName());
    const auto err = loadOn (cab, mic, file);
    services.toast (err.isNotEmpty() ? err
                                     : "IR loaded on " + juce::String (cab == 1 ? "CAB B " : "") + "mic " + juce::String (mic + 1)
                                           + ": " + file.getFileName());
}

void CabPage::loadIr (int mic)
{
    // Fixed now and captured by the callbacks, so switching cabs while the menu is open doesn't
    // redirect the load.
    const int cab = shownCab();
    processor.cabLogEvent ("USER pressed LOAD IR (" + juce::String (cab == 1 ? "CAB B " : "CAB A ") + "mic "
                           + juce::String (mic + 1) + ")");
    auto* anchor = loadIrBtn[cab][mic];
    if (anchor == nullptr)
        return;
    // The menu and the chooser answer later: the page may be gone by then.
    const juce::Component::SafePointer<CabPage> safe (this);
    Library::showMenu (
        *anchor, Library::irs,
        [safe, cab, mic] (const juce::File& file) {
            if (safe != nullptr)
                safe->pickIr (cab, mic, file);
        },
        [safe, cab, mic] {
            if (safe != nullptr)
                safe->services.chooseFile ("Load an impulse response (.wav)", kIrPattern, [safe, cab, mic] (const juce::File& file) {
                    if (safe != nullptr)
                        safe->pickIr (cab, mic, file);
                });
        },
        {}, {});
}

void CabPage::loadIrB()
{
    if (dualLoadIrBtn == nullptr)
        return;
    const juce::Component::SafePointer<CabPage> safe (this);
    // Shared by the menu and the chooser and copied into the callback, because this function has
    // returned by the time either answers. It loads into mic slot 0 of cab B.
    const auto pick = [safe] (const juce::File& file) {
        if (safe == nullptr)
            return;
        const auto err = safe->processor.loadIrB (file, 0);
        safe->services.toast (err.isNotEmpty() ? err : "IR loaded on CAB B: " + file.getFileName());
    };
    Library::showMenu (
        *dualLoadIrBtn, Library::irs, pick,
        [safe, pick] {
            if (safe != nullptr)
                safe->services.chooseFile ("Load an impulse response for CAB B (.wav)", kIrPattern, pick);
        },
        {}, {});
}

// Returns false only for a file type it doesn't take. A load that fails still returns true, with
// the error shown as a toast.
bool CabPage::handleFileDrop (const juce::File& file, juce::Point<int> point)
{
    if (! isIrExtension (file))
        return false;

    const auto p = point.toFloat();
    int cab = shownCab();
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    if (dualOn && p.x < 818.0f)
    {
        if (inCabArt (0, p, 8.0f))
            cab = 0;
        // Tested after cab A, so cab B wins where the two hit areas overlap.
        if (inCabArt (1, p, 8.0f))
            cab = 1;
        // The page switches to the cab that was hit, so the controls shown belong to the IR just
        // dropped.
        if (cab != editCab)
        {
            editCab = cab;
            refresh();
            repaint();
        }
    }

    // On the art an IR fills the free mic first; in the right column the panel under it.
    const int free2 = hasIr (cab, 0) && ! hasIr (cab, 1) ? 1 : 0;
    int mic = 0;
    // With a single cab, the right half of the art from x = 401 goes straight to mic 2, even when
    // mic 1 is free.
    if (p.x < 818.0f)
        mic = dualOn || p.x < 401.0f ? free2 : 1;
    else
        mic = p.y >= 345.0f ? 1 : 0;

    processor.cabLogEvent ("USER dropped IR on the CAB page (mic " + juce::String (mic + 1) + "): " + file.getFileName());
    const auto err = loadOn (cab, mic, file);
    services.toast (err.isNotEmpty() ? err : "IR loaded on mic " + juce::String (mic + 1) + ": " + file.getFileName());
    return true;
}

void CabPage::defaultCab()
{
    juce::String outcome;
    const bool builtInNow = VornProcessor::isBuiltInCabIr (processor.irPaths[0]) && VornProcessor::isBuiltInCabIr (processor.irPaths[1]);
    // A lambda and not a stored bool, because loadDefaultCab can change the stash and the last
    // branch needs the state after it.
    const auto anyStashed = [this] { return processor.stashedIrPaths[0].isNotEmpty() || processor.stashedIrPaths[1].isNotEmpty(); };
    // Both slots must hold built-in IRs before a press counts as going back; otherwise it loads
    // the built-in cab.
    if (builtInNow && anyStashed())
    {
        processor.restoreUserIrs();
        outcome = "Your IR is back";
    }
    else if (! processor.loadDefaultCab (true))
        outcome = "No default cab IRs in this build";
    else if (anyStashed())
        outcome = "Built-in cab loaded. Press DEFAULT CAB again to get your IR back";
    if (outcome.isNotEmpty())
        services.toast (outcome);
}

void CabPage::vodove810()
{
    const auto d = ContentFolders::factoryDir (Library::irs);
    const auto err1 = processor.loadIr (0, d.getChildFile (kBass8x10Dynamic));
    const auto err2 = processor.loadIr (1, d.getChildFile (kBass8x10Ribbon));
    // Set whether or not the loads succeeded.
    setParam ("cabOn", 1.0f);
    setParam ("cabStereo", 1.0f);   // mic 1 left, mic 2 right
    // A load that failed is reported as such, not as a loaded cab.
    const auto err = err1.isNotEmpty() ? err1 : err2;
    services.toast (err.isNotEmpty() ? err : "VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
}

void CabPage::cabATypeAction (int type)
{
    // A guitar cab was asked for: bass-cab IRs leave cab A, even on the current type.
    for (int m = 0; m < 2; ++m)
        if (hasIr (0, m) && VornProcessor::isBassCabIr (irFile (0, m)))
            processor.clearIr (m);
    setParam ("cabType", (float) type);
}

} // namespace vorn::ui
