#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vorn::dsp
{

/** The radio texture behind the amp page's hidden radio zone: the zone drags a tuning dial,
    and the texture would tune across station recordings and noise. No station material ships
    with the application, so the texture never sounds: its level stays 0 and nothing is added
    to the audio. The dial fields are the hand-over the zone and the engine share.

    Threads: the zone (message thread) writes `active`, `position` and `speed`; the audio
    thread of the main instance writes `level` at the end of every block and the zone reads
    it. prepare() runs on the preparing thread. Nothing here allocates, locks or waits. */
class RadioEgg
{
public:
    /** Stores the rate (Hz) and puts the smoothed dial and the texture's level at rest. */
    void prepare (double sampleRate) noexcept;

    /** Audio thread, main instance, after the block's chunks: marks the block's buffer as
        holding audio (the output meter then reads it) and keeps `level` at 0. */
    void endBlock (juce::AudioBuffer<float>& buffer) noexcept;

    std::atomic<float> level { 0.0f };     // mean texture level of the last block
    std::atomic<bool> active { false };    // a drag is inside the zone
    std::atomic<float> position { 0.5f };  // dial position 0..1
    std::atomic<float> speed { 0.0f };     // dial speed 0..20

    double getSampleRate() const noexcept { return rate; }

private:
    double rate = 48000.0;
    float positionNow = 0.5f, speedNow = 0.0f, fade = 0.0f;   // smoothed dial and fade, at rest
};

} // namespace vorn::dsp
