#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

namespace vorn
{

class VornProcessor;

/** Carries the audio thread's news to the message thread without the audio thread posting a
    message: posting one takes the message queue's lock and, on Linux, may grow the queue's
    storage. Every 10 ms, on the message thread, it looks for MIDI events waiting in the ring
    for a latency that differs from the one reported and for a fault the chain flagged (its own or
    chain B's), and triggers the processor's
    asynchronous update for them. While no audio block has run for half a second (no audio
    device, a stopped stream) it looks only every 100 ms: without the audio thread there is
    little news, and each look wakes the message thread. */
class AudioThreadNews : public juce::Timer
{
public:
    static constexpr int kPeriodMs = 10;
    static constexpr int kIdlePeriodMs = 100;
    static constexpr int kQuietTicksBeforeIdle = 50;

    explicit AudioThreadNews (VornProcessor& p) : processor (p) {}
    ~AudioThreadNews() override { stopTimer(); }

    void timerCallback() override;

private:
    VornProcessor& processor;
    std::int64_t lastBlocks = -1;   // the processor's block counter at the last look
    int quietTicks = 0;             // looks since it last moved, up to kQuietTicksBeforeIdle
};

} // namespace vorn
