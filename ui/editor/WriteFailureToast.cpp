/*
 * Brings refused writes reported on any thread to the message thread as a toast. A report made
 * there is shown at once; one from elsewhere is stored under the lock and fetched by the async
 * update it triggers.
 */
#include "WriteFailureToast.h"

namespace vorn::ui
{

WriteFailureToast::WriteFailureToast (std::function<void (const juce::String&)> showToast) : show (std::move (showToast))
{
    WriteFailures::addListener (this);
}

WriteFailureToast::~WriteFailureToast()
{
    // Once removed nobody hands anything over; what was handed over already is dropped.
    WriteFailures::removeListener (this);
    cancelPendingUpdate();
}

void WriteFailureToast::writeRefused (const juce::String& failure)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        show (failure);
        return;
    }
    {
        const std::lock_guard<std::mutex> sl (lock);
        handedOver = failure;
    }
    triggerAsyncUpdate();
}

void WriteFailureToast::handleAsyncUpdate()
{
    juce::String failure;
    {
        const std::lock_guard<std::mutex> sl (lock);
        // The swap empties the slot, so a later update finds nothing to repeat, and `show` runs
        // with the lock released.
        std::swap (failure, handedOver);
    }
    if (failure.isNotEmpty())
        show (failure);
}

} // namespace vorn::ui
