#pragma once

#include "dsp/amp/NamOs.h"
#include "dsp/core/SincResampler.h"
#include "dsp/amp/WhistleTrap.h"
#include "CaptureInfo.h"
#include "nam/DSP.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn
{

/** One capture position of the rig.

    A capture is loaded and checked away from the audio thread, committed as pending, and
    adopted by the audio thread at the top of process() without waiting: the audio side only
    try-locks `engineLock`, and an engine it replaces goes to an eight-entry retire list that
    another thread empties with collectGarbage(). No engine is ever deleted on the audio thread. */
class NamSlot
{
public:
    /** Everything needed to run one loaded capture. Owned by exactly one place at a time:
        a Prepared, the slot's pending or live place, or a retired entry. */
    struct Engine
    {
        std::unique_ptr<nam::DSP> model;
        std::vector<std::unique_ptr<nam::DSP>> twins;   // further instances, one per oversampling phase
        dsp::NamOs os2, os4;
        std::vector<std::vector<float>> phaseIn, phaseOut;
        bool osInUse = false;
        int osFactorInUse = 0;                           // 0, 2 or 4
        double modelRate = 48000.0;
        bool resampling = false;                         // host and model rates differ by more than 1 Hz
        dsp::SincResampler toModel, toHost;
        std::vector<float> modelIn, hostOut, fifo;
        int fifoRead = 0, fifoWrite = 0, fifoFill = 0;
        int latency = 0;                                 // host samples of the converter pair
        std::unique_ptr<float[]> scratch;                // model output at the run rate
        int scratchCapacity = 0;
        float dcPole = 0.99935f, dcPrevIn = 0.0f, dcPrevOut = 0.0f;
        int muteLeft = 0;
        bool muteStart = true;
        float loudnessGain = 1.0f;
        float inputLevel = 0.0f;                         // dBu
        float compDb[6] = {};
        float satDb[9] = {};
        bool satMeasured = false;
        bool hasInputLevel = false;
        bool fullRigDeclared = false;
        bool fullRigGuessed = false;
        float toneCornerHz = 5000.0f;                    // presence corner of the capture amp's tone stack
        double warmRate = 0.0;                           // run rate and block loading left the models reset and
        int warmBlock = 0;                               // warmed up for (0: not), which configure() then skips
        double configuredRate = 0.0;                     // host rate and block configure() last set up for
        int configuredBlock = 0;
        /** 1 once the audio thread met non-finite model output: from then on it plays silence
            and leaves the engine alone until a reset off the audio thread (configure) stores 0.
            Written by the audio thread (release), read by the resetting thread (acquire). */
        std::atomic<int> fault { 0 };
    };

    /** The result of loading a capture off the audio thread; committed to a slot later. */
    struct Prepared
    {
        Prepared() = default;
        Prepared (Prepared&&) = default;
        Prepared& operator= (Prepared&&) = default;
        Prepared (const Prepared&) = delete;
        Prepared& operator= (const Prepared&) = delete;

        juce::String error;              // empty on success
        CaptureInfo info;
        std::unique_ptr<Engine> engine;  // null on failure
        double preparedRate = 0.0;       // the slot's hostRate the engine was configured for
        int preparedBlock = 0;           // the slot's hostBlock the engine was configured for
    };

    /** The wall time of each step of one prepareLoad, in milliseconds, for the load benchmark.
        Where the drive probe runs on a thread of its own, driveProbe is the wait for it after
        the other steps. */
    struct LoadTimes
    {
        double read = 0.0;        // reading the file, the built-in captures' table
        double parse = 0.0;       // the JSON text
        double build = 0.0;       // the kit's model
        double check = 0.0;       // the first warm-up and the invalid-audio probe
        double driveProbe = 0.0;  // the drive-compensation probe
        double satProbe = 0.0;    // the warm-up and the saturation probe
        double twins = 0.0;       // the oversampling twins
        double configure = 0.0;   // setting the engine up for the host rate and block
        double total = 0.0;
    };

    NamSlot();
    ~NamSlot();

    /** Reads, checks, probes and sets up a ".nam" capture for this slot's rate and block.
        All slow work happens here, on the calling thread (never the audio thread); the slot
        itself is not changed. On failure the result's error holds the message for the user. */
    Prepared prepareLoad (const juce::File& file);

    /** prepareLoad followed by commitPrepared; returns the error text, empty when committed. */
    juce::String load (const juce::File& file);

    /** Installs a loaded capture as pending; returns the error text, empty on success. When the
        slot was prepared for another rate or block meanwhile (also between the check and the
        install) the engine is set up again on this thread first. Message or loader thread. */
    juce::String commitPrepared (Prepared prepared);

    /** Unloads: the audio side retires the live capture at its next block. Message thread. */
    void clear();

    /** A copy of the last committed capture's metadata. Any thread; the lock is held for the copy only. */
    CaptureInfo getInfo() const;

    /** Requests the smallest (lite) or full size of slimmable captures. Message thread. */
    void setLite (bool shouldBeLite);

    /** Audio side, under engineLock: gives the live engine the requested size. */
    void applyLiteLive();

    /** Audio side, outside process(): adopts a pending capture and applies a lite change when
        the engine lock is free at once; a busy lock leaves both for a later call. Never waits,
        allocates or frees (a full retire list keeps the capture pending, as in process()). */
    void tryAdoptPending() noexcept;

    /** Audio side: the live capture restarts muted (its settling hidden) on its next block; nothing
        when the lock is busy. */
    void tryRestartMuted() noexcept;

    /** Copies the live engine's figures into the published atomics. Audio side or prepare(). */
    void publishLive();

    /** Deletes the engines the audio side retired, and resets a live capture whose output the
        audio thread found not finite (it plays silence until then). Any thread but the audio
        thread; waits while prepare() runs. */
    void collectGarbage();

    /** Prepares for a host rate (Hz) and block; reconfigures whatever is live or pending and
        restarts the hiss limiter for the new rate. Thread that starts the audio device; may
        wait for the audio side's block. */
    void prepare (double sampleRate, int blockSize);

    /** Runs n mono samples in place. Audio thread; never waits, allocates or frees. With
        allowSwap false nothing pending is adopted and no lite or oversampling change applied. */
    void process (float* buf, int n, bool allowSwap) noexcept;

    /** Sets an engine up for the slot's current host rate, block and lite size (read once, and
        noted in the engine), and clears a fault. Never on an engine the audio thread can reach.
        Allocates. */
    void configure (Engine& engine);

    /** Oversampling twins per capture: 1 when VORN_NAM_OSX is "2", else 3. Read once. */
    static int twinCount();

    /** Derives the oversampling factor in use from the slot's request and the engine's twins. */
    void applyOs (Engine& engine) noexcept;

    /** Runs the model (and, oversampled, its twins) on n samples of in into out. Audio thread. */
    void runModel (Engine& engine, const float* in, float* out, int n) noexcept;

    /** Delay in host samples of the converter pair for this rate pair; 0 when the rates match.
        Measured once per pair and cached. Any thread. */
    static int latencyFor (double hostRate, double modelRate);

    /** Drive-compensation make-up (dB) at a drive level (dB), from the published points. Any thread. */
    float driveCompDb (float driveDb) const noexcept;

    /** True when VORN_HISSLIMIT is exactly "0". Read once. */
    static bool hissLimitOffForTests();

    /** Hiss-limiter corner (Hz) for a saturation figure (dB); 0 means off. */
    float hissCornerFor (float saturation) const;

    static constexpr int kRetired = 8;
    static constexpr int kCommitAttempts = 8;  // set-ups a commit makes for a device that keeps restarting
    static constexpr int kMuteSamples = 384;   // 8 ms at 48 kHz: hides the model's settling after a swap
    static constexpr float kSatDb[9] = { -24, -18, -12, -6, 0, 6, 12, 18, 24 };
    static constexpr float kCompDb[6] = { -18, -12, -6, 0, 6, 12 };

    // --- Read or written directly by the owner, the chain and the pages ---

    int liveSerial = 0;                 // audio thread only: +1 per adoption (unloads included)
    std::atomic<bool> loaded { false }; // a capture is committed
    std::atomic<bool> swapPending { false };
    std::atomic<bool> liveLoaded { false };
    std::atomic<bool> liveFullRigDeclared { false };
    std::atomic<bool> liveHasInputLevel { false };
    std::atomic<bool> lite { false };
    std::atomic<bool> litePending { false };
    int maxTwins = 3;                   // set by the owner before the first load
    std::atomic<int> osFactor { 4 };    // written by the state sync
    std::atomic<bool> osPending { false };
    std::atomic<bool> osActive { false };
    std::atomic<float> liveGain { 1.0f };
    std::atomic<float> liveInputLevel { 0.0f };
    std::array<std::atomic<float>, 6> liveCompDb {};
    bool driveCompProbe = false;        // set by the owner before the first load
    std::array<std::atomic<float>, 9> liveSatDb {};
    std::atomic<bool> liveSatMeasured { false };
    bool hissLimit = false;             // set by the owner before the first load
    bool knownProbes = true;            // set by the owner before the first load: a built-in capture takes its
                                        // saturation depths from KnownProbes instead of probing
    bool keepsPrototype = true;         // set by the owner before the first load: a checked model is kept for
                                        // the next load of the same text (a bank of many captures keeps none)
    float driveDb = 0.0f;               // audio thread: written by the owner before process()
    float hissTargetHz = 0.0f;
    float hissCornerHz = 0.0f;          // audio thread: read by the owner after process()
    float hissOverrideHz = -1.0f;       // audio thread: <0 none, 0 off, >0 this corner
    dsp::WhistleTrap whistle;           // prepared and run only with hissLimit
    float hissCurrentHz = 0.0f;
    float hissMix = 0.0f;               // audio thread: the limiter's crossfade, 0 out .. 1 in
    std::atomic<int> liveLatency { 0 };
    std::atomic<float> liveToneCornerHz { 5000.0f };
    std::atomic<bool> fullRigDeclared { false };
    std::atomic<bool> fullRigGuessed { false };
    std::atomic<bool> liveFullRigGuessed { false };
    // Written by prepare() under engineLock; read there, by the audio side and, without a lock,
    // by loader threads (which check again under the lock before they install anything).
    std::atomic<double> hostRate { 48000.0 };
    std::atomic<int> hostBlock { 512 };

    /** When set, every prepareLoad on this slot writes its step times here (benchmarks). */
    LoadTimes* loadTimes = nullptr;

    /** Builds a model from a capture file: the capture kit's loader unless replaced (tests do). */
    std::function<std::unique_ptr<nam::DSP> (const juce::File&)> modelLoader;

    /** Test hooks: called by commitPrepared between its rate check and its install, and by
        prepare() while the engines are out of the slot. Empty in the application. */
    std::function<void()> commitCheckedForTests;
    std::function<void()> prepareHeldForTests;

private:
    Prepared prepareLoadUnguarded (const juce::File& file);
    void collectGarbageHeld();                         // with upkeepLock held
    void collectGarbageIfFree();

    /** acc[i] += taps[stride t] x[i - t] over t < count and i < n, in tap order (one polyphase
        branch of the oversampler's filters). */
    static void accumulateTaps (float* __restrict acc, const float* __restrict x, const float* __restrict taps,
                                int stride, int count, int n) noexcept;

    /** Hand-over on the audio side (or in prepare), under engineLock. */
    void adoptPending() noexcept;
    void liteStep() noexcept;
    bool modelStage (Engine& engine, float* buf, int n) noexcept;
    bool silenceIfNotFinite (Engine& engine, float* x, int n) noexcept;
    void condition (Engine& engine, float* x, int n) noexcept;
    void hissLimiter (float* buf, int n) noexcept;
    void designHiss() noexcept;

    struct Section64 { double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0; };
    struct Section32 { float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0; };

    std::unique_ptr<Engine> live;
    std::unique_ptr<Engine> pending;                   // null with swapPending set: unload
    std::array<std::unique_ptr<Engine>, kRetired> retired;
    CaptureInfo info;
    juce::SpinLock engineLock;                         // audio side: try-lock only, held for all of process()
    mutable juce::SpinLock infoLock;                   // guards info; never held with engineLock
    int generation = 0;                                // +1 per commit and clear, under engineLock
    std::mutex upkeepLock;                             // never the audio thread: prepare() against deleting
                                                       // retired engines and resetting a faulted one

    Section64 hissStages[4];
    bool preLpOn = false;
    Section32 preLp;

    friend struct NamSlotTestAccess;
    JUCE_DECLARE_NON_COPYABLE (NamSlot)
};

} // namespace vorn
