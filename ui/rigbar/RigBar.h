#pragma once

#include "engine/VornProcessor.h"
#include "engine/rig/RigMatch.h"
#include "engine/rig/RigWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vorn::ui
{

class NameDialog;
class RigBarMenu;

/** The rig bar over the header's right half: which rig plays, whether it was changed since it was
    loaded or saved, stepping through every rig or the player's setlist, and the rig's file actions.

    The bar owns the rig identity on the interface side and mirrors it into the processor's state
    properties "rigName", "rigKind", "rigArtist", "rigArtistUrl" and "rigEdited"; the undo history
    and the A/B compare take and put back snapshots of it. A 125 ms tick tells an edit by comparing
    the processor's state fingerprint with the one taken when the rig was loaded or saved.
    Message thread only. */
class RigBar : public juce::Component,
               public juce::TooltipClient,
               public juce::Timer
{
public:
    /** What the rig bar asks of the window it lives in. The window implements it and outlives the
        rig bar. Optional operations answer false or do nothing by default. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Loads factory rig `index` completely (parameters, captures, IRs) and toasts the outcome. */
        virtual void loadFactoryRig (int index) = 0;
        virtual void toast (const juce::String& text) = 0;
        virtual NameDialog& dialog() = 0;
        virtual void chooseSave (const juce::String& title, const juce::File& suggested,
                                 std::function<void (const juce::File&)> onChosen) = 0;
        virtual void chooseOpen (const juce::String& title, const juce::String& filters,
                                 std::function<void (const juce::File&)> onChosen) = 0;
        /** Opens or closes the rig browser; false when the window has none. */
        virtual bool openPresetMenu() { return false; }
        virtual void shareRigFile() {}
        virtual void importShareRigFile (const juce::File& file) { juce::ignoreUnused (file); }
        virtual void openShare() {}
    };

    /** One rig of the arrows' walk or of the setlist. */
    struct NavEntry
    {
        int kind = 0;        ///< 1 factory rig, 2 user rig
        int index = -1;      ///< the factory rig's number for kind 1; -1 for a user rig
        juce::String name;   ///< the rig's display name

        bool operator== (const NavEntry& other) const
        {
            return kind == other.kind && index == other.index && name == other.name;
        }
    };

    /** The most rigs a setlist holds: a gig's worth that fits the browser's setlist column. */
    static constexpr int kSetlistLimit = 6;
    /** The period of the edited check, ms. */
    static constexpr int kTickMs = 125;
    /** `baseline` of a rig whose stored EDITED flag stands: it never equals a fingerprint. */
    static constexpr const char* kEditedSentinel = "edited";

    RigBar (VornProcessor& processorToShow, Host& windowHost);
    ~RigBar() override;

    //==============================================================================
    // Identity and the edited check.

    /** Re-reads the identity from the processor's state properties (older stored names and kinds
        migrated first); a name the factory table lacks, or an artist rig, becomes an unsaved rig. */
    void readInfo();
    /** Mirrors the identity into the processor's state properties. */
    void storeInfo();
    /** The edited check: follows outside rig changes, lets the state settle after a load, then
        shows EDITED as soon as the fingerprint leaves the baseline. */
    void timerCallback() override;

    /** The identity as a "RIG_ID" snapshot, held in memory by the undo history and the A/B compare. */
    juce::ValueTree identity() const;
    /** Puts a snapshot from identity() back; an invalid or foreign tree changes nothing. */
    void restoreIdentity (const juce::ValueTree& snapshot);

    //==============================================================================
    // Stepping and the setlist. The setlist lives only in the ui setting "setlist" and is read
    // afresh at every use.

    /** The valid setlist entries, at most six; rigs that are gone are left out. */
    std::vector<NavEntry> setlist() const;
    /** Stores the first six entries as the setlist and repaints. */
    void setSetlist (const std::vector<NavEntry>& entries);
    /** Appends the current rig; false without a rig, with a full setlist or when it is listed. */
    bool addCurrentToSetlist();
    /** Swaps entry `index` with entry `index + delta`; nothing when either is outside. */
    void moveInSetlist (int index, int delta);
    void clearSetlist();
    /** The setlist editor menu under the bar's name well. */
    void showSetlistEditor();
    /** Loads the previous (`dir` negative) or next rig of the setlist, or of every rig without one. */
    void step (int dir);

    /** Every rig the arrows walk without a setlist: factory rigs CLEAN, CRUNCH, CHUG, BASS (guitar
        rigs before bass-amp rigs within a group), then the user rigs. */
    static std::vector<NavEntry> fullList();
    /** True when `entry` names the rig on show; an unsaved rig matches nothing. */
    bool isCurrent (const NavEntry& entry) const;
    /** The setlist editor's menu for `entries`: one sub-menu per entry (Load 100+p, Move up 200+p,
        Move down 300+p, Remove 400+p), then "+ Add current rig" (1) and "Clear setlist" (2). */
    juce::PopupMenu setlistEditorMenu (const std::vector<NavEntry>& entries) const;
    /** Carries out item `id` of the menu built from `entries`; true when the editor should open
        again to show the result. */
    bool setlistEditorChosen (int id, const std::vector<NavEntry>& entries);

    //==============================================================================
    // Rig files. Every operation ends with the identity agreeing with what now plays and tells the
    // player the outcome in a toast. A save and a load of a rig with an old match start a loudness
    // measurement 120 ms later on the processor's match worker; its result comes back to the
    // message thread only while the bar lives.

    /** Loads user rig `name` from the rigs folder, makes it the rig on show and toasts the outcome;
        a match measured with the older DI is measured again, and only ever lowered. */
    void loadUser (const juce::String& name);
    /** Loads factory rig `index` through the window; the factory rig on show again goes back to
        the settings it had when it was loaded. */
    void loadFactory (int index);
    /** Stores the current sound as user rig `name`, makes it the rig on show, then measures its
        loudness match and writes it into the file unless the file was written again meanwhile. */
    void doSave (const juce::String& name, bool overwrite);
    /** Asks a name for a copy of the current sound; a taken name asks before replacing it. */
    void saveAs();
    /** Asks a new name for user rig `name`. */
    void renameRig (const juce::String& name);
    /** Asks before moving user rig `name` to the trash; the current sound stays loaded. */
    void deleteRig (const juce::String& name);
    /** Imports a rig file: a shared rig goes to the window's shared-rig import; a rig is stored as a
        user rig under a free name (" (imported)", then " 2", " 3" ... when taken), its embedded
        files unpacked, then loaded. Any other file is refused with a toast. */
    void importFile (const juce::File& file);
    /** Stores a received rig (already mapped to this machine's factory folders) as a user rig
        under a free name (" (<creator>)" or " (shared)", then " 2", " 3" ... when taken), unpacks
        its embedded files, loads it and toasts "Imported \"<name>\"". Returns the reason when it
        was refused, else empty. */
    juce::String importShareTree (const juce::ValueTree& rig, const juce::String& creator);
    /** Picks a rig file to import. */
    void doImport();
    /** Picks where to export the current sound as one ".vornrig" file carrying the player's own
        captures and IRs; factory files stay references. */
    void doExport();

    /** Delay between a save or load and its loudness measurement, so the toast shows first. */
    static constexpr int kMatchDelayMs = 120;
    /** The loudness measurement of rig files; tests put a quick stand-in here. */
    RigMatch::MeasureFound measureMatch = RigMatch::measureFoundInSteps;

    //==============================================================================
    // Drawing, the mouse and the bar's own menus.

    /** The hit areas of the top row; the chevrons' icons share their codes. The name well below
        has none: a click there with no area hit opens the rig browser. */
    enum Icon
    {
        saveArea = 0,
        saveAsArea = 1,
        deleteArea = 3,
        moreArea = 6,
        previousIcon = 7,
        nextIcon = 8,
        shareArea = 9,
        noArea = 10
    };

    /** The area at `p`; an area that does nothing for the rig on show (DELETE of a rig that is not
        the player's own, SAVE of an unchanged rig) counts as none. */
    int hit (juce::Point<float> p) const;
    /** Draws the previous or next chevron with its top-left corner at the area's. */
    void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, bool hovered, bool unused) const;
    /** True inside the name well (x 8 up to the width less 8, y 25 up to 55). */
    bool inNameWell (juce::Point<float> p) const;
    /** The tag at the left of the name well: "SET p/n" while the rig on show is in the setlist,
        else "FACTORY" or "USER", nothing for an unsaved rig. Lit (amber) for a setlist place or a
        user rig. */
    struct Tag
    {
        juce::String text;
        bool lit = false;
    };
    Tag tag() const;
    /** The EDITED explanation while the rig is edited and `p` lies on the name well; else empty. */
    juce::String tooltipAt (juce::Point<int> p) const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;

    /** SAVE AS...: under the SAVE AS text. */
    void showSaveAsMenu();
    /** The three-dot menu. */
    void showMoreMenu();
    /** Rename or delete any saved rig, under the name well; the rig browser's manage action. */
    void showManageMenu();
    /** Every rig in one list under the name well, for when the rig browser does not open. */
    void showClassicList();

    /** What a chosen id does. The lists are the copies the menus were built from: a name is taken
        from them, not from the rigs folder as it is when the item is chosen. */
    void saveAsChosen (int id);
    void moreChosen (int id);
    void manageChosen (int id, const juce::StringArray& userRigs);
    void rigListChosen (int id, const juce::StringArray& userRigs);

    /** Stores the current state as the rig VORN opens on and names it in the settings. */
    void saveAsDefault();

    /** Shows a menu (the bar as target, `screenArea` when not empty) and calls back with the
        chosen id, 0 when dismissed. Tests put their own here to read and answer the menus; by
        default an asynchronous popup menu. */
    std::function<void (const RigBarMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onResult)>
        presentMenu;

    //==============================================================================
    // The identity. The rig browser reads kind, name and factoryIndex to mark the current rig.
    int kind = 0;                  ///< 0 unsaved rig, 1 factory rig, 2 user rig (3: retired artist kind)
    int artistIndex = -1;          ///< carried through identity snapshots only
    juce::String name;             ///< empty when kind is 0
    int factoryIndex = -1;         ///< the factory rig's number for kind 1, else -1
    juce::String baseline;         ///< fingerprint at load or save, or kEditedSentinel
    bool edited = false;           ///< EDITED on show and stored; never with kind 0
    int settleTicks = 0;           ///< ticks left in which the baseline follows the state
    int hover = 10;                ///< the hit area under the mouse; 10 none
    juce::Rectangle<float> editedDot;
    juce::ValueTree snapshot;      ///< the rig's VORN_RIG tree as saved or as it settled; may be invalid

    /** The names the window's share flows know the identity by. */
    juce::String& identityName = name;
    int& identityKind = kind;

private:
    /** Makes a rig the one on show after the bar's own load, save or import. */
    void adopt (int newKind, const juce::String& newName, int newFactoryIndex, const juce::ValueTree& newSnapshot);
    /** The current state becomes the unedited state of the rig on show. */
    void takeNewBaseline();
    void load (const NavEntry& entry);
    /** SAVE is live for an edited rig and for a rig without identity. */
    bool saveActive() const { return edited || kind == 0; }
    void present (const RigBarMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onResult);
    void revealRigsFolder();

    /** Measures `rig` after kMatchDelayMs on the match worker and hands the result to `onFound`
        on the message thread while the bar lives. */
    void measureLater (const juce::ValueTree& rig, std::function<void (RigBar&, const RigMatch::Found&)> onFound);
    /** Counts a write of the user rig file of `rigName`; returns the count after it. */
    int noteWrite (const juce::String& rigName);
    /** Saves a received rig as user rig `rigName` with its embedded files unpacked: how many
        files it brought, and the store's refusal (empty when saved). */
    std::pair<int, juce::String> storeImported (const juce::ValueTree& rig, const juce::String& rigName);
    /** Writes the current sound with the player's own files inside to `target`. */
    void writeExport (const juce::File& chosen, const juce::File& target);
    /** Writes the bar made of each user rig file, keyed by file name: a measurement started by an
        older save must not put an older sound back over a newer one. */
    std::map<juce::String, int> writesOf;

    /** The state fingerprint as it is now: taken again only when the rig moved since the last
        tick, for the tick looks eight times a second and the rig mostly rests. */
    const juce::String& fingerprintNow();

    VornProcessor& processor;
    Host* host;
    RigWatch rigWatch;              ///< whether the rig moved since `lastFingerprint` was taken
    juce::String lastFingerprint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RigBar)
};

} // namespace vorn::ui
