#pragma once

#include <memory>
#include <string>

namespace nam
{

/** A loaded capture model: mono float in, mono float out, run block by block.

    Lifecycle: built by get_dsp(), then Reset() or ResetAndPrewarm() sizes it for a maximum
    block, then process() runs on one thread at a time. process() neither allocates nor
    locks once the model is sized, as long as blocks stay within the maximum block. */
class DSP
{
public:
    /** inChannels and outChannels are 1 for every model of this kit; expectedSampleRate is
        the rate the capture was trained at in Hz, 0 or less when the file states none. */
    DSP (int inChannels, int outChannels, double expectedSampleRate);
    virtual ~DSP();

    /** Brings the model's history to the state it reaches after a long silence. Loader thread. */
    virtual void prewarm();

    /** A copy of this model as it stands (weights, sizes, history), which plays from here on
        exactly as this one would; null when the model has no copy (the caller builds another
        from the file). Loader thread. Allocates. */
    virtual std::unique_ptr<DSP> clone() const;

    /** Runs numFrames samples of input[0] into output[0]; input and output may be one buffer. */
    virtual void process (float** input, float** output, int numFrames);

    /** True when the model can run at any rate; the kit's models are bound to their trained rate. */
    virtual bool SupportsArbitrarySampleRate() const;

    /** Samples of silence prewarm() pushes through: at least the model's receptive field. */
    virtual int GetPrewarmSamples();

    /** For a model without feedback: a number of samples after which its history, and so all it
        puts out from then on, no longer depends to the bit on anything that came before (the
        same history from any start, blocks cut at the same places). -1, the default, when the
        model gives no such bound (recurrent models, and models that keep history elsewhere). */
    virtual int GetMemorySamples() const;

    /** Sizes the model for blocks of up to maxBufferSize samples at sampleRate (Hz) and
        clears its history; prewarms too when prewarm-on-reset is set. */
    virtual void Reset (double sampleRate, int maxBufferSize);

    /** Whether Reset() also prewarms. */
    virtual void SetPrewarmOnReset (bool prewarmOnReset);

    /** Sizes every buffer for blocks of up to maxBufferSize samples and clears the history. Allocates. */
    virtual void SetMaxBufferSize (int maxBufferSize);

    /** Reset() followed by prewarm(), whatever the prewarm-on-reset flag, which stays as it was. */
    void ResetAndPrewarm (double sampleRate, int maxBufferSize);

    int GetMaxBufferSize() const noexcept { return mMaxBufferSize; }
    bool GetPrewarmOnReset() const noexcept { return mPrewarmOnReset; }

    /** The capture's trained rate in Hz; 0 or less when the file states none. */
    double GetExpectedSampleRate() const noexcept { return mExpectedSampleRate; }

    /** Output loudness of the capture in dB, as measured when it was trained. */
    bool HasLoudness() const noexcept { return mHasLoudness; }
    /** Throws std::runtime_error when HasLoudness() is false. */
    double GetLoudness() const;
    void SetLoudness (double loudnessDb);

    /** The interface input level (dBu) that maps to 0 dBFS at the capture's input. */
    bool HasInputLevel() const noexcept { return mHasInputLevel; }
    double GetInputLevel() const noexcept { return mInputLevelDbu; }
    void SetInputLevel (double inputLevelDbu);

protected:
    /** Block size prewarm() uses when the model has never been sized. */
    static constexpr int kDefaultPrewarmBlock = 4096;

    int mInChannels = 1;
    int mOutChannels = 1;
    double mExpectedSampleRate = -1.0;
    double mExternalSampleRate = -1.0;
    int mMaxBufferSize = 0;
    bool mPrewarmOnReset = false;

private:
    bool mHasLoudness = false;
    double mLoudnessDb = 0.0;
    bool mHasInputLevel = false;
    double mInputLevelDbu = 0.0;
};

} // namespace nam
