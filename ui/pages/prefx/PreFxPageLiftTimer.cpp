// The clock of the board's slides and of the lifted pedal.
#include "ui/pages/prefx/PreFxPageLiftTimer.h"

#include "ui/UiClock.h"

#include <cmath>

namespace vorn::ui
{

// Eases the slides first, then the lift. While the lift still moves, the method lays out and
// returns early, so neither the settling branch nor the stop can run before the lift has arrived.
void PreFxPage::LiftTimer::timerCallback()
{
    const double now = UiClock::nowMs() * 0.001;
    const double dt = lastTick > 0.0 ? juce::jlimit (0.001, 0.05, now - lastTick) : 1.0 / 60.0;
    lastTick = now;
    // A one-pole step with a 35 ms time constant, so the glide hardly depends on tick spacing: 16
    // ms covers about 37% of the remaining way.
    const float a = (float) (1.0 - std::exp (-dt / 0.035));

    bool moving = false;
    for (int i = 0; i < 7; ++i)
    {
        // The held pedal's offset is not eased here.
        if (i == page.liftedUnit && page.liftState == lifted)
            continue;
        auto& offset = page.slideOffset[(size_t) i];
        const float d = page.slideTarget[(size_t) i] - offset;
        if (std::abs (d) < 0.25f)
        {
            offset = page.slideTarget[(size_t) i];
        }
        else
        {
            offset += a * d;
            moving = true;
        }
    }
    if (std::abs (page.liftGoal - page.lift) >= 0.01f)
    {
        const double tau = page.liftGoal > page.lift ? 0.03 : 0.04;
        page.lift += (float) (1.0 - std::exp (-dt / tau)) * (page.liftGoal - page.lift);
        page.layoutBoard();
        return;
    }
    page.lift = page.liftGoal;
    if (page.liftState == settling && ! moving)
    {
        // The state is reset before layoutBoard(), which then runs with nothing lifted.
        page.slideOffset.fill (0.0f);
        page.liftedUnit = -1;
        page.liftState = idle;
        page.liftImage = {};
        page.lift = 0.0f;
        page.setWantsKeyboardFocus (false);
        page.layoutBoard();
        stopTimer();
        return;
    }
    page.layoutBoard();
    if (! moving && page.liftState != lifted)
        stopTimer();
}

} // namespace vorn::ui
