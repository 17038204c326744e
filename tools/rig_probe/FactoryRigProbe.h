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
    processor, each loaded once and played on one DI after another; each render starts from a
    fresh preparation, so what the render before it left ringing is gone.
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

    /** A sparse DI of our own, mono at 48 kHz, the counterpart of the played DI for a rig that
        sounds on sparse playing: for the guitar, single notes E2..E5 left to ring with silence
        between them; for the bass, a line from E1 to E2 with its fundamentals' full weight. Its
        notes peak between -12 and -6 dBFS. */
    static juce::AudioBuffer<float> sparseDi (bool bass);

    /** The played DI's opening, its strums (the guitar's strummed chords, the bass's root-fifth
        bars: the first `kStrumSeconds`), scaled so that its peak sits at `peakDb` dBFS: the same
        playing, harder than the DI plays it. */
    static juce::AudioBuffer<float> hardStrums (bool bass, float peakDb);
    static constexpr double kStrumSeconds = 6.0;

    /** Loads factory rig n (loadFactoryRigFull; a negative n plays the processor as it stands,
        at its start-up settings when nothing was loaded before), sets the overrides, lets it
        settle and plays `input` (mono, 48 kHz) whole through it. `keepOutput` keeps the
        rendered output in the result. An override naming no parameter is reported in the
        result's problems. */
    Result playInput (int n, const juce::AudioBuffer<float>& input, bool keepOutput = false,
                      const Overrides& overrides = {});

    /** Loads factory rig n, sets the overrides and settles it, for the playLoaded() calls that
        follow: one load for every render of a rig. The result holds what the load reported,
        whether the rig plays the bass DI and the unit switches standing on. */
    Result load (int n, const Overrides& overrides = {});

    /** Sets parameter values (plain) on the rig as loaded, for the renders that follow; a name
        naming no parameter is added to `result`'s problems. */
    void set (const Overrides& overrides, Result& result);

    /** Plays `input` (mono, 48 kHz) whole through the rig as last loaded, then `tailSeconds` of
        silence that every measure leaves out. The rig is first brought to rest and faded in
        again, as from a fresh preparation (the first render after load() starts from load()'s
        own), so that nothing an earlier render left ringing is heard. */
    Result playLoaded (const juce::AudioBuffer<float>& input, double tailSeconds = 0.0, bool keepOutput = false);

    /** The played DI of a kind, made once. */
    static const juce::AudioBuffer<float>& playedDi (bool bass);

private:
    /** Sets each override's parameter, noting in `result` the ids no parameter has. */
    void applyOverrides (const Overrides& overrides, Result& result);
    /** Loads rig n, sets the overrides and settles it; whether it is a bass rig. */
    bool settle (int n, const Overrides& overrides, Result& result);
    /** Plays source[from, from + length) and `tailSeconds` of silence after it into result. */
    void render (const juce::AudioBuffer<float>& source, int from, int length, double tailSeconds, bool keepOutput,
                 Result& result);

    VornProcessor& p;
    Result loaded;      // what the last load() reported
    bool rested = false; // the rig stands as load() left it: settled and faded in, nothing played
};

} // namespace vorn
