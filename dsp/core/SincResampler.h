#pragma once

#include <memory>
#include <vector>

namespace vorn::dsp
{

/** Streaming mono sample-rate converter: a 64-tap Kaiser-windowed sinc read from a table of
    512 phases per tap, linearly interpolated between phases.

    The caller pushes blocks of input and takes whatever output they allow; history is kept
    between calls. Every output lags the input by 32 input samples, whatever the ratio, and
    there is no flush: the last 32 input samples' worth of output comes out only when more
    input (or silence) is pushed.

    One thread at a time: the capture slot runs its pair on the audio thread, the track loaders
    and the latency measurement use their own instances off it. */
class SincResampler
{
public:
    /** Takes the kernel table for fromRate -> toRate (Hz) and restarts the stream with 64
        samples of leading silence. Accepts up to maxInput samples per process call.
        Allocates and may wait for another thread's prepare; never on the audio thread. */
    void prepare (double fromRate, double toRate, int maxInput);

    /** Restarts the stream with fresh silence, keeping the rates and the table. */
    void reset() noexcept;

    /** Appends inputCount samples to the history (input that does not fit is dropped) and
        writes as many outputs as the history allows, at most outputCapacity. Returns the
        number of samples written. Allocation- and lock-free. */
    int process (const float* input, int inputCount, float* output, int outputCapacity) noexcept;

    static constexpr int kTaps = 64;
    static constexpr int kPhases = 512;
    static constexpr int kHalfTaps = kTaps / 2;

private:
    /** The kernel by phase: row r holds the 64 taps at u = (r + 512 j)/512 - 32, j = 0..63, for
        r = 0..513 (u past +32 is 0), so one output is two contiguous dot products. Read only
        once built, and shared by every converter with the same cutoff: a capture slot on a
        44.1 kHz device prepares a pair for each of its engines at every restart and load. */
    std::shared_ptr<const std::vector<float>> phaseRows;
    std::vector<float> history;  // maxInput + 136 input samples
    int fill = 0;                // valid samples at the front of history
    double readPos = 0.0;        // position of the next output in history samples
    double ratio = 1.0;          // input samples advanced per output sample
};

} // namespace vorn::dsp
