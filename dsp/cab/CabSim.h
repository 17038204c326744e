// The cabinet simulator: one guitar cabinet heard through two microphones.
#pragma once

#include "dsp/core/Biquad.h"
#include "MicTone.h"
#include "dsp/core/RecursivePiMutex.h"
#include "dsp/core/WakeSignal.h"
#include "ToneConv.h"
#include "ToneThread.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::dsp
{

/** One guitar cabinet heard through two microphones.

    Each mic plays a built-in impulse response synthesised here and, optionally, a user IR
    loaded from a file; the mic's tone (distance, IR EQ, speaker, load, angle) is baked into the
    responses on the cabinet's own tone thread. The audio thread convolves each mic through
    double-buffered convolvers that crossfade new responses in, then shelves, levels, aligns,
    pans and mixes the two mics into a mono or stereo output.

    Threads: the message thread prepares, loads and sets; the audio thread only calls `process`;
    the tone thread bakes. Every change of impulse responses holds `irMutex`, which the audio
    thread never takes. */
class CabSim
{
public:
    using ToneConv = dsp::ToneConv;
    using ToneThread = dsp::ToneThread;

    /** Per-call mic settings of `process` that are not per-mic arrays of its signature. */
    struct MicExtras
    {
        float pan[2] { -1.0f, 1.0f };    // -1 left .. +1 right
        bool invert[2] { false, false }; // polarity
        float alignMs[2] { 0.0f, 0.0f }; // manual alignment, used within -2..2 ms
        float distanceMs[2] { 0.0f, 0.0f }; // sound travel time of each mic's distance
        bool timeAligned = true;         // distance delays are not applied
    };

    /** The loaded user IR file as read, before conditioning. Read under `infoLock`. */
    struct IrInfo
    {
        juce::String path;
        int numChannels = 0;
        int length = 0;
        double rate = 0.0;
    };

    /** The file a user IR was read from, as it stood then: the same path, device, inode, size
        and modification and status-change times (to the nanosecond) mean the same bytes, so its
        conditioned response is taken again rather than read and conditioned anew. */
    struct IrSource
    {
        juce::String path;
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = -1, modifiedNs = 0, changedNs = 0;

        bool operator== (const IrSource& o) const noexcept
        {
            return size >= 0 && path == o.path && device == o.device && inode == o.inode && size == o.size
                   && modifiedNs == o.modifiedNs && changedNs == o.changedNs;
        }
    };

    /** Proximity factor of each built-in mic voice 0..8 (the MicTone `proximity` baked with it). */
    static constexpr float kVoiceProximity[9] { 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 1.0f, 0.15f, 0.5f, 0.5f };

    CabSim();
    ~CabSim();

    /** Sizes everything for sampleRate Hz and blocks of at most blockSize samples, resets the
        audio-side state and (first time or on a rate change) makes the built-in IRs. Message
        thread, audio stopped. */
    void prepare (double sampleRate, int blockSize);

    /** One block of the mono amp signal through both mics. `io` is the input and the left (or
        mono) output; `right` the right output or null. Blocks longer than the prepared size are
        refused and counted in `shortBlocks`. Audio thread; allocation-, lock- and wait-free. */
    void process (float* io, int numSamples, const bool* micOn, const float* levelDb, const float* position,
                  const bool* irOn, float blend, float* right, bool stereo, const MicExtras* extras) noexcept;

    /** Loads a user IR file for a mic (0 or 1). Empty on success, else the message to show;
        on failure the playing IR is kept. Message thread. */
    juce::String loadIr (int mic, const juce::File& file, bool = false);

    /** Trims, cuts, high-passes and tames a low resonance of an IR in place; returns the
        loudness gain (pink-weighted, 80 Hz - 5 kHz) the audio path applies to it. */
    static float conditionIr (juce::AudioBuffer<float>& ir, double sampleRate, bool = false);

    /** Removes a mic's user IR (the audio path fades back to the built-in IR). Message thread. */
    void clearIr (int mic);

    /** Makes a conditioned response (`gain` its loudness gain, `info` and `source` its file's) a
        mic's user IR, `speaker` the speaker guessed from its name, and installs it. Message thread. */
    void installUser (int mic, juce::AudioBuffer<float> ir, double rate, float gain, const IrInfo& info,
                      const IrSource& source, int speaker);

    /** Installs a mic's user IR with its baked tone, crossfaded or directly. irMutex held. */
    void applyUser (int mic, bool crossfade);

    /** Re-aligns mic 1's user IR in time to mic 0's (up to 4 samples earlier, 1 ms later).
        irMutex held. */
    void realignMic2();

    /** Automatic alignment of mic 1's user IR on or off. Message thread. */
    void setAutoAlign (bool on);

    /** Built-in cabinet type of both mics: 0 4x12, 1 2x12, 2 1x12 (limited). Message thread. */
    void setCabType (int type);

    /** Requests a tone for a mic; the tone thread bakes it. Message thread. */
    void setTone (int mic, const MicTone& tone);

    /** True from a tone request until the tone thread has baked it and handed it to the
        convolvers (whose own swaps then show in their states), and while a swap that timed out
        waits for its bake again. Any thread. */
    bool toneWorkPending() const noexcept;

    /** Built-in mic voice 0..8, negative = the mic's own default. Message thread. */
    void setMicVoice (int mic, int voice);

    /** A copy of what the mic would sound like (baked, gained, at the processing rate); false
        when the mic has no IR. Message thread. */
    bool snapshotIr (int mic, bool preferUser, juce::AudioBuffer<float>& out);

    /** Builds, conditions, bakes and installs a mic's built-in IR for a cabinet type 0..2.
        Called with irMutex held (preparation, setCabType, tone thread). */
    void loadBuiltIn (int mic, int cabType);

    /** The IR with a mic tone baked in; an exact copy when the tone needs no baking. */
    static juce::AudioBuffer<float> bakeTone (const juce::AudioBuffer<float>& ir, double sampleRate,
                                              const MicTone& tone);

    /** Speaker code guessed from an IR's file name without extension. */
    static int speakerSourceFor (const juce::String& name);

    /** Text for a speaker code: a row name, two names joined for a blend, "BASS CAB" or
        "UNKNOWN"; empty for codes that name no row. */
    static juce::String sourceLabel (int code);

    /** Response in dB of a speaker row or blend code at hz, interpolated on the table's log
        grid and held flat beyond 40 Hz .. 12 kHz; 0 for codes that name no row. */
    static double speakerCurveDb (int code, double hz);

    /** Clears `out` and appends the IR EQ sections of a tone in order (none with the EQ off). */
    static void designEq (const MicTone& tone, double sampleRate, std::vector<Biquad>& out);

    /** Summed magnitude in dB of a tone's IR EQ at hz, designed at 48 kHz (for drawing). */
    static double eqResponseDb (const MicTone& tone, double hz);

    /** Filters x in place by the minimum-phase filter of a dB-against-Hz curve, 40 ms long, and
        restores x's pink-weighted loudness. x keeps its length. */
    static void applyCurve (std::vector<double>& x, double sampleRate, const std::function<double (double)>& curveDb);

    /** Makes an IR taken with speaker code fromCode sound as if made with table row toRow. */
    static void applySpeaker (std::vector<double>& x, double sampleRate, int fromCode, int toRow);

    /** The speaker-load curve in dB at hz: the voltage at this cabinet's speaker (row, cabOhms,
        possibly sharing the tap with another cabinet) against a matched single cabinet, from
        an amp of output impedance zoutFactor x tapOhms; 0 dB at 400 Hz. */
    static double impedanceDeltaDb2 (int row, int tapOhms, int cabOhms, double zoutFactor, double hz,
                                     int otherRow, int otherOhms, bool series);

    /** `irInfo` of a mic, copied under `infoLock`. */
    IrInfo copyIrInfo (int mic) const;

    /** Clears every convolver's history and the input they replay, as after silence. Audio
        thread. */
    void resetConvolutions() noexcept;

    /** For a block in which the cabinet is not run at all (switched off or bypassed, and faded
        out): its convolvers rest as a silent mic's do, so a tone swap handed to them completes
        at once instead of waiting for audio that does not come, and what they replay when the
        cabinet plays again is silence, since it heard nothing meanwhile. Audio thread;
        allocation-, lock- and wait-free. */
    void rest() noexcept;

    // ---- state, in declaration order --------------------------------------------------------

    /** Stereo output only: the band below 165 Hz from mic 0 alone. The chain sets it before
        each call (audio thread). */
    bool lowsFromMic1 = false;

private:
    friend class dsp::ToneThread;
    friend struct CabSimTestAccess;

    /** Held by everything that changes impulse responses; the audio thread never takes it. */
    using IrLock = std::lock_guard<RecursivePiMutex>;

    std::unique_ptr<ToneThread> toneThread;
    juce::SpinLock toneLock;                 // guards requestedTone
    float userProximity[2] { -1.0f, -1.0f }; // irMutex
    MicTone requestedTone[2];                // toneLock
    MicTone bakedTone[2];                    // irMutex (tone thread, loadIr)
    std::atomic<bool> toneDirty { false };
    std::atomic<bool> toneBaking { false };  // tone thread: raised before it takes a request, lowered once installed
    std::atomic<bool> toneDeferred { false }; // a bake whose convolver was busy waits for that swap to end
    // What wakes the tone thread: a request, a preparation, a swap the audio thread ended, the exit.
    WakeSignal toneWake;

public:
    std::atomic<int> toneRebuilds { 0 };     // tone passes per mic (cab log)
    std::atomic<int> toneWakeups { 0 };      // returns of the tone thread from its waits
    std::atomic<int> shortBlocks { 0 };      // blocks refused as too long (cab log)

private:
    juce::AudioBuffer<float> builtInRaw[2];  // built-in IR before tone baking; irMutex
    std::atomic<float> userGain[2] { { 1.0f }, { 1.0f } };
    std::atomic<float> builtInGain[2] { { 1.0f }, { 1.0f } };

public:
    double sampleRate = 48000.0;             // set by prepare
    int blockSize = 512;

private:
    RecursivePiMutex irMutex;

public:
    ToneConv toneConv[4];                    // 0 mic 0 built-in, 1 mic 1 built-in, 2 mic 0 user, 3 mic 1 user

private:
    double builtInRate = 0.0;                // irMutex
    std::atomic<int> builtInType[2] { { -1 }, { -1 } }; // written under irMutex, read by setCabType

public:
    std::atomic<int> micVoice[2] { { -1 }, { -1 } };

private:
    int builtInVoice[2] { -1, -1 };          // irMutex
    bool crossfadeRebuild = false;           // irMutex

public:
    std::atomic<bool> hasUserIr[2] { { false }, { false } };
    IrInfo irInfo[2];                        // infoLock
    mutable juce::SpinLock infoLock;

private:
    // Audio-thread state between prepare calls.
    Biquad posShelf[2];
    float lastPos[2] { -1.0f, -1.0f };
    float smoothPos[2] { -1.0f, -1.0f };
    juce::SmoothedValue<float> stereoAmount;
    juce::SmoothedValue<float> mic1Weight, mic2Weight;
    juce::SmoothedValue<float> userMix[2];
    juce::SmoothedValue<float> userGainSmoothed[2];
    juce::AudioBuffer<float> scratch;        // 1 x blockSize: the user convolver's input
    juce::AudioBuffer<float> userIr[2];      // conditioned user IR, mono; irMutex

    IrSource userSource[2];                  // the file of userIr; irMutex
    double userIrRate[2] { 0.0, 0.0 };       // irMutex
    int mic2Offset = 0;                      // samples applied to mic 1's user IR; irMutex
    std::atomic<bool> autoAlign { true };

public:
    std::atomic<float> mic2OffsetMs { 0.0f }; // mic2Offset in ms (cabinet page)

private:
    juce::SmoothedValue<float> mic1Left, mic2Left, mic1Right, mic2Right;
    juce::SmoothedValue<float> polarity[2];
    juce::SmoothedValue<float> delaySamples[2];
    std::vector<float> delayLine[2];
    int delayWrite[2] { 0, 0 };
    bool delayActive[2] { false, false };
    juce::AudioBuffer<float> work;           // 3 x blockSize: input copy, mic 0, mic 1
    // The latest input, which a convolver that rested while it was not heard replays before
    // it plays again. A power of two of at least replayLength + blockSize samples.
    std::vector<float> history;
    int historyWrite = 0;
    int replayLength = 0;                    // longest replay, samples; longer responses never rest
    bool historyCleared = false;             // audio thread: rest() since the last process, history silent
    juce::SmoothedValue<float> level[2];

    /** One single-precision section of the 165 Hz stereo crossover (transposed direct form II). */
    struct XoverSection
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        inline float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    XoverSection crossover[12];              // 0-3 side high-pass, 4-7 low-pass, 8-11 mid high-pass
    int crossoverSections = 2;

public:
    float energyL = 0.0f, energyR = 0.0f;    // mean-square followers of the stereo output
    float balance = 1.0f;                    // left/right balance gain of the stereo output

private:
    void runToneThread (ToneThread& thread);
    void updateMicTone (int mic, const MicTone& requested);
    int effectiveVoice (int mic) const noexcept;
    void designPositionShelf (int mic) noexcept;
    void delayMic (int mic, float* x, int n) noexcept;
    void convolve (int conv, float* x, int n) noexcept;
    bool canRest (int conv) const noexcept;

    static juce::AudioBuffer<float> builtInImpulse (int cabType, int voice, double sampleRate);
    static void builtInVoicing (juce::AudioBuffer<float>& ir, int cabType, int voice, double sampleRate);
    static void builtInFade (juce::AudioBuffer<float>& ir) noexcept;
    static void lagrangeResample (const float* in, int inLength, double speedRatio, float* out, int outLength);

    JUCE_DECLARE_NON_COPYABLE (CabSim)
};

} // namespace vorn::dsp
