// ZAZOZUVE's HOLD / TAP key: its caption and its painting.
#pragma once

#include "ui/Switches.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** ZAZOZUVE's HOLD / TAP key: caption by mode, amber while the effect is engaged. */
class HoldTapPad : public PressButton
{
public:
    HoldTapPad (std::function<bool()> engagedQuery, std::function<int()> modeQuery);
    ~HoldTapPad() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** "HOLD" for MOMENTARY, "TAP" for LATCH, "HOLD / TAP" otherwise. */
    static juce::String caption (int mode);

    std::function<bool()> engaged;
    std::function<int()> mode;
};

} // namespace vorn::ui
