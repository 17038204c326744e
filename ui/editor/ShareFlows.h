#pragma once

#include "store/Share.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn
{
class VornEditor;
}

namespace vorn::ui
{

/** The window's side of sharing rigs: the share panel's texts and actions (copy the code or the
    link, save a shared rig file, import pasted text, remember the creator), the rig bar's
    "share as a file" through the system share sheet, and the import of shared rig files dropped on
    or opened with the window. The formats themselves are the store's (vorn::share): pasted text
    and files are read only through its bounded readers.

    Everything runs on the message thread; building a share of a rig with embedded files blocks
    the window while it is encoded. */
class ShareFlows
{
public:
    /** What the share panel shows; the panel draws these and the window fills them. */
    struct PanelTexts
    {
        juce::String rigNameText, linkText, codeText, statusText;
        juce::Rectangle<int> anchor;   // canvas units: the spot on the rig bar the panel points at
        juce::String creatorText, pasteText;
    };

    explicit ShareFlows (VornEditor& window);
    ~ShareFlows();

    /** Opens the share panel for the rig on show (nothing without a panel or a rig bar). */
    void openShare();
    /** Writes the rig as a shared rig file into the private "VORN Share" folder and offers it to
        the system share sheet, else shows it in the file manager. */
    void shareRigFile();
    /** Imports a shared (or plain) rig file as a user rig and loads it. */
    void importShareFile (const juce::File& file);

    // The share panel's actions. Each builds the share anew, so it shares the rig as it is now,
    // under the name fixed when the panel opened.
    void copyCode();
    void copyLink();
    /** Asks where to save a ".vornpreset" shared rig file, then writes it (saveChosen). */
    void saveFile();
    /** Writes the shared rig file for the file the player chose: the ".vornpreset" extension is
        forced, and when that names another file than the one chosen and it exists, the player is
        asked before it is replaced. */
    void saveChosen (const juce::File& chosen);
    /** Imports a pasted code, link or XML text. */
    void importText (const juce::String& text);
    /** Stores the creator field's text. */
    void setCreator (const juce::String& text);

    /** `text` cut to its first n characters plus "…" when longer; otherwise unchanged. */
    static juce::String shortShown (const juce::String& text, int n);
    /** The panel's code line: the code's start, two spaces and its rounded size in KB. */
    static juce::String codeLine (const juce::String& code);
    /** The panel's link line: the link without its scheme, shortened, or the too-big notice that
        names what makes it big (`inside`, as insideOf says it). */
    static juce::String linkLine (const juce::String& code, const juce::String& inside);
    /** What a share carries of the player's own files: "your own captures", "your own IRs",
        "your own captures and IRs", or empty when it embeds none. */
    static juce::String insideOf (const juce::ValueTree& share);
    /** What a shared rig file carries: "factory sounds only" or the count of files inside, and
        the captures left out for their licence. */
    static juce::String summaryOf (int embedded, int withheld);
    /** This machine's factory folders, for writing factory files as references and back. */
    static share::FactoryDirs shareDirs();

    /** The rig bar's rig name, or "My Rig" when it shows no rig or an unnamed one. */
    juce::String shareName() const;
    /** The share of the rig on show under `name`, with the stored creator. */
    juce::ValueTree shareTree (const juce::String& name) const;

    PanelTexts panel;
    /** The name fixed when the panel last opened; the panel's actions share under it. */
    juce::String panelName;

    /** Puts text on the system clipboard; tests put their own in place. */
    std::function<void (const juce::String&)> copyText;
    /** Shows a file in the file manager; tests put their own in place. */
    std::function<void (const juce::File&)> reveal;

private:
    /** A message for the player: the panel's status line while it shows, else a toast. */
    void report (const juce::String& text);
    /** Hands a read share to the rig bar's import; a refusal is reported, success closes the panel. */
    void importRead (const share::ReadResult& read, bool fromPanel);
    void setStatus (const juce::String& text);
    void writeShareFile (const juce::File& file);

    VornEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShareFlows)
};

} // namespace vorn::ui
