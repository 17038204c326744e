#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** The practice page's audio files: reads the start of a file as stereo at the rate the looper
    or the player plays, resamples from memory, and writes loops as 24-bit stereo WAV.
    Reads WAV, AIFF, FLAC, Ogg Vorbis and MP3; writes WAV only. Message thread. */
class PracticeAudioFile
{
public:
    /** What a read gives: stereo audio at the asked rate, or the message to show. */
    struct Result
    {
        juce::AudioBuffer<float> audio;
        juce::String message;              // empty on success
        juce::int64 fileSamples = 0;       // frames taken from the file, before resampling
        double fileRate = 0.0;
    };

    /** Sample rates a file header may claim before we believe it: outside, the file is refused
        before anything is allocated from its length. */
    static constexpr double kLowestRate = 8000.0, kHighestRate = 384000.0;

    /** Reads at most limitSeconds from the start of a regular file (anything else, a pipe or a
        device, is refused at once with cantRead) into two channels (a mono file's
        channel copied to both) at targetRate (Hz). When the file's rate differs from it by
        0.5 Hz or more the audio is resampled and `tailSamples` silent samples are added, which
        keeps the converter's delay from cutting the end off. */
    static Result read (const juce::File& file, double limitSeconds, double targetRate, int tailSamples);

    /** Converts both channels of `in` from fromRate to toRate (Hz) into `out`, which becomes
        (toRate x length / fromRate) truncated + tailSamples long; false when that cannot be
        allocated (`out` is then empty). */
    static bool resample (const juce::AudioBuffer<float>& in, double fromRate, double toRate, int tailSamples,
                          juce::AudioBuffer<float>& out);

    /** Writes the first `length` frames of `audio` (two channels) as a 24-bit stereo WAV at rate
        into target through SafeWrite: every write, the header written again at the end and the
        flush are checked before the new file replaces an old one, so a failed write (a nearly
        full disk) leaves the old file as it was. Returns "" on success, else "Couldn't write " +
        the target's full path and, where known, why. */
    static juce::String writeWav (const juce::AudioBuffer<float>& audio, int length, double rate, const juce::File& target);

    /** "Can't read <name> (WAV, AIFF, FLAC, MP3, OGG)". */
    static juce::String cantRead (const juce::File& file);

    /** Minutes and seconds of a time, "m:ss" (truncated toward zero; 65.9 gives "1:05"). */
    static juce::String mmss (double seconds);
};

} // namespace vorn::ui
