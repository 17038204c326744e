/*
 * Base behaviour shared by the models: block size, sample rate, level metadata and the warm-up.
 * Reset() stores the rate and block size, then runs prewarm() if the flag allows; prewarm() feeds
 * silence through process() until GetPrewarmSamples() is covered. The defaults here pass audio
 * through and ask for no warm-up.
 */
#include "DSP.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace nam
{

DSP::DSP (int inChannels, int outChannels, double expectedSampleRate)
    : mInChannels (inChannels), mOutChannels (outChannels), mExpectedSampleRate (expectedSampleRate)
{
}

DSP::~DSP() = default;

void DSP::prewarm()
{
    // Without a size the loop below would never advance.
    if (mMaxBufferSize <= 0)
        SetMaxBufferSize (kDefaultPrewarmBlock);

    const int total = GetPrewarmSamples();
    if (total <= 0)
        return;

    // Silence in, output discarded: only the history the blocks leave behind matters.
    std::vector<float> silence ((size_t) mMaxBufferSize, 0.0f);
    std::vector<float> scratch ((size_t) mMaxBufferSize, 0.0f);
    float* in = silence.data();
    float* out = scratch.data();
    // Whole blocks only, so the total rounds up: 1000 samples in blocks of 256 take four calls,
    // 1024 samples.
    for (int done = 0; done < total; done += mMaxBufferSize)
        process (&in, &out, mMaxBufferSize);
}

void DSP::process (float** input, float** output, int numFrames)
{
    // The base model is a wire.
    if (input[0] != output[0])
        std::copy (input[0], input[0] + std::max (0, numFrames), output[0]);
}

std::unique_ptr<DSP> DSP::clone() const
{
    return nullptr;
}

bool DSP::SupportsArbitrarySampleRate() const
{
    return false;
}

int DSP::GetPrewarmSamples()
{
    return 0;
}

int DSP::GetMemorySamples() const
{
    return -1;
}

void DSP::Reset (double sampleRate, int maxBufferSize)
{
    mExternalSampleRate = sampleRate;
    SetMaxBufferSize (maxBufferSize);
    if (mPrewarmOnReset)
        prewarm();
}

void DSP::SetPrewarmOnReset (bool prewarmOnReset)
{
    mPrewarmOnReset = prewarmOnReset;
}

void DSP::SetMaxBufferSize (int maxBufferSize)
{
    // At least 1, which keeps the prewarm loop moving.
    mMaxBufferSize = std::max (1, maxBufferSize);
}

void DSP::ResetAndPrewarm (double sampleRate, int maxBufferSize)
{
    const bool saved = mPrewarmOnReset;
    // Cleared so that Reset() does not warm up as well; the explicit call below then does it once,
    // whatever the caller's setting.
    mPrewarmOnReset = false;
    Reset (sampleRate, maxBufferSize);
    mPrewarmOnReset = saved;
    prewarm();
}

double DSP::GetLoudness() const
{
    // Callers must have set a loudness first; there is no fallback value.
    if (! mHasLoudness)
        throw std::runtime_error ("Asked for loudness of a model that doesn't know how loud it is!");
    return mLoudnessDb;
}

void DSP::SetLoudness (double loudnessDb)
{
    mLoudnessDb = loudnessDb;
    mHasLoudness = true;
}

void DSP::SetInputLevel (double inputLevelDbu)
{
    mInputLevelDbu = inputLevelDbu;
    mHasInputLevel = true;
}

} // namespace nam
