// The slow-down song player: direct playback at the natural speed, pitch and duration through
// the time stretcher, the A/B loop, restart, the track hand-over and what stays silent.

#include "dsp/time/Player.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace player_test
{
using vorn::dsp::Player;
using vorn::dsp::PlayerTrack;

namespace
{
constexpr double kSr = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// Both channels get the same samples. `rate` is only stored with the track and nothing is
// resampled, so the length in seconds is the sample count divided by `rate`.
std::shared_ptr<PlayerTrack> makeTrack (const std::vector<float>& mono, double rate = kSr)
{
    auto t = std::make_shared<PlayerTrack>();
    t->trackBuffer.setSize (2, (int) mono.size());
    for (int c = 0; c < 2; ++c)
        t->trackBuffer.copyFrom (c, 0, mono.data(), (int) mono.size());
    t->trackName = "test";
    t->trackRate = rate;
    return t;
}

std::vector<float> tone (double hz, double seconds, float amp = 0.5f)
{
    std::vector<float> v ((size_t) (seconds * kSr));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amp * (float) std::sin (2.0 * kPi * hz * (double) i / kSr);
    return v;
}

// Plays `samples` in blocks of 128 and returns the left output.
std::vector<float> render (Player& p, int samples, float speed = 100.0f, float volumeDb = 0.0f)
{
    std::vector<float> out;
    std::vector<float> l (128), r (128);
    // The count is rounded up to whole blocks of 128, so asking for 200 samples returns 256.
    for (int done = 0; done < samples; done += 128)
    {
        // Process is given silence, so everything in the output comes from the player.
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        float* io[2] { l.data(), r.data() };
        p.process (io, 2, 128, speed, volumeDb);
        out.insert (out.end(), l.begin(), l.end());
    }
    return out;
}

Player& preparedPlayer (Player& p)
{
    p.prepare (kSr);
    return p;
}

// The mean frequency of x between two sample positions, from interpolated upward zero crossings.
double frequencyOf (const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from; i + 1 < to; ++i)
        if (x[i] <= 0.0f && x[i + 1] > 0.0f)
        {
            // Linear interpolation finds the crossing between two samples: -0.1 followed by 0.3
            // gives i + 0.25. Rounding to whole samples would be too coarse for the few cents the
            // pitch test allows.
            const double t = (double) i + x[i] / (x[i] - x[i + 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    // `count` crossings enclose count - 1 full periods. With fewer than two there is no period to
    // measure, and the result is 0.
    return count > 1 ? (count - 1) * kSr / (last - first) : 0.0;
}
} // namespace

TEST (Player, AtTheNaturalSpeedTheTrackComesOutAsItIsOnceTheFadeSettles)
{
    Player p;
    preparedPlayer (p);
    // Noise differs from sample to sample, so being off by even one sample would fail the
    // comparison, which a slow tone might let through.
    const auto noise = vorntest::whiteNoise (48000, 5, 0.5f);
    p.setTrack (makeTrack (noise));
    EXPECT_FLOAT_EQ (p.lengthSeconds.load(), 1.0f);
    p.command = Player::playPause;
    // Shorter than the 48000 samples of the track, so neither its end nor a stop there comes into
    // the comparison.
    const auto out = render (p, 40960);
    EXPECT_TRUE (p.playing.load());
    // The gain rises as a one-pole smoother with a time constant of 384 samples, 8 ms. Index 10
    // has had 11 steps, so the gain is 1 - exp(-11/384), about 0.028.
    EXPECT_NEAR (out[10], noise[10] * (1.0f - std::pow (1.0f - (float) (1.0 - std::exp (-1.0 / 384.0)), 11.0f)), 1.0e-6f);
    // The float smoother stops a hair under 1 (its last steps round away): 2e-5 of the level.
    for (size_t i = 24000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], noise[i], 2.0e-5f * std::abs (noise[i]) + 1.0e-9f) << i;
    EXPECT_EQ (p.stretchers[0].available, 0);   // no stretcher ran
    EXPECT_NEAR (p.positionSeconds.load(), 40960.0f / 48000.0f, 1.0e-5f);
}

TEST (Player, AwayFromTheNaturalSpeedAToneKeepsItsPitchAndTheTrackItsTimeScale)
{
    for (float speed : { 50.0f, 75.0f, 125.0f })
    {
        Player p;
        preparedPlayer (p);
        p.setTrack (makeTrack (tone (440.0, 2.0)));
        p.command = Player::playPause;
        std::vector<float> out;
        std::vector<float> l (128), r (128);
        int played = 0;
        // The limit keeps a player that does not stop from hanging the test. The slowest case
        // needs about 192000 samples.
        while (played < 400000)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            float* io[2] { l.data(), r.data() };
            const float before = p.positionSeconds.load();
            p.process (io, 2, 128, speed, 0.0f);
            out.insert (out.end(), l.begin(), l.end());
            played += 128;
            // `playing` false counts as the end only once the position has moved; before that it
            // would mean that playback had not begun.
            if (! p.playing.load() && before > 0.0f)
                break;
        }
        // The track has 96000 samples: at 50 % they last 192000, at 75 % 128000 and at 125 %
        // 76800.
        const double expected = 96000.0 / (speed / 100.0);
        EXPECT_NEAR (played, expected, 0.01 * expected) << speed;
        // Measures the settled middle only: the first 20000 samples and the last fifth are left
        // out, away from the start and the end of the track.
        const double f = frequencyOf (out, 20000, (size_t) (0.8 * expected));
        // The deviation is in cents; 5 cents at 440 Hz are about 1.3 Hz. If speed changed the
        // pitch, 50 % would show -1200.
        EXPECT_NEAR (1200.0 * std::log2 (f / 440.0), 0.0, 5.0) << speed;
    }
}

TEST (Player, TheLoopButtonSetsAThenBOrClearsAndRestartGoesToAOrTheStart)
{
    Player p;
    preparedPlayer (p);
    p.setTrack (makeTrack (std::vector<float> (12000, 0.1f), 1000.0));   // 12 s at 1 kHz
    // `position` counts track samples, hence the factor 1000 for this 1 kHz track. A negative time
    // leaves the position alone. The command is taken by the process call in render, and as
    // playback is never started the position does not roll on afterwards.
    auto press = [&p] (int cmd, double atSeconds)
    {
        if (atSeconds >= 0.0)
            p.position = atSeconds * 1000.0;
        p.command = cmd;
        render (p, 128);
    };

    press (Player::loopStep, 10.0);
    EXPECT_FLOAT_EQ (p.loopA.load(), 10.0f);
    // Only 0.2 s after A: instead of setting a B that close, the press clears A as well. The 3 s
    // between the next two presses are accepted.
    press (Player::loopStep, 10.2);   // too close to A: both go
    EXPECT_EQ (p.loopA.load(), -1.0f);
    EXPECT_EQ (p.loopB.load(), -1.0f);

    press (Player::loopStep, 2.0);
    press (Player::loopStep, 5.0);
    EXPECT_FLOAT_EQ (p.loopA.load(), 2.0f);
    EXPECT_FLOAT_EQ (p.loopB.load(), 5.0f);
    // Pressed beyond B, restart still goes to A, 2 s or 2000 track samples. Once the loop is
    // cleared the same press goes to 0.
    press (Player::restart, 7.0);
    EXPECT_DOUBLE_EQ (p.position, 2000.0);
    // With A and B both set, a third press clears the pair wherever the position is.
    press (Player::loopStep, -1.0);
    EXPECT_EQ (p.loopA.load(), -1.0f);
    EXPECT_EQ (p.loopB.load(), -1.0f);
    press (Player::restart, 7.0);
    EXPECT_DOUBLE_EQ (p.position, 0.0);
}

TEST (Player, ReachingBJumpsToAWithACrossfadeAndNoClick)
{
    for (float speed : { 100.0f, 75.0f })
    {
        Player p;
        preparedPlayer (p);
        p.setTrack (makeTrack (tone (440.0, 3.0)));
        p.loopA = 0.5f;
        p.loopB = 1.0123f;   // mid-cycle: a plain jump would step by most of the amplitude
        p.command = Player::playPause;
        // Renders 1.4 s of track time, enough to pass B once but not twice: after the jump from
        // 1.0123 back to 0.5 about 0.39 s remain, ending near 0.89. That is why the position must
        // be below 1.
        const auto out = render (p, (int) (1.4 * kSr / (speed / 100.0)), speed);
        EXPECT_LT (p.positionSeconds.load(), 1.0f) << speed;   // it jumped back

        float largestStep = 0.0f;
        // The first 4800 samples are skipped so that the start of playback does not count as a
        // step.
        for (size_t i = 4800; i + 1 < out.size(); ++i)
            largestStep = std::max (largestStep, std::abs (out[i + 1] - out[i]));
        // A 440 Hz sine of 0.5 moves by at most 0.029 per sample.
        EXPECT_LT (largestStep, 0.06f) << speed;
        // The crossfade is 15 ms long, 0.015 * 48000 = 720 samples, at both speeds.
        EXPECT_EQ (p.fadeLength, 720);
    }
}

TEST (Player, ShortTracksAndABusyHandOverStaySilentAndKeepTheCommand)
{
    Player p;
    preparedPlayer (p);
    // A track of 4095 samples is too short to be played. The command must survive all eight blocks
    // instead of being used up by the first.
    p.setTrack (makeTrack (std::vector<float> (4095, 0.5f)));
    p.command = Player::playPause;
    auto out = render (p, 1024);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (p.command.load(), Player::playPause);   // waits for a playable track

    p.setTrack (makeTrack (std::vector<float> (48000, 0.5f)));
    p.command = Player::playPause;
    // Process runs on this same thread while the lock is held, so it must only try the lock. If it
    // waited, the test would not get to `exit`.
    p.lock.enter();   // the page is handing a track over
    out = render (p, 128);
    p.lock.exit();
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (p.command.load(), Player::playPause);
    // After the release the kept command starts playback by itself. 4096 samples are more than ten
    // time constants of the fade-in, so the last one is at full level.
    out = render (p, 4096);
    EXPECT_TRUE (p.playing.load());
    EXPECT_NEAR (out.back(), 0.5f, 1.0e-3f);
}

TEST (Player, ANewTrackStopsPlaybackClearsTheLoopAndFreesTheOldOneOnTheCallingThread)
{
    Player p;
    preparedPlayer (p);
    auto first = makeTrack (tone (220.0, 2.0));
    // A weak pointer sees the track without owning it, and the move below hands over the test's
    // only strong reference. From then on it expires exactly when the player lets go.
    std::weak_ptr<PlayerTrack> old = first;
    p.setTrack (std::move (first));
    p.loopA = 0.2f;
    p.loopB = 1.0f;
    p.command = Player::playPause;
    // Audio has run, so the player is really using the first track when the second one arrives.
    render (p, 4800);
    ASSERT_TRUE (p.playing.load());

    p.setTrack (makeTrack (tone (330.0, 3.0)));
    // No process call lies between setTrack and this check, so the old track was released inside
    // setTrack on the calling thread, not later while processing audio.
    EXPECT_TRUE (old.expired());
    EXPECT_FALSE (p.playing.load());
    EXPECT_EQ (p.loopA.load(), -1.0f);
    EXPECT_EQ (p.loopB.load(), -1.0f);
    EXPECT_EQ (p.position, 0.0);
    EXPECT_FLOAT_EQ (p.lengthSeconds.load(), 3.0f);

    // A null pointer is a valid argument and removes the track: the length goes to 0 and the
    // output stays silent.
    p.setTrack (nullptr);
    EXPECT_EQ (p.lengthSeconds.load(), 0.0f);
    for (float v : render (p, 4096))
        ASSERT_EQ (v, 0.0f);
}
} // namespace player_test
