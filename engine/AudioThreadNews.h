#pragma once

#include <juce_events/juce_events.h>

namespace vorn
{

class VornProcessor;

/** Carries the audio thread's news to the message thread without the audio thread posting a
    message: posting one takes the message queue's lock and, on Linux, may grow the queue's
    storage. Every 10 ms, on the message thread, it looks for MIDI events waiting in the ring
    for a latency that differs from the one reported and for a fault the chain flagged (its own or
    chain B's), and triggers the processor's
    asynchronous update for them. */
class AudioThreadNews : public juce::Timer
{
public:
    static constexpr int kPeriodMs = 10;

    explicit AudioThreadNews (VornProcessor& p) : processor (p) {}
    ~AudioThreadNews() override { stopTimer(); }

    void timerCallback() override;

private:
    VornProcessor& processor;
};

} // namespace vorn
