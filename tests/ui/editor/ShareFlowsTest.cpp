// The window's share flows: the share panel's lines and actions, pasted codes, links and XML,
// shared rig files saved, shared through the rig bar and imported (dropped or opened).

#include "support/ProcessorTestSupport.h"
#include "support/ResourceLimit.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "store/Share.h"
#include "ui/UiClock.h"
#include "ui/editor/ShareFlows.h"
#include "ui/editor/VornEditor.h"

#include <gtest/gtest.h>

namespace share_flows_test
{
using vorn::VornEditor;
using vorn::VornProcessor;
using vorn::ui::ShareFlows;

namespace
{
// The ellipsis is one character of three UTF-8 bytes. It goes through CharPointer_UTF8 because a
// juce::String built from a plain char pointer expects ASCII.
const juce::String kEllipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
// A code with its tail cut off and one that inflates too far are both refused with this text, so
// the import test expects it twice.
const char* const kIncomplete = "That code is incomplete. Copy the whole code and try again.";

/** A code of exactly n characters (its content does not matter to the panel's lines). */
juce::String codeOfLength (int n)
{
    // The prefix takes 5 of the n characters, so n must be at least 5. For n = 511 this gives the
    // prefix and 506 letters.
    return "VRN1-" + juce::String::repeatedString ("A", n - 5);
}

/** A code whose stream inflates to more than any share may hold: 80 MiB of one repeated byte. */
juce::String bombCode()
{
    // The inner scope matters: leaving it destroys the deflater and then the sink, and the sink
    // trims this block to the bytes really written. Reading the size inside the scope could count
    // spare capacity as data.
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        // Raw window bits leave out the zlib header and checksum, so the block holds a bare
        // deflate stream.
        juce::GZIPCompressorOutputStream deflater (sink, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        // One chunk is 1 << 20 bytes, or 1 MiB, and 80 writes make the 80 MiB. One repeated byte
        // deflates to a tiny fraction of that, so the pasted text stays short while its content is
        // huge.
        const std::vector<char> chunk (1 << 20, '<');
        for (int i = 0; i < 80; ++i)
            deflater.write (chunk.data(), chunk.size());
        // Flushing ends the deflate stream, so the code is refused for what it inflates to and not
        // for a missing end.
        deflater.flush();
    }
    return "VRN1-" + vorn::share::base64UrlEncode (compressed.getData(), compressed.getSize());
}

/** An editor with its clipboard and file manager caught, over a processor whose rig is named as
    the rig bar shows it. */
struct ShareFixture : ::testing::Test
{
    // Declared first so that it is in place before the editor is built and goes away after the
    // editor is gone.
    UserDirScope userDir;
    vorn::ui::UiClock::Stepped clock;
    // A reference to a processor the fixture doesn't own. What a test changes on it isn't undone
    // by the fixture, so the test has to put it back itself.
    VornProcessor& processor = sharedProcessor();
    std::unique_ptr<VornEditor> editor = std::make_unique<VornEditor> (processor);
    // Points into the editor, so it is valid just as long as that editor lives. Don't reset or
    // replace the editor within a test.
    ShareFlows& flows = editor->shareFlows;
    // Copies are added in order, so the index tells which click made an entry, and an empty list
    // proves that the clipboard was left alone.
    juce::StringArray clipboard;
    juce::Array<juce::File> revealed;
    juce::File scratch = userDir.root.getChildFile ("scratch");

    void SetUp() override
    {
        scratch.createDirectory();
        // Both hooks are replaced before a test body runs, so a copy never reaches the system
        // clipboard and no file manager window opens.
        flows.copyText = [this] (const juce::String& text) { clipboard.add (text); };
        flows.reveal = [this] (const juce::File& file) { revealed.add (file); };
    }

    // Writes the bar's identity fields directly and loads nothing, so the sound being shared stays
    // as it was. Kinds 1 and 2 let the name through to shareName(), while kind 0 makes it fall
    // back to "My Rig".
    void showRig (const juce::String& name, int kind)
    {
        editor->rigBar->identityName = name;
        editor->rigBar->identityKind = kind;
    }

    // isVisible() reads the component's own flag, so this works without a window on the desktop.
    bool panelShown() const { return editor->sharePanel->isVisible(); }
};
} // namespace

TEST (ShareLines, CodeSizeRoundsToWholeKilobytesAndTextsShortenByCharacters)
{
    struct Case
    {
        int length;
        const char* kb;
    };
    // The size is length / 1024 with halves rounded up: 511 gives 0.499 and shows 0, 512 gives 0.5
    // and shows 1, 1536 gives 1.5 and shows 2.
    for (const auto& c : { Case { 511, "  0 KB" }, Case { 512, "  1 KB" }, Case { 1536, "  2 KB" } })
    {
        const auto code = codeOfLength (c.length);
        EXPECT_EQ (ShareFlows::codeLine (code), code.substring (0, 16) + kEllipsis + c.kb) << c.length;
    }

    // The limit must count characters. If it counted bytes, these 8 bytes would be cut at a limit
    // of 4, and the cut could fall inside a letter.
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));   // 4 characters, 8 bytes
    EXPECT_EQ (ShareFlows::shortShown (accented, 4), accented);
    // The ellipsis comes on top of the limit: a limit of 3 gives 4 characters. A text exactly at
    // its limit gets none, which also covers the empty text with a limit of 0.
    EXPECT_EQ (ShareFlows::shortShown (accented, 3), accented.substring (0, 3) + kEllipsis);
    EXPECT_EQ (ShareFlows::shortShown ("abc", 3), "abc");
    EXPECT_EQ (ShareFlows::shortShown ({}, 0), "");
}

TEST (ShareLines, ALinkOfUpTo8000CharactersIsOffered)
{
    // The length of the link around an empty code. Measuring it keeps the boundary cases right if
    // the address changes, provided a link stays this prefix followed by the code, which the
    // assertion below checks.
    const int prefix = vorn::share::linkFor ({}).length();
    const juce::String tooBig ("Too big for a link (your own IRs inside): use the file");
    const juce::String tooBigOfItself ("Too big for a link: use the file");

    const auto fits = codeOfLength (8000 - prefix);
    ASSERT_EQ (vorn::share::linkFor (fits).length(), 8000);
    // The line drops the scheme and keeps 34 characters. The address takes 17 of them, so the
    // first 17 of the code show before the ellipsis.
    EXPECT_EQ (ShareFlows::linkLine (fits, "your own IRs"), ("share.vorn.app/p/" + fits).substring (0, 34) + kEllipsis);
    // One character more makes a link of 8001 and tips it over. The second argument fills the
    // brackets, and when it is empty the brackets go too.
    EXPECT_EQ (ShareFlows::linkLine (codeOfLength (8001 - prefix), "your own IRs"), tooBig);
    EXPECT_EQ (ShareFlows::linkLine (codeOfLength (8001 - prefix), {}), tooBigOfItself);
}

TEST (ShareLines, RigFileSummaryCountsFilesInsideAndCapturesLeftOut)
{
    const char* const leftOut = " left out (its licence doesn't allow passing it on)";
    struct Case
    {
        int embedded, withheld;
        juce::String text;
    };
    // Zero files inside reads "factory sounds only" even when captures were withheld, and the part
    // about withheld ones appears just when there are some. The nouns turn plural from 2 on, but
    // the text about the licence stays the same.
    const Case cases[] = {
        { 0, 0, "factory sounds only" },
        { 1, 0, "1 capture / IR inside" },
        { 3, 1, juce::String ("3 captures / IRs inside, 1 capture") + leftOut },
        { 0, 2, juce::String ("factory sounds only, 2 captures") + leftOut },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ShareFlows::summaryOf (c.embedded, c.withheld), c.text);
}

TEST_F (ShareFixture, ShareNameIsTheRigOnShowElseMyRig)
{
    struct Case
    {
        const char* name;
        int kind;
        const char* shared;
    };
    // A name is used when it isn't empty and its kind isn't 0. The last two cases break one
    // condition each: "Lead" with kind 0, and an empty name with kind 2.
    for (const auto& c : { Case { "Lead", 2, "Lead" }, Case { "TWIN CLEAN", 1, "TWIN CLEAN" }, Case { "Lead", 0, "My Rig" },
                           Case { "", 2, "My Rig" } })
    {
        showRig (c.name, c.kind);
        EXPECT_EQ (flows.shareName(), c.shared) << c.name << " " << c.kind;
    }
}

TEST_F (ShareFixture, OpeningThePanelFillsItsLinesAndItsActionsShareTheRigAsItIsNow)
{
    showRig ("Lead", 2);
    // The creator is trimmed before it is stored, so the setting, the panel and the shared tree
    // below all carry "Ann" without the spaces.
    flows.setCreator ("  Ann  ");
    EXPECT_EQ (vorn::RigStore::uiSetting ("shareCreator").toString(), "Ann");

    flows.openShare();
    ASSERT_TRUE (panelShown());
    // The panel covers this whole area and not just its card, so it also receives the clicks
    // beside the card that close it.
    EXPECT_EQ (editor->sharePanel->getBounds(), juce::Rectangle<int> (0, 0, 1280, 840));
    EXPECT_EQ (flows.panel.rigNameText, "Lead");
    EXPECT_EQ (flows.panel.creatorText, "Ann");
    // The anchor works out to x = 732 + 396 - 96 = 1032, with y 2, width 62 and height 20. It is
    // written as a sum so that the offsets stay readable.
    EXPECT_EQ (flows.panel.anchor, juce::Rectangle<int> (732 + 396 - 96, 2, 62, 20));
    EXPECT_TRUE (flows.panel.codeText.startsWith ("VRN1-")) << flows.panel.codeText;
    EXPECT_TRUE (flows.panel.linkText.startsWith ("share.vorn.app/p/VRN1-")) << flows.panel.linkText;
    EXPECT_TRUE (flows.panel.statusText.isEmpty());

    // The name stays the one fixed at opening; the rig is read again at each click.
    showRig ("Other", 2);
    flows.copyCode();
    ASSERT_EQ (clipboard.size(), 1);
    const auto code = clipboard[0];
    EXPECT_EQ (flows.panel.statusText, "Code copied (" + juce::String (code.length())
                                           + " characters). Paste it in a message; the other player pastes it into IMPORT.");
    // fromText returns the tree with a message, and an empty message means success. Decoding the
    // copied code proves what the receiver gets: "Lead", although the bar shows "Other" by now.
    const auto [tree, message] = vorn::share::fromText (code);
    ASSERT_TRUE (message.isEmpty()) << message;
    EXPECT_EQ (tree.getProperty ("name").toString(), "Lead");
    EXPECT_EQ (tree.getProperty ("creator").toString(), "Ann");

    flows.copyLink();
    ASSERT_EQ (clipboard.size(), 2);
    // The link is built by a second click, yet it holds the code of the first. Encoding an
    // unchanged rig must therefore give the same text each time, with nothing such as a time stamp
    // in it.
    EXPECT_EQ (clipboard[1], vorn::share::linkFor (code));
    EXPECT_EQ (flows.panel.statusText,
               "Link copied. It opens a page with the code and the preset file; in VORN 1.60 paste it into IMPORT.");
}

TEST_F (ShareFixture, ARigCarryingItsOwnFilesIsTooBigForALinkAndSaysWhatIsInside)
{
    // 300 KB of random letters each: they travel embedded and compress little (a capture's terms
    // are read from its text, which says nothing against passing it on).
    const auto noiseFile = [this] (const char* name, int seed)
    {
        const auto f = scratch.getChildFile (name);
        juce::String text;
        // A fixed seed gives the same file on each run, and the two files use different seeds so
        // that their contents differ.
        juce::Random random (seed);
        text.preallocateBytes (300 * 1024);
        // 'A' plus 0 to 57 covers 'A' to 'z', which is 58 values or about 5.9 bits a character.
        // Even ideal packing leaves some 220 KB of the 300 KB, far above what a link may hold.
        for (int i = 0; i < 300 * 1024; ++i)
            text += (juce::juce_wchar) ('A' + random.nextInt (58));
        // An ASSERT can't be used here, because it returns without a value and this lambda returns
        // a string.
        EXPECT_TRUE (f.replaceWithText (text));
        return f.getFullPathName();
    };
    const auto ir = noiseFile ("My Cab.wav", 7), capture = noiseFile ("My Amp.nam", 8);
    // Kept so that the shared processor can be given back its own files after the loop.
    const auto keptIr = processor.irPaths[0];
    const auto keptCapture = processor.ampCapturePath;

    struct Case
    {
        bool ir, capture;
        const char* inside;
        const char* summary;
    };
    const Case cases[] = {
        { true, false, "your own IRs", "(1 capture / IR inside)" },
        { false, true, "your own captures", "(1 capture / IR inside)" },
        { true, true, "your own captures and IRs", "(2 captures / IRs inside)" },
    };
    for (const auto& c : cases)
    {
        processor.irPaths[0] = c.ir ? ir : keptIr;
        // Without a capture of its own the case gets an empty path, while the IR slot above falls
        // back to the kept one. The second case still counts 1 file, so the kept IR adds nothing
        // to the summary.
        processor.ampCapturePath = c.capture ? capture : juce::String();
        clipboard.clear();

        flows.openShare();
        EXPECT_EQ (flows.panel.linkText, juce::String ("Too big for a link (") + c.inside + " inside): use the file");
        EXPECT_TRUE (flows.panel.codeText.endsWith (" KB"));
        // Takes what follows the last ellipsis, such as "  300 KB", and reads its leading number.
        // The floor of 200 KB shows that the file travels inside the code without tying the test
        // to an exact compressed size.
        EXPECT_GE (flows.panel.codeText.fromLastOccurrenceOf (kEllipsis, false, false).trim().getIntValue(), 200);

        flows.copyLink();
        EXPECT_TRUE (clipboard.isEmpty()) << "the clipboard is left alone";
        EXPECT_EQ (flows.panel.statusText, juce::String ("This preset has ") + c.inside
                                               + " inside, too big for a link. Use Save preset file and send the file.");

        // The rig file lands in a private folder: the toast names it.
        revealed.clear();
        // Unlike the link, the rig file has no such size limit: the same rig is written whole and
        // its summary counts the files inside.
        flows.shareRigFile();
        ASSERT_EQ (revealed.size(), 1);
        const auto folder = revealed[0].getParentDirectory();
        EXPECT_TRUE (editor->toastText.startsWith ("Saved " + revealed[0].getFileName() + " in " + folder.getFullPathName()
                                                   + " " + c.summary))
            << editor->toastText;
        EXPECT_TRUE (folder.getChildFile (revealed[0].getFileName()).existsAsFile());
    }
    processor.irPaths[0] = keptIr;
    processor.ampCapturePath = keptCapture;
}

TEST_F (ShareFixture, PastedCodesLinksAndXmlImportAndBrokenOnesSayWhy)
{
    const auto good = flows.shareTree ("Pasted Rig");
    const auto code = vorn::share::toCode (good);
    // Makes sure the code is long enough for splitting it in half and for dropping 12 characters
    // to leave real pieces.
    ASSERT_GT (code.length(), 40);
    const auto half = code.length() / 2;

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String message;   // empty: imported
    };
    // The three imports share one tree, so each meets the names taken before it, and the check
    // after the loop relies on there being exactly three. Line breaks inside a code, words around
    // it and a query after a link must not disturb the reading.
    const Case cases[] = {
        { "a code broken over lines, words around it",
          "Try my rig: " + code.substring (0, half) + "\n" + code.substring (half) + " enjoy it!", {} },
        { "a whole link", "  " + vorn::share::linkFor (code) + "?from=chat  ", {} },
        { "the XML of a share file", vorn::share::toXmlText (good), {} },
        { "a cut tail", code.dropLastCharacters (12), kIncomplete },
        { "a bomb", bombCode(), kIncomplete },
        { "nothing pasted", {}, "Paste an VORN code (VRN1-...) or an share.vorn.app/p/ link." },
        { "not a share", "<VORN_PRESET/>", "That isn't an VORN preset." },
    };
    for (const auto& c : cases)
    {
        // An import closes the panel, so each case opens it again. The toast is cleared as well,
        // or an earlier "Imported" could pass for this case's result.
        flows.openShare();
        editor->toast ({});
        flows.importText (c.text);
        if (c.message.isEmpty())
        {
            EXPECT_FALSE (panelShown()) << c.what;
            // The closing quote is left out on purpose, because the second and third imports add
            // "(shared)" and a number to the name.
            EXPECT_TRUE (editor->toastText.startsWith ("Imported \"Pasted Rig")) << c.what << ": " << editor->toastText;
            EXPECT_EQ (editor->rigBar->identityKind, 2) << c.what;
        }
        else
        {
            EXPECT_TRUE (panelShown()) << c.what;
            EXPECT_EQ (flows.panel.statusText, c.message) << c.what;
            EXPECT_TRUE (editor->toastText.isEmpty()) << c.what << ": the panel says it, not a toast";
        }
    }
    // Each import took a free name: a share without a creator is marked as shared, then numbered.
    for (const auto* name : { "Pasted Rig", "Pasted Rig (shared)", "Pasted Rig (shared) 2" })
        EXPECT_TRUE (vorn::RigStore::exists (vorn::RigStore::rigsDir(), name, ".vornrig")) << name;

    // With the panel closed a refusal is a toast.
    editor->sharePanel->setVisible (false);
    flows.importText ("hello");
    EXPECT_EQ (editor->toastText, "Paste an VORN code (VRN1-...) or an share.vorn.app/p/ link.");
}

TEST_F (ShareFixture, ThePanelsRowsFieldsAndClicksReachTheFlows)
{
    showRig ("Lead", 2);
    // Stored directly and not through setCreator, so the field below can have the name just from
    // opening the panel.
    vorn::RigStore::setUiSetting ("shareCreator", "Ann");
    flows.openShare();
    auto& panel = *editor->sharePanel;
    ASSERT_TRUE (panelShown());
    EXPECT_EQ (panel.presetName, "Lead");
    // The texts exist twice: flows.panel holds the state and the component gets its own copy.
    // These checks tie the two together.
    EXPECT_EQ (panel.linkText, flows.panel.linkText);
    EXPECT_EQ (panel.codeText, flows.panel.codeText);
    EXPECT_EQ (panel.anchor, flows.panel.anchor);
    EXPECT_EQ (panel.creatorField.getText(), "Ann");
    EXPECT_TRUE (panel.pasteField.isEmpty());

    // A click on the code row copies the code and the panel says so.
    const auto row2 = panel.card.getPosition() + juce::Point<float> (180.0f, 118.0f + 128.0f + 20.0f);
    panel.mouseUp (testui::mouseUpAt (panel, row2.x, row2.y, false));
    ASSERT_EQ (clipboard.size(), 1);
    EXPECT_TRUE (clipboard[0].startsWith ("VRN1-"));
    EXPECT_TRUE (panel.notice.startsWith ("Code copied (")) << panel.notice;
    EXPECT_TRUE (panelShown());

    // Return in the paste field imports what was pasted; a refusal stays on the panel.
    panel.pasteField.setText ("hello", juce::dontSendNotification);
    panel.pasteField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Runs the message loop for 5 ms so that a callback the key may have posted is handled before
    // the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (panel.notice, "Paste an VORN code (VRN1-...) or an share.vorn.app/p/ link.");

    // Typing a creator stores it; the next opening starts from a clean paste field and notice.
    panel.creatorField.setText ("  Bo ", juce::sendNotificationSync);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (vorn::RigStore::uiSetting ("shareCreator").toString(), "Bo");

    // Near the lower left corner of the 1280 x 840 panel, well clear of the card.
    panel.mouseUp (testui::mouseUpAt (panel, 5.0f, 830.0f, false));
    EXPECT_FALSE (panelShown()) << "a click outside the card closes it";
    flows.openShare();
    EXPECT_TRUE (panel.notice.isEmpty());
    EXPECT_TRUE (panel.pasteField.isEmpty());
    // The field is filled from the stored setting, so the name typed with spaces comes back
    // trimmed.
    EXPECT_EQ (panel.creatorField.getText(), "Bo");
}

TEST_F (ShareFixture, SavedShareFilesForceTheExtensionAndAskBeforeReplacingAnother)
{
    showRig ("Lead", 2);
    flows.openShare();

    // A name without the extension gets it.
    flows.saveChosen (scratch.getChildFile ("mine"));
    const auto saved = scratch.getChildFile ("mine.vornpreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (flows.panel.statusText, "Saved mine.vornpreset: send it by message or email");
    EXPECT_TRUE (saved.loadFileAsString().startsWith ("<?xml")) << "no byte order mark";
    EXPECT_TRUE (saved.loadFileAsString().contains ("\r\n"));
    EXPECT_EQ (vorn::share::fromFile (saved).first.getProperty ("name").toString(), "Lead");

    // "other.vornrig" was chosen, but the extension makes it "other.vornpreset", which exists.
    const auto other = scratch.getChildFile ("other.vornpreset");
    other.replaceWithText ("keep me");
    // The extension is replaced and not added, so the file to be written isn't the one chosen and
    // its existing content needs a question of its own.
    flows.saveChosen (scratch.getChildFile ("other.vornrig"));
    EXPECT_EQ (other.loadFileAsString(), "keep me") << "nothing replaced before the player agrees";
    auto& dialog = editor->dialog();
    EXPECT_TRUE (dialog.prompt.contains ("other.vornpreset")) << dialog.prompt;
    ASSERT_TRUE (dialog.onOk != nullptr);
    // Calling onOk stands for the player's agreement, and the write happens inside it.
    dialog.onOk ({});
    EXPECT_TRUE (other.loadFileAsString().contains ("<VORN_SHARE"));
    EXPECT_FALSE (scratch.getChildFile ("other.vornrig").exists());

    // A chosen file that is the forced one was asked about by the chooser: written at once.
    dialog.onOk = nullptr;
    flows.saveChosen (other);
    EXPECT_TRUE (dialog.onOk == nullptr);

    // A place that can't be written.
    const auto blocked = scratch.getChildFile ("folder.vornpreset");
    // A folder takes up the very name to be written. The name already has the right extension, so
    // no question comes first and the write itself must report the reason.
    blocked.createDirectory();
    flows.saveChosen (blocked);
    EXPECT_EQ (flows.panel.statusText, "Couldn't write " + blocked.getFullPathName() + ": a folder has that name");
}

TEST_F (ShareFixture, AFullDiskKeepsTheEarlierShareFileAndSaysSo)
{
    showRig ("Lead", 2);
    flows.openShare();
    const auto file = scratch.getChildFile ("earlier.vornpreset");
    flows.saveChosen (file);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // The disk has room for half of it: the old share stays, and no "Saved" is shown.
    {
        // RLIMIT_FSIZE caps the size of a file this process may write, which makes a real write
        // fail partway without filling a disk. Half the earlier size is sure to be too little for
        // the same share. The scope ends before the checks, so the limit is lifted again.
        ResourceLimit disk (RLIMIT_FSIZE, (rlim_t) before.getSize() / 2);
        flows.saveChosen (file);
    }
    EXPECT_EQ (flows.panel.statusText, "Couldn't write " + file.getFullPathName() + ": the file is larger than the disk allows");
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    // The folder holds the earlier share and nothing else, so a failed save must also remove what
    // it had begun to write.
    EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left behind";

    // The rig bar's share file alike, and a rig named "~demo" lands in the share folder, not home.
    showRig ("~demo", 2);
    {
        ResourceLimit disk (RLIMIT_FSIZE, 64);
        flows.shareRigFile();
    }
    EXPECT_TRUE (editor->toastText.startsWith ("Couldn't write ")) << editor->toastText;
    EXPECT_TRUE (editor->toastText.endsWith ("/VORN Share/~demo.vornrig: the file is larger than the disk allows")) << editor->toastText;
    EXPECT_TRUE (revealed.isEmpty());
    // The same call without the limit succeeds, and just this one shows a file in the file
    // manager.
    flows.shareRigFile();
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0].getFileName(), "~demo.vornrig");
    EXPECT_EQ (revealed[0].getParentDirectory().getFileName(), "VORN Share");
}

TEST_F (ShareFixture, TheRigBarsShareWritesARigFileAndShowsItWithoutAShareSheet)
{
    showRig ({}, 0);
    flows.shareRigFile();
    ASSERT_EQ (revealed.size(), 1);
    const auto file = revealed[0];
    EXPECT_EQ (file.getFileName(), "My Rig.vornrig");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "VORN Share");
    // The start and the end of the toast are checked apart, which leaves the summary between the
    // brackets open, as it depends on what the processor has loaded.
    EXPECT_TRUE (editor->toastText.startsWith ("Saved My Rig.vornrig in " + file.getParentDirectory().getFullPathName() + " ("))
        << editor->toastText;
    EXPECT_TRUE (editor->toastText.endsWith (
        "). Send it by message or email; double-click or drop it on VORN to load")) << editor->toastText;
    const auto [tree, message] = vorn::share::fromFile (file);
    EXPECT_TRUE (message.isEmpty()) << message;
    EXPECT_EQ (tree.getProperty ("name").toString(), "My Rig");
    // The version is written out here, so this line has to change along with the version that is
    // put in the tree.
    EXPECT_EQ (tree.getProperty ("app").toString(), "v1.76.51");
}

TEST_F (ShareFixture, SharedFilesDroppedOnTheWindowAreImportedAndOthersRefused)
{
    const auto file = scratch.getChildFile ("From A Friend.vornpreset");
    file.replaceWithText (vorn::share::toXmlText (flows.shareTree ("Friend Rig")));
    editor->filesDropped ({ file.getFullPathName() }, 10, 10);
    // The name comes from the tree inside the file, "Friend Rig", and not from the file's own
    // name, "From A Friend".
    EXPECT_EQ (editor->toastText, "Imported \"Friend Rig\"");
    EXPECT_TRUE (vorn::RigStore::exists (vorn::RigStore::rigsDir(), "Friend Rig", ".vornrig"));
    EXPECT_EQ (editor->rigBar->identityName, "Friend Rig");

    // The rig bar's own import hands shared roots over too.
    const auto second = scratch.getChildFile ("again.vornrig");
    // The same share under the extension of a plain rig: the root element decides how it is read.
    // Its name is taken by now, so it gets "(shared)".
    file.copyFileTo (second);
    editor->rigBar->importFile (second);
    EXPECT_EQ (editor->toastText, "Imported \"Friend Rig (shared)\"");

    const auto broken = scratch.getChildFile ("broken.vornrig");
    // An unfinished tag can't be parsed as XML. That gives the longer refusal with the reason in
    // brackets, unlike readable XML that just isn't a share.
    broken.replaceWithText ("<VORN_SHARE");
    editor->importShareFile (broken);
    EXPECT_EQ (editor->toastText, "That isn't an VORN preset (it couldn't be read).");
}

} // namespace share_flows_test
