#include "VornEditor.h"

#include "engine/AudioThreadNews.h"
#include "engine/CabLogger.h"
#include "engine/CaptureCatalog.h"
#include "engine/Params.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/ControlFocus.h"
#include "ui/UiClock.h"
#include "ui/UndoHistory.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/ClearPlace.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/DisplayRefresh.h"
#include "ui/editor/DualFramePainter.h"
#include "ui/editor/DualHoverTip.h"
#include "ui/editor/OpenFiles.h"
#include "ui/editor/StandIn.h"
#include "ui/editor/TopBarKnob.h"
#include "ui/editor/TopBarText.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/post/PostPage.h"
#include "ui/pages/PracticePage.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/panels/InterfaceChip.h"

namespace vorn
{

namespace
{
    const char* const kTabLabels[] = { "AMP", "PRE FX", "CAB", "EQ", "POST FX", "PRACTICE" };
    constexpr int kAmpPage = 0, kPreFxPage = 1, kCabPage = 2, kEqPage = 3, kPostPage = 4, kPracticePage = 5;

    /** The page under tab `index` (0 .. 5) for the chain `chain` edits (chain B has the first three). */
    ui::PageBase* makePage (int index, VornProcessor& chain, ui::EditorServices& services)
    {
        switch (index)
        {
            case kAmpPage: return new ui::AmpPage (chain, services);
            case kPreFxPage: return new ui::PreFxPage (chain, services);
            case kCabPage: return new ui::CabPage (chain, services);
            case kEqPage: return new ui::EqPage (chain, services);
            case kPostPage: return new ui::PostPage (chain, services);
            default: return new ui::PracticePage (chain, services);
        }
    }

    /** A header control the editor owns: entered in the list, made visible and added to its parent. */
    template <typename ComponentType>
    ComponentType* own (juce::OwnedArray<juce::Component>& owned, juce::Component& parent, ComponentType* c)
    {
        owned.add (c);
        parent.addAndMakeVisible (c);
        return c;
    }

    int clampedModel (float raw) { return juce::jlimit (0, 4, (int) raw); }
}

//==============================================================================
VornEditor::VornEditor (VornProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), vornProcessor (processorToEdit)
{
    // The device buffer's first default, once per standalone settings file.
    ui::DeviceWatch::applyStartDefault (vornProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);

    // Inside the window everything draws with the editor's own look; menus and alerts that live
    // outside its component tree draw with the shared one.
    setLookAndFeel (&lnf);
    ++openEditors();
    juce::LookAndFeel::setDefaultLookAndFeel (&sharedLnf.get());

    root = std::make_unique<Root> (*this);
    root->setBounds (0, 0, kCanvasW, kCanvasH);
    addAndMakeVisible (*root);

    for (int i = 0; i < 6; ++i)
    {
        auto* page = pages.add (makePage (i, vornProcessor, *this));
        page->setName (kTabLabels[i]);   // what screen readers announce
        page->setBounds (0, 104, kCanvasW, 720);
        root->addChildComponent (page);

        auto* tab = tabs.add (new juce::TextButton (kTabLabels[i]));
        tab->setBounds (236 + 112 * i, 70, 106, 28);
        tab->onClick = [this, i] { showPage (i); };
        root->addAndMakeVisible (tab);
    }

    if (vornProcessor.chainB != nullptr)
    {
        for (int i = 0; i < 3; ++i)
        {
            auto* page = pagesB.add (makePage (i, *vornProcessor.chainB, *this));
            page->setBounds (0, 104, kCanvasW, 720);
            root->addChildComponent (page);
            page->addMouseListener (&hoverB, true);
            pages[i]->addMouseListener (&hoverA, true);
        }
        mixer = std::make_unique<ui::DualMixer> (vornProcessor, *this);
        mixer->setBounds (0, 490, kCanvasW, 334);
        root->addChildComponent (*mixer);

        dualFrame = std::make_unique<DualFrame> (*this);
        dualFrame->setInterceptsMouseClicks (false, false);
        root->addAndMakeVisible (*dualFrame);
    }

    buildHeaderButtons();
    buildTopBar();
    buildOverlays();

    showPage (0);

    vornProcessor.addChangeListener (this);
    midiLearn = std::make_unique<ui::MidiLearn> (*this, vornProcessor, *root, pagesB, *this);
    root->addMouseListener (midiLearn.get(), true);

    vornProcessor.onMidiStatus = [safe = juce::Component::SafePointer<VornEditor> (this)] (const juce::String& text)
    {
        if (safe != nullptr && text.isNotEmpty())
            safe->toast (text);
    };

    // Everything is built: from here on a click on a control leaves the keys with the window.
    ui::ControlFocus::release (*root);

    setResizable (true, true);
    setResizeLimits (kMinW, kMinH, 2560, 1680);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) kCanvasW / (double) kCanvasH);

    ui::DisplayRefresh::fillUnreported();   // before the window is placed, which reads the rate
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto size = startSizeFor (display != nullptr ? &display->userArea : nullptr,
                                    RigStore::uiSetting ("windowSize").toString());
    setSize (size.x, size.y);

    // The press pads' shared clock and the practice page's timer rest likewise: the tick steps them.
    ui::PressButton::driveFromWindowTick (true);
    if (auto* practice = dynamic_cast<ui::PracticePage*> (pages[kPracticePage]))
        practice->takeWindowTicks();
    focusCarets = std::make_unique<ui::FocusCarets> (*this);
    focusCarets->hideUnfocused();
    windowTick.start();
    // The slow pollers wake the event loop on their own no more: the tick runs them, the
    // processor's own 66 ms timer among them.
    windowTick.ride (vornProcessor, VornProcessor::kTimerMs);
    windowTick.ride (*rigBar, ui::RigBar::kTickMs);
    if (vornProcessor.undoHistory != nullptr)
        windowTick.ride (*vornProcessor.undoHistory, ui::UndoHistory::kPollMs);
    if (vornProcessor.audioThreadNews != nullptr)
    {
        // While the audio runs it looks on every refresh (at least every 16.7 ms at 60 Hz); at
        // rest at its own idle period, from the tick.
        windowTick.rideRefreshes (*vornProcessor.audioThreadNews, AudioThreadNews::kPeriodMs);
        windowTick.ride (*vornProcessor.audioThreadNews, AudioThreadNews::kIdlePeriodMs);
    }
    if (vornProcessor.cabLogger != nullptr)
        windowTick.ride (*vornProcessor.cabLogger, VornProcessor::CabLogger::kPeriodMs);
    installOpenFileHandler();
}

VornEditor::~VornEditor()
{
    stopTimer();
    // The processor's pollers go on without a window.
    if (vornProcessor.audioThreadNews != nullptr)
        windowTick.release (*vornProcessor.audioThreadNews);
    if (vornProcessor.cabLogger != nullptr)
        windowTick.release (*vornProcessor.cabLogger);
    if (vornProcessor.undoHistory != nullptr)
        windowTick.release (*vornProcessor.undoHistory);
    windowTick.release (*rigBar);
    windowTick.release (vornProcessor);
    ui::PressButton::driveFromWindowTick (false);
    openFileHandler() = nullptr;
    platform::openFailureReporter() = nullptr;
    vornProcessor.onMidiStatus = nullptr;
    root->removeMouseListener (&popCloser);
    root->removeMouseListener (midiLearn.get());
    root->removeMouseListener (&undoTouch);
    // An edit still settling when the window closes is kept as a step.
    if (vornProcessor.undoHistory != nullptr)
        vornProcessor.undoHistory->detach();
    vornProcessor.removeChangeListener (this);
    --openEditors();
    if (shownSize.x > 0)
        RigStore::setUiSetting ("windowSize", juce::String (shownSize.x) + " x " + juce::String (shownSize.y));

    closeModalsAndMenus();
    chooser.reset();
    // A focused child destroyed with the members below would hand the focus to this editor,
    // whose focusGained would then look at overlays already gone.
    giveAwayKeyboardFocus();

    if (openEditors() == 0 && &juce::LookAndFeel::getDefaultLookAndFeel() == &sharedLnf.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void VornEditor::closeModalsAndMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();

    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents() - 1; i >= 0; --i)
    {
        auto* c = modal.getModalComponent (i);
        if (c == nullptr)
            continue;
        const bool ours = isParentOf (c) || &c->getLookAndFeel() == &lnf
                          || (openEditors() == 0 && &c->getLookAndFeel() == &sharedLnf.get());
        if (ours)
            c->exitModalState (0);
    }
}

int& openEditors()
{
    static int count = 0;
    return count;
}

juce::Point<int> VornEditor::startSizeFor (const juce::Rectangle<int>* userArea, const juce::String& saved)
{
    const auto w = saved.upToFirstOccurrenceOf ("x", false, false).trim();
    const auto h = saved.fromFirstOccurrenceOf ("x", false, false).trim();
    if (w.containsOnly ("0123456789") && h.containsOnly ("0123456789") && w.length() <= 5 && h.length() <= 5)
    {
        const int savedW = w.getIntValue(), savedH = h.getIntValue();
        if (savedW >= kMinW && savedH >= kMinH && savedW <= 2560 && savedH <= 1680)
            return { savedW, savedH };
    }
    const double availW = userArea != nullptr ? userArea->getWidth() - 60.0 : 1540.0;
    const double availH = userArea != nullptr ? userArea->getHeight() - 100.0 : 900.0;
    const double s = juce::jlimit ((double) kMinW / kCanvasW, 1.0, std::min (availW / kCanvasW, availH / kCanvasH));
    return { (int) (kCanvasW * s + 1.0e-9), (int) (kCanvasH * s + 1.0e-9) };
}

float VornEditor::canvasScale (int width, int height)
{
    return std::min ((float) width / (float) kCanvasW, (float) height / (float) kCanvasH);
}

//==============================================================================
void VornEditor::paint (juce::Graphics& g)
{
    g.fillAll (ui::colours::bg);
}

void VornEditor::resized()
{
    if (isShowing())
        shownSize = { getWidth(), getHeight() };
    canvasH = kCanvasH;
    if (root->getHeight() != kCanvasH)
    {
        root->setBounds (root->getX(), root->getY(), kCanvasW, kCanvasH);
        if (nameDialog != nullptr)
            nameDialog->setBounds (0, 0, kCanvasW, kCanvasH);
        layoutPages();
    }
    const float s = canvasScale (getWidth(), getHeight());
    root->setTransform (juce::AffineTransform::scale (s, s));
}

void VornEditor::showPage (int index)
{
    currentPage = juce::jlimit (0, pages.size() - 1, index);
    for (int j = 0; j < pages.size(); ++j)
    {
        pages[j]->setVisible (j == currentPage);
        tabs[j]->setToggleState (j == currentPage, juce::dontSendNotification);
    }
    pages[currentPage]->tick();
    layoutPages();
}

void VornEditor::layoutPages()
{
    dualActive = rawParam (vornProcessor, "dualOn") > 0.5f && pagesB.size() == 3;
    for (int i = 0; i < 3; ++i)
        if (viewButtons[(size_t) i] != nullptr)
        {
            viewButtons[(size_t) i]->setVisible (dualActive);
            viewButtons[(size_t) i]->setToggleState (i == viewMode, juce::dontSendNotification);
        }
    // The update notice takes the view buttons' place while they are hidden.
    refreshUpdateUi();

    for (int j = 0; j < pages.size(); ++j)
    {
        pages[j]->setTransform ({});
        pages[j]->setVisible (j == currentPage);
        pages[j]->setBounds (0, 104, kCanvasW, 720);
    }
    for (auto* page : pagesB)
    {
        page->setVisible (false);
        page->setTransform ({});
    }
    if (dualFrame != nullptr)
    {
        dualFrame->setBounds (0, 0, kCanvasW, canvasH);
        dualFrame->repaint();
    }
    if (tuner != nullptr)
        tuner->setBounds ((kCanvasW - tuner->getWidth()) / 2, 254, tuner->getWidth(), tuner->getHeight());
    if (mixer != nullptr)
        mixer->setVisible (false);

    if (! (dualActive && currentPage < 3))
    {
        placeOverCards();
        return;
    }

    auto* a = pages[currentPage];
    auto* b = pagesB[currentPage];
    if (viewMode == 0)
    {
        a->setVisible (true);
    }
    else if (viewMode == 2)
    {
        a->setVisible (false);
        b->setVisible (true);
    }
    else
    {
        a->setVisible (true);
        b->setVisible (true);
        a->setTransform (juce::AffineTransform::scale (0.5f).translated (0.0f, 74.0f));
        b->setTransform (juce::AffineTransform::scale (0.5f).translated (640.0f, 74.0f));
        mixer->setBounds (0, 490, kCanvasW, 334);
        mixer->setVisible (true);
        mixer->nameA = ampNames()[clampedModel (rawParam (vornProcessor, "ampModel"))];
        mixer->nameB = ampNames()[clampedModel (rawParam (*vornProcessor.chainB, "ampModel"))];
        mixer->repaint();
    }
    placeOverCards();
}

void VornEditor::placeOverCards()
{
    const bool promptShown = calPrompt != nullptr && calPrompt->isVisible();
    const bool toastShown = toastText.isNotEmpty() && ui::UiClock::nowMs() < toastUntilMs;
    if (root == nullptr || ! (promptShown || toastShown))
        return;
    juce::Array<juce::Component*> shown;
    for (auto* page : pages)
        shown.add (page);
    for (auto* page : pagesB)
        shown.add (page);
    shown.add (mixer.get());
    auto taken = ui::ClearPlace::footprint (*root, shown);
    const auto area = juce::Rectangle<int> (0, 104, kCanvasW, canvasH - 16 - 104).reduced (4);

    if (promptShown)
    {
        // Under the tab row at the left, where the amp's grille leaves it clear of every knob.
        const juce::Point<int> usual { 60 + calPrompt->getWidth() / 2, 130 + calPrompt->getHeight() / 2 };
        const auto box = ui::ClearPlace::find ({ { calPrompt->getWidth(), calPrompt->getHeight(), 1 } }, usual, area, taken);
        if (! box.isEmpty())
            calPrompt->setTopLeftPosition (box.getPosition());
        taken.push_back ({ calPrompt->getBounds(), ui::ClearPlace::kCard });
    }
    toastPlace = {};
    if (toastShown)
    {
        // Where the toast usually goes: the amp page's free band, else near the bottom.
        ui::HeaderPainter::Values v;
        addEditorValues (v);
        v.toastPlace = {};
        const auto usual = ui::HeaderPainter::toastArea (v).getCentre();
        std::vector<ui::ClearPlace::Shape> shapes;
        for (const auto& [box, lines] : ui::HeaderPainter::toastShapes (ui::HeaderPainter::toastTextWidth (toastText)))
            shapes.push_back ({ box.getWidth(), box.getHeight(), lines });
        toastPlace = ui::ClearPlace::find (shapes, usual, area, taken);
    }
}

float VornEditor::rawParam (const VornProcessor& p, const juce::String& id) const
{
    if (auto* value = p.apvts.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}

//==============================================================================
void VornEditor::buildHeaderButtons()
{
    dualButton = own (owned, *root, new juce::TextButton ("DUAL MODE"));
    dualButton->setClickingTogglesState (true);
    dualButton->setBounds (908, 70, 104, 28);
    dualButton->setTooltip ("Dual rig: two pre FX / amp / cab chains (A left, B right) into the shared post FX");
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (vornProcessor.apvts, "dualOn", *dualButton));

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
        owned.add (b);
        root->addChildComponent (b);
        viewButtons[(size_t) i] = b;
    }
}

void VornEditor::buildTopBar()
{
    auto& state = vornProcessor.apvts;
    auto knob = [&] (const char* id, juce::Rectangle<int> r, bool bipolar, bool detent, const char* tip)
    {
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

    auto popButton = [&] (const char* text, juce::Rectangle<int> r, const char* id, float value, const char* tip)
    {
        auto* b = own (owned, *qualityPopover, new juce::TextButton (text));
        b->setBounds (r);
        b->onClick = [this, id, value] { setParamFromButton (id, value); };
        if (tip != nullptr)
            b->setTooltip (tip);
        return b;
    };
    fullButton = popButton ("FULL", { 14, 46, 70, 28 }, "capQuality", 0.0f, "A2 Full: highest accuracy");
    liteButton = popButton ("LITE", { 88, 46, 70, 28 }, "capQuality", 1.0f, "A2 Lite: lighter on CPU");
    oversampleBox = own (owned, *qualityPopover, new juce::ComboBox());
    oversampleBox->addItemList ({ "Off", "2x", "4x" }, 1);
    oversampleBox->setBounds (14, 96, 96, 28);
    comboAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (state, "oversample", *oversampleBox));
    monoButton = popButton ("MONO", { 14, 146, 70, 28 }, "stereo", 0.0f, nullptr);
    stereoButton = popButton ("STEREO", { 88, 146, 80, 28 }, "stereo", 1.0f, nullptr);

    qualityButton = own (owned, *root, new juce::TextButton ("FULL  2x  STEREO"));
    qualityButton->setBounds (266, 22, 100, 30);
    qualityButton->setTooltip ("Quality: A2 Full / Lite, oversampling and mono / stereo input. Click to change");
    qualityButton->onClick = [this]
    {
        const bool show = ! qualityPopover->isVisible();
        qualityPopover->setVisible (show);
        if (show)
            qualityPopover->toFront (false);
        qualityButton->setToggleState (show, juce::dontSendNotification);
    };
    root->addMouseListener (&popCloser, true);

    buttonA = own (owned, *root, new juce::TextButton ("A"));
    buttonA->setBounds (510, 22, 31, 30);
    buttonA->setTooltip ("A / B: flip between two complete rig settings to compare them. Shift-click A: copy B into A");
    buttonB = own (owned, *root, new juce::TextButton ("B"));
    buttonB->setBounds (543, 22, 31, 30);
    buttonB->setTooltip ("A / B: flip between two complete rig settings to compare them (B starts as a copy of A). Shift-click B: copy A into B");
    matchButton = own (owned, *root, new juce::TextButton ("MATCH"));
    matchButton->setBounds (578, 22, 44, 30);
    abCompare = std::make_unique<ui::AbCompare> (
        vornProcessor, [this] { return rigBar.get(); }, [this] (const juce::String& text) { toast (text); },
        [this] { refreshTopBar(); });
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
    for (auto* arrow : { undoButton, redoButton })
        arrow->setWantsKeyboardFocus (false);
    undoButton->onClick = [this] { undoEdit(); };
    redoButton->onClick = [this] { redoEdit(); };

    // The history outlives the window: a reopened window takes over the one that exists.
    if (vornProcessor.undoHistory == nullptr)
        vornProcessor.undoHistory = std::make_shared<ui::UndoHistory> (vornProcessor);
    vornProcessor.undoHistory->attach ([this] { return rigBar.get(); }, [this] { refreshUndoArrows(); });

    root->addMouseListener (&undoTouch, true);
    setWantsKeyboardFocus (true);
}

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

void VornEditor::setParamFromButton (const juce::String& id, float plainValue)
{
    if (auto* param = vornProcessor.apvts.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        param->endChangeGesture();
    }
}

void VornEditor::buildOverlays()
{
    auto& state = vornProcessor.apvts;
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
    tuner->setBounds ((kCanvasW - 760) / 2, 254, 760, 300);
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
    own (owned, *root, aboutButton);

    about = std::make_unique<ui::AboutPanel>();
    about->setBounds ((kCanvasW - 760) / 2, 144, 760, 560);
    const auto tips = RigStore::uiSetting ("showTips");
    applyShowTips (tips.isVoid() || static_cast<bool> (tips));
    about->tipsToggle.setToggleState (tips.isVoid() || static_cast<bool> (tips), juce::dontSendNotification);
    about->onClose = [this] { about->setVisible (false); };
    about->onShowTips = [this] (bool on) { showTipsChanged (on); };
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

void VornEditor::refreshUpdateUi()
{
    if (updateNotice != nullptr)
        updateNotice->refresh();
    if (about != nullptr)
        about->refreshUpdate();
}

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
        const auto entries = pending;
        pending.clear();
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
        if (text != qualityButton->getButtonText())
        {
            qualityButton->setButtonText (text);
            qualityButton->repaint();
        }
    }
    if (buttonA != nullptr && buttonB != nullptr)
    {
        buttonA->setToggleState (vornProcessor.compareSlot == 0, juce::dontSendNotification);
        buttonB->setToggleState (vornProcessor.compareSlot == 1, juce::dontSendNotification);
    }
    if (doublerSwitch != nullptr && widthKnob != nullptr)
    {
        const bool stereo = vornProcessor.liveRaw (rp::stereo) > 0.5f;
        doublerSwitch->setAlpha (stereo ? 1.0f : 0.4f);
        widthKnob->setAlpha (stereo ? 1.0f : 0.4f);
        const auto tip = ui::TopBarText::doublerTooltip (stereo);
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
        if (match != matchTipFor)
        {
            matchTipFor = match;
            const auto tip = ui::TopBarText::matchTooltip (match.first, match.second);
            if (tip != matchButton->getTooltip())
                matchButton->setTooltip (tip);
        }
    }
}

//==============================================================================
void VornEditor::timerCallback()
{
    // 0. The pollers that ride on the tick, the processor's timer work first among them.
    windowTick.runRiders();

    // 1. A notice the processor left while no window could show it.
    if (vornProcessor.pendingNotice.isNotEmpty())
    {
        const auto notice = vornProcessor.pendingNotice;
        vornProcessor.pendingNotice.clear();
        toast (notice);
    }

    // 10. "NO AUDIO" when the audio callback has stopped for more than half a second; read
    //     before the device duty, which shows a device whose callback stopped as absent.
    const auto count = (juce::int64) vornProcessor.processedBlocks.load (std::memory_order_relaxed);
    const double now = ui::UiClock::nowMs();
    if (count != lastBlockCount)
    {
        lastBlockCount = count;
        lastBlockChangeMs = now;
    }
    noAudio = now - lastBlockChangeMs > 500.0;

    // 2. The audio device: buffer default, round trip, log line and latency readout.
    if (latencyLabel != nullptr)
    {
        // A device that stopped playing shows no figures: no rate, buffer or round trip.
        const auto device = deviceWatch.tick (vornProcessor.getLatencySamples(), ! noAudio);
        bufferSize = device.bufferSize;
        deviceClosed = device.hasManager && ! device.hasDevice;
        roundTripMs = device.roundTripMs;
        roundTripSamples = device.roundTripSamples;
        if (device.labelChanged)
        {
            latencyLabel->setText (device.labelText, juce::dontSendNotification);
            latencyLabel->setTooltip (device.tooltip);
        }
    }

    // The meters hold the last levels the audio thread published; with no device playing they
    // fall to nothing instead of freezing there (about 6 dB a tick).
    if (deviceClosed)
    {
        fallingIn = fallingIn > 1.0e-4f ? fallingIn * 0.5f : 0.0f;
        fallingOut = fallingOut > 1.0e-4f ? fallingOut * 0.5f : 0.0f;
    }
    else
    {
        fallingIn = vornProcessor.inputPeak.load (std::memory_order_relaxed);
        fallingOut = vornProcessor.outputPeak.load (std::memory_order_relaxed);
    }

    // 2b. Hover help rests with the pointer.
    if (tooltips != nullptr)
        tooltips->tick (juce::Time::getMillisecondCounterHiRes());

    // 3. Every chain A page, shown or not; a hidden one dims its knobs only when it is shown.
    for (auto* page : pages)
        page->tick (page->isVisible());
    ui::PressButton::stepAll();   // every press pad's light, chain B's included

    // 4-5. The dual switch and the amp names over the two halves.
    const bool on = vornProcessor.liveRaw (rp::dualOn) > 0.5f;
    bool namesDue = on;
    if (on != dualActive)
    {
        if (on)
            viewMode = 1;
        layoutPages();
        namesDue = dualActive;
    }
    if (namesDue && vornProcessor.chainB != nullptr)
    {
        const std::array<int, 2> pair { clampedModel (vornProcessor.liveRaw (rp::ampModel)),
                                        clampedModel (vornProcessor.chainB->liveRaw (rp::ampModel)) };
        if (pair != dualAmpPair)
        {
            dualAmpPair = pair;
            if (mixer != nullptr)
            {
                mixer->nameA = ampNames()[pair[0]];
                mixer->nameB = ampNames()[pair[1]];
                mixer->repaint();
            }
            if (dualFrame != nullptr)
                dualFrame->repaint();
        }
    }

    // 6. Every chain B page, shown or not (a rig change reaches a hidden one too), and the mixer.
    for (auto* page : pagesB)
        page->tick (page->isVisible());
    if (mixer != nullptr && mixer->isVisible())
        mixer->tick();

    // 7-8. The quality popover's lights and the rest of the top bar.
    const bool stereo = vornProcessor.liveRaw (rp::stereo) > 0.5f;
    const bool lite = vornProcessor.liveRaw (rp::capQuality) > 0.5f;
    monoButton->setToggleState (! stereo, juce::dontSendNotification);
    stereoButton->setToggleState (stereo, juce::dontSendNotification);
    fullButton->setToggleState (! lite, juce::dontSendNotification);
    liteButton->setToggleState (lite, juce::dontSendNotification);
    refreshTopBar();

    // 11. The input setup chip paints the setup state itself.
    if (auto* chip = dynamic_cast<ui::InterfaceChip*> (interfaceChip))
    {
        const auto look = chip->look();
        if (look != chipLook)
        {
            chipLook = look;
            chip->repaint();
        }
    }

    // 12. The tuner follows its switch.
    if (tuner != nullptr)
    {
        const bool wanted = vornProcessor.liveRaw (rp::tunerOn) > 0.5f;
        if (wanted != tuner->isVisible())
        {
            tuner->setVisible (wanted);
            if (wanted)
                tuner->toFront (false);
        }
    }

    // 13. Offer the input calibration once when a capture that knows its input level arrives.
    {
        const auto& slot = vornProcessor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        const auto info = slot.getInfo();
        const auto key = slot.loaded.load() ? info.path + info.name : juce::String();
        if (key != lastAmpCaptureKey)
        {
            lastAmpCaptureKey = key;
            auto& state = vornProcessor.apvts.state;
            if (key.isNotEmpty() && info.hasInputLevel && vornProcessor.getInputSetupMode() == 0
                && ! vornProcessor.isCalibrated() && ! static_cast<bool> (state.getProperty ("calPrompted", false)))
            {
                state.setProperty ("calPrompted", true, nullptr);
                calPrompt->captureDbu = (float) info.inputLevel;
                calPrompt->repaint();
                if (! (setupPanel != nullptr && setupPanel->isVisible()))
                {
                    calPrompt->setVisible (true);
                    calPrompt->toFront (false);
                }
            }
        }
    }

    // The prompt's text follows the device and the input guard while it shows.
    if (calPrompt != nullptr && calPrompt->isVisible())
    {
        const bool muted = ui::DeviceAccess::inputMuted();
        if (muted != calPrompt->inputMuted || audioMissing() != calPrompt->noAudio)
        {
            calPrompt->inputMuted = muted;
            calPrompt->noAudio = audioMissing();
            calPrompt->repaint();
        }
    }

    // 14. The toast goes when its time is up.
    if (toastUntilMs > 0.0 && now > toastUntilMs)
        toastUntilMs = 0.0;

    // 15. The header's and the status strip's moving parts, and the toast's band: only what
    //     looks different from the last tick is repainted, so a window at rest draws nothing.
    const auto readouts = ui::HeaderReadouts::of (headerValues());
    const auto changed = readouts.changedAreas (shownReadouts, canvasH);
    shownReadouts = readouts;
    for (const auto& area : changed)
    {
        const auto visible = area.getIntersection (root->getLocalBounds());
        if (! visible.isEmpty())
            root->repaint (visible);
    }
}

void VornEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The processor's change messages (a restored session): pages pick up the state at once.
    for (auto* page : pages)
        page->tick (page->isVisible());
}

//==============================================================================
void VornEditor::toast (const juce::String& text)
{
    toastText = text;
    toastUntilMs = ui::UiClock::nowMs() + ui::HeaderPainter::toastDurationMs (text);
    placeOverCards();
    if (root != nullptr)
        root->repaint();
}

void VornEditor::chooseFile (const juce::String& title, const juce::String& filters,
                             std::function<void (const juce::File&)> onChosen)
{
    if (! lastChooserFolder.isDirectory())
        lastChooserFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    chooser = std::make_unique<juce::FileChooser> (title, lastChooserFolder, filters, true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, onChosen] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              if (! file.existsAsFile())
                                  return;
                              lastChooserFolder = file.getParentDirectory();
                              if (onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::chooseFileAt (const juce::String& title, const juce::File& start, const juce::String& filters,
                               bool forSaving, std::function<void (const juce::File&)> onChosen)
{
    const int flags = juce::FileBrowserComponent::canSelectFiles
                    | (forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode);
    chooser = std::make_unique<juce::FileChooser> (title, start, filters, true, false, nullptr);
    chooser->launchAsync (flags,
                          [onChosen, forSaving] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              const bool usable = forSaving ? file.getFullPathName().isNotEmpty() : file.existsAsFile();
                              if (usable && onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::chooseOpen (const juce::String& title, const juce::String& filters,
                             std::function<void (const juce::File&)> onChosen)
{
    chooseFile (title, filters, std::move (onChosen));
}

void VornEditor::chooseSave (const juce::String& title, const juce::File& suggested,
                             std::function<void (const juce::File&)> onChosen)
{
    suggested.getParentDirectory().createDirectory();
    // The chooser lists the kind of file suggested (a shared rig's ".vornpreset", a rig's ".vornrig").
    const auto extension = suggested.getFileExtension();
    chooser = std::make_unique<juce::FileChooser> (title, suggested, extension.isNotEmpty() ? "*" + extension : "*",
                                                   true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [onChosen] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              if (file.getFullPathName().isNotEmpty() && onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::askName (const juce::String& title, const juce::String& prompt, const juce::String& initial,
                          const juce::String& okLabel, std::function<void (const juce::String&)> onOk)
{
    nameDialog->open (title, prompt, initial, true, okLabel, false, std::move (onOk));
}

void VornEditor::confirm (const juce::String& title, const juce::String& prompt, const juce::String& okLabel,
                          std::function<void()> onOk)
{
    nameDialog->open (title, prompt, {}, false, okLabel, true, [onOk] (const juce::String&)
    {
        if (onOk)
            onOk();
    });
}

ui::NameDialog& VornEditor::dialog()
{
    return *nameDialog;
}

void VornEditor::loadFactoryRig (int index)
{
    const auto problems = vornProcessor.loadFactoryRigFull (index);
    if (problems.isNotEmpty())
    {
        toast (problems);
        return;
    }
    const auto& rigs = rigPresets();
    if (index < 0 || index >= (int) rigs.size())
        return;
    const auto& rig = rigs[(size_t) index];
    toast ("RIG: " + juce::String (rig.name) + "  ·  "
           + publicText (rig.description != nullptr ? juce::String (rig.description) : juce::String()));
}

bool VornEditor::loadAmpBaseRig (int ampModel)
{
    return loadFactoryRigWithIdentity (baseRigForAmp (ampModel));
}

bool VornEditor::loadFactoryRigByName (const juce::String& name)
{
    return loadFactoryRigWithIdentity (rigIndexByName (name));
}

bool VornEditor::loadFactoryRigWithIdentity (int index)
{
    if (index < 0)
        return false;
    // Through the rig bar, which also makes it the rig on show.
    if (rigBar != nullptr)
        rigBar->loadFactory (index);
    else
        loadFactoryRig (index);
    return true;
}

bool VornEditor::openPresetMenu()
{
    if (presetMenu == nullptr || rigBar == nullptr)
        return false;
    if (presetMenu->isVisible())
        presetMenu->close();
    else
        presetMenu->open (canvasH);
    return true;
}

//==============================================================================
bool VornEditor::isInterestedInFileDrag (const juce::StringArray& paths)
{
    return ui::FileDropRouter::isInterestedInFileDrag (paths);
}

void VornEditor::filesDropped (const juce::StringArray& paths, int x, int y)
{
    router.filesDropped (paths, ui::FileDropRouter::canvasPoint (x, y, getWidth(), getHeight()));
}

ui::PageBase* VornEditor::DropHost::page (bool chainB, int index)
{
    return chainB ? editor.pagesB[index] : editor.pages[index];
}

juce::Point<int> VornEditor::DropHost::toPagePoint (bool chainB, int index, juce::Point<int> canvasPoint)
{
    if (auto* p = page (chainB, index))
        return p->getLocalPoint (editor.root.get(), canvasPoint);
    return canvasPoint;
}

void VornEditor::DropHost::importRigFile (const juce::File& file)
{
    if (editor.rigBar != nullptr)
        editor.rigBar->importFile (file);
}

void VornEditor::DropHost::importShareFile (const juce::File& file)
{
    editor.importShareFile (file);
}

//==============================================================================
bool VornEditor::undoEdit()
{
    return stepHistory (false);
}

bool VornEditor::redoEdit()
{
    return stepHistory (true);
}

bool VornEditor::stepHistory (bool redo)
{
    auto* history = vornProcessor.undoHistory.get();
    if (history == nullptr)
        return false;
    history->commitNow();
    const bool done = redo ? history->manager.redo() : history->manager.undo();
    refreshUndoArrows();
    if (done)
        root->repaint();
    return done;
}

void VornEditor::refreshUndoArrows()
{
    auto* history = vornProcessor.undoHistory.get();
    if (undoButton == nullptr || history == nullptr)
        return;
    undoButton->setEnabled (history->manager.canUndo());
    redoButton->setEnabled (history->manager.canRedo());
}

void VornEditor::focusGained (FocusChangeType)
{
    for (auto* overlay : { static_cast<juce::Component*> (nameDialog.get()), static_cast<juce::Component*> (sharePanel.get()),
                           static_cast<juce::Component*> (presetMenu.get()),
                           updateNotice != nullptr ? static_cast<juce::Component*> (&updateNotice->card) : nullptr })
        if (overlay != nullptr && overlay->isShowing() && overlay->getWantsKeyboardFocus())
        {
            overlay->grabKeyboardFocus();
            return;
        }
}

bool VornEditor::keyPressed (const juce::KeyPress& key)
{
    // A dialog over the window owns the keyboard: what it leaves unused must neither undo nor
    // redo behind it, nor count as a touch of the rig.
    if (isCurrentlyBlockedByAnotherModalComponent())
        return true;
    // Escape closes the quality popover as a click beside it does.
    if (key == juce::KeyPress::escapeKey && qualityPopover != nullptr && qualityPopover->isVisible())
    {
        qualityPopover->setVisible (false);
        if (qualityButton != nullptr)
            qualityButton->setToggleState (false, juce::dontSendNotification);
        return true;
    }
    using Action = ui::UndoHistory::KeyAction;
    const auto action = ui::UndoHistory::keyAction (key);
    if (action == Action::undo)
        return undoEdit();
    if (action == Action::redo)
        return redoEdit();
    if (auto* history = vornProcessor.undoHistory.get())
        history->touch (false);
    return false;
}

void VornEditor::UndoTouch::mouseDown (const juce::MouseEvent&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->touch (true);

    // Controls take no keyboard focus on a click, so a press would leave the keys with no one
    // when nothing in the window held them (the window was never activated, as under a bare X
    // server): the window takes them, and its shortcuts hear the next key.
    if (! editor.hasKeyboardFocus (true) && ! editor.isCurrentlyBlockedByAnotherModalComponent())
        editor.grabKeyboardFocus();
}

void VornEditor::UndoTouch::mouseUp (const juce::MouseEvent&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->release();
}

void VornEditor::UndoTouch::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->touch (false);
}

//==============================================================================
ui::HeaderPainter::Values VornEditor::headerValues() const
{
    auto v = ui::HeaderPainter::read (vornProcessor);
    addEditorValues (v);
    return v;
}

void VornEditor::addEditorValues (ui::HeaderPainter::Values& v) const
{
    // A device known to be gone says so at once, before the callback's half second is up.
    v.noAudio = noAudio || deviceClosed;
    v.deviceClosed = deviceClosed;
    if (deviceClosed)
    {
        v.inputPeak = fallingIn;
        v.outputPeak = fallingOut;
    }
    v.bufferSize = bufferSize;
    v.roundTripMs = roundTripMs;
    v.roundTripSamples = roundTripSamples;
    v.viewMode = viewMode;
    v.canvasH = canvasH;
    // The amp page shown whole leaves a band free between its face and its buttons: a toast
    // there covers none of its controls (the amp selector below all the less).
    const bool bothShown = viewMode == 1 && dualActive;
    if (currentPage == 0 && ! bothShown)
        v.toastCentreY = 104 + ui::AmpPage::kToastBandCentre;
    v.hasLatencyLabel = latencyLabel != nullptr;
    if (aboutButton != nullptr)
    {
        v.aboutBounds = aboutButton->getBounds();
        v.aboutVisible = aboutButton->isVisible();
        v.updDot = static_cast<bool> (aboutButton->getProperties()["updDot"]);
    }
    v.toastText = toastText;
    v.toastUntilMs = toastUntilMs;
    v.toastPlace = toastPlace;
    v.nowMs = ui::UiClock::nowMs();
    v.presetMenuVisible = presetMenu != nullptr && presetMenu->isVisible();
}

void VornEditor::Root::paint (juce::Graphics& g)
{
    ui::HeaderPainter::paintUnder (g, editor.headerValues());
}

void VornEditor::Root::paintOverChildren (juce::Graphics& g)
{
    // Over the children only the update dot and the toast are drawn: nothing of the processor.
    ui::HeaderPainter::Values v;
    editor.addEditorValues (v);
    ui::HeaderPainter::paintOver (g, v);
}

void VornEditor::DualFrame::paint (juce::Graphics& g)
{
    const float modelB = editor.vornProcessor.chainB != nullptr
                             ? editor.rawParam (*editor.vornProcessor.chainB, "ampModel") : 0.0f;
    ui::DualFramePainter::paint (g, editor.dualActive, editor.currentPage, editor.viewMode,
                                 editor.rawParam (editor.vornProcessor, "ampModel"), modelB);
}

void VornEditor::DualHover::mouseEnter (const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    if (slider == nullptr)
        return;
    juce::String paramText;
    auto* chain = isB ? editor.vornProcessor.chainB.get() : &editor.vornProcessor;
    if (chain != nullptr)
        if (auto* param = chain->apvts.getParameter (slider->getProperties()["pid"].toString()))
            paramText = param->getCurrentValueAsText();
    ui::DualHoverTip::tipFor (*slider, paramText, isB, editor.viewMode);
}

void VornEditor::DualHover::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (editor.viewMode != 1 || dynamic_cast<juce::Slider*> (e.eventComponent) != nullptr)
        return;
    editor.viewMode = isB ? 2 : 0;
    editor.layoutPages();
}

void VornEditor::PromptWatch::componentVisibilityChanged (juce::Component& c)
{
    if (c.isVisible())
        editor.placeOverCards();
}

void VornEditor::PopCloser::mouseDown (const juce::MouseEvent& e)
{
    auto* popover = editor.qualityPopover.get();
    if (popover == nullptr || ! popover->isVisible())
        return;
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (c == popover || c == editor.qualityButton)
            return;
    popover->setVisible (false);
    if (editor.qualityButton != nullptr)
        editor.qualityButton->setToggleState (false, juce::dontSendNotification);
}

} // namespace vorn
