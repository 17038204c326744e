// The window's file router: rig and shared-rig imports, the module-preset message, the page
// under the drop point in the single and dual views, the fallback pages by kind, files opened
// with the application, the message for a file no page takes, the capture's gear type, the kinds
// a drag is taken for, and the window-to-canvas drop point.

#include "support/ProcessorTestSupport.h"
#include "support/StubServices.h"
#include "nam/Limits.h"
#include "ui/editor/FileDropRouter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace file_drop_router_test
{
using vorn::VornProcessor;
using vorn::ui::FileDropRouter;
using vorn::ui::PageBase;

namespace
{
/** One journal for the host and the pages, so a case states everything the router did, in order. */
using Journal = juce::StringArray;

/** A page that records every file offered to it and takes it when `accepts` is set. */
struct RecordingPage : PageBase
{
    // The page keeps a reference to the journal and owns its tag. All pages of one host write to
    // the same journal, so the order of entries is the order in which the router asked them.
    RecordingPage (VornProcessor& p, vorn::ui::EditorServices& s, Journal& j, juce::String pageTag)
        : PageBase (p, s), journal (j), tag (std::move (pageTag))
    {
    }

    // Refusals are recorded as well as takes, so a case can tell a page that was asked and said no
    // from a page that was never asked.
    bool handleFileDrop (const juce::File& file, juce::Point<int> point) override
    {
        // An entry reads like "A2 cab.wav (300, 196) taken". The point is written as the router
        // passed it, so the expected texts also check the conversion from canvas to page.
        journal.add (tag + " " + file.getFileName() + " (" + point.toString() + ") " + (accepts ? "taken" : "refused"));
        return accepts;
    }

    Journal& journal;
    juce::String tag;
    // A page refuses until RecordingHost::accept names it, so a case with an empty accepting list
    // walks through the whole chain of fallbacks.
    bool accepts = false;
};

/** The window: six chain A pages "A0".."A5", three chain B pages "B0".."B2"; the side-by-side
    view puts the halves at half size at (0, 74) and (640, 74) of the canvas, as the editor does. */
struct RecordingHost : FileDropRouter::Host
{
    // The pages are handed `services`, which is declared ahead of the two arrays. It is therefore
    // constructed before the first page and destroyed after the last one; keep that order when
    // members are added.
    RecordingHost (VornProcessor& p, Journal& j) : journal (j)
    {
        for (int i = 0; i < 6; ++i)
            a.add (new RecordingPage (p, services, j, "A" + juce::String (i)));
        for (int i = 0; i < 3; ++i)
            b.add (new RecordingPage (p, services, j, "B" + juce::String (i)));
    }

    bool dualActive() const override { return dual; }
    int viewMode() const override { return view; }
    int currentPage() const override { return current; }
    int pageCount() const override { return a.size(); }
    // Chain B has three pages, and juce::OwnedArray gives null for an index outside its range, so
    // asking for chain B's page 3 is answered with null rather than with a page of chain A.
    PageBase* page (bool chainB, int index) override { return (chainB ? b : a)[index]; }
    // The halves are drawn at half size, so the distance from a half's corner is doubled. Canvas
    // (900, 300) in the right half gives ((900 - 640) * 2, (300 - 74) * 2) = (520, 452). Points in
    // the single views do not show this scaling in the expected entries: there (300, 300) arrives
    // as (300, 196).
    juce::Point<int> toPagePoint (bool chainB, int, juce::Point<int> canvasPoint) override
    {
        return { (canvasPoint.x - (chainB ? 640 : 0)) * 2, (canvasPoint.y - 74) * 2 };
    }
    // The index is stored as well as recorded, so later calls of currentPage() within the same
    // drop see the page that was just selected.
    void showPage (int index) override
    {
        current = index;
        journal.add ("show " + juce::String (index));
    }
    // The two imports and the toast are recorded and nothing is loaded, so the fixture files need
    // no more content than the router itself reads.
    void importRigFile (const juce::File& file) override { journal.add ("rig " + file.getFileName()); }
    void importShareFile (const juce::File& file) override { journal.add ("share " + file.getFileName()); }
    void toast (const juce::String& text) override { journal.add ("toast " + text); }

    /** Lets the named pages ("A2", "B0", ...) take what they are offered. */
    void accept (const juce::StringArray& tags)
    {
        // Both loops set the flag on all pages, so a page missing from the list is switched back
        // to refusing and a second call replaces the first.
        for (auto* p : a)
            p->accepts = tags.contains (p->tag);
        for (auto* p : b)
            p->accepts = tags.contains (p->tag);
    }

    Journal& journal;
    testui::StubServices services;
    juce::OwnedArray<RecordingPage> a, b;
    // With `dual` set, view 1 is the side-by-side view and view 2 shows chain B alone. With `dual`
    // off the cases expect chain A's page whatever the view says.
    bool dual = false;
    int view = 0;
    int current = 0;
};

// Joins the lines without a break after the last one. The newline can be chosen so that a preset
// with CRLF breaks is tested beside one with plain LF.
juce::String lines (std::initializer_list<const char*> text, const char* newline = "\n")
{
    juce::StringArray all;
    for (auto* t : text)
        all.add (t);
    return all.joinIntoString (newline);
}
} // namespace

// The files are written once for the suite and then only read by the tests. Two processor-free
// tests below need just the folder, which is why the processor is built on first use and not here.
class FileDropRouterTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // createTempFile only picks an unused name in the temporary directory; nothing exists on
        // disk until createDirectory is called on the next line.
        folder = std::make_unique<juce::File> (juce::File::createTempFile ("vorn-drops"));
        folder->createDirectory();

        // The filler names neither the rig nor the share element and has no line break, so the
        // repeated text moves the element that matters to a chosen line without adding a second
        // match.
        const juce::String filler = "  <MODULE name=\"drive\" gain=\"0.5\"/>";
        const struct { const char* name; juce::String text; } files[] = {
            { "rig.vornrig", "<VORN_RIG name=\"Crunch\"/>\n" },
            { "cab.wav", "RIFF" },
            { "song.mp3", "ID3" },
            { "share.vornpreset", lines ({ "<?xml version=\"1.0\"?>", "<VORN_SHARE version=\"1\">", "</VORN_SHARE>" }, "\r\n") },
            { "module.vornpreset", lines ({ "<?xml version=\"1.0\"?>", "<VORN_PRESET module=\"drive\">", "</VORN_PRESET>" }) },
            // The rig element on line 8 is still within the head read; on line 9 it is not.
            { "line8.vornpreset", juce::String ("<?xml version=\"1.0\"?>\n") + juce::String::repeatedString (filler + "\n", 6)
                                      + "<VORN_RIG/>\n" },
            { "line9.vornpreset", juce::String ("<?xml version=\"1.0\"?>\n") + juce::String::repeatedString (filler + "\n", 7)
                                      + "<VORN_RIG/>\n" },
            // No line break at all: the whole (bounded) file is one line.
            { "oneline.vornpreset", juce::String::repeatedString (filler, 40) + "<VORN_SHARE/>" },
            { "pedal.nam", R"({"architecture": "WaveNet", "metadata": {"gear_type": " PEDAL "}})" },
            { "pedal_amp.nam", R"({"architecture": "WaveNet", "metadata": {"gear_type": "pedal_amp"}})" },
            { "bare.nam", R"({"architecture": "WaveNet", "config": {}})" },
            { "broken.nam", R"({"metadata": {"gear_type": "pedal")" },
            { "numeric.nam", R"({"metadata": {"gear_type": 7}})" },
            { "listed.nam", R"({"metadata": [{"gear_type": "pedal"}]})" },
            { "notes.txt", "hello" },
        };
        // The null line ending leaves the text's own breaks alone. With a replacement given, the
        // CRLF preset and the LF presets would end up with the same breaks.
        for (const auto& f : files)
            ASSERT_TRUE (folder->getChildFile (f.name).replaceWithText (f.text, false, false, nullptr)) << f.name;
        // This folder has no extension, so it can be recognised only by being a directory on disk.
        // The missing-folder case of the drag test is its counterpart.
        folder->getChildFile ("captures").createDirectory();

        // A pedal capture one byte past the capture loader's limit, sparse so it costs no disk.
        const auto huge = folder->getChildFile ("huge.nam");
        // The content on its own names a pedal, so the empty gear type expected in
        // GearTypeOfCaptures depends on the bytes added by the next line.
        huge.replaceWithText (R"({"metadata": {"gear_type": "pedal"}})", false, false, nullptr);
        // The file must exist before it can be resized. This overload throws when the resize
        // fails, so the suite cannot go on with a small file under this name.
        std::filesystem::resize_file (huge.getFullPathName().toStdString(), nam::limits::kMaxFileBytes + 1);

        // Only a capture's head is read for its gear type: metadata before weights that never end
        // is found; metadata after 2 MB of weights, or a gear type of 2 MB of escapes, is not.
        const std::string weights (2 << 20, '1');
        std::string escapes;
        // Each pass adds two characters, a backslash and an n, so 1,048,576 passes make 2,097,152
        // bytes, the same length as the weights above.
        for (int i = 0; i < 1 << 20; ++i)
            escapes += "\\n";
        // The name in pedal_cut.nam holds escaped quotes, a comma and braces, so a scan that
        // counted braces inside strings would lose its place before the gear type. Its text stops
        // inside the weights array, yet the metadata object before it is complete.
        const struct { const char* name; std::string text; } heads[] = {
            { "pedal_cut.nam", R"({"version": "0.5.4", "metadata": {"name": "x, \"y\" {z}", "gear_type": "pedal"}, "weights": [)" + weights },
            { "pedal_late.nam", R"({"weights": [)" + weights + R"(], "metadata": {"gear_type": "pedal"}})" },
            { "pedal_escaped.nam", R"({"metadata": {"gear_type": "pedal)" + escapes + R"("}})" },
        };
        for (const auto& f : heads)
            ASSERT_TRUE (folder->getChildFile (f.name).replaceWithText (f.text, false, false, nullptr)) << f.name;
    }

    // The statics would otherwise live until the program exits. The processor goes first, then the
    // folder with its contents, and the File object last because deleteRecursively still needs its
    // path.
    static void TearDownTestSuite()
    {
        processorInstance.reset();
        folder->deleteRecursively();
        folder.reset();
    }

    // This builds a path and does not look at the disk, which lets the tests use names such as
    // gone.nam or missing.nam for files that are not there. It needs the folder made in
    // SetUpTestSuite.
    static juce::File fixture (const char* name) { return folder->getChildFile (name); }

    /** Built once for the suite: making a processor loads its built-in captures. The pages here
        never touch it, so a lone chain without timers does. */
    static VornProcessor& processor()
    {
        if (processorInstance == nullptr)
            processorInstance = std::make_unique<VornProcessor> (VornProcessor::Options { true, false });
        return *processorInstance;
    }

    // GoogleTest makes a new fixture object for each test, so what has to survive from one test to
    // the next is kept in statics.
    static inline std::unique_ptr<juce::File> folder;
    static inline std::unique_ptr<VornProcessor> processorInstance;
};

// The expected entries give the order: the page under the point is asked first, then the page for
// the file's kind is selected and asked, and the toast comes last. An mp3 has no page of its kind,
// so a refusal leads straight to the toast.
TEST_F (FileDropRouterTest, RoutesEachDroppedFile)
{
    // The message is taken from the router's own constant, so rewording it there does not break
    // the cases; they check when it appears, not what it says.
    const juce::String modulePreset = juce::String ("toast ") + FileDropRouter::kModulePresetMessage;
    const auto notTaken = [] (const char* name) { return "toast " + FileDropRouter::notTakenMessage (fixture (name)); };
    // In a single view the page point is the canvas point less 104 in y, so (300, 300) becomes
    // (300, 196). In the case "right half of view 1", B2 is asked at (520, 452), then A2 at the
    // single-view point (900, 196), and then A2 again as the cabinet page at (0, 0). At x 640 the
    // point already belongs to chain B, whose page x is 0.
    const struct
    {
        const char* what;
        std::vector<const char*> files;
        // The drop point in canvas coordinates, before any page conversion.
        juce::Point<int> point;
        bool dual;
        int view, current;
        // Tags of the pages that take files in this case; all others refuse.
        juce::StringArray accepting;
        // The whole journal the case should leave, so an extra step fails it just as a missing or
        // misplaced one does.
        std::vector<juce::String> expected;
    } cases[] = {
        { "rig and wav together", { "rig.vornrig", "cab.wav" }, { 300, 300 }, false, 0, 2, { "A2" },
          { "rig rig.vornrig", "A2 cab.wav (300, 196) taken" } },
        { "shared rig on line 2", { "share.vornpreset" }, { 300, 300 }, false, 0, 0, { "A0" }, { "share share.vornpreset" } },
        { "rig element on line 8", { "line8.vornpreset" }, { 300, 300 }, false, 0, 0, {}, { "share line8.vornpreset" } },
        { "rig element on line 9", { "line9.vornpreset" }, { 300, 300 }, false, 0, 0, {}, { modulePreset } },
        { "one line, no breaks", { "oneline.vornpreset" }, { 300, 300 }, false, 0, 0, {}, { "share oneline.vornpreset" } },
        { "module preset", { "module.vornpreset" }, { 300, 300 }, false, 0, 0, { "A0" }, { modulePreset } },
        { "missing preset", { "gone.vornpreset" }, { 300, 300 }, false, 0, 0, {}, { modulePreset } },
        { "pedal capture in capitals", { "pedal.nam" }, { 10, 200 }, false, 0, 0, {},
          { "A0 pedal.nam (10, 96) refused", "show 1", "A1 pedal.nam (-1, -1) refused", notTaken ("pedal.nam") } },
        { "pedal_amp capture", { "pedal_amp.nam" }, { 10, 200 }, false, 0, 3, {},
          { "A3 pedal_amp.nam (10, 96) refused", "show 0", "A0 pedal_amp.nam (-1, -1) refused", notTaken ("pedal_amp.nam") } },
        { "capture without metadata", { "bare.nam" }, { 10, 200 }, false, 0, 1, {},
          { "A1 bare.nam (10, 96) refused", "show 0", "A0 bare.nam (-1, -1) refused", notTaken ("bare.nam") } },
        { "capture that is not JSON", { "broken.nam" }, { 10, 200 }, false, 0, 1, { "A0" },
          { "A1 broken.nam (10, 96) refused", "show 0", "A0 broken.nam (-1, -1) taken" } },
        { "capture the page takes", { "pedal.nam" }, { 10, 200 }, false, 0, 0, { "A0" }, { "A0 pedal.nam (10, 96) taken" } },
        { "folder", { "captures" }, { 500, 500 }, false, 0, 3, { "A0" },
          { "A3 captures (500, 396) refused", "show 0", "A0 captures (-1, -1) taken" } },
        { "wav refused by the page", { "cab.wav" }, { 500, 500 }, false, 0, 4, {},
          { "A4 cab.wav (500, 396) refused", "show 2", "A2 cab.wav (0, 0) refused", notTaken ("cab.wav") } },
        { "mp3 refused", { "song.mp3" }, { 500, 500 }, false, 0, 0, {}, { "A0 song.mp3 (500, 396) refused", notTaken ("song.mp3") } },
        { "right half of view 1", { "cab.wav" }, { 900, 300 }, true, 1, 2, {},
          { "B2 cab.wav (520, 452) refused", "A2 cab.wav (900, 196) refused", "show 2", "A2 cab.wav (0, 0) refused",
            notTaken ("cab.wav") } },
        { "right half of view 1 taken", { "cab.wav" }, { 900, 300 }, true, 1, 2, { "B2" }, { "B2 cab.wav (520, 452) taken" } },
        { "left half of view 1", { "song.mp3" }, { 300, 300 }, true, 1, 2, {},
          { "A2 song.mp3 (600, 452) refused", "A2 song.mp3 (300, 196) refused", notTaken ("song.mp3") } },
        { "split at x 640", { "song.mp3" }, { 640, 300 }, true, 1, 0, { "B0" }, { "B0 song.mp3 (0, 452) taken" } },
        { "view 2", { "pedal.nam" }, { 300, 300 }, true, 2, 1, { "B1" }, { "B1 pedal.nam (300, 196) taken" } },
        { "view 2 refused", { "song.mp3" }, { 300, 300 }, true, 2, 1, { "A1" },
          { "B1 song.mp3 (300, 196) refused", "A1 song.mp3 (300, 196) taken" } },
        { "dual view on EQ", { "song.mp3" }, { 900, 300 }, true, 1, 3, {}, { "A3 song.mp3 (900, 196) refused", notTaken ("song.mp3") } },
        { "dual view off", { "song.mp3" }, { 900, 300 }, false, 1, 2, {}, { "A2 song.mp3 (900, 196) refused", notTaken ("song.mp3") } },
        { "each path on its own", { "module.vornpreset", "cab.wav", "share.vornpreset", "song.mp3" }, { 300, 300 }, false, 0, 2, {},
          { modulePreset, "A2 cab.wav (300, 196) refused", "show 2", "A2 cab.wav (0, 0) refused", notTaken ("cab.wav"),
            "share share.vornpreset", "A2 song.mp3 (300, 196) refused", notTaken ("song.mp3") } },
    };

    for (const auto& c : cases)
    {
        // The journal is declared ahead of the host because the host and its pages hold references
        // to it. A new pair for each case keeps entries and the selected page from leaking into
        // the next.
        Journal journal;
        RecordingHost host (processor(), journal);
        host.dual = c.dual;
        host.view = c.view;
        host.current = c.current;
        host.accept (c.accepting);

        juce::StringArray paths;
        for (auto* name : c.files)
            paths.add (fixture (name).getFullPathName());
        // The router is built once the host has its state, so it finds the case's view and page
        // whenever it reads them.
        FileDropRouter router (host);
        router.filesDropped (paths, c.point);

        juce::StringArray expected;
        for (const auto& e : c.expected)
            expected.add (e);
        // Both journals are joined into one string, so a failure prints the two sequences side by
        // side. EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ (journal.joinIntoString (" | "), expected.joinIntoString (" | ")) << c.what;
    }
}

// There is no drop point here, so the page receives a fixed one: captures arrive at (-1, -1) and
// impulse responses at (0, 0), the same points a drop's fallback uses.
TEST_F (FileDropRouterTest, RoutesEachOpenedFileToThePageOfItsKind)
{
    // An opened file lands on no page: the page on show, even one that would take it, is never
    // asked, and the page of its kind is selected whatever view is on.
    const juce::String modulePreset = juce::String ("toast ") + FileDropRouter::kModulePresetMessage;
    const auto notTaken = [] (const char* name) { return "toast " + FileDropRouter::notTakenMessage (fixture (name)); };
    // The accepting lists often include a page that must not be asked. In the side-by-side case
    // both A2 and B2 would take the file, so an entry from B2 would show that the view had been
    // consulted.
    const struct
    {
        const char* what;
        std::vector<const char*> files;
        bool dual;
        int view, current;
        juce::StringArray accepting;
        std::vector<juce::String> expected;
    } cases[] = {
        { "capture to the amp, from the pre-effects page that takes captures", { "bare.nam" }, false, 0, 1, { "A0", "A1" },
          { "show 0", "A0 bare.nam (-1, -1) taken" } },
        { "IR to the cabinet, from the practice page that takes audio", { "cab.wav" }, false, 0, 5, { "A2", "A5" },
          { "show 2", "A2 cab.wav (0, 0) taken" } },
        { "IR to chain A's cabinet in the side-by-side view", { "cab.wav" }, true, 1, 2, { "A2", "B2" },
          { "show 2", "A2 cab.wav (0, 0) taken" } },
        { "pedal capture to the pre-effects board", { "pedal.nam" }, false, 0, 0, { "A0", "A1" },
          { "show 1", "A1 pedal.nam (-1, -1) taken" } },
        { "unreadable capture still to the amp", { "broken.nam" }, false, 0, 4, { "A0" },
          { "show 0", "A0 broken.nam (-1, -1) taken" } },
        { "rig, shared rig and module preset as a drop", { "rig.vornrig", "share.vornpreset", "module.vornpreset" }, false, 0, 3, {},
          { "rig rig.vornrig", "share share.vornpreset", modulePreset } },
        { "mp3 has no page, even on the practice page", { "song.mp3" }, false, 0, 5, { "A5" }, { notTaken ("song.mp3") } },
        { "a kind nothing opens", { "notes.txt" }, false, 0, 0, { "A0" }, { notTaken ("notes.txt") } },
        { "the page of its kind refuses", { "cab.wav" }, false, 0, 0, {}, { "show 2", "A2 cab.wav (0, 0) refused", notTaken ("cab.wav") } },
        { "capture and IR of one launch, each on its own", { "bare.nam", "song.mp3", "cab.wav" }, false, 0, 3, { "A0", "A2" },
          { "show 0", "A0 bare.nam (-1, -1) taken", notTaken ("song.mp3"), "show 2", "A2 cab.wav (0, 0) taken" } },
        { "a rig and a capture that are gone are said missing; the IR between them still opens",
          { "gone.vornrig", "cab.wav", "gone.nam" }, false, 0, 3, { "A2" },
          { "toast Couldn't find " + fixture ("gone.vornrig").getFullPathName(), "show 2", "A2 cab.wav (0, 0) taken",
            "toast Couldn't find " + fixture ("gone.nam").getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        Journal journal;
        RecordingHost host (processor(), journal);
        host.dual = c.dual;
        host.view = c.view;
        host.current = c.current;
        host.accept (c.accepting);

        juce::StringArray paths;
        for (auto* name : c.files)
            paths.add (fixture (name).getFullPathName());
        FileDropRouter router (host);
        // All paths go in with one call, which lets a case check that a refused or missing file
        // does not stop the ones after it.
        router.filesOpened (paths);

        juce::StringArray expected;
        for (const auto& e : c.expected)
            expected.add (e);
        EXPECT_EQ (journal.joinIntoString (" | "), expected.joinIntoString (" | ")) << c.what;
    }
}

// An empty result means that no usable gear type was found. The value is trimmed and lower-cased,
// so " PEDAL " gives "pedal". In broken.nam the metadata object never closes, numeric.nam has a
// number where a string is needed, and listed.nam has an array where an object is needed.
TEST_F (FileDropRouterTest, GearTypeOfCaptures)
{
    const struct { const char* name; const char* gear; } cases[] = {
        { "pedal.nam", "pedal" },   { "pedal_amp.nam", "pedal_amp" }, { "bare.nam", "" },
        { "broken.nam", "" },       { "numeric.nam", "" },            { "listed.nam", "" },
        { "missing.nam", "" },      { "captures", "" },               { "huge.nam", "" },
        { "pedal_cut.nam", "pedal" }, { "pedal_late.nam", "" },       { "pedal_escaped.nam", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileDropRouter::gearTypeOf (fixture (c.name)), juce::String (c.gear)) << c.name;
}

// One path of interest is enough for the whole drag. The extension is compared without regard to
// case, and the /music paths are judged by name alone, whereas a path without a known extension
// has to be an existing folder.
TEST_F (FileDropRouterTest, InterestedInDragsOfKnownKindsAndFolders)
{
    const auto path = [] (const char* name) { return fixture (name).getFullPathName(); };
    const struct { const char* what; juce::StringArray paths; bool interested; } cases[] = {
        { "nothing", {}, false },
        { "only text files", { path ("notes.txt"), path ("more.txt") }, false },
        { "text and a folder", { path ("notes.txt"), path ("captures") }, true },
        { "missing folder", { path ("no-such-folder") }, false },
        { "capitals", { path ("notes.txt"), "/music/LEAD.VORNRIG" }, true },
        { "ogg", { "/music/take.ogg" }, true },
        { "flac", { "/music/room.Flac" }, true },
        { "preset", { path ("module.vornpreset") }, true },
        { "extension in the name only", { "/music/namfile.txt" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileDropRouter::isInterestedInFileDrag (c.paths), c.interested) << c.what;
}

// The canvas is 1280 by 840 and the scale s is the smaller of w / 1280 and h / 840; the point is
// divided by s and truncated. For 1000 by 1000, s = 0.78125, so 500 becomes 640.
TEST (FileDropRouterCanvas, WindowPointToCanvasPoint)
{
    // The 1017 by 668 window has two nearly equal ratios, 0.79453 and 0.79524. Dividing by the
    // larger one would give (880, 628), so this row catches a scale taken from the wrong side.
    const struct { int x, y, w, h; juce::Point<int> expected; } cases[] = {
        { 100, 200, 1280, 840, { 100, 200 } },
        { 500, 500, 1000, 1000, { 640, 640 } },   // s = 0.78125 (width bound)
        { 499, 81, 1000, 1000, { 638, 103 } },    // 638.72, 103.68 truncated
        { -1, -1, 1000, 1000, { -1, -1 } },       // toward zero, not down
        { 1, 1, 640, 420, { 2, 2 } },             // s = 0.5
        { 1000, 100, 2560, 840, { 1000, 100 } },  // height bound: s = 1, not 2
        { 1000, 100, 1280, 1680, { 1000, 100 } }, // width bound: s = 1, not 2
        { 700, 500, 1017, 668, { 881, 629 } },    // s = 1017 / 1280 (width bound): 881.02, 629.30
        { 10, 10, 0, 0, { 0, 0 } },               // no window, no canvas
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileDropRouter::canvasPoint (c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
}

} // namespace file_drop_router_test
