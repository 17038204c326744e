// The drag handle above a stock pedal.
#pragma once

#include "ui/pages/prefx/PreFxPage.h"

namespace vorn::ui
{

/** The drag handle above a stock pedal. */
class PreFxPage::Grip : public juce::Component, public juce::SettableTooltipClient
{
public:
    Grip (PreFxPage& owner, int unitIndex);
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    /** A press lifts the pedal at once (no travel needed); a release drops it. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** Back to the factory board order. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** The event's position relative to the page. */
    juce::Point<float> pagePos (const juce::MouseEvent& e) const;

    PreFxPage& page;
    int unit;
};

} // namespace vorn::ui
