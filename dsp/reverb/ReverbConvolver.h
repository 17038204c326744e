#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace vorn::dsp
{

/** Zero-latency stereo convolution with a long room response (up to tens of seconds), built so
    that no block costs much more than the average one.

    The response is cut into a direct head of `kHeadLength` taps and stages of uniform partitions
    whose size grows along the response (64, then 512, then 4096 samples). A stage of partition
    P starts 2 P samples into the response, so the output of an input partition is due one whole
    period after that partition has filled. The stage's work for it (the forward transform of
    each side, one product per filter partition with the matching past input spectrum, the
    inverse transform of each side) is a list of steps taken a few at a time, in step with the
    samples played, across that period. So the dearest block holds one transform of the largest
    stage besides its share of products, instead of the whole accumulation of a long response
    landing in the one block where a partition fills.

    Threads: `setResponse` allocates and runs off the audio thread; `process` and `reset` run on
    the audio thread (or wherever the engine is owned) and never allocate, lock or wait. */
class ReverbConvolver
{
public:
    static constexpr int kHeadLength = 128;

    /** Builds every stage for `ir` (one or two channels at the engine's rate; one channel feeds
        both sides). Allocates. */
    void setResponse (const juce::AudioBuffer<float>& ir);

    /** Length of the response in use (samples); 0 before any response is set. */
    int getResponseLength() const noexcept { return length; }

    /** Clears all input history and pending output; the response stays. */
    void reset() noexcept;

    /** Convolves one block of any length. The outputs may be the inputs (in place). */
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

private:
    /** One run of uniform partitions of `part` samples, convolved through transforms of 2 * part. */
    struct Stage
    {
        int part = 0, order = 0, count = 0;
        std::unique_ptr<juce::dsp::FFT> fft;
        int bins = 0;                          // part + 1 spectral bins of a real transform
        std::vector<float> filterRe, filterIm; // [partition][channel][bin]
        std::vector<float> inputRe, inputIm;   // ring of input spectra, same layout
        std::array<std::vector<float>, 2> window;   // last two input partitions, 2 * part samples
        std::array<std::vector<float>, 2> job;      // the window the running steps transform
        std::array<std::vector<float>, 2> accRe, accIm;
        std::array<std::vector<float>, 2> out;      // this period's output, part samples
        std::array<std::vector<float>, 2> next;     // the next period's, built by the steps
        std::vector<float> scratch;            // 2 * (2 * part + 2) floats for the transforms
        int newest = 0;    // ring slot of the running job's input spectrum
        int pos = 0;       // samples into the current period
        int stepsDone = 0; // steps of the running job taken so far
        bool running = false;

        float* slot (std::vector<float>& v, int partition, int channel) noexcept
        {
            return v.data() + ((size_t) partition * 2 + (size_t) channel) * (size_t) bins;
        }
        int steps() const noexcept { return count + 4; }
        void step (int index) noexcept;
        void stepUpTo (int target) noexcept;
        void boundary() noexcept;
    };

    int length = 0;
    int headTaps = 0;
    std::array<std::vector<float>, 2> head;      // head taps per channel
    std::array<std::vector<float>, 2> history;   // kHeadLength - 1 past inputs, then the chunk
    std::vector<Stage> stages;
};

} // namespace vorn::dsp
