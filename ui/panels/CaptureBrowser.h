#pragma once

#include "engine/VornProcessor.h"
#include "ui/EditorServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vorn::ui
{

/** The capture audition panel of the amp page (420 x 520): lists the ".nam" captures of one of the
    player's folders (sub-folders included) and plays any of them on the CAPTURE amp at a click or
    an arrow key. The first audition keeps a snapshot of the rig's capture state; KEEP makes the
    heard capture part of the rig; RESTORE, closing, or the panel going away with its window puts
    the snapshot back.

    Parsing and probing a capture takes long, so a loader thread of the panel's own prepares it and
    posts the result back; only the newest request is ever committed. Message thread only, except
    for Loader::run. Nothing here touches the audio thread: the slot hands the committed model over
    on its own. */
class CaptureBrowser : public juce::Component,
                       public juce::ListBoxModel
{
public:
    /** The file list; arrow keys, Escape and Return go to the browser first. */
    class List : public juce::ListBox
    {
    public:
        explicit List (CaptureBrowser& owner);
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        CaptureBrowser* browser;
    };

    /** Prepares captures off the message thread. The one-slot request box under `lock` is the only
        state it shares with the message thread besides the `busy` and `alive` flags, which it owns
        with the browser; newer requests overwrite older ones that were not taken yet. It never
        touches the browser itself, so a loader the closing browser stops waiting for can finish
        its prepare after the browser has gone; it then deletes itself on the message thread. */
    class Loader : public juce::Thread
    {
    public:
        Loader (CaptureBrowser& owner, VornProcessor& processor, std::shared_ptr<std::atomic<bool>> alive,
                std::shared_ptr<std::atomic<bool>> busy);
        void run() override;
        /** Message thread, once the browser stopped waiting: true when the loader now deletes
            itself after its run ends; false when it had ended already (the caller deletes it). */
        bool abandon();

        VornProcessor* processor;
        std::shared_ptr<std::atomic<bool>> alive;
        std::shared_ptr<std::atomic<bool>> busy;
        CaptureBrowser* browser;   // read only on the message thread, while `alive` holds
        juce::CriticalSection lock;
        // Guarded by lock: written by the message thread, taken by the loader.
        juce::String path;
        bool restoreRequest = false;
        bool hasRequest = false;
        int requestNumber = 0;
        bool ended = false;        // guarded by lock: the run has finished
        bool abandoned = false;    // guarded by lock: nobody waits; the loader deletes itself

        /** Test hook, loader thread: called with the path after a request was taken and before
            its prepare. Empty in the application. */
        std::function<void (const juce::String&)> preparingForTests;
    };

    CaptureBrowser (VornProcessor& processor, EditorServices& services);
    ~CaptureBrowser() override;

    /** Rescans the folder and rebuilds the list, the selection, the folder button and the status. */
    void refresh();
    /** Selects a row and starts an audition of its capture; rows outside the list are ignored. */
    void selectAndAudition (int row);
    /** Makes the heard capture part of the rig (marks it edited); only during an audition. */
    void keep();
    /** Puts the rig's capture state from before the audition back; only during an audition. */
    void restore();
    /** Arrow keys step and audition (wrapping), Escape restores and asks to close. True when handled. */
    bool auditionKey (const juce::KeyPress& key);

    /** Applies one posted loader result (message thread). */
    void commitResult (int number, const juce::File& file, bool isRestore, NamSlot::Prepared&& prepared);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void returnKeyPressed (int row) override;
    /** The row's whole text, for the hover tip of a row that shows it cut. */
    juce::String getTooltipForRow (int row) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Gives the list the keyboard focus when it is on screen. */
    void focusList();
    /** What choosing a folder in the dialog does: browse it, remember it, and give the list the keys. */
    void useFolder (const juce::File& chosen);
    bool keyPressed (const juce::KeyPress& key) override;

    /** The row's text: the path below the folder with forward slashes and no ".nam". */
    juce::String rowText (int row) const;

    std::function<void()> onClose;

    VornProcessor& processor;
    std::unique_ptr<List> list;
    juce::TextButton folderButton { "CHOOSE FOLDER" }, prevButton { "<" }, nextButton { ">" },
        keepButton { "KEEP" }, restoreButton { "RESTORE" }, closeButton;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File folder;
    juce::File auditionFile;                 // the capture the browser committed last; none when empty
    juce::Array<juce::File> files;           // at most kMaxFiles: the scan's own bound
    bool truncated = false;
    int currentRow = -1;
    juce::String status;
    /** The rig's capture state from before the audition, kept in the processor so that a rig
        written during the audition holds it; valid only while auditioning. */
    VornProcessor::CaptureAuditionSnapshot& snapshot = processor.rigCaptureUnderAudition;
    bool heard = false;                      // a heard capture replaced the snapshot's since it was taken
    std::shared_ptr<std::atomic<bool>> busyFlag = std::make_shared<std::atomic<bool>> (false);
    std::atomic<bool>& busy = *busyFlag;     // written by the loader while it prepares
    bool pending = false;                    // a request's result has not been handled yet
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<Loader> loader;

    static constexpr int kMaxFiles = VornProcessor::kMaxFolderCaptures;
    /** How long closing waits for a prepare in progress (ms) before leaving the loader to finish
        on its own; tests shorten it. */
    static inline int closeWaitMs = 10000;

private:
    void chooseFolder();
    void step (int direction);
    /** Hands a request to the loader and wakes it. */
    void request (const juce::String& path, bool isRestore);
    /** Ends an audition: the snapshot and the heard file are forgotten; returns the old snapshot. */
    VornProcessor::CaptureAuditionSnapshot takeSnapshot();
    /** The step every state change ends with: KEEP and RESTORE follow the snapshot, "<" and ">"
        the list, and the panel repaints. */
    void update();
    /** The capture the amp slot plays, or an empty File. */
    juce::File slotCapture() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureBrowser)
};

} // namespace vorn::ui
