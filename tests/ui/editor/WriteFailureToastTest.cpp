// The window's ear on refused settings writes: a failure told on the message thread is shown at
// once, one told on another thread on the message loop's next turn (the latest of a burst), and
// nothing is shown once the ear has gone, even what was handed over before.

#include "store/WriteFailures.h"
#include "ui/editor/WriteFailureToast.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace write_failure_toast_test
{
using vorn::WriteFailures;
using vorn::ui::WriteFailureToast;

void runLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

TEST (WriteFailureToast, ShowsFailuresOnTheMessageThreadFromWhicheverThreadTheyCame)
{
    juce::StringArray shown;
    auto ear = std::make_unique<WriteFailureToast> ([&shown] (const juce::String& text) { shown.add (text); });

    WriteFailures::report ("");
    WriteFailures::report ("on the message thread");
    EXPECT_EQ (shown, juce::StringArray ("on the message thread"));

    std::thread ([] {
        WriteFailures::report ("first of a burst");
        WriteFailures::report ("last of a burst");
    }).join();
    EXPECT_EQ (shown.size(), 1) << "nothing shown off the message thread";
    runLoop();
    EXPECT_EQ (shown, juce::StringArray ("on the message thread", "last of a burst"));

    // Handed over, then the window goes before the loop turns: nothing is shown.
    std::thread ([] { WriteFailures::report ("too late"); }).join();
    ear.reset();
    runLoop();
    WriteFailures::report ("nobody listens");
    EXPECT_EQ (shown.size(), 2);
}

} // namespace write_failure_toast_test
