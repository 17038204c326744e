#pragma once

#include "engine/VornProcessor.h"
#include "ui/EditorServices.h"
#include "ui/PageBase.h"
#include "ui/UndoArrow.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/AbCompare.h"
#include "ui/editor/DeviceWatch.h"
#include "ui/editor/FileDropRouter.h"
#include "ui/editor/FocusCarets.h"
#include "ui/editor/HeaderPainter.h"
#include "ui/editor/HeaderReadouts.h"
#include "ui/editor/HoverTips.h"
#include "ui/editor/MidiLearn.h"
#include "ui/editor/QualityPopover.h"
#include "ui/editor/ShareFlows.h"
#include "ui/editor/UpdateNotice.h"
#include "ui/editor/WindowTick.h"
#include "ui/editor/WriteFailureToast.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/CalPrompt.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/TunerPanel.h"
#include "ui/rigbar/DualMixer.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/PresetMenu.h"
#include "ui/rigbar/RigBar.h"
#include "ui/rigbar/SharePanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>

namespace vorn
{

/** The number of editor windows open in this process: the last one to close resets the
    framework's default look. Message thread. */
int& openEditors();

/** The application's editor window: a 1280 x 840 design canvas scaled into the window, with the
    header (meters, status, top bar), six page tabs, the dual A/B view, overlays and toasts. It is
    the host every page and the rig bar talk to, and it routes files dropped on it or opened with
    the application. Message thread only; it reads the audio side through published atomics. */
class VornEditor : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   public ui::EditorServices,
                   public ui::RigBar::Host,
                   public juce::Timer,
                   public juce::ChangeListener
{
public:
    static constexpr int kCanvasW = 1280, kCanvasH = 840;

    explicit VornEditor (VornProcessor& processorToEdit);
    ~VornEditor() override;

    //==============================================================================
    void parentHierarchyChanged() override { windowTick.peerChanged(); }
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** The window hands its keyboard to the editor whenever it gains the focus from the system
        (the first time, it does so whatever was focused before): an open overlay keeps the keys,
        so a dialog's Return and Escape still reach it. */
    void focusGained (FocusChangeType cause) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& paths) override;
    void filesDropped (const juce::StringArray& paths, int x, int y) override;

    // Services for the pages and the rig bar.
    void chooseFile (const juce::String& title, const juce::String& filters,
                     std::function<void (const juce::File&)> onChosen) override;
    void chooseFileAt (const juce::String& title, const juce::File& start, const juce::String& filters,
                       bool forSaving, std::function<void (const juce::File&)> onChosen) override;
    void toast (const juce::String& text) override;
    void askName (const juce::String& title, const juce::String& prompt, const juce::String& initial,
                  const juce::String& okLabel, std::function<void (const juce::String&)> onOk) override;
    void confirm (const juce::String& title, const juce::String& prompt, const juce::String& okLabel,
                  std::function<void()> onOk) override;
    void loadFactoryRig (int index) override;
    bool loadAmpBaseRig (int ampModel) override;
    bool loadFactoryRigByName (const juce::String& name) override;
    bool audioMissing() const override { return noAudio || deviceClosed; }
    ui::NameDialog& dialog() override;
    void chooseSave (const juce::String& title, const juce::File& suggested,
                     std::function<void (const juce::File&)> onChosen) override;
    void chooseOpen (const juce::String& title, const juce::String& filters,
                     std::function<void (const juce::File&)> onChosen) override;
    bool openPresetMenu() override;
    // Sharing (ui/editor/ShareFlows).
    void openShare() override { shareFlows.openShare(); }
    void shareRigFile() override { shareFlows.shareRigFile(); }
    void importShareRigFile (const juce::File& file) override { importShareFile (file); }
    void importShareFile (const juce::File& file) { shareFlows.importShareFile (file); }

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** Shows the current page, or the dual view of it, and places the dual view's parts. */
    void layoutPages();
    /** Puts the toast and the input prompt where they cover none of the controls on show:
        called when either appears and whenever the view changes. */
    void placeOverCards();
    /** Selects a page (clamped into the tabs), lights its tab and ticks it before it shows. */
    void showPage (int index);
    /** Texts, lights and tooltips of the top bar that depend on several values. */
    void refreshTopBar();
    /** The update pill, the ABOUT dot and the about panel follow the update check's answer. */
    void refreshUpdateUi();
    /** The tips switch changed: stores the setting, then shows or removes hover help. */
    void showTipsChanged (bool on);
    /** Undoes or redoes one step of the processor's undo history, committing an edit that is
        still settling first; true when a step was undone or redone. */
    bool undoEdit();
    bool redoEdit();

    /** The smallest window: the header's and status strip's texts stay about 9 px high. */
    static constexpr int kMinW = 1152, kMinH = 756;
    /** The window size the editor opens at: the size it last had on screen ("windowSize" in the
        ui settings, "W x H") when that is within the limits, else the largest that fits the
        screen's user area (none: 1540 x 900), never under the minimum. */
    static juce::Point<int> startSizeFor (const juce::Rectangle<int>* userArea, const juce::String& saved = {});
    /** The canvas scale for a window size: the canvas fits whole, in the top-left corner. */
    static float canvasScale (int width, int height);

    /** The header's values as the canvas paints them now. */
    ui::HeaderPainter::Values headerValues() const;
    /** The window's own part of those values (readouts, view, label, about button, toast). */
    void addEditorValues (ui::HeaderPainter::Values& v) const;

    //==============================================================================
    class Root : public juce::Component
    {
    public:
        explicit Root (VornEditor& e) : editor (e) {}
        ~Root() override {}
        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;

    private:
        VornEditor& editor;
    };

    class DualHover : public juce::MouseListener
    {
    public:
        DualHover (VornEditor& e, bool chainB) : isB (chainB), editor (e) {}
        ~DualHover() override {}
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        const bool isB;

    private:
        VornEditor& editor;
    };

    class DualFrame : public juce::Component
    {
    public:
        explicit DualFrame (VornEditor& e) : editor (e) {}
        ~DualFrame() override {}
        void paint (juce::Graphics& g) override;

    private:
        VornEditor& editor;
    };

    class PopCloser : public juce::MouseListener
    {
    public:
        explicit PopCloser (VornEditor& e) : editor (e) {}
        ~PopCloser() override {}
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        VornEditor& editor;
    };

    /** Finds the input prompt a clear place whenever it comes into view, whoever shows it. */
    class PromptWatch : public juce::ComponentListener
    {
    public:
        explicit PromptWatch (VornEditor& e) : editor (e) {}
        void componentVisibilityChanged (juce::Component& c) override;

    private:
        VornEditor& editor;
    };

    /** Marks the player's presses, releases and wheel turns anywhere on the canvas, so that the
        undo history can tell them from changes that come from elsewhere. */
    class UndoTouch : public juce::MouseListener
    {
    public:
        explicit UndoTouch (VornEditor& e) : editor (e) {}
        ~UndoTouch() override {}
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    private:
        VornEditor& editor;
    };

    //==============================================================================
    // Read by the window's parts and by tests (message thread).
    int canvasH = kCanvasH;
    VornProcessor& vornProcessor;
    ui::VornLookAndFeel lnf;
    juce::SharedResourcePointer<ui::VornLookAndFeel> sharedLnf;
    std::unique_ptr<Root> root;
    juce::OwnedArray<ui::PageBase> pages;
    juce::OwnedArray<juce::TextButton> tabs;
    int currentPage = 0;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<ui::HoverTips> tooltips;   // hover help, while tips are on and the pointer is over the window
    std::unique_ptr<ui::FocusCarets> focusCarets;   // a text field blinks only while it has the keys
    DualHover hoverA { *this, false }, hoverB { *this, true };
    juce::OwnedArray<juce::Component> owned;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachments;
    juce::TextButton* monoButton = nullptr;
    juce::TextButton* stereoButton = nullptr;
    juce::TextButton* fullButton = nullptr;
    juce::TextButton* liteButton = nullptr;
    juce::ComboBox* oversampleBox = nullptr;
    juce::TextButton* qualityButton = nullptr;
    juce::TextButton* buttonA = nullptr;
    juce::TextButton* buttonB = nullptr;
    juce::TextButton* matchButton = nullptr;
    juce::ToggleButton* doublerSwitch = nullptr;
    juce::Slider* widthKnob = nullptr;
    std::unique_ptr<ui::AbCompare> abCompare;
    std::unique_ptr<ui::QualityPopover> qualityPopover;
    PopCloser popCloser { *this };
    std::unique_ptr<ui::InterfaceSetupPanel> setupPanel;
    PromptWatch promptWatch { *this };   // outlives the prompt it listens to
    std::unique_ptr<ui::CalPrompt> calPrompt;
    std::unique_ptr<ui::TunerPanel> tuner;
    UndoTouch undoTouch { *this };
    ui::UndoArrow* undoButton = nullptr;
    ui::UndoArrow* redoButton = nullptr;
    juce::TextButton* tunerButton = nullptr;
    juce::Label* latencyLabel = nullptr;
    std::unique_ptr<ui::AboutPanel> about;
    std::unique_ptr<ui::RigBar> rigBar;
    std::unique_ptr<ui::NameDialog> nameDialog;
    std::unique_ptr<ui::SharePanel> sharePanel;
    ui::ShareFlows shareFlows { *this };
    std::unique_ptr<ui::MidiLearn> midiLearn;        // the right-click menu of parameter-bound controls
    std::unique_ptr<ui::PresetMenu> presetMenu;      // the rig browser, hidden while closed
    juce::TextButton* aboutButton = nullptr;
    juce::OwnedArray<ui::PageBase> pagesB;
    std::unique_ptr<ui::DualMixer> mixer;
    juce::TextButton* dualButton = nullptr;
    std::array<juce::TextButton*, 3> viewButtons {};
    int viewMode = 1;
    bool dualActive = false;
    std::unique_ptr<DualFrame> dualFrame;
    // About 30 ticks a second, from the display's refreshes while the window is on screen; the
    // processor's timer and the rig bar's, the undo history's and the processor's slow pollers
    // ride on it.
    ui::WindowTick windowTick { *this, *this, 33, [this] { timerCallback(); } };

    // Kept by the timer.
    int bufferSize = 0;
    bool deviceClosed = false;   // the standalone's device manager has no device playing
    float fallingIn = 0.0f, fallingOut = 0.0f;   // the meters while no device plays: falling to 0
    double roundTripMs = 0.0;
    int roundTripSamples = 0;
    ui::DeviceWatch deviceWatch;
    juce::int64 lastBlockCount = -1;
    double lastBlockChangeMs = 0.0;
    bool noAudio = true;
    std::array<int, 2> dualAmpPair { -1, -1 };
    juce::String lastAmpCaptureKey;
    ui::HeaderReadouts shownReadouts;   // the moving parts as last repainted
    juce::String chipLook;              // the input setup chip as last repainted
    std::pair<bool, float> matchTipFor { false, -1.0e9f };   // MATCH's tooltip is written for these

    // The toast and the choosers.
    juce::String toastText;
    double toastUntilMs = 0.0;
    juce::Rectangle<int> toastPlace;   // the toast's box clear of the controls on show
    juce::File lastChooserFolder;

    juce::Button* interfaceChip = nullptr;
    std::unique_ptr<ui::UpdateNotice> updateNotice;   // the update pill and the What's new card
    /** Refused settings and full-rig-answer writes, from whichever page or thread, as toasts;
        listening from the start (the window's first settings writes included). */
    ui::WriteFailureToast writeFailureToast { [this] (const juce::String& text) { toast (text); } };

private:
    /** The size the editor last had while it was on screen; stored when it goes. */
    juce::Point<int> shownSize;
    /** The router's view of the window. */
    struct DropHost : ui::FileDropRouter::Host
    {
        explicit DropHost (VornEditor& e) : editor (e) {}
        bool dualActive() const override { return editor.dualActive; }
        int viewMode() const override { return editor.viewMode; }
        int currentPage() const override { return editor.currentPage; }
        int pageCount() const override { return editor.pages.size(); }
        ui::PageBase* page (bool chainB, int index) override;
        juce::Point<int> toPagePoint (bool chainB, int index, juce::Point<int> canvasPoint) override;
        void showPage (int index) override { editor.showPage (index); }
        void importRigFile (const juce::File& file) override;
        void importShareFile (const juce::File& file) override;
        void toast (const juce::String& text) override { editor.toast (text); }
        VornEditor& editor;
    };

    void buildHeaderButtons();
    void buildTopBar();
    void buildOverlays();
    void applyShowTips (bool on);
    void openSetupPanel();
    void installOpenFileHandler();
    void setParamFromButton (const juce::String& id, float plainValue);
    float rawParam (const VornProcessor& p, const juce::String& id) const;
    void closeModalsAndMenus();
    /** Loads a factory rig as the rig on show; false for an index below 0. */
    bool loadFactoryRigWithIdentity (int index);
    bool stepHistory (bool redo);
    void refreshUndoArrows();

    DropHost dropHost { *this };
    ui::FileDropRouter router { dropHost };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornEditor)
};

} // namespace vorn
