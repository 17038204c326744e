#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The panel under the top bar's quality button (240 x 202): a framed dark card with the
    captions of its three rows (capture quality, oversampling, input mode) and a hint line. The
    buttons and the combo box on it are children the editor adds. Message thread only. */
class QualityPopover : public juce::Component,
                       public juce::TooltipClient
{
public:
    void paint (juce::Graphics& g) override;
    /** The tip of the caption row under the mouse; the buttons and the box carry their own. */
    juce::String getTooltip() override;
    juce::String tooltipAt (juce::Point<int> p) const;
};

} // namespace vorn::ui
