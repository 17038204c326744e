/*
 * Adds a song to the output buffer along two parallel paths, a direct read of the track and a
 * phase vocoder, blended by a smoothed mix so that leaving or reaching natural speed makes no hard
 * switch. Tracks are installed under the spin lock, while rendering only tries that lock; commands
 * arrive through a single atomic slot and progress goes back through atomics. The two stretchers
 * let one play out the old passage at a loop jump while the other starts at the loop point. The
 * stretchers need preparing before a track is rendered.
 */
#include "Player.h"
#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp
{
namespace
{
} // namespace

Player::~Player()
{
    retired.reset();
    track.reset();
}

// Takes no lock, so it must not overlap process. The track, the loop points and the playing flag
// are left as they are; with the gain at zero, playback that was on fades in again.
void Player::prepare (double deviceRate)
{
    sampleRate = deviceRate;
    for (auto& s : stretchers)
        s.prepare();
    position = stretchPosition = 0.0;
    playGain = 0.0f;
    activeStretcher = 0;
    fadeLength = fadeCount = 0;
}

void Player::setTrack (std::shared_ptr<PlayerTrack> newTrack)
{
    {
        const juce::SpinLock::ScopedLockType hold (lock);   // waits while the audio thread plays a chunk
        // `retired` is empty here because each call ends by resetting it, so this move frees
        // nothing while the lock is held.
        retired = std::move (track);
        track = std::move (newTrack);
        position = stretchPosition = 0.0;
        stretchers[activeStretcher].reset();
        fadeCount = fadeLength;   // no loop-jump tail of the old track
        playing.store (false);
        loopB.store (-1.0f);
        loopA.store (-1.0f);
    }
    lengthSeconds.store (track != nullptr ? (float) (track->trackBuffer.getNumSamples() / track->trackRate) : 0.0f);
    retired.reset();   // the old track is freed here, never on the audio thread
}

void Player::commandStep (int cmd, double rate) noexcept
{
    if (cmd == playPause)
        playing.store (! playing.load());
    else if (cmd == restart)
    {
        const float a = loopA.load();
        // Restart goes to A when a loop point is set, otherwise to the first sample.
        position = stretchPosition = a >= 0.0f ? a * rate : 0.0;
        stretchers[activeStretcher].reset();
    }
    else if (cmd == loopStep)
    {
        const float now = (float) (position / rate);
        const float a = loopA.load(), b = loopB.load();
        if (a < 0.0f)
            loopA.store (now);
        else if (b < 0.0f && now > a + 0.25f)
            loopB.store (now);
        else
        {
            loopA.store (-1.0f);
            loopB.store (-1.0f);
        }
    }
}

void Player::stretched (int s, double& pos, double speed, float& l, float& r) noexcept
{
    auto& st = stretchers[s];
    // One analysis frame yields kHop output samples, so the source position moves by kHop times
    // the speed: 256 track samples for 512 output samples at 50 %.
    if (st.available <= 0)
    {
        st.frame (track->trackBuffer, pos, speed);
        pos += TimeStretch::kHop * speed;
    }
    st.take (l, r);
}

void Player::process (float* const* io, int nCh, int n, float speedPercent, float volumeDb) noexcept
{
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
        return;   // a track is being handed over: silent for this chunk
    if (track == nullptr || track->trackBuffer.getNumSamples() < kMinimumLength)
        return;

    // Positions and loop points are in the track's own rate, so they stay right in seconds even
    // if the device rate changed after it was converted (it then plays off-pitch by the ratio).
    const double rate = track->trackRate;
    const auto& buffer = track->trackBuffer;
    const int length = buffer.getNumSamples();
    const float* srcL = buffer.getReadPointer (0);
    const float* srcR = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    // The exchange reads and clears the slot in one step, so a command runs once. A second command
    // sent before the next chunk replaces the first.
    commandStep (command.exchange (none), rate);

    const double speed = 0.01 * speedPercent;
    const bool natural = std::abs (speed - 1.0) < 0.005;
    const float gain = std::pow (10.0f, 0.05f * volumeDb);
    // One-pole coefficient for an 8 ms time constant, shared by the play gain and the path blend;
    // about 0.0026 at 48000 Hz.
    const float u = (float) (1.0 - std::exp (-1.0 / (0.008 * rate)));
    const float a = loopA.load(), b = loopB.load();
    const bool loopActive = a >= 0.0f && b > a;
    const double loopStart = a * rate, loopEnd = b * rate;

    for (int i = 0; i < n; ++i)
    {
        const bool on = playing.load (std::memory_order_relaxed);
        playGain += u * ((on ? 1.0f : 0.0f) - playGain);
        stretchMix += u * ((natural ? 0.0f : 1.0f) - stretchMix);
        // Positions stop only once the fade-out is inaudible, so a pause lets the song run on
        // briefly instead of cutting it.
        if (playGain < 1.0e-4f && ! on)
            continue;

        float dl = 0.0f, dr = 0.0f;
        if (stretchMix < 0.999f)
        {
            const int at = (int) position;
            if (at >= 0 && at < length)
                dl = srcL[at], dr = srcR[at];
        }
        float sl = 0.0f, sr = 0.0f;
        if (stretchMix > 0.001f)
            stretched (activeStretcher, stretchPosition, speed, sl, sr);
        else
            stretchPosition = position;
        float outL = dl + stretchMix * (sl - dl);
        float outR = dr + stretchMix * (sr - dr);

        // A whole step of 1.0 at natural speed lets the direct path read samples without
        // interpolation.
        position += (stretchMix < 0.5f && natural) ? 1.0 : speed;

        if (loopActive && position >= loopEnd)
        {
            tailFromStretcher = stretchMix > 0.5f;
            tailPosition = position;
            fadeLength = (int) (0.015 * rate);
            // Zero starts the crossfade with the tail alone; 15 ms is 720 samples at 48000 Hz.
            fadeCount = 0;
            position = loopStart;
            if (natural)
                stretchPosition = position;
            else
            {
                // The old stretcher plays the tail out; the other one starts at A, primed with
                // the three frames that overlap its first output.
                tailStretchPosition = stretchPosition;
                activeStretcher ^= 1;
                auto& fresh = stretchers[activeStretcher];
                fresh.reset();
                for (double back : { 1536.0, 1024.0, 512.0 })
                {
                    fresh.frame (buffer, loopStart - back * speed, speed);
                    float dropL, dropR;
                    // Discarding each hop leaves only the frames' overlap in the ring and nothing
                    // available, so the next output analyses a frame at A.
                    for (int k = 0; k < TimeStretch::kHop; ++k)
                        fresh.take (dropL, dropR);
                }
                stretchPosition = loopStart;
            }
        }

        // Tested after the loop jump, so a loop that reaches the end returns to A instead of
        // stopping.
        if (position >= length)
        {
            position = stretchPosition = 0.0;
            playing.store (false);
            stretchers[activeStretcher].reset();
        }

        if (fadeCount < fadeLength)
        {
            float tl = 0.0f, tr = 0.0f;
            if (tailFromStretcher)
                stretched (activeStretcher ^ 1, tailStretchPosition, speed, tl, tr);
            else
            {
                const int at = (int) tailPosition;
                const float f = (float) (tailPosition - at);
                auto sample = [length] (const float* src, int k) { return k >= 0 && k < length ? src[k] : 0.0f; };
                tl = sample (srcL, at) + f * (sample (srcL, at + 1) - sample (srcL, at));
                tr = sample (srcR, at) + f * (sample (srcR, at + 1) - sample (srcR, at));
            }
            // Raised-cosine weight of the new passage: 0 at the start, 0.5 at step 360 of 720.
            const float w = (float) (0.5 - 0.5 * std::cos (kPi * fadeCount / fadeLength));
            outL = w * outL + (1.0f - w) * tl;
            outR = w * outR + (1.0f - w) * tr;
            tailPosition += speed;
            ++fadeCount;
        }

        const float g = gain * playGain;
        if (nCh > 1)
        {
            io[0][i] += outL * g;
            io[1][i] += outR * g;
        }
        else
            io[0][i] += 0.5f * (outL + outR) * g;
    }

    positionSeconds.store ((float) (position / rate));
}

} // namespace vorn::dsp
