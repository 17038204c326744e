#pragma once

#include "engine/VornProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

class NameDialog;

/** The rig bar over the header's right half: the current rig's identity and its file actions.

    This first form carries what the window needs of it (the host interface, the rig identity
    fields, importing a rig file and loading a factory rig); stepping, the setlist and the rig
    files' menus come with the rig browser. Message thread only. */
class RigBar : public juce::Component
{
public:
    /** What the rig bar asks of the window it lives in. The window implements it and outlives the
        rig bar. Optional operations answer false or do nothing by default. */
    class Host
    {
    public:
        virtual ~Host() = default;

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

    RigBar (VornProcessor& processorToShow, Host& windowHost);
    ~RigBar() override;

    /** Imports a rig file: a shared rig goes to the window's shared-rig import; a rig is stored as a
        user rig (" (imported)" added when the name is taken), its embedded files unpacked, then
        loaded. Any other file is refused with a toast. */
    void importFile (const juce::File& file);
    /** Loads a factory rig through the window and makes it the rig on show. */
    void loadFactory (int index);
    /** Stores a received rig (already mapped to this machine's factory folders) as a user rig
        under a free name, unpacks its embedded files, loads it and toasts "Imported \"<name>\"".
        Returns the reason when the store refused it, else empty. */
    juce::String importShareTree (const juce::ValueTree& rig, const juce::String& creator);

    /** The identity as a "RIG_ID" snapshot, held in memory by the undo history and the A/B compare. */
    juce::ValueTree identity() const;
    /** Puts a snapshot from identity() back; an invalid or foreign tree changes nothing. */
    void restoreIdentity (const juce::ValueTree& snapshot);
    /** Shows the identity now rather than at the next tick. */
    void timerCallback();

    void paint (juce::Graphics& g) override;

    juce::String identityName;
    int identityKind = 0;   // 0 none, 1 factory rig, 2 user rig

private:
    VornProcessor& processor;
    Host& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RigBar)
};

} // namespace vorn::ui
