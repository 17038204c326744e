// The clock of the board's slides and of the lifted pedal.
#pragma once

#include "ui/pages/prefx/PreFxPage.h"

namespace vorn::ui
{

/** Eases the board's slides and the lifted pedal on the interface clock, every 16 ms while
    something moves or a pedal is held. */
class PreFxPage::LiftTimer : public juce::Timer
{
public:
    explicit LiftTimer (PreFxPage& owner) : page (owner) {}
    void timerCallback() override;

    PreFxPage& page;
    double lastTick = 0.0;   // seconds; 0: no tick yet
};

} // namespace vorn::ui
