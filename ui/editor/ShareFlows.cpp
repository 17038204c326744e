/*
 * Turns the rig on show into text or a file that another player can load, and passes such text and
 * files on to the rig bar for import. The panel's copy and save actions build their share through
 * shareTree from the processor's current rig and the stored creator, so a change made since the
 * panel opened is included; only the name stays as openShare fixed it. Pasted text and files meet
 * in importRead, where their origin decides how messages are shown. The panel and the rig bar
 * belong to the window and may be null, so they are checked before use.
 */
#include "ShareFlows.h"

#include "platform/OpenExternally.h"
#include "platform/PrivateTemp.h"
#include "platform/ShareSheet.h"
#include "store/BuildVersion.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "store/SafeWrite.h"
#include "ui/editor/VornEditor.h"
#include "ui/library/Library.h"

namespace vorn::ui
{

namespace
{
    const juce::String& ellipsis()
    {
        // Built once from its UTF-8 bytes: a juce::String made from a plain char pointer expects
        // ASCII.
        static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        return text;
    }

    juce::String storedCreator()
    {
        const auto value = RigStore::uiSetting ("shareCreator");
        return value.isVoid() ? juce::String() : value.toString();
    }

    // The spot on the rig bar the share panel and the share sheet point at: its share button,
    // 96 units in from the bar's right edge.
    juce::Rectangle<int> shareSpot (const juce::Rectangle<int>& rigBar)
    {
        // Only the bar's width counts, and the result is in the bar's own coordinates: a bar 1000
        // wide gives x 904 to 966.
        return { rigBar.getWidth() - 96, 2, 62, 20 };
    }

    juce::String withCount (int n, const char* one, const char* many)
    {
        // The number is joined straight to the word, so callers pass words that begin with a
        // blank. Zero takes the plural.
        return juce::String (n) + (n == 1 ? one : many);
    }
}

ShareFlows::ShareFlows (VornEditor& window) : editor (window)
{
    copyText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    reveal = [] (const juce::File& file) { platform::revealInFolder (file); };
}

ShareFlows::~ShareFlows() = default;

//==============================================================================
share::FactoryDirs ShareFlows::shareDirs()
{
    return { ContentFolders::factoryDir (Library::captures), ContentFolders::factoryDir (Library::irs),
             platform::privateTempSubDir ("VORN-builtin") };
}

juce::String ShareFlows::shortShown (const juce::String& text, int n)
{
    // The ellipsis comes on top of the n characters: with n = 16, a text of 17 characters becomes
    // 16 plus the ellipsis, while one of 16 is left whole.
    return text.length() > n ? text.substring (0, n) + ellipsis() : text;
}

juce::String ShareFlows::codeLine (const juce::String& code)
{
    // Adding 512 before the integer division rounds to the nearest KB: 1500 characters give 1 KB,
    // 1536 give 2 KB, and fewer than 512 show as 0 KB.
    return shortShown (code, 16) + "  " + juce::String ((code.length() + 512) / 1024) + " KB";
}

juce::String ShareFlows::linkLine (const juce::String& code, const juce::String& inside)
{
    const auto link = share::linkFor (code);
    // copyLink applies the same test, so the panel's line and the action agree on which links are
    // too big.
    if (! share::isLinkOffered (link))
        return inside.isEmpty() ? juce::String ("Too big for a link: use the file")
                                : "Too big for a link (" + inside + " inside): use the file";
    return shortShown (link.fromFirstOccurrenceOf ("://", false, false), 34);
}

juce::String ShareFlows::insideOf (const juce::ValueTree& share)
{
    bool captures = false, irs = false;
    // The embedded files are listed under the share's first child. Without an EMBED list the loop
    // runs over an invalid tree, which has no children, and the result is empty.
    for (const auto& entry : share.getChild (0).getChildWithName ("EMBED"))
    {
        // The entry holds a name that need not be a full path, which the ordinary File constructor
        // would assert on. A "nam" extension counts as a capture, anything else as an IR.
        const auto name = juce::File::createFileWithoutCheckingPath (entry.getProperty ("name").toString());
        (name.hasFileExtension ("nam") ? captures : irs) = true;
    }
    if (captures && irs)
        return "your own captures and IRs";
    if (captures)
        return "your own captures";
    return irs ? juce::String ("your own IRs") : juce::String();
}

juce::String ShareFlows::summaryOf (int embedded, int withheld)
{
    // With 2 embedded and 1 withheld, the text starts "2 captures / IRs inside, 1 capture left
    // out".
    auto summary = embedded < 1 ? juce::String ("factory sounds only")
                                : withCount (embedded, " capture / IR inside", " captures / IRs inside");
    if (withheld > 0)
        summary << ", " << withCount (withheld, " capture", " captures")
                << " left out (its licence doesn't allow passing it on)";
    return summary;
}

juce::String ShareFlows::shareName() const
{
    if (editor.rigBar != nullptr && editor.rigBar->identityKind != 0 && editor.rigBar->identityName.isNotEmpty())
        return editor.rigBar->identityName;
    return "My Rig";
}

juce::ValueTree ShareFlows::shareTree (const juce::String& name) const
{
    return share::makeShare (editor.vornProcessor.makeRigTree (name), storedCreator(), kBuildVersion, shareDirs());
}

//==============================================================================
void ShareFlows::openShare()
{
    if (editor.sharePanel == nullptr || editor.rigBar == nullptr)
        return;

    // Set before the share is built, and left alone until the next opening: the copy and save
    // actions read it again later.
    panelName = shareName();
    const auto creator = storedCreator();
    // One tree serves both the code and the link line, so the rig is encoded once for the two.
    const auto tree = shareTree (panelName);
    const auto code = share::toCode (tree);

    auto& overlay = *editor.sharePanel;
    // The overlay starts at the canvas origin, so canvas positions such as the anchor are also
    // positions within it.
    overlay.setBounds (0, 0, VornEditor::kCanvasW, editor.canvasH);

    panel.rigNameText = panelName;
    panel.linkText = linkLine (code, insideOf (tree));
    panel.codeText = codeLine (code);
    panel.statusText.clear();
    const auto bar = editor.rigBar->getBounds();
    // shareSpot answers in the bar's own coordinates; adding the bar's position turns them into
    // canvas units.
    panel.anchor = shareSpot (bar).translated (bar.getX(), bar.getY());
    panel.creatorText = creator;
    panel.pasteText.clear();

    overlay.presetName = panel.rigNameText;
    overlay.linkText = panel.linkText;
    overlay.codeText = panel.codeText;
    overlay.anchor = panel.anchor;
    overlay.notice.clear();
    // Filled without notifying listeners, because this is the stored text coming back and not an
    // edit by the player.
    overlay.creatorField.setText (creator, juce::dontSendNotification);
    overlay.pasteField.clear();   // empties it and forgets its undo history

    // The actions reach this object through the window, so a panel outliving a flow never calls
    // into a destroyed one.
    const juce::Component::SafePointer<VornEditor> safe (&editor);
    overlay.onSaveFile = [safe] { if (safe != nullptr) safe->shareFlows.saveFile(); };
    overlay.onCopyLink = [safe] { if (safe != nullptr) safe->shareFlows.copyLink(); };
    overlay.onCopyCode = [safe] { if (safe != nullptr) safe->shareFlows.copyCode(); };
    overlay.onImport = [safe] (const juce::String& text) { if (safe != nullptr) safe->shareFlows.importText (text); };
    overlay.onCreatorChanged = [safe] (const juce::String& text) { if (safe != nullptr) safe->shareFlows.setCreator (text); };

    // setBounds lays out children only when the size changes, and it ran before the anchor and
    // texts were set, so the layout is run again here.
    overlay.resized();
    overlay.setVisible (true);
    overlay.toFront (true);
    // JUCE gives keyboard focus only to a component that is showing, so this has to follow
    // setVisible.
    overlay.grabKeyboardFocus();
    overlay.repaint();
}

void ShareFlows::copyCode()
{
    const auto code = share::toCode (shareTree (panelName));
    copyText (code);
    setStatus ("Code copied (" + juce::String (code.length())
               + " characters). Paste it in a message; the other player pastes it into IMPORT.");
}

void ShareFlows::copyLink()
{
    const auto tree = shareTree (panelName);
    const auto link = share::linkFor (share::toCode (tree));
    // A link that is too big leaves the clipboard as it was; the status names the embedded files,
    // if there are some, and points to the file instead.
    if (! share::isLinkOffered (link))
    {
        const auto inside = insideOf (tree);
        setStatus ((inside.isEmpty() ? juce::String ("This preset is too big for a link.")
                                     : "This preset has " + inside + " inside, too big for a link.")
                   + " Use Save preset file and send the file.");
        return;
    }
    copyText (link);
    setStatus ("Link copied. It opens a page with the code and the preset file; in VORN 1.60 paste it into IMPORT.");
}

void ShareFlows::saveFile()
{
    const auto suggested = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                               .getChildFile (juce::File::createLegalFileName (panelName) + ".vornpreset");
    // If the window is gone by the time a file is chosen, nothing is written.
    editor.chooseSave ("Save VORN preset file", suggested,
                       [safe = juce::Component::SafePointer<VornEditor> (&editor)] (const juce::File& chosen)
                       {
                           if (safe != nullptr)
                               safe->shareFlows.saveChosen (chosen);
                       });
}

void ShareFlows::saveChosen (const juce::File& chosen)
{
    // Choosing "Lead.xml" gives "Lead.vornpreset", which is asked about below if it exists;
    // choosing "Lead.vornpreset" itself goes straight to the write.
    const auto file = chosen.withFileExtension ("vornpreset");
    // The chooser warned about the file it returned; a different file that only the forced
    // extension names has not been asked about.
    if (file != chosen && file.exists())
    {
        editor.confirm ("Replace file?", "\"" + file.getFileName() + "\" already exists. Replace it?", "REPLACE",
                        [safe = juce::Component::SafePointer<VornEditor> (&editor), file]
                        {
                            if (safe != nullptr)
                                safe->shareFlows.writeShareFile (file);
                        });
        return;
    }
    writeShareFile (file);
}

void ShareFlows::writeShareFile (const juce::File& file)
{
    // Through a temporary beside the file: a full disk keeps the old file and says so.
    const auto status = SafeWrite::replaceWithText (file, share::toXmlText (shareTree (panelName)));
    if (editor.sharePanel != nullptr)
        setStatus (status.isEmpty() ? "Saved " + file.getFileName() + ": send it by message or email" : status);
}

void ShareFlows::setCreator (const juce::String& text)
{
    // shareTree reads the setting back each time, so the new creator is in the very next copy or
    // save.
    RigStore::setUiSetting ("shareCreator", text.trim());
}

void ShareFlows::setStatus (const juce::String& text)
{
    // The text is recorded even without a panel. The panel's notice is a plain field, so it needs
    // the repaint to show.
    panel.statusText = text;
    if (editor.sharePanel != nullptr)
    {
        editor.sharePanel->notice = text;
        editor.sharePanel->repaint();
    }
}

//==============================================================================
void ShareFlows::shareRigFile()
{
    if (editor.rigBar == nullptr)
        return;

    // Takes the rig bar's present name, not panelName, since this path works without the share
    // panel having been opened.
    const auto name = shareName();
    int embedded = 0, withheld = 0;
    // Calls makeRigShare rather than shareTree because it also needs the two counts, which come
    // back through the last arguments.
    const auto tree = share::makeRigShare (editor.vornProcessor.makeRigTree (name), storedCreator(), kBuildVersion,
                                           shareDirs(), embedded, withheld);

    const auto fileName = juce::File::createLegalFileName (name) + ".vornrig";
    const auto folder = platform::privateTempSubDir ("VORN Share");
    if (folder == juce::File())
    {
        editor.toast ("Couldn't write " + platform::privateTempDir().getFullPathName() + "/VORN Share/" + fileName);
        return;
    }
    // Joined by hand: getChildFile would read a rig named "~demo" as a home folder.
    const auto file = RigStore::inFolder (folder, fileName);
    if (const auto status = SafeWrite::replaceWithText (file, share::toXmlText (tree)); status.isNotEmpty())
    {
        editor.toast (status);
        return;
    }

    const auto summary = summaryOf (embedded, withheld);
    const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    auto& bar = *editor.rigBar;
    // The spot stays in the bar's own coordinates here, because the bar is passed along with it.
    // When no sheet is shown, the file is revealed in its folder instead.
    if (platform::showShareSheet (bar, shareSpot (bar.getBounds()), file, {}))
    {
        editor.toast ("SHARE: " + file.getFileName() + dot + summary);
        return;
    }
    reveal (file);
    // The folder is a private one of this session, not one the player would look in.
    editor.toast ("Saved " + file.getFileName() + " in " + folder.getFullPathName() + " (" + summary
                  + "). Send it by message or email; double-click or drop it on VORN to load");
}

void ShareFlows::importShareFile (const juce::File& file)
{
    importRead (share::fromFile (file), false);
}

void ShareFlows::importText (const juce::String& text)
{
    importRead (share::fromText (text), true);
}

void ShareFlows::importRead (const share::ReadResult& read, bool fromPanel)
{
    const auto& [tree, message] = read;
    auto tell = [this, fromPanel] (const juce::String& text)
    {
        // Text from the panel is answered in the panel while it shows; a dropped or opened file is
        // answered with a toast.
        if (fromPanel)
            report (text);
        else
            editor.toast (text);
    };

    if (message.isNotEmpty() || ! tree.isValid())
    {
        tell (message);
        return;
    }
    if (editor.rigBar == nullptr)
        return;

    // Factory files travel as references, which are resolved here against this machine's own
    // folders.
    const auto rig = share::rigFromShare (tree, shareDirs());
    const auto refusal = editor.rigBar->importShareTree (rig, tree.getProperty ("creator").toString());
    // A refusal leaves the panel open with the pasted text still there to correct. Success hides
    // the panel, even when the rig came from a file.
    if (refusal.isNotEmpty())
        tell (refusal);
    else if (editor.sharePanel != nullptr)
        editor.sharePanel->setVisible (false);
}

void ShareFlows::report (const juce::String& text)
{
    // setStatus checks only that the panel exists, so without the visibility test a message could
    // land on a hidden panel.
    if (editor.sharePanel != nullptr && editor.sharePanel->isVisible())
        setStatus (text);
    else
        editor.toast (text);
}

} // namespace vorn::ui
