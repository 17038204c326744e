#pragma once

#include "store/WriteFailures.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace vorn::ui
{

/** The window's ear on WriteFailures: a refused settings or full-rig-answer write, from any page,
    panel or thread, becomes the window's usual toast on the message thread. A failure told on the
    message thread shows at once; one told on another thread (the update check's) is handed over
    and shows on the next message-loop turn, the latest one when several arrive together. Listens
    while it lives. */
class WriteFailureToast : private WriteFailures::Listener,
                          private juce::AsyncUpdater
{
public:
    explicit WriteFailureToast (std::function<void (const juce::String&)> showToast);
    ~WriteFailureToast() override;

private:
    void writeRefused (const juce::String& failure) override;   // any thread
    void handleAsyncUpdate() override;                           // message thread

    std::function<void (const juce::String&)> show;
    std::mutex lock;
    juce::String handedOver;   // guarded by lock: written by a reporting thread, taken by the message thread

    JUCE_DECLARE_NON_COPYABLE (WriteFailureToast)
};

} // namespace vorn::ui
