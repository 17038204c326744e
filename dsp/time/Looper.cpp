/*
 * Runs a record, play and overdub state machine over two equally sized sample stores. process()
 * takes at most one command at the start of a chunk, then works sample by sample: recording
 * appends the input at length, and playback adds the loop to io at playPos. The loop and undoStore
 * pointers decide which store is heard, so undo swaps pointers instead of moving audio. prepare()
 * must come first, since process() does nothing while capacity is 0.
 */
#include "Looper.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{
namespace
{
// What the message thread may read while the audio thread runs (the loop's samples during an
// overdub, its length and the pointer to it) is stored as relaxed atomics: on the targets we
// build for a relaxed store of an aligned word is a plain store, so the audio thread pays
// nothing, and a concurrent copy is free of data races without a lock.
template <typename T>
inline void storeRelaxed (T& at, T value) noexcept
{
    __atomic_store (&at, &value, __ATOMIC_RELAXED);
}

template <typename T>
inline T loadRelaxed (const T& at) noexcept
{
    T value;
    __atomic_load (&at, &value, __ATOMIC_RELAXED);
    return value;
}
} // namespace

void Looper::prepare (double newRate, double seconds)
{
    // A change of seconds alone does not resize the stores either.
    if (capacity > 0 && std::abs (newRate - rate) <= 1.0)
        return;   // same rate: the recorded loop stays

    rate = newRate;
    capacity = std::max (1, (int) (seconds * newRate));
    for (auto& s : stores)
    {
        s.left.assign ((size_t) capacity, 0.0f);
        s.right.assign ((size_t) capacity, 0.0f);
    }
    loop = &stores[0];
    undoStore = &stores[1];
    length = playPos = copyIndex = 0;
    copying = false;
    state.store (empty);
    undoAvailable.store (false);
    gain = 0.0f;
    position.store (0.0f);
    lengthSeconds.store (0.0f);
}

void Looper::finishRecording() noexcept
{
    // Short linear fades at both ends keep the loop seam from clicking.
    const int f = std::min (length / 4, (int) (0.002 * rate));
    // At 48 kHz f is 96 samples, or 25 for a loop of 100. Below four samples f is 0 and the loop
    // body is skipped, so the division by f never sees zero. Both end samples get gain 0, so the
    // seam joins silence to silence.
    for (int k = 0; k < f; ++k)
    {
        const float g = (float) k / (float) f;
        loop->left[(size_t) k] *= g;
        loop->right[(size_t) k] *= g;
        loop->left[(size_t) (length - 1 - k)] *= g;
        loop->right[(size_t) (length - 1 - k)] *= g;
    }
    playPos = 0;
    state.store (playing);
    lengthSeconds.store ((float) (length / rate));
    copying = false;
    undoAvailable.store (false);
    gain = 1.0f;
}

void Looper::process (float* const* io, int nCh, int n, float levelDb) noexcept
{
    if (capacity <= 0)
        return;

    heartbeat.store ((int) juce::Time::getMillisecondCounter());
    const float level = std::pow (10.0f, levelDb / 20.0f);

    int s = state.load();
    switch (command.exchange (none))
    {
        case rec:
            if (s == empty)
            {
                storeRelaxed (length, 0);
                playPos = 0;
                state.store (recording);
            }
            else if (s == recording)
                finishRecording();
            else if (s == playing || s == stopped)
            {
                state.store (overdub);
                // The undo store is out of date from here until a whole pass has been counted, so
                // undo stays unavailable meanwhile.
                copying = true;
                copyIndex = 0;
                undoAvailable.store (false);
            }
            else if (s == overdub)
                state.store (playing);
            break;
        case play:
            if (s == recording)
                finishRecording();
            else if (s == playing || s == overdub)
                state.store (stopped);
            else if (s == stopped)
            {
                playPos = 0;
                state.store (playing);
            }
            break;
        case undo:
            if (undoAvailable.load() && (s == playing || s == stopped))
            {
                // Both stores keep their audio, so a second undo brings the overdub back.
                auto* const previous = loop;
                storeRelaxed (loop, undoStore);
                undoStore = previous;
            }
            break;
        case clear:
            state.store (empty);
            storeRelaxed (length, 0);
            playPos = 0;
            position.store (0.0f);
            lengthSeconds.store (0.0f);
            copying = false;
            undoAvailable.store (false);
            break;
        default:
            break;
    }

    if (state.load() == empty)
    {
        // A request made in another state waits until the looper is empty; a zero or negative
        // length is dropped.
        const int loaded = loadRequest.exchange (-1);
        if (loaded > 0)
        {
            storeRelaxed (length, std::min (loaded, capacity));
            playPos = 0;
            copying = false;
            undoAvailable.store (false);
            lengthSeconds.store ((float) (length / rate));
            gain = 0.0f;
            state.store (stopped);
        }
    }

    const float glide = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));
    float* left = io[0];
    // In mono both pointers name the same channel, so both sides of the store record the same
    // input.
    float* right = io[nCh > 1 ? 1 : 0];
    for (int i = 0; i < n; ++i)
    {
        // Reloaded for each sample because finishRecording() can change the state mid-chunk, and
        // the next sample then already plays.
        s = state.load (std::memory_order_relaxed);
        if (s == empty)
            break;
        const float inL = left[i], inR = right[i];
        if (s == recording)
        {
            storeRelaxed (loop->left[(size_t) length], inL);
            storeRelaxed (loop->right[(size_t) length], inR);
            storeRelaxed (length, length + 1);
            if (length >= capacity)
                finishRecording();
            continue;
        }

        const bool rolling = s == playing || s == overdub;
        gain += glide * ((rolling ? 1.0f : 0.0f) - gain);
        if (length <= 0)
            continue;
        const auto at = (size_t) playPos;
        // copyIndex counts samples, not positions: starting at 700 in a rolling loop of 1000, the
        // copy covers 700 to 999, then 0 to 699. It must come before the overdub write below, or
        // the undo store would receive the new layer.
        if (copying && copyIndex < length)
        {
            // The undo copy is spread over one pass, a sample per played sample. An UNDO may
            // have just swapped this store out of the page's copy, hence the relaxed stores.
            storeRelaxed (undoStore->left[at], loop->left[at]);
            storeRelaxed (undoStore->right[at], loop->right[at]);
            if (++copyIndex >= length)
            {
                copying = false;
                undoAvailable.store (true);
            }
        }
        // Read before the overdub write, so the output does not carry the live input twice.
        const float l = loop->left[at], r = loop->right[at];
        if (s == overdub)
        {
            storeRelaxed (loop->left[at], l + inL);
            storeRelaxed (loop->right[at], r + inR);
        }
        left[i] += l * gain * level;
        if (nCh > 1)
            right[i] += r * gain * level;
        // After a stop the position moves on until the gain falls to -80 dB, so the fade-out is
        // moving audio and not one repeated sample.
        if (rolling || gain > 1.0e-4f)
            playPos = playPos + 1 >= length ? 0 : playPos + 1;
    }

    if (state.load() == recording)
        lengthSeconds.store ((float) (length / rate));
    position.store (length > 0 ? (float) playPos / (float) length : 0.0f);
}

int Looper::loopLength() const noexcept
{
    return loadRelaxed (length);
}

int Looper::copyLoop (float* left, float* right, int maxLength) const noexcept
{
    // One read of the pointer keeps the whole copy in one store even if an undo swaps them midway.
    // prepare() must not run meanwhile, as it resizes the vectors.
    const Store* const current = loadRelaxed (loop);
    const int n = std::min ({ loadRelaxed (length), maxLength, capacity });
    for (int i = 0; i < n; ++i)
    {
        left[i] = loadRelaxed (current->left[(size_t) i]);
        right[i] = loadRelaxed (current->right[(size_t) i]);
    }
    return std::max (0, n);
}

} // namespace vorn::dsp
