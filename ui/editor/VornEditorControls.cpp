// The editor's controls: the header buttons, the top bar, the overlays and the top bar's refresh.
#include "VornEditor.h"

#include "engine/Params.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/UndoHistory.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/OpenFiles.h"
#include "ui/editor/TopBarKnob.h"
#include "ui/editor/TopBarText.h"
#include "ui/panels/InterfaceChip.h"

namespace vorn
{

namespace
{
/** A header control the editor owns: entered in the list, made visible and added to its parent. */
template <typename ComponentType>
ComponentType* own (juce::OwnedArray<juce::Component>& owned, juce::Component& parent, ComponentType* c)
{
    // The list takes ownership and deletes the control when the editor goes. The returned pointer
    // is borrowed, so the members that keep one must not delete it.
    owned.add (c);
    parent.addAndMakeVisible (c);
    return c;
}
} // namespace

//==============================================================================
void VornEditor::buildHeaderButtons()
{
    dualButton = own (owned, *root, new juce::TextButton ("DUAL MODE"));
    dualButton->setClickingTogglesState (true);
    dualButton->setBounds (908, 70, 104, 28);
    dualButton->setTooltip ("Dual rig: two pre FX / amp / cab chains (A left, B right) into the shared post FX");
    // The attachment ties the button's toggle state to the parameter in both directions, which is
    // why the button has to toggle itself on a click. Making the attachment also sets the button
    // to the parameter's present value.
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (vornProcessor.apvts, "dualOn", *dualButton));

    // The position in these arrays is the view mode itself: 0 shows A, 1 shows both chains and 2
    // shows B. Texts, bounds and viewButtons must keep the same order.
    const char* const texts[] = { "A", "A+B", "B" };
    const juce::Rectangle<int> bounds[] = { { 1018, 70, 34, 28 }, { 1054, 70, 48, 28 }, { 1104, 70, 34, 28 } };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = new juce::TextButton (texts[i]);
        b->setBounds (bounds[i]);
        b->setTooltip (i == 1 ? juce::String ("Show both chains side by side, with the mixer")
                              : "Edit chain " + b->getButtonText() + " full size");
        b->onClick = [this, i]
        {
            viewMode = i;
            layoutPages();
        };
        // These buttons do not go through own(), because that would make them visible at once.
        // They join the canvas hidden.
        owned.add (b);
        root->addChildComponent (b);
        viewButtons[(size_t) i] = b;
    }
}

// Builds the top bar from left to right, with the panels its buttons open. The click handlers
// reach their targets through the editor's members when they run, so a handler may name a panel
// that is created further down. Whatever is dereferenced during the build itself must already
// exist.
void VornEditor::buildTopBar()
{
    auto& state = vornProcessor.apvts;
    auto knob = [&] (const char* id, juce::Rectangle<int> r, bool bipolar, bool detent, const char* tip)
    {
        // The knob and its attachment go into the editor's lists, so k is a borrowed pointer. A
        // null tip leaves the tooltip unset here: refreshTopBar writes the one for dbWidth, since
        // it depends on mono or stereo.
        auto* k = ui::TopBarKnob::make (id, r, bipolar, detent, state, *root, owned, sliderAttachments);
        if (tip != nullptr)
            k->setTooltip (tip);
        return k;
    };
    auto toggle = [&] (const char* text, const char* id, juce::Rectangle<int> r)
    {
        auto* t = own (owned, *root, new juce::ToggleButton (text));
        t->setClickingTogglesState (true);
        t->setBounds (r);
        buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (state, id, *t));
        return t;
    };

    knob ("inGain", { 14, 12, 56, 51 }, true, false, "INPUT: drive into the rig");

    interfaceChip = own (owned, *root, new ui::InterfaceChip (vornProcessor));
    interfaceChip->setBounds (70, 17, 68, 42);
    interfaceChip->setTooltip ("INPUT SETUP (optional): match VORN's input level to your interface, by picking it or playing for 5 seconds");
    interfaceChip->onClick = [this]
    {
        if (! setupPanel->isVisible())
            openSetupPanel();
        else
        {
            // The chip does not toggle itself, so its light is set by hand wherever the panel
            // opens or closes. The panel's own onClose does the same pair of steps, and a new way
            // of closing it must too.
            setupPanel->setVisible (false);
            interfaceChip->setToggleState (false, juce::dontSendNotification);
        }
    };

    setupPanel = std::make_unique<ui::InterfaceSetupPanel> (vornProcessor);
    setupPanel->setBounds (0, 0, kCanvasW, kCanvasH);
    setupPanel->onClose = [this]
    {
        setupPanel->setVisible (false);
        interfaceChip->setToggleState (false, juce::dontSendNotification);
    };
    // The level test and the tuner say a missing device as the CPU box does.
    setupPanel->noAudioSource = [this] { return audioMissing(); };
    root->addChildComponent (*setupPanel);
    calPrompt = std::make_unique<ui::CalPrompt>();
    // Under the tab row, over the top of the amp's grille: the logo and the tabs stay in view.
    // placeOverCards moves it off the controls of any other page it shows over.
    calPrompt->setTopLeftPosition (60, 130);
    calPrompt->onSetUp = [this] { openSetupPanel(); };
    calPrompt->onNotNow = [this] { calPrompt->setVisible (false); };
    // The watch is attached while the prompt is still hidden, so the first time it is shown
    // already counts as a visibility change and gets it placed.
    calPrompt->addComponentListener (&promptWatch);
    root->addChildComponent (*calPrompt);

    toggle ("ON", "gateOn", { 144, 16, 56, 20 })
        ->setTooltip ("GATE: cuts hiss and hum between notes, on the input, before the pedals and amp. Off is fully off - it will not turn itself back on. The bar next to it shows how much the gate is closing right now");
    toggle ("TRACK", "gateTrack", { 144, 36, 56, 20 })
        ->setTooltip ("TRACK gate: follows your picking. Opens instantly on the pick, snaps shut when you choke a palm mute, and lets notes that ring out fade naturally. Off = classic gate");
    knob ("gateThresh", { 208, 12, 42, 51 }, false, false,
          "THRESHOLD: how loud the guitar must be to open the gate, in dB. Lower (left) = more open, higher (right) = tighter gating. The bar beside it shows how much the gate is closing");
    auto* transpose = knob ("transpose", { 380, 12, 56, 51 }, true, true,
                            "TRANSPOSE: shifts your whole guitar -12 to +12 semitones (left = down, right = up). 0 st = off. Double-click resets to 0 st");
    transpose->setComponentID ("transpose");
    ui::TopBarKnob::installTransposeText (*transpose);

    qualityPopover = std::make_unique<ui::QualityPopover>();
    qualityPopover->setBounds (258, 66, 240, 202);
    root->addChildComponent (*qualityPopover);

    // Makes a button that writes one fixed value to a parameter. FULL and LITE share capQuality,
    // and MONO and STEREO share stereo, so they have no attachment. The click handler keeps id as
    // a bare pointer, so callers must pass a string literal or other text that outlives the
    // button.
    auto popButton = [&] (const char* text, juce::Rectangle<int> r, const char* id, float value, const char* tip)
    {
        auto* b = own (owned, *qualityPopover, new juce::TextButton (text));
        b->setBounds (r);
        b->onClick = [this, id, value] { setParamFromButton (id, value); };
        if (tip != nullptr)
            b->setTooltip (tip);
        return b;
    };
    // Bounds inside the popover count from its own corner: with the popover at 258, 66, this
    // button lands at 272, 112 on the canvas.
    fullButton = popButton ("FULL", { 14, 46, 70, 28 }, "capQuality", 0.0f, "A2 Full: highest accuracy");
    liteButton = popButton ("LITE", { 88, 46, 70, 28 }, "capQuality", 1.0f, "A2 Lite: lighter on CPU");
    oversampleBox = own (owned, *qualityPopover, new juce::ComboBox());
    // Item ids start at 1 because a combo box reserves 0 for "nothing selected".
    oversampleBox->addItemList ({ "Off", "2x", "4x" }, 1);
    oversampleBox->setBounds (14, 96, 96, 28);
    // The attachment must come after the items are added: it picks the entry by scaling the
    // parameter over the number of items, and selects the first one as soon as it is made.
    comboAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (state, "oversample", *oversampleBox));
    monoButton = popButton ("MONO", { 14, 146, 70, 28 }, "stereo", 0.0f, nullptr);
    stereoButton = popButton ("STEREO", { 88, 146, 80, 28 }, "stereo", 1.0f, nullptr);

    qualityButton = own (owned, *root, new juce::TextButton ("FULL  2x  STEREO"));
    qualityButton->setBounds (266, 22, 100, 30);
    qualityButton->setTooltip ("Quality: A2 Full / Lite, oversampling and mono / stereo input. Click to change");
    // The button does not toggle itself; its light is set from the popover's new visibility, so
    // the two agree after each click. Bringing the popover to the front puts it above controls
    // added to the canvas later.
    qualityButton->onClick = [this]
    {
        const bool show = ! qualityPopover->isVisible();
        qualityPopover->setVisible (show);
        if (show)
            qualityPopover->toFront (false);
        qualityButton->setToggleState (show, juce::dontSendNotification);
    };
    // True asks for the mouse events of all nested children as well, so presses on the canvas's
    // controls reach the closer too, not just those on bare canvas.
    root->addMouseListener (&popCloser, true);

    buttonA = own (owned, *root, new juce::TextButton ("A"));
    buttonA->setBounds (510, 22, 31, 30);
    buttonA->setTooltip ("A / B: flip between two complete rig settings to compare them. Shift-click A: copy B into A");
    buttonB = own (owned, *root, new juce::TextButton ("B"));
    buttonB->setBounds (543, 22, 31, 30);
    buttonB->setTooltip ("A / B: flip between two complete rig settings to compare them (B starts as a copy of A). Shift-click B: copy A into B");
    matchButton = own (owned, *root, new juce::TextButton ("MATCH"));
    matchButton->setBounds (578, 22, 44, 30);
    // The rig bar is handed over as a function, not a pointer, because it is created further down:
    // a pointer taken here would be null. Each call looks up the current one.
    abCompare = std::make_unique<ui::AbCompare> (
        vornProcessor, [this] { return rigBar.get(); }, [this] (const juce::String& text) { toast (text); },
        [this] { refreshTopBar(); });
    // Shift is read at the moment of the click. Slot 0 is A and slot 1 is B, the same numbering
    // refreshTopBar uses for the lights.
    const auto shiftHeld = [] { return juce::ModifierKeys::getCurrentModifiers().isShiftDown(); };
    buttonA->onClick = [this, shiftHeld] { abCompare->click (0, shiftHeld()); };
    buttonB->onClick = [this, shiftHeld] { abCompare->click (1, shiftHeld()); };
    matchButton->onClick = [this] { abCompare->toggleMatch(); };

    doublerSwitch = toggle ("ON", "dbOn", { 638, 26, 46, 20 });
    widthKnob = knob ("dbWidth", { 684, 12, 42, 51 }, false, false, nullptr);
    ui::TopBarKnob::installWidthText (*widthKnob);
    knob ("outGain", { 1134, 12, 56, 51 }, true, false, nullptr);

    rigBar = std::make_unique<ui::RigBar> (vornProcessor, *this);
    rigBar->setBounds (732, 0, 396, 64);
    root->addAndMakeVisible (*rigBar);
    // The rig browser covers the canvas while open; its rows act through the rig bar.
    presetMenu = std::make_unique<ui::PresetMenu> (rigBar.get());
    // The browser is declared after the rig bar in the class, so it is destroyed first and the bar
    // pointer held by its calls stays valid for its whole life. Keep that order of members.
    root->addChildComponent (*presetMenu);
    {
        auto* bar = rigBar.get();   // lives as long as the browser: both are the editor's
        auto& calls = presetMenu->calls;
        calls.loadUser = [bar] (const juce::String& rigName) { bar->loadUser (rigName); };
        calls.addCurrentToSetlist = [bar] { return bar->addCurrentToSetlist(); };
        calls.showSetlistEditor = [bar] { bar->showSetlistEditor(); };
        calls.clearSetlist = [bar] { bar->clearSetlist(); };
        calls.saveAs = [bar] { bar->saveAs(); };
        calls.renameRig = [bar] (const juce::String& rigName) { bar->renameRig (rigName); };
        calls.deleteRig = [bar] (const juce::String& rigName) { bar->deleteRig (rigName); };
        // Copies the rig bar's setlist into the browser's own entry type. Each call builds a new
        // list, so the browser has to ask again to see later changes.
        calls.setlist = [bar]
        {
            std::vector<ui::PresetMenu::SetlistEntry> entries;
            for (const auto& entry : bar->setlist())
                entries.push_back ({ entry.kind, entry.index, entry.name });
            return entries;
        };
    }

    undoButton = own (owned, *root, new ui::UndoArrow ("UNDO", false));
    undoButton->setBounds (176, 70, 26, 28);
    undoButton->setTooltip ("Undo the last change (Ctrl-Z)");
    redoButton = own (owned, *root, new ui::UndoArrow ("REDO", true));
    redoButton->setBounds (204, 70, 26, 28);
    redoButton->setTooltip ("Redo (Ctrl-Shift-Z / Ctrl-Y)");
    // Clicking an arrow does not give it the keyboard, so it does not become the target of the
    // keys that follow.
    for (auto* arrow : { undoButton, redoButton })
        arrow->setWantsKeyboardFocus (false);
    undoButton->onClick = [this] { undoEdit(); };
    redoButton->onClick = [this] { redoEdit(); };

    // The history outlives the window: a reopened window takes over the one that exists.
    if (vornProcessor.undoHistory == nullptr)
        vornProcessor.undoHistory = std::make_shared<ui::UndoHistory> (vornProcessor);
    // Both functions hold this window, while the history belongs to the processor and can live
    // longer, so they may be called only while the window exists. The rig bar is again looked up
    // on each call.
    vornProcessor.undoHistory->attach ([this] { return rigBar.get(); }, [this] { refreshUndoArrows(); });

    // As with the popover's closer, true includes nested children, so a press on a knob deep
    // inside a page is marked as the player's.
    root->addMouseListener (&undoTouch, true);
    // Without this the editor could not hold the keyboard focus itself, and keyPressed would
    // depend on some child having it.
    setWantsKeyboardFocus (true);
}

// Shared by the chip and the input prompt. The panel is fitted to the canvas's present size, which
// can differ from the size given when it was built, and refreshed before it shows so that it does
// not appear with old values. The chip is raised after the panel: in the other order the
// full-canvas panel would cover it, and a second click could not close the panel.
void VornEditor::openSetupPanel()
{
    calPrompt->setVisible (false);
    setupPanel->setBounds (root->getLocalBounds());
    setupPanel->refresh();
    setupPanel->toFront (false);
    interfaceChip->toFront (false);
    setupPanel->setVisible (true);
    interfaceChip->setToggleState (true, juce::dontSendNotification);
}

// Writes a plain value as one complete user edit. The begin and end calls bracket it so that a
// host recording automation sees a finished gesture. The value is converted because the parameter
// is set on a 0 to 1 scale. An unknown id does nothing.
void VornEditor::setParamFromButton (const juce::String& id, float plainValue)
{
    if (auto* param = vornProcessor.apvts.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        param->endChangeGesture();
    }
}

// Builds the latency label, the tuner, the about panel, the dialogs and the update notice. It
// needs buildHeaderButtons to have run, because the update notice is given the first view button.
// Panels added later lie in front of earlier ones until something is raised.
void VornEditor::buildOverlays()
{
    auto& state = vornProcessor.apvts;
    // In a plugin host no label is made and latencyLabel stays null, so code that writes to it
    // must check first.
    if (vornProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        latencyLabel = own (owned, *root, new juce::Label());
        latencyLabel->setBounds (96, 68, 78, 32);
        latencyLabel->setFont (ui::VornLookAndFeel::uiFont (10.5f, true));
        latencyLabel->setJustificationType (juce::Justification::centred);
        latencyLabel->setColour (juce::Label::textColourId, juce::Colour (0xffd8dde4));
        latencyLabel->setTooltip ("Round trip: device input + output latency (incl. safety offsets and buffers) + VORN");
    }

    aboutButton = new juce::TextButton ("ABOUT");
    aboutButton->setBounds (1212, 70, 58, 28);
    tunerButton = own (owned, *root, new juce::TextButton ("TUNER"));
    tunerButton->setBounds (1146, 70, 62, 28);
    tunerButton->setClickingTogglesState (true);
    tunerButton->setTooltip ("ZORODAVOVO strobe tuner (mutes the rig while open; MUTE can be turned off)");
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (state, "tunerOn", *tunerButton));

    tuner = std::make_unique<ui::TunerPanel> (vornProcessor);
    // Centred across the canvas: (1280 - 760) / 2 leaves 260 on each side.
    tuner->setBounds ((kCanvasW - 760) / 2, 254, 760, 300);
    // Closing switches the parameter off and does not hide the panel here. The TUNER button is
    // attached to the same parameter, so its light goes out with it. Zero is off on the
    // parameter's 0 to 1 scale.
    tuner->onClose = [this]
    {
        if (auto* on = vornProcessor.apvts.getParameter ("tunerOn"))
            on->setValueNotifyingHost (0.0f);
    };
    tuner->noAudioSource = [this] { return audioMissing(); };
    root->addChildComponent (*tuner);

    aboutButton->setTooltip ("About VORN and attributions for the bundled captures and IRs");
    aboutButton->onClick = [this]
    {
        if (about->isVisible())
            about->setVisible (false);
        else
        {
            about->setVisible (true);
            about->toFront (false);
        }
    };
    // Until this call the button is in no list and has no parent. Its handler uses the about
    // panel, which is created just below, before a click can arrive.
    own (owned, *root, aboutButton);

    about = std::make_unique<ui::AboutPanel>();
    about->setBounds ((kCanvasW - 760) / 2, 144, 760, 560);
    // A setting that was not stored comes back void, which would convert to false. Testing for
    // void first makes tips start switched on, while a stored false still keeps them off.
    const auto tips = RigStore::uiSetting ("showTips");
    applyShowTips (tips.isVoid() || static_cast<bool> (tips));
    // Set without notification, so showing the stored choice does not count as the user changing
    // it and is not written back.
    about->tipsToggle.setToggleState (tips.isVoid() || static_cast<bool> (tips), juce::dontSendNotification);
    about->onClose = [this] { about->setVisible (false); };
    about->onShowTips = [this] (bool on) { showTipsChanged (on); };
    // The about panel is hidden first so that it does not cover the card. The check is needed
    // because the update notice is created after this handler.
    about->onWhatsNew = [this]
    {
        about->setVisible (false);
        if (updateNotice != nullptr)
            updateNotice->openWhatsNew();
    };
    root->addChildComponent (*about);

    nameDialog = std::make_unique<ui::NameDialog>();
    nameDialog->setBounds (0, 0, kCanvasW, kCanvasH);
    root->addChildComponent (*nameDialog);

    sharePanel = std::make_unique<ui::SharePanel>();
    sharePanel->setBounds (0, 0, kCanvasW, kCanvasH);
    root->addChildComponent (*sharePanel);

    update::installProcessorHooks();
    updateNotice = std::make_unique<ui::UpdateNotice> (*root, viewButtons[0], aboutButton);
    refreshUpdateUi();
    updateNotice->startUp();
}

// Each part is checked on its own, so this can be called while the overlays are only partly built.
void VornEditor::refreshUpdateUi()
{
    if (updateNotice != nullptr)
        updateNotice->refresh();
    if (about != nullptr)
        about->refreshUpdate();
}

// The first call creates the hover help, and later calls only switch it. Startup calls this
// directly, because showTipsChanged would also store the setting.
void VornEditor::applyShowTips (bool on)
{
    if (tooltips == nullptr)
        tooltips = std::make_unique<ui::HoverTips> (*this, *root);
    tooltips->setOn (on);
}

void VornEditor::showTipsChanged (bool on)
{
    RigStore::setUiSetting ("showTips", on);
    applyShowTips (on);
}

// Connects this window to handlers that are shared beyond it, so installing replaces those of an
// earlier window. Each holds a safe pointer, which turns null when the editor is deleted; a file
// or failure arriving after that is ignored.
void VornEditor::installOpenFileHandler()
{
    openFileHandler() = [safe = juce::Component::SafePointer<VornEditor> (this)] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->router.filesOpened (juce::StringArray (file.getFullPathName()));
    };
    // A link, folder or manual that could not be opened says so, wherever it was clicked.
    platform::openFailureReporter() = [safe = juce::Component::SafePointer<VornEditor> (this)] (const juce::String& target,
                                                                                            const juce::String& reason)
    {
        if (safe != nullptr)
            safe->toast ("Couldn't open " + target + ": " + reason);
    };

    auto& pending = pendingOpenFiles();
    if (! pending.isEmpty())
    {
        // The waiting files are copied and the shared list is emptied at once, before the delay,
        // so another window opening in the meantime does not route them a second time.
        const auto entries = pending;
        pending.clear();
        // The window may close within these 300 ms, so the delayed call checks its safe pointer as
        // well.
        juce::Timer::callAfterDelay (300, [safe = juce::Component::SafePointer<VornEditor> (this), entries]
        {
            if (safe != nullptr)
                safe->router.filesOpened (entries);
        });
    }
}

//==============================================================================
void VornEditor::refreshTopBar()
{
    if (qualityButton != nullptr)
    {
        const auto text = ui::TopBarText::qualityText (vornProcessor.liveRaw (rp::capQuality),
                                                      vornProcessor.liveRaw (rp::oversample),
                                                      vornProcessor.liveRaw (rp::stereo));
        // The text is replaced only when it differs, so a refresh that changes nothing causes no
        // repaint.
        if (text != qualityButton->getButtonText())
        {
            qualityButton->setButtonText (text);
            qualityButton->repaint();
        }
    }
    if (buttonA != nullptr && buttonB != nullptr)
    {
        // Lit without notification: the lights follow the processor's slot and must not act as
        // clicks on A or B.
        buttonA->setToggleState (vornProcessor.compareSlot == 0, juce::dontSendNotification);
        buttonB->setToggleState (vornProcessor.compareSlot == 1, juce::dontSendNotification);
    }
    if (doublerSwitch != nullptr && widthKnob != nullptr)
    {
        // The raw value is a float, so the switch is read against the midpoint: 0 is mono and 1 is
        // stereo. In mono the doubler's controls are dimmed to 0.4 but stay enabled.
        const bool stereo = vornProcessor.liveRaw (rp::stereo) > 0.5f;
        doublerSwitch->setAlpha (stereo ? 1.0f : 0.4f);
        widthKnob->setAlpha (stereo ? 1.0f : 0.4f);
        const auto tip = ui::TopBarText::doublerTooltip (stereo);
        // Both controls get the same text, so comparing one of them is enough. Their tooltips
        // start empty, and the first refresh fills them.
        if (tip != doublerSwitch->getTooltip())
        {
            doublerSwitch->setTooltip (tip);
            widthKnob->setTooltip (tip);
        }
    }
    if (matchButton != nullptr)
    {
        const bool on = vornProcessor.isMatchOn();
        matchButton->setToggleState (on, juce::dontSendNotification);
        const std::pair<bool, float> match { on, vornProcessor.getRigMatchDb() };
        // The tooltip is rebuilt only when the switch or the level has changed. The starting pair
        // holds -1.0e9 dB, so a first reading of, say, off and 0 dB differs and writes the text;
        // the same reading next time is skipped.
        if (match != matchTipFor)
        {
            matchTipFor = match;
            const auto tip = ui::TopBarText::matchTooltip (match.first, match.second);
            // A level can change without changing the wording, so the finished text is compared
            // too before the tooltip is replaced.
            if (tip != matchButton->getTooltip())
                matchButton->setTooltip (tip);
        }
    }
}

} // namespace vorn
