#pragma once

#include "PlayerTrack.h"
#include "TimeStretch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vorn::dsp
{

/** The practice page's slow-down song player: plays a track at 50..125 % speed with its pitch
    kept (the time stretcher away from the natural speed), with play/pause, restart and an A/B
    loop that jumps back with a short crossfade.

    The page hands tracks over with setTrack (message thread), sends commands through `command`
    and reads the published atomics (it calls positionSeconds `positionSec` and lengthSeconds
    `lengthSec`). The audio thread only tries the lock once per chunk and stays silent for that
    chunk when the page holds it; it never allocates and never frees a track. */
class Player
{
public:
    enum Command : int { none = 0, playPause = 1, restart = 2, loopStep = 3 };

    Player() = default;
    ~Player();

    /** Stores the device rate, prepares both stretchers and rewinds. Allocates. */
    void prepare (double deviceRate);

    /** Installs a track (an empty pointer removes it): stopped at the start, no loop. The track
        it replaces is released here, on the calling thread. Message thread. */
    void setTrack (std::shared_ptr<PlayerTrack> newTrack);

    /** One chunk: adds the track at speedPercent (50..125) and volumeDb to io (nCh 1 or 2). */
    void process (float* const* io, int nCh, int n, float speedPercent, float volumeDb) noexcept;

    std::atomic<int> command { none };
    std::atomic<bool> playing { false };
    std::atomic<float> positionSeconds { 0.0f };
    std::atomic<float> lengthSeconds { 0.0f };
    std::atomic<float> loopA { -1.0f }, loopB { -1.0f };
    juce::SpinLock lock;                        // guards the track, the positions and the stretchers
    std::shared_ptr<PlayerTrack> track;
    std::shared_ptr<PlayerTrack> retired;
    double sampleRate = 48000.0;                // device rate
    double position = 0.0;                      // track samples
    double stretchPosition = 0.0;
    double tailPosition = 0.0;
    float playGain = 0.0f, stretchMix = 0.0f;
    int fadeLength = 0, fadeCount = 0;
    TimeStretch stretchers[2];
    int activeStretcher = 0;
    double tailStretchPosition = 0.0;
    bool tailFromStretcher = false;

    /** Tracks shorter than this are not played. */
    static constexpr int kMinimumLength = 4096;

private:
    void commandStep (int cmd, double trackRate) noexcept;
    /** The next stretched pair of stretcher s, analysing at (and advancing) pos as needed. */
    void stretched (int s, double& pos, double speed, float& l, float& r) noexcept;
};

} // namespace vorn::dsp
