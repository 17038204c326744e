// The editor window: building and laying out its pages, the display tick, the header's values and the small components it paints with.
#include "VornEditor.h"

#include "engine/AudioThreadNews.h"
#include "engine/CabLogger.h"
#include "engine/Params.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/ControlFocus.h"
#include "ui/UiClock.h"
#include "ui/UndoHistory.h"
#include "ui/editor/ClearPlace.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/DisplayRefresh.h"
#include "ui/editor/DualFramePainter.h"
#include "ui/editor/DualHoverTip.h"
#include "ui/editor/OpenFiles.h"
#include "ui/editor/StandIn.h"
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
