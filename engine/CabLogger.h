#pragma once

#include "VornProcessor.h"

namespace vorn
{

/** The cab diagnostic log: once a second, when something is new, appends to "VORN-cab.log" in
    the log folder a START header (once per logger), the events queued since the last tick and a
    STATE line whenever the engine's state changed, with the cabinet stage's loudness and
    correlation since the last tick riding along (a cabinet that sounds dry, an empty IR). The
    file moves to "VORN-cab.old.log" when it grows beyond 8 MiB.

    Message thread: made by the main instance after its start-up, released first by its
    destructor. */
class VornProcessor::CabLogger : public juce::Timer
{
public:
    static constexpr juce::int64 kRotateBytes = 8388608;
    static constexpr int kPeriodMs = 1000;

    explicit CabLogger (VornProcessor& owner);
    ~CabLogger() override;

    /** Local wall-clock time as "%Y-%m-%d %H:%M:%S." plus three digits of milliseconds. */
    static juce::String stamp();

    /** The microphone text of p's cab A; sets irEmpty when a microphone that is on would play an
        impulse response of at most one sample (never clears it). */
    static juce::String micsOf (VornProcessor& p, bool& irEmpty);

    /** The 1000 ms tick: collects the lines and appends them. */
    void timerCallback() override;

    /** The lines of one tick (START, EVENTs, STATE), in order; empty when nothing is new. */
    juce::StringArray collectLines();

    /** Appends the lines to `file` (creating its folder), first moving a file larger than 8 MiB
        to "VORN-cab.old.log" beside it. Failures drop the lines silently. */
    static void appendLines (const juce::File& file, const juce::StringArray& lines);

    VornProcessor& processor;
    const int sequenceNumber;
    bool headerWritten = false;
    juce::String lastState;
    double prevInEnergy = 0.0, prevOutEnergy = 0.0, prevInTopEnergy = 0.0, prevOutTopEnergy = 0.0, prevInOutCross = 0.0;
    juce::int64 prevSamples = 0;
    juce::File logFile;                              // "VORN-cab.log" in the log folder
};

} // namespace vorn
