#pragma once

#include "ui/editor/UpdatePill.h"
#include "ui/editor/WhatsNewCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The window's side of the update check: the pill on the top bar, the dot and tooltip on the
    ABOUT button when the pill cannot show, the What's new card, and the start-up steps (the
    automatic check 4 s after the window opens, the card 1.2 s after the first start of a new
    version). The window owns it; it follows every change of the update check while it lives.
    Its delays run on the ui clock. Message thread. */
class UpdateNotice : public juce::ChangeListener,
                     public juce::Timer
{
public:
    /** The pill and the card become children of the canvas. The view button (the first of the
        dual view's three) and the ABOUT button may be null. */
    UpdateNotice (juce::Component& canvas, juce::Component* firstViewButton, juce::Button* aboutButton);
    ~UpdateNotice() override;

    /** Brings the pill and the ABOUT button in line with the update check's answer. */
    void refresh();
    /** The start-up steps: the automatic check is due in 4 s; at the first start of a new
        version (not a first install) the card is due in 1.2 s. */
    void startUp();
    /** Opens the card over the whole canvas for the running version. */
    void openWhatsNew();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Runs the delayed steps that are due on the ui clock. */
    void timerCallback() override;

    /** The player has used VORN before: settings with a key in them, or a rigs folder. */
    static bool hasUsedBefore();

    UpdatePill pill;
    WhatsNewCard card;

    static constexpr double kAutoCheckDelayMs = 4000.0, kCardDelayMs = 1200.0;
    double autoCheckDueMs = -1.0;   // on the ui clock; below 0: nothing due
    double cardDueMs = -1.0;
    juce::String cardVersion;

private:
    void scheduleTimer();

    juce::Component& canvas;
    juce::Component* firstViewButton;
    juce::Button* aboutButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};

} // namespace vorn::ui
