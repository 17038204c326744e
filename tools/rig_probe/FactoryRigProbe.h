#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace vorn
{
class VornProcessor;

/** Plays the played DI through factory rigs on one processor that its caller owns and renders
    (a private instance, not self-driven), as a player hears each rig: the rig loaded with all its
    factory files, its rig trim in force and no match trim. One rig after another on the same
    processor; each starts from a fresh preparation, so what the last rig left ringing is gone.
    The calling thread plays the audio thread's part. Allocates. */
class FactoryRigProbe
{
public:
    /** Bands of the output's spectrum: lows, low mids, mids, upper mids, top (Hz edges). */
    static constexpr int kBands = 5;
    static constexpr std::array<float, kBands + 1> kBandEdgesHz { 20.0f, 150.0f, 500.0f, 2000.0f, 5000.0f, 20000.0f };

    /** What one rig did with the DI. Levels in dB at the rig's real level. */
    struct Result
    {
        juce::String problems;            // loadFactoryRigFull's report, empty when all loaded
        bool bass = false;                // the bass DI was played
        double loudness = -88.0;          // integrated loudness, LUFS
        float peakDb = -88.0f;            // sample peak of both channels
        std::array<float, kBands> bandDb {}; // mean-square level of the mid signal per band
        float correlation = 0.0f;         // of left and right over the whole render (1 = mono)
        double softClipShare = 0.0;       // share of output samples the safety soft clip would bend
        bool finite = true;               // no sample was NaN or infinite, no fault was flagged
        juce::StringArray unitsOn;        // the unit switches standing on as the rig played
        juce::AudioBuffer<float> output;  // both channels at the rig's real level (soft clip applied)
    };

    /** Takes a processor made with Options { false, false }, prepares it at 48 kHz / 128. */
    explicit FactoryRigProbe (VornProcessor& processor);

    /** Parameter values (plain, in the parameter's own units) set after the rig has loaded: a
        voicing tried out before it goes into the rig table. */
    using Overrides = std::vector<std::pair<juce::String, float>>;

    /** Loads factory rig n (loadFactoryRigFull; a negative n plays the processor as it stands,
        at its start-up settings when nothing was loaded before), sets the overrides, lets it settle and plays
        `seconds` of the guitar or bass DI (the bass DI for a bass rig, as the loudness match
        decides) from `startSeconds` on through it, then `tailSeconds` of silence, which every
        measure leaves out. `keepOutput` keeps the rendered output (the tail included) in the
        result. An override naming no parameter is reported in the result's problems. */
    Result play (int n, double seconds, double startSeconds = 0.0, bool keepOutput = false,
                 const Overrides& overrides = {}, double tailSeconds = 0.0);

    /** A sparse DI of our own, mono at 48 kHz, the counterpart of the played DI for a rig that
        sounds on sparse playing: for the guitar, single notes E2..E5 left to ring with silence
        between them; for the bass, a line from E1 to E2 with its fundamentals' full weight. Its
        notes peak between -12 and -6 dBFS. */
    static juce::AudioBuffer<float> sparseDi (bool bass);

    /** As play(), with the sparse DI of the rig's kind in place of the played DI. */
    Result playSparse (int n, bool keepOutput = false, const Overrides& overrides = {});

    /** The played DI's opening, its strums (the guitar's strummed chords, the bass's root-fifth
        bars: the first `kStrumSeconds`), scaled so that its peak sits at `peakDb` dBFS: the same
        playing, harder than the DI plays it. */
    static juce::AudioBuffer<float> hardStrums (bool bass, float peakDb);
    static constexpr double kStrumSeconds = 6.0;

    /** As play(), with the hard strums of the rig's kind in place of the played DI. */
    Result playHard (int n, float peakDb, bool keepOutput = false, const Overrides& overrides = {});

    /** As play(), with `input` (mono, 48 kHz) in place of the DI, played whole. */
    Result playInput (int n, const juce::AudioBuffer<float>& input, bool keepOutput = false,
                      const Overrides& overrides = {});

    /** As playInput() for each of `inputs` in turn, the rig loaded once: before each input the
        rig is brought to rest and faded in again, as from a fresh preparation, so that nothing
        the input before it left ringing is heard. */
    std::vector<Result> playInputs (int n, const std::vector<const juce::AudioBuffer<float>*>& inputs,
                                    const Overrides& overrides = {});

private:
    /** Loads rig n, sets the overrides and settles it; whether it is a bass rig. */
    bool settle (int n, const Overrides& overrides, Result& result);
    /** Plays source[from, from + length) and `tailSeconds` of silence after it into result. */
    void render (const juce::AudioBuffer<float>& source, int from, int length, double tailSeconds, bool keepOutput,
                 Result& result);

    VornProcessor& p;
};

} // namespace vorn
