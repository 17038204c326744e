#include "PracticeAudioFile.h"

#include "dsp/core/SincResampler.h"
#include "store/SafeParse.h"
#include "store/SafeWrite.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>

namespace vorn::ui
{

juce::String PracticeAudioFile::cantRead (const juce::File& file)
{
    return "Can't read " + file.getFileName() + " (WAV, AIFF, FLAC, MP3, OGG)";
}

juce::String PracticeAudioFile::mmss (double seconds)
{
    const auto t = (juce::int64) seconds;
    return juce::String (t / 60) + ":" + juce::String (t % 60).paddedLeft ('0', 2);
}

namespace
{
// The converter is fed this many input samples a call.
constexpr int kResampleBlock = 4096;
} // namespace

bool PracticeAudioFile::resample (const juce::AudioBuffer<float>& in, double fromRate, double toRate, int tailSamples,
                                  juce::AudioBuffer<float>& out)
{
    constexpr int kBlock = kResampleBlock;
    const int n = in.getNumSamples();
    const int m = (int) (toRate * (double) n / fromRate) + tailSamples;
    try
    {
        out.setSize (2, juce::jmax (0, m));
    }
    catch (const std::bad_alloc&)
    {
        out.setSize (0, 0);
        return false;
    }

    dsp::SincResampler resampler;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* src = in.getReadPointer (juce::jmin (ch, in.getNumChannels() - 1));
        float* dst = out.getWritePointer (ch);
        resampler.prepare (fromRate, toRate, kBlock);
        int written = 0;
        for (int pos = 0; pos < n && written < m; pos += kBlock)
            written += resampler.process (src + pos, juce::jmin (kBlock, n - pos), dst + written, m - written);
        // What no call wrote (the converter's delay at the end) stays silent.
        juce::FloatVectorOperations::clear (dst + written, juce::jmax (0, m - written));
    }
    return true;
}

PracticeAudioFile::Result PracticeAudioFile::read (const juce::File& file, double limitSeconds, double targetRate,
                                                   int tailSamples)
{
    Result result;
    // Only a regular file is opened: a pipe or device named like audio would block the open,
    // or the reading, on the message thread for good.
    if (! SafeParse::isRegularFile (file))
    {
        result.message = cantRead (file);
        return result;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || ! (reader->sampleRate >= kLowestRate && reader->sampleRate <= kHighestRate))
    {
        result.message = cantRead (file);
        return result;
    }

    const auto n = juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max() / 2,
                                 juce::jmin (reader->lengthInSamples, (juce::int64) (reader->sampleRate * limitSeconds)));
    result.fileRate = reader->sampleRate;
    result.fileSamples = n;

    const bool stereo = reader->numChannels > 1;
    if (std::abs (reader->sampleRate - targetRate) < 0.5)
    {
        try
        {
            result.audio.setSize (2, (int) n);
        }
        catch (const std::bad_alloc&)
        {
            result.message = cantRead (file);
            return result;
        }
        reader->read (&result.audio, 0, (int) n, 0, true, stereo);   // fills all n of both channels (mono twice)
        return result;
    }

    // Converted as it is decoded, a block at a time: the file's audio is never held whole.
    const int m = (int) (targetRate * (double) n / reader->sampleRate) + tailSamples;
    try
    {
        result.audio.setSize (2, juce::jmax (0, m));
    }
    catch (const std::bad_alloc&)
    {
        result.audio.setSize (0, 0);
        result.message = cantRead (file);
        return result;
    }
    dsp::SincResampler resamplers[2];
    for (auto& r : resamplers)
        r.prepare (reader->sampleRate, targetRate, kResampleBlock);
    juce::AudioBuffer<float> block (2, kResampleBlock);
    int written[2] = {};
    for (juce::int64 pos = 0; pos < n && juce::jmin (written[0], written[1]) < m; pos += kResampleBlock)
    {
        const int count = (int) juce::jmin ((juce::int64) kResampleBlock, n - pos);
        reader->read (&block, 0, count, pos, true, stereo);
        for (int ch = 0; ch < 2; ++ch)
            if (written[ch] < m)
                written[ch] += resamplers[ch].process (block.getReadPointer (ch), count,
                                                       result.audio.getWritePointer (ch) + written[ch], m - written[ch]);
    }
    // What no call wrote (the converter's delay at the end) stays silent.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clear (result.audio.getWritePointer (ch) + written[ch], juce::jmax (0, m - written[ch]));
    return result;
}

juce::String PracticeAudioFile::writeWav (const juce::AudioBuffer<float>& audio, int length, double rate,
                                          const juce::File& target)
{
    // Every write, the header written again at the end and the flush are checked before the
    // temporary replaces the old loop: a nearly full disk keeps the old loop and says so.
    SafeWrite file (target);
    if (const auto status = file.status(); status.isNotEmpty())
        return status;

    juce::WavAudioFormat wav;
    auto stream = file.createStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return "Couldn't write " + target.getFullPathName();
    stream.release();   // the writer owns it and writes the header again when it goes

    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, juce::jmin (length, audio.getNumSamples()));
    writer.reset();
    if (! written && file.status().isEmpty())
        return "Couldn't write " + target.getFullPathName();
    return file.commit();
}

} // namespace vorn::ui
