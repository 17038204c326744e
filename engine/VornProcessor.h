#pragma once

#include "dsp/modulation/Binary.h"
#include "dsp/core/Biquad.h"
#include "dsp/amp/BrightCap.h"
#include "dsp/amp/BuiltInAmp.h"
#include "dsp/cab/CabSim.h"
#include "dsp/amp/CaptureToneStack.h"
#include "dsp/modulation/Cepheid.h"
#include "dsp/cab/CleanSpeakerVoice.h"
#include "dsp/cab/DualCab.h"
#include "dsp/modulation/Eclipse.h"
#include "dsp/pedals/FuzzSlot.h"
#include "dsp/eq/GraphicEQ.h"
#include "dsp/cab/HighGainVoice.h"
#include "dsp/pedals/HissTamer.h"
#include "dsp/pedals/Horizon.h"
#include "dsp/pedals/InputGate.h"
#include "dsp/amp/LoadReflect.h"
#include "dsp/time/Looper.h"
#include "dsp/core/LowKeep.h"
#include "dsp/modulation/Magnetar.h"
#include "dsp/time/Metronome.h"
#include "dsp/modulation/Mira.h"
#include "dsp/pedals/Neutron.h"
#include "dsp/modulation/OrbitVoices.h"
#include "dsp/pedals/PalmTight.h"
#include "dsp/eq/PeakBands.h"
#include "dsp/time/Player.h"
#include "dsp/pedals/Pulsar.h"
#include "dsp/amp/RadioEgg.h"
#include "dsp/pitch/RorevIri.h"
#include "dsp/reverb/Legacy174SpaceLab.h"
#include "dsp/reverb/SpaceLab.h"
#include "dsp/modulation/SpinarFx.h"
#include "dsp/pedals/Stardust.h"
#include "dsp/eq/TenEq.h"
#include "dsp/time/TimeLab.h"
#include "dsp/pitch/Transpose.h"
#include "dsp/pitch/TransposeShape.h"
#include "dsp/amp/VodoveBxClean.h"
#include "dsp/amp/VodoveBxTone.h"
#include "dsp/pedals/Vodove.h"
#include "dsp/pitch/Whammy.h"
#include "dsp/synth/VoduruBlend.h"
#include "dsp/synth/VoduruEngine.h"
#include "NamSlot.h"
#include "RawParamIds.h"
#include "RigRevision.h"
#include "RizuvirurAmp.h"
#include "RizuvirurLoader.h"
#include "engine/stages/TimeLabStage.h"
#include "UnitBypass.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn
{

namespace ui
{
    class UndoHistory;   // the window's undo history; the engine only keeps it alive
}

/** Live main instances in the process (chain-B instances never count). */
extern std::atomic<int> liveTopInstances;

/** The engine object.

    The main instance is made by the standalone holder; it builds a second, hidden instance of
    its own, chain B, which runs the second guitar chain of the dual A/B mode inside the main
    instance's audio callback. Each instance holds its parameter state, its capture slots and
    the DSP state of one chain by value.

    Threads: the message thread constructs and destroys it and runs the timer, the parameter
    listener's deferred work and every load; the audio thread runs processBlock. What the two
    share is atomics, the capture slots' own hand-over and the event log under its lock. */
class VornProcessor : public juce::AudioProcessor,
                      public juce::ChangeBroadcaster,
                      public juce::AudioProcessorValueTreeState::Listener,
                      public juce::AsyncUpdater,
                      public juce::Timer
{
public:
    /** Front capture slots by index. */
    enum FrontSlot : int
    {
        captureAmpSlot = 0,      // the user's ".nam" amp capture (ampModel CAPTURE)
        firstPedalSlot = 1,      // capture pedals 1..4 in slots 1..4
        vadudaSlot = 5,          // built-in amp captures, one per ampModel choice
        dozoSlot = 6,
        rivavovoraSlot = 7,
        vodoveSlot = 8,          // played by ampModel DIVEZI DO
        numFrontSlots = 9
    };

    static constexpr int kTimerMs = 66;

    /** How an instance is made. */
    struct Options
    {
        /** The hidden second chain a main instance makes for itself. */
        bool chainB = false;
        /** False for a private instance that its owner drives from threads of its own (the rig
            loudness match renders one on a pool thread): no timers, no cab logger, no audio-thread
            news, no restored input setup, not counted as live, and a parameter change leaves its
            deferred work to the owner (runDeferredWork) instead of posting it to the message
            thread, where it would run while another thread renders. Its chain B is made alike. */
        bool selfDriven = true;
        /** Made by a main instance, whose start rig then sets this chain's cabinet. */
        bool owned = false;
    };

    /** isChainB is false for the main instance, true for the chain-B instance the main one makes. */
    explicit VornProcessor (bool isChainB);
    explicit VornProcessor (Options options);
    ~VornProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "VORN"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** Logs the editor opening and starts the multi-capture amp's preload (main instance), then
        builds the window through the installed editor factory. */
    juce::AudioProcessorEditor* createEditor() override;
    /** True once the application installed an editor factory. */
    bool hasEditor() const override;

    /** Builds the editor window for a processor. The interface layer installs it (the engine does
        not know the window's class); empty until then. Message thread. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (VornProcessor&)>;
    static EditorFactory& editorFactory();

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** One input and one output bus, each mono or stereo. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Any thread that changes a listened parameter: raises two request flags and the async update. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Message thread: the deferred work of the listeners, the MIDI ring, faults and latency. */
    void handleAsyncUpdate() override;

    /** Message thread, main instance, every 66 ms: garbage collection, preload, link upkeep. */
    void timerCallback() override;

    //==============================================================================
    /** Appends "<stamp>|EVENT <text>" to the in-memory event log under its lock; chain B hands its
        events to its owner with the prefix "[chain B] ". Message or loader thread, never the audio
        thread. */
    void cabLogEvent (const juce::String& text);

    /** Local wall-clock time as "%Y-%m-%d %H:%M:%S." plus three digits of milliseconds. */
    static juce::String logStamp();

    /** Starts the multi-capture amp's background load once in the processor's life. Message thread. */
    void requestRizuvirurLoad();

    /** For an instance that is not self-driven, what its asynchronous update and its timer would
        have done by now: the deferred work of both chains (state sync, MIDI, faults, latency), the
        dual-cab comparison, and the multi-capture amp's load when the amp is switched on. The
        thread that made the instance, while nothing renders it. */
    void runDeferredWork();

    /** The loudness match trim (dB, on the 0.01 grid) of a "VORN_RIG" tree, measured on a private
        processor of its own (engine/rig/RigMeasurement) with no live processor touched; loudness
        and peak, when not null, receive what was measured. Blocks the caller for a few seconds;
        the caller's thread makes, renders and deletes the private processor, so it must be one
        that may own a processor (the message thread, or a thread that is its stand-in). */
    static float measureRigMatchDb (const juce::ValueTree& rig, double* loudness = nullptr, float* peak = nullptr);

    /** The state property "calSet" as a bool (false when absent). */
    bool isCalibrated() const;

    /** The state property "shimStyle" as an int (0 when absent). */
    int getShimStyle() const;

    /** The gain taper of the built-in amp captures: dB taken off below each model's gain knee. */
    static float builtinGainCutDb (int model, float gain) noexcept;

    /** Processes one chunk (at most internalBlock samples) of the host buffer in place: the guitar
        chain, the post stages and, in the main instance, the safety soft clip and the swap fade.
        Audio thread. numIn and numOut are the input and output channels in use. */
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int length, int numIn, int numOut) noexcept;

    /** Calls f (start, length) for each chunk of a host block of n samples cut at blockSize. */
    template <typename F>
    static void forEachChunk (int n, int blockSize, F&& f)
    {
        for (int start = 0; start < n; start += blockSize)
            f (start, std::min (n - start, blockSize));
    }

    /** Audio thread: returns the chain's trackers and amp filters to rest (transport jumps, keys hand-back). */
    void resetGuitarChainState() noexcept;

    /** Message thread: after non-finite audio, re-prepares the whole processor with processing suspended. */
    void serviceFaultReset();

    /** Transport-jump guard, once per block while the host reports a position. Audio thread. */
    void transportGuard (bool playing, bool timeKnown, juce::int64 timeInSamples, int n) noexcept;

    /** Publishes every rig extra, version marker, order and setting of the state tree (and the
        parameters whose change needs work off the audio thread) into the members the chain reads,
        each by one atomic exchange; on the main instance chain B follows. Message thread only. */
    void syncNonRealtimeState();

    //==============================================================================
    // Pedal-board and post-cab orders (message thread).
    /** The board order the state property "pedalOrder" names (the factory order when absent). */
    std::array<int, 13> getPedalOrder() const;
    /** The post-cab order the state property "postOrder" names (the factory order when absent). */
    std::array<int, 4> getPostOrder() const;
    /** Stores a board order in its normal form; when it differs from the stored text the rig
        counts as edited and the chain is brought in line. */
    void setPedalOrder (const std::array<int, 13>& order);
    /** Moves capture pedal n (0..3) to the front of the board while only capture pedals follow it. */
    void placeAmpCaptureFirst (int n);

    //==============================================================================
    // Input setup: how the player's interface was set up, and the input trim it gives (message thread).
    /** Stores mode (0 none, 1 picked interface, 2 play test), name and trim; with save the
        standalone main instance also writes the settings file's "inputSetup". */
    void setInputSetup (int mode, const juce::String& name, float trimDb, bool save);
    int getInputSetupMode() const;
    float getInputTrimDb() const;

    //==============================================================================
    // Amp capture files, the capture folder the player steps through, and the audition snapshot
    // (message thread). Messages are empty on success.
    /** The amp-capture state the capture browser keeps while it auditions other captures. */
    struct CaptureAuditionSnapshot
    {
        bool valid = false;
        juce::String capturePath;
        float ampModel = 0.0f;
        bool hasCapTaper = false;
        juce::var capTaper;
        bool hasRigEdited = false;
        juce::var rigEdited;
        juce::String captureFolder;
        std::int32_t captureFolderIndex = -1;
        std::int32_t fullRigAnswer = -1;
    };

    juce::String loadAmpCapture (const juce::File& file, bool fromUser);
    juce::String finishAmpCaptureLoad (const juce::File& file, const juce::String& message, bool selectModel);
    void clearAmpCapture();
    static juce::String fullRigChoiceKey (const juce::File& file);
    void setFullRigGuessChoice (bool isFullRig);
    CaptureAuditionSnapshot snapshotAmpCaptureState() const;
    juce::String restoreAmpCaptureState (const CaptureAuditionSnapshot& snapshot, NamSlot::Prepared&& prepared);
    /** The rig's own capture state while the capture browser auditions others (valid only then;
        the browser keeps its snapshot here): a rig written meanwhile holds it, not the capture
        being heard. */
    CaptureAuditionSnapshot rigCaptureUnderAudition;
    void restoreCaptureFolder (const juce::String& folder, int index);
    /** The most captures a folder scan returns: the first ones in the folder's order. */
    static constexpr int kMaxFolderCaptures = 2000;
    static juce::Array<juce::File> scanCaptureFolder (const juce::File& folder, bool* cut = nullptr);
    void useModernCaptureGain();
    bool pedalCaptureLite (int n) const;
    juce::Array<juce::File> pedalCaptureSiblings (int n) const;
    /** The built-in amp closest to a capture by its file name: 0, 1, 2 or 4. */
    static int closestBuiltinAmpFor (const juce::String& name);
    /** With the amp on CAPTURE, switches it to the closest built-in amp and returns the text for
        the player; otherwise changes nothing and returns an empty text. */
    juce::String fallbackFromMissingCapture (const juce::String& storedPath);

    juce::String ampCapturePath;                     // the loaded amp capture; empty when none
    juce::String captureFolder;                      // the folder the player steps through ("capFolder")
    juce::Array<juce::File> captureFolderFiles;      // its captures in scan order
    std::int32_t captureFolderIndex = -1;            // the loaded capture's place in it ("capFolderIndex")
    bool keepCaptureFolder = false;                  // while set, a finished load leaves the folder alone
    juce::String lastLoadError;                      // message of the last capture or IR load

    //==============================================================================
    // Impulse-response files of cab A, cab B and the DUZOZ UDU reverb (message thread).
    juce::String loadIr (int mic, const juce::File& file);
    void clearIr (int mic);
    juce::String loadIrB (const juce::File& file, int mic);
    void clearIrB (int mic);
    /** An empty path, a file in a folder named exactly "VORN-builtin", or a "VORN Bass 8x10" file. */
    static bool isBuiltInCabIr (const juce::String& path);
    /** Keeps cab A's user IRs and five cabinet switches before a built-in cabinet replaces them. */
    void stashUserIrs();
    /** Puts the stash back; false when there was none. */
    bool restoreUserIrs();
    juce::String loadSpaceIr (const juce::File& file);
    /** The reverb back on its own algorithms: neither engine holds the player's IR any more. */
    void clearSpaceIr();
    /** A stored rig's or session's reverb IR, its reverb algorithm left as it was. */
    juce::String restoreSpaceIr (const juce::File& file);
    /** Puts the built-in stereo cabinet on cab A (stashing the player's IRs first when stashUser);
        true when both of its IRs loaded. */
    bool loadDefaultCab (bool stashUser);

    std::array<juce::String, 2> irPaths;             // cab A's user IRs per mic; empty: built-in cabinet
    juce::String irBPath, irB2Path;                  // cab B's, mic 1 and mic 2
    juce::String spaceIrPath;                        // the reverb IR; empty when none
    std::array<juce::String, 2> stashedIrPaths;
    std::array<float, 5> stashedIrParams {};         // cabStereo, mic1On, mic2On, mic1IrOn, mic2IrOn (0..1)

    /** A cabinet IR file's bytes as they were when it loaded, for a session saved after the file
        left the disk (a folder removed while its IR plays): the session still carries its copy,
        so the next start rebuilds the file instead of dropping the mic to the built-in cabinet.
        Empty for a file too large to be copied into a session. */
    struct LoadedIrBytes
    {
        juce::String path;
        juce::MemoryBlock bytes;
    };
    /** Cab A mic 1 and mic 2, then cab B mic 1 and mic 2. */
    std::array<LoadedIrBytes, 4> loadedIrBytes;

    //==============================================================================
    // MIDI control, the A-to-B link and chain B's fixed routing (message thread unless noted).
    /** One queued MIDI event: kind 0 control change (number = parameter code, value 0..1),
        1 program change (number = program), 2 learn (number = the controller learnt). */
    struct MidiEvt
    {
        std::int32_t kind = 0;
        std::int32_t number = 0;
        float value = 0.0f;
    };

    /** Binds CC 80..93 to their default switches of chain A (all else unbound) and stores the map. */
    void resetMidiMapToDefaults();
    /** Parameter code of `id`: its index in this processor's list, or 10000 + its index in chain
        B's list; -1 when absent. */
    int codeOf (const juce::String& id, bool chainB) const;
    /** Stores the CC map as the state property "midiMap" ("none" when nothing is bound). */
    void writeMidiMapToState();
    /** Restores the CC map from a "midiMap" text; an empty text gives the defaults. */
    void readMidiMap (const juce::String& text);
    /** Handles every MIDI event the audio thread queued (from handleAsyncUpdate). */
    void drainMidi();

    /** Link classes of parameter identifiers: the pedals that follow each other absolutely, and
        the seven amp knobs that follow relatively. */
    static bool isPedalLinkId (const juce::String& id);
    static bool isAmpLinkId (const juce::String& id);
    /** True while the main instance has chain B and its dualLink switch is on (either instance). */
    bool isDualLinked() const;
    /** Carries an edit of `id` across the linked chains; phase 0 opens a gesture, 1 reports a
        change, 2 closes it; fromB when the edit was made in chain B. */
    void linkEdit (const juce::String& id, int phase, bool fromB);
    /** Mirrors chain A's pedal settings and capture-pedal files to chain B when they changed. */
    void syncDualLink();
    /** Holds the parameters chain B must keep whatever a rig says (main instance). */
    void forceChainBRouting();
    /** Loads a capture into capture pedal `slot` (0..3); empty on success, else the text to show. */
    juce::String loadPedalCapture (int slot, const juce::File& file);
    /** Empties capture pedal `slot` (0..3), forgets its file and switches the pedal off. */
    void clearPedalCapture (int slot);
    /** Sets chain B for factory rig `rig` (negative: none): the base rig on DOZO for no rig and
        for the dual rig, a bass rig with its own IRs, any other rig with chain A's capture and
        IR files. A number past the table counts as the last rig. Main instance only. */
    void resetChainBToFactory (int rig);

    //==============================================================================
    // Ownership and services.
    std::uint64_t dualLinkHash = 0;                  // what the link upkeep last mirrored to chain B
    juce::String dualLinkText;
    VornProcessor* owner = nullptr;                  // chain B: the main instance that owns it
    int latencySamples = 0;
    std::unique_ptr<juce::ThreadPool> matchPool;     // rig loudness re-measuring, made on first use
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    // The tuner's ring: the audio thread writes the guitar input and then the index of the next
    // sample; the tuner reads both on the message thread while they are written, so every sample
    // is a relaxed atomic (a sample overwritten during a copy only disturbs that one analysis).
    static constexpr int kTunerRingMask = 0x3fff;
    std::vector<std::atomic<float>> tunerRing = std::vector<std::atomic<float>> (kTunerRingMask + 1);   // zeroed
    std::atomic<int> tunerRingWrite { 0 };
    /** Appends n samples, sampleAt(0) .. sampleAt(n - 1), to the tuner's ring. Audio thread. */
    template <typename SampleAt>
    void writeTunerRing (int n, SampleAt sampleAt) noexcept
    {
        int w = tunerRingWrite.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            tunerRing[(size_t) w].store (sampleAt (i), std::memory_order_relaxed);
            w = (w + 1) & kTunerRingMask;
        }
        tunerRingWrite.store (w, std::memory_order_release);
    }

    // The rig as one snapshot and the edit fingerprint (engine/rig/RigTree, StateFingerprint).
    /** The whole sound as a "VORN_RIG" tree named `name`, chain B's under CHAIN_B. Message thread. */
    juce::ValueTree makeRigTree (const juce::String& name) const;
    /** Tuner, looper, metronome and player settings, which no rig carries. */
    static bool isSessionOnly (const juce::String& parameterId);
    /** Changes whenever the rig parameters, the main files, the standalone's tempo or chain B
        change; the rig bar tells an edit by it. Message thread. */
    juce::String stateFingerprint() const;
    /** Makes this processor sound like `rig` (engine/rig/RigTreeApply): empty on success, else the
        text for the player. Message thread. */
    juce::String applyRigTree (const juce::ValueTree& rig);

    // Older states brought up to date (engine/rig/SessionMigrations). Message thread.
    void adoptBinaryVersion (const juce::var& stored, bool binaryOn);
    void migrateLegacyShimmer (int fmtV);
    void migrateRizuvirurBassLeak();

    // Whole rigs by other roads than a file the player picked (engine/rig/RigLoading). Message thread.
    juce::String loadFactoryRigFull (int n);
    bool loadStartupDefault();
    static juce::String defaultRigName();
    juce::String loadUserRigTree (const juce::ValueTree& rig);

    /** A notice waiting for the editor (start-up's missing factory files, a missing capture of a
        restored session); the editor takes it and leaves it empty. Message thread. */
    juce::String pendingNotice;

    /** Main instance: the undo history the first editor window creates. Held here, not by the
        window, so that a closed and reopened window can still undo; destroyed with the processor. */
    std::shared_ptr<ui::UndoHistory> undoHistory;

    // Rig persistence utilities: the rig's loudness-match trim and the cabinet artwork tests.
    /** The state property "matchDb" (dB), 0 when absent. Message thread. */
    float getRigMatchDb() const;
    /** The state property "matchOn" as a switch; on when absent. */
    bool isMatchOn() const;
    /** Stores the rig's match trim as "matchDb" and brings the chain in line. Message thread. */
    void setRigMatchDb (float db);
    /** Cabinet A shows the 4x10 artwork (by the names of its user IRs). Message thread. */
    bool cabArtIs4x10() const;
    /** A bass cabinet IR by its file name. */
    static bool isBassCabIr (const juce::File& file);

    //==============================================================================
    // Parameter state and its access table.
    juce::AudioProcessorValueTreeState apvts;
    /** Counts the changes of this chain's parameters and state tree (any thread may read it). */
    RigRevision revision { *this, apvts.state };
    /** The change count of both chains: it moves whenever a parameter or the state tree of this
        processor or of its chain B changes. */
    std::uint64_t rigRevision() const noexcept
    {
        return revision.count() + (chainB != nullptr ? chainB->revision.count() : 0);
    }

    /** Slot i points at the raw value of rawParamIds()[i]: the live value, or its snapshot while a
        swap freezes the chain. Re-pointed by the audio thread once per block, so only the audio
        thread reads through it; other threads read `liveRaw`. */
    std::array<std::atomic<float>*, rp::count> rawParams {};
    std::array<std::atomic<float>*, rp::count> rawParamsLive {};   // fixed once built
    std::array<std::atomic<float>*, rp::count> rawParamsFrozen {}; // fixed once built
    std::array<std::atomic<float>, rp::count> frozenValues {};
    bool paramsFrozen = false;
    bool rawParamsReady = false;

    /** The raw value behind a table slot (through the table, so it honours a freeze). Audio thread. */
    float raw (int slot) const noexcept { return rawParams[(size_t) slot]->load (std::memory_order_relaxed); }

    /** The live raw value of a table slot, never frozen. Any thread. */
    float liveRaw (int slot) const noexcept { return rawParamsLive[(size_t) slot]->load (std::memory_order_relaxed); }

    // Rig values the non-realtime sync publishes for the chain (message thread writes, audio
    // thread reads once per chunk), and the audio thread's copies of them while a swap freezes
    // the parameters.
    std::atomic<float> rigTrimDb { 0.0f }, matchDb { 0.0f }, lrTrim { 0.0f }, pmTight { 0.0f };
    std::atomic<bool> matchOn { true };
    std::atomic<bool> harmWarmth { true };
    std::atomic<bool> headroomGuard { false };       // "headroomGuard"
    float frozenRigTrimDb = 0.0f, frozenMatchDb = 0.0f, frozenPmTight = 0.0f;
    bool frozenMatchOn = true;

    //==============================================================================
    // Rate and block bookkeeping (audio thread after preparation).
    double sampleRate = 48000.0;
    int internalBlock = 512;
    int hostBlock = 512;
    std::atomic<double> sampleRateAtomic { 0.0 };
    std::atomic<int> hostBlockAtomic { 0 };
    std::atomic<int> prepareCount { 0 };
    bool prepared = false;
    std::atomic<int> hostBlockSize { 0 };            // largest host block of the last second
    int hostBlockPeak = 0, hostBlockWindow = 0;
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<int> oversampleRequest { 1 };        // written by the state sync: 0 off, 1 2x, 2 4x
    int oversampleActive = -1;
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }, cpuLoad { 0.0f };
    std::atomic<std::int64_t> processedBlocks { 0 };  // every processBlock call; the editor's "NO AUDIO" watch
    std::array<float, 8> cpuLoadHistory {};
    int cpuLoadIndex = 0;
    float cpuLoadPeak = 0.0f;
    double cpuLoadSmoothed = 0.0;

    /** +30 dBFS: an input sample hotter than this is a broken driver, not a guitar (it is clamped),
        and a post stage above it may have run away. */
    static constexpr float kScrubLimit = 31.6f;

    // Safety counters (read by the diagnostics on the message thread).
    std::atomic<int> inputScrubs { 0 }, heals { 0 }, transportResets { 0 }, faultResets { 0 }, muteWatchdog { 0 };
    std::atomic<bool> faultFlag { false };           // non-finite audio seen; taken by serviceFaultReset
    std::uint64_t softClips = 0, samplesOut = 0, clipCount = 0, clampedSamples = 0;
    float outPeakHold = 0.0f;

    // Transport-jump guard (audio thread).
    bool wasPlaying = false;
    juce::int64 expectedPos = -1, jumpPos = -1, jumpSamples = 0;
    int jumpBlocks = 0, resetCooldown = 0, resetWindowLeft = 0, resetsInWindow = 0;
    bool resetLatched = false;
    bool transportFadeFlag = false;                  // the next swap holds 120 ms and skips the post reset

    //==============================================================================
    // Chain working state (sized by prepareToPlay; audio thread afterwards).
    juce::AudioBuffer<float> chainBuffer, monoWorkBuffer, conditionedInput, dryBuffer, chainBInput;
    std::array<float, numUnitFades> unitFade {};     // on/off crossfade positions by UnitFadeId, 0 off .. 1 on
    juce::SmoothedValue<float> inputGain { 1.0f }, monoAmount, outputGain { 1.0f }, tunerMuteGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> interfaceTrim;
    std::atomic<float> interfaceTrimDb { 0.0f };
    std::array<float, 2> balanceTrim { 1.0f, 1.0f };
    double transposeLowDb = 0.0;
    double transposeLowState[2][2][2] {};            // channel, section (peak, shelf), state word
    // Whole-guitar transposition (chain A only): the shifter after the gate and the decay
    // shaping whose gains the cabinet-output corrections apply.
    dsp::Transpose transposer;
    dsp::TransposeShape transposeShape;
    float warmthPre = 0.0f, warmthHp = 0.0f, warmthHpGain = 0.0f, warmthLp = 0.0f;   // one-pole coefficients
    float warmthState[2][5] {};                      // per channel: X', p, y', h', l'
    float warmthGain = 1.0f;
    bool warmthReady = false;
    float postInPeak = 0.0f;                         // peak into the post stages, held ~2 s (the hot heal's yardstick)
    bool fadesSettled = false;
    bool legacySpaceActive = false;                  // the older reverb engine is in use
    bool timeLabResetRequest = false, spaceLabResetRequest = false;
    // Each reverb engine as it stands since its last clear: nothing has played through it (audio
    // thread). A restore that switches the engine asks for clears twice in its first block, and
    // clearing the shimmer tank again would only write the zeros it holds.
    bool spaceLabClear = false, legacySpaceLabClear = false;

    // RorevIri harmoniser: a post stage after DUZOZ UDU; its detector hears conditionedInput.
    dsp::RorevIri rorevIri;
    std::atomic<bool> rorevIriOn { false };          // audio thread writes: the switch was on in the last chunk
    // Post stages: graphic, peak and 10-band EQs, the BINARY doubler and the DUZOZ UDU reverb.
    dsp::GraphicEQ graphicEq;
    dsp::PeakBands peakBands;
    dsp::TenEq tenEq;
    dsp::Binary doubler;
    dsp::BinaryVersion binaryVersion;                // doubler engine and legacy-effects flag: rig sync writes, chain reads
    dsp::SpaceLab spaceLab;
    dsp::LowKeep spaceLabKeep;                       // the reverb's low-band keep in bass mode
    juce::AudioBuffer<float> spaceLabKeepDry;        // its dry copy (the bypass crossfade holds dryBuffer)
    std::atomic<bool> legacySpaceRequest { false };  // older reverb engine wanted: rig sync writes, chain reads per chunk
    std::atomic<bool> spaceLabOn { false };          // published: the reverb switch was on in the last chunk
    // Rig reverb extras (rig sync writes, chain reads per chunk): wet corners (Hz, 0 off), wet low
    // gain (dB), shimmer style, and the decay and size the rig was levelled at (0 off).
    std::atomic<float> slWetHp { 0.0f }, slWetLp { 0.0f }, slWetLoDb { 0.0f }, slRefDecay { 0.0f }, slRefSize { 0.0f };
    std::atomic<int> slShimStyle { 0 };
    // What the shimmer styles parked (message thread only; -1 nothing parked): the shimmer, decay
    // and mix that AIR replaced, and the shimmer CLASSIC FB replaced. Kept here, not on the page,
    // so a rebuilt page still puts them back; never saved with rigs or sessions.
    float airStashShimmer = -1.0f, airStashDecay = -1.0f, airStashMix = -1.0f, classicFbStash = -1.0f;
    // The older reverb engine of rigs saved before version 2: runs in place of spaceLab while legacySpaceActive.
    dsp::legacy174::SpaceLab legacySpaceLab;
    // TIME LAB delay with its stage and tap tempo, and the practice units (main instance): the
    // looper, the slow-down song player and the metronome, driven by their command atomics.
    dsp::TimeLab timeLab;
    TimeLabStage timeLabStage;
    std::atomic<bool> timeLabOn { false };           // published: tlOn was on in the last chunk
    std::atomic<bool> tlBalance { false };           // rig property "tlBalance" (state sync writes)
    /** Message thread: one TAP press; the mean of the last taps sets tlTime and turns tlSync off. */
    void tapTempo();
    std::vector<double> tapTimes;                    // ms, at most 5 after each tap; message thread only
    std::function<double()> tapClock;                // ms; empty = the high-resolution clock (tests inject one)
    dsp::Looper looper;
    dsp::Player player;
    dsp::Metronome metronome;

    // VODURU synth: the engine and its two level learners ([0] after the cabinet, [1] before the amp).
    dsp::voduru::Engine voduru;
    std::array<dsp::voduru::Blend, 2> voduruBlend;
    // VODURU stage (audio thread after preparation): its chorus, the patch playing and its fade,
    // and whether the synth was on and running in the previous chunk.
    dsp::Orbit voduruChorus;
    int voduruVoiceNow = -1;                         // -1: no patch chosen since the last preparation
    float voduruVoiceFade = 1.0f, voduruVoiceFadeStep = 1.0f / 576.0f;
    bool voduruWasActive = false, voduruWasRunning = false;

    // Input stage, bass mode and keys path state, prepared here for the stages that use it.
    std::array<float, 2> inputPeakHold {};
    float inputChannelWeight = 1.0f;
    int inputChannelMode = 0;
    int levelTestWindow = 960;
    std::atomic<int> levelTestLength { 250 };
    float bassAmountMemory = -1.0f;
    float bassXoverDesigned = -1.0f;
    bool bassSplitWritten = false;  // the split filled `bassSplit` for this block's chain pass
    std::array<dsp::Biquad, 2> bassLowpass, bassHighpass;
    juce::SmoothedValue<float> bassAmount, bassLowGain, bassDiGain;
    std::vector<float> bassRing = std::vector<float> (8192, 0.0f);
    int bassRingWrite = 0;
    // Bass split (engine/stages/BassSplitStage) and the radio texture of the amp page's radio zone.
    float bassXoverHz = 120.0f;                      // crossover of the split and the low keepers, smoothed toward bxXover
    dsp::RadioEgg radioEgg;                          // main instance only touches it; it never sounds
    juce::AudioBuffer<float> bassSplit, keysBuffer, keysPedalBuffer, ampDryBuffer;
    juce::SmoothedValue<float> keysMix, keysGain { 1.0f };
    float keysPedalMix = 0.0f;
    // Keys path: the chain resting while the keys are fully up, the pedal copy of the pass, the rotary.
    bool keysChainIdle = false, keysPedalCopy = false;
    dsp::Spinar keysRotary;
    std::vector<float> orbitHistory, orbitScratch;
    int orbitHistoryWrite = 0;

    // Pedal board and post-cab orders (written by the rig state sync, read once per chunk).
    /** The factory board order: ZAZOZUVE, fuzz, HORIZON, NEUTRON, PULSAR, VODOVE, CRESCENT,
        ORBIT, CEPHEID, CAPTURE 1-4. */
    static constexpr std::uint64_t kDefaultPedalOrder = 0xA9876543210CBULL;
    /** The board order the player set: 13 four-bit unit ids, entry k in bits 4k..4k+3, entry 0 first. */
    std::atomic<std::uint64_t> pedalOrderCode { kDefaultPedalOrder };
    std::uint64_t pedalOrderInUse = kDefaultPedalOrder;   // the order the board runs (audio thread)
    /** The post-cab order: four two-bit unit ids (0 MAGNETAR, 1 MIRA, 2 SPINAR, 3 STARDUST). */
    std::atomic<std::uint16_t> postOrderCode { 0xE4 };
    /** Rig property "pedU": a set bit turns a pedal's level trim on (1 NEUTRON, 2 CEPHEID,
        4 VODOVE, 8 ORBIT, 16 CRESCENT). */
    std::atomic<int> pedalTrimFlags { 0 };
    std::array<float, 5> pedalTrim { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };   // NEUTRON, CEPHEID, VODOVE, ORBIT, CRESCENT
    // Pedal board: its gate and compressor pedals, the order-change duck, and the Palm Tight and
    // hiss tamer that follow the later of the two pedals (audio thread after preparation).
    dsp::Horizon horizon;
    std::array<dsp::Neutron, 2> neutron;             // [0] the board's NEUTRON, [1] the bass compressor
    float orderDuck = 1.0f;                          // order-change duck position, 1 = full level
    int orderHold = 0;                               // samples of silence still to hold on the new order
    dsp::PalmTight palmTight;
    dsp::HissTamer hissTamer;
    dsp::Pulsar pulsar;
    dsp::FuzzSlot fuzzSlot;                          // PLASMA or DUREVUDAVEV, with its own crossfade
    dsp::Eclipse crescent;                           // board positions; the FX loop has its own units
    dsp::OrbitVoices orbit;
    dsp::Cepheid cepheid;
    std::atomic<bool> puComp { false };              // rig extra "puComp": PULSAR's level compensation
    std::atomic<int> fuzzMarker { 2 };               // rig marker "fuzzV": below 2 the older PLASMA voicing
    // VODOVE octave (front unit; one loop unit per channel behind the amp) and ZAZOZUVE pitch
    // pedal, with their rig extras (message thread writes, audio thread reads once per chunk).
    dsp::Vodove vodove;
    std::array<dsp::Vodove, 2> vodoveLoop;
    dsp::Whammy whammy;
    std::atomic<bool> quClassic { false }, quOc2 { false };
    std::atomic<float> quSubDrive { 0.0f }, quSubTone { 0.0f }, quSubGrowl { 0.0f };
    std::atomic<int> wmMarker { 2 };                 // rig marker "wmV": below 2 the two-tap shifter everywhere
    int wmMarkerSeen = 2;                            // audio thread: the marker the shifter was last reset for
    bool wmTrigWas = false;                          // audio thread: the footswitch was down in the last chunk
    std::atomic<bool> zazozuveState { false };       // footswitch glide state shown on the pedal page

    /** Bass amount now and in the previous chunk: the low-keep stages ramp their crossover
        between them across the chunk (set by the post-cab stage before the FX loop). */
    float bassAmountNow = 0.0f, bassAmountPrev = 0.0f;

    // Post-cab stage: the FX-loop pedals, the low keepers, the post-cab units and the VODURU POST blend.
    std::array<dsp::Eclipse, 2> crescentLoop;        // CRESCENT in the FX loop, one per channel
    dsp::OrbitVoices orbitLoop;                      // ORBIT in the FX loop
    std::array<dsp::Cepheid, 2> cepheidLoop;         // CEPHEID in the FX loop, one per channel
    using LowKeep = dsp::LowKeep;
    enum LowKeepId : int { keepLoopOrbit = 0, keepLoopCrescent, keepMagnetar, numLowKeeps };   // TIME LAB and DUZOZ UDU keep their own
    std::array<LowKeep, numLowKeeps> lowKeep;
    juce::AudioBuffer<float> lowKeepBuffer;          // the low keepers' shared dry copy, 2 channels
    dsp::Magnetar magnetar;
    dsp::Mira mira;
    dsp::SpinarFx spinar;                            // the rotor with its wet gain, width and mix
    dsp::Stardust stardust;
    /** The FX-loop CRESCENT's and CEPHEID's lamps: audio thread writes, the pedal page reads. */
    std::atomic<float> crescentLoopLamp { 0.0f }, cepheidLoopLamp { 0.0f };
    /** VODURU blend gains: POST (applied after the cabinet) and PRE (the synth stage's own), at rest
        1 and 0. The synth stage sets the POST targets in each chunk it plays POST. */
    float voduruPostDry = 1.0f, voduruPostSynth = 0.0f, voduruPreDry = 1.0f, voduruPreSynth = 0.0f;
    float voduruPostDryTarget = 1.0f, voduruPostSynthTarget = 0.0f;
    juce::AudioBuffer<float> voduruOut;              // the synth's output pair for the chunk
    juce::AudioBuffer<float> voduruSide;             // the side signal of a mono chain's POST blend
    bool voduruSideInUse = false;

    // Input stage: the interface's level test, the trims and the gate level published for the pages.
    std::atomic<bool> levelTestArmed { false }, levelTestReset { false };
    std::atomic<int> levelTestCount { 0 };
    float levelTestPeak = 0.0f;
    int levelTestFill = 0;
    std::array<float, 1024> levelTestPeaks {};       // entry i is visible once levelTestCount > i
    std::atomic<float> interfaceTrimGain { 1.0f };
    std::atomic<float> capTrimDb { 0.0f };           // rig property "capTrim", mirrored by the state sync
    std::atomic<float> gateLevel { 1.0f };
    dsp::InputGate inputGate;
    float gateFade = 0.0f;                           // the gate's on/off crossfade, 0 off .. 1 on

    // Amp stage: the capture amp's drive law (rig properties "capKnee", "capCutDb", "capTaper").
    std::atomic<float> capKnee { 0.0f }, capCutDb { 0.0f }, capTaper { 0.0f };
    int ampHold = 0;
    bool ampFresh = true, ampDriveSnapped = false, ampOutFresh = true, ampOutCapLoaded = false;
    int ampDriveSnapCount = 0, ampOutCapCount = 0;
    float loadGlide = 1.0f;
    dsp::Biquad dozoShelf, dozoPeak;
    double dozoEqRate = 0.0;
    bool bassFollowOn = false;
    float bassFollowGain = 1.0f;
    std::atomic<float>* ampTapRaw = nullptr;         // looked up once: not in the access table
    std::atomic<float>* cabOhmsRaw = nullptr;

    /** Drive offset, output make-up and gain make-up (dB, dB per dB of cut) of the built-in captures
        VADUDA, DOZO and RIVAVOVORA, and their speaker-load depth. */
    static constexpr float kDriveDb[3] = { -4.0f, 2.0f, 4.0f };
    static constexpr float kOutDb[3] = { 20.3f, 1.3f, 12.8f };
    static constexpr float gainMakeup[3] = { 0.0f, 0.4f, 0.15f };
    static constexpr float kLoadDepth[3] = { 0.25f, 0.5f, 0.5f };

    /** The bright cap's treble amount (dB) for the capture amps: 10 at gain 0, 1 at 10. */
    static float brightAmountDb (float gain) noexcept;
    /** The capture amp's gain cut (dB) below the knee. */
    static float captureCutDb (float gain, float knee, float cutMax) noexcept;
    /** The capture amp's drive (dB) for the gain knob under a taper (below 2: one slope). */
    static float captureDriveDb (float gain, float taper) noexcept;

    /** Amp-to-speaker load ratio from the output tap and the cabinet load (1 = matched). Any thread. */
    float ampLoadRatio() const noexcept;

    // Amp stage state shared by its paths.
    int ampModelActive = -1;
    int rizuvirurBankActive = -1;
    float ampMix = 1.0f;
    bool ampBypassing = false, ampBypassed = false;
    juce::SmoothedValue<float> driveGain { 1.0f }, brightBlend, ampOutGain { 1.0f };
    std::array<juce::SmoothedValue<float>, 4> captureInGain, captureOutGain;
    dsp::Biquad inputHp70, inputHp35, brightPeak;
    float brightPeakReady = -1.0f;
    dsp::BrightCap brightCap;
    dsp::Biquad cleanVoice[2][dsp::CleanSpeakerVoice::numSections];
    dsp::Biquad highGainVoice[2][dsp::HighGainVoice::numSections];

    // The dual rig's mix of chain A and chain B (engine/stages/DualRigMix): crossovers that keep
    // the bass centred, levels, pans, B's polarity and the two latency-alignment lines.
    std::array<dsp::Biquad, 2> dualCrossoverLow;
    std::array<dsp::Biquad, 4> dualCrossoverHigh;
    juce::SmoothedValue<float> dualAmount, dualGainA, dualPanA, dualGainB, dualPanB, dualPhaseB, dualDelayA, dualDelayB;
    std::array<std::vector<float>, 2> dualLineB, dualLineA;
    int dualLineBMask = 0, dualLineAMask = 0, dualLineBWrite = 0, dualLineAWrite = 0;

    // MIDI control (CC map, learn, the audio-to-message ring), link-edit state and the dual rig mix.
    std::array<std::atomic<int>, 128> ccMap {};      // controller -> parameter code, -1 none
    std::atomic<int> learnTarget { -1 };             // code the next controller binds to, -1 idle
    std::array<MidiEvt, 256> midiRing {};            // written by the audio thread, read by drainMidi
    juce::AbstractFifo midiFifo { 256 };
    float linkSrcStart = 0.0f, linkDstStart = 0.0f;
    bool linkGuard = false, linkActive = false;
    juce::RangedAudioParameter* linkDst = nullptr;
    juce::RangedAudioParameter* linkSrc = nullptr;
    std::function<void (const juce::String&)> onMidiStatus;   // the editor's toast while it is open

    // The top bar's A/B compare (main instance): two rig snapshots, the rig identities that went with
    // them and the slot on show. Never saved; invalid trees and slot 0 until the first flip.
    std::array<juce::ValueTree, 2> compareRigs, compareIdentities;
    int compareSlot = 0;
    std::array<juce::File, 4> pedalCaptureFiles;     // the capture pedals' files (message thread)
    std::array<float, 2> dualSplit {};               // mono bass: split weight, louder-chain weight
    bool dualMixSnap = false;                        // audio thread: a rig load's dual mix takes its settings at once
    std::array<std::atomic<float>*, 7> chainBForced {};   // chain B's gateOn, eqOn, teqOn, tlOn, slOn, vlOn, inCal
    std::unique_ptr<juce::Timer> audioThreadNews;    // main instance: MIDI and latency news, every 10 ms

    //==============================================================================
    // Capture slots and amp models.
    std::array<NamSlot, numFrontSlots> frontSlots;
    dsp::LoadReflect loadReflect;
    dsp::BuiltInAmp builtInAmp;
    dsp::CaptureToneStack captureToneStack;
    dsp::VodoveBxTone qbTone;
    dsp::VodoveBxClean qbClean;

    // DIVEZI DO bass amp: its CLEAN preamp and its DRIVE capture (the VODOVE slot), crossfaded.
    int qbChannelTarget = 1;                         // 1 DRIVE, 0 CLEAN
    float qbMix = 1.0f;                              // clean-to-drive position; 1 = drive only
    int qbHold = 0;                                  // samples to wait before qbMix rises
    bool qbCleanReady = false;                       // the clean preamp ran in the previous chunk
    std::vector<float> qbCleanBuffer;                // the clean channel, sized to the block
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> qbDriveGain { 1.0f };

    // The multi-capture amp (RIZUVIRUR, five banks of six capture slots); its loader is the
    // last member, so it stops and joins before anything it logs into goes away.
    RizuvirurAmp rizuvirur;

    // Cabinet stage: cab A here, cab B with the dual-cab state, its analysis banks and the
    // speaker-load glide further down.
    dsp::CabSim cabA;
    bool chainStereo = false;                        // channel 1 of chainBuffer is valid from the cabinet on
    float cabMix = 0.0f;                             // on/off crossfade of the whole stage, 1 = cabinet in
    float cabAInvFade = 0.0f;                        // cab A polarity, 0 normal .. 1 inverted
    float distCompGain = 1.0f;                       // smoothed mic distance compensation
    dsp::Biquad cabTopHp[4];                         // dry pair, wet pair (cab log analysis)
    double cabTopHpRate = 0.0;
    dsp::Biquad cleanLows[2];                        // low-end clean-up, one per channel
    float cleanLowsMix = 0.0f;
    int cleanLowsType = -1;                          // cabinet the clean-up is designed for, -1 none
    /** -48 dB: quieter playing does not teach the loudness match. */
    static constexpr float kMatchKeyFloor = 0.0039811f;
    float matchGain = 1.0f;                          // loudness match of the cabinet against its input
    double matchDryPower = 0.0, matchWetPower = 0.0;
    float matchKeyEnv = 0.0f;
    float matchFastCoef = 0.0f, matchGlideCoef = 0.0f, matchKeyAttack = 0.0f, matchKeyRelease = 0.0f;
    double matchSlowCoef = 0.0;
    int matchFastCount = 0;
    bool voiceCurrent = false;                       // clean speaker voicing adopted
    float voiceMix = 0.0f;
    int voiceWait = 0;
    int hgVariant = 0, hgCount = 6, hgWait = 0;      // high-gain voicing adopted, its sections in use
    float hgMix = 0.0f;

    /** Values of the cab log, written by the cabinet stage every chunk and read by the logger's
        timer; the energies accumulate. */
    struct CabDiag
    {
        std::atomic<int> playingBank { -1 }, ampRunning { -1 }, cabWanted { 0 }, cabRunning { 0 };
        std::atomic<float> fade { 0.0f }, levelMatch { 1.0f };
        std::atomic<double> inEnergy { 0.0 }, outEnergy { 0.0 }, inTopEnergy { 0.0 }, outTopEnergy { 0.0 },
            inOutCross { 0.0 };
        std::atomic<juce::int64> samples { 0 };
    };
    CabDiag cabDiag;

    // Rig properties the cabinet stage reads (written by the rig state sync on the message thread).
    std::atomic<bool> cabVoice { false };            // "cabVoice": clean speaker voicing
    std::atomic<int> hgVoice { 0 };                  // "hgVoice": high-gain voicing 1..20, 0 none
    std::atomic<int> cabMatchV { 2 };                // "cabMatchV": below 2 the match always adapts fast
    std::atomic<bool> cabCleanLows { false };        // "cabCleanLows"
    std::atomic<bool> cabSumLows { false };          // "cabSumLows": stereo lows summed from both mics
    std::atomic<int> fullRigAnswer { -1 };           // the player's answer for a guessed full rig: 1 yes, 0 no, -1 none

    // The amp capture's full-rig facts as the interface sees them (message thread): the page
    // dimming treats the cabinet as bypassed when the loaded capture already holds one.
    struct AmpCaptureFullRig
    {
        bool hasCapture = false;   // a capture is committed to the amp capture slot
        bool declared = false;     // its metadata says amp and cabinet were captured together
        bool guessed = false;      // only its name suggests so
        int answer = -1;           // the remembered answer: 1 bypass the cabinet, 0 keep it, -1 not asked
    };
    AmpCaptureFullRig ampCaptureFullRig() const noexcept
    {
        const auto& slot = frontSlots[(size_t) captureAmpSlot];
        return { slot.loaded.load(), slot.fullRigDeclared.load(), slot.fullRigGuessed.load(), fullRigAnswer.load() };
    }

    // Dual cab: cab B and its blend with cab A, the comparison of their responses (message
    // thread), the dual-cab level from the output analysis, and the cabinet-output corrections.
    dsp::DualCab cabB;
    std::atomic<bool> cabMirrorA { false };          // "cabMirrorA": cab A pans opposite cab B
    std::uint64_t dualCabFingerprint = 0;            // the settings last compared; under dualCabCompare
    std::mutex dualCabCompare;                       // one comparison at a time (timer, sync, preparation)
    float dualGainTarget = 1.0f, dualGainCeiling = 1.0f, dualGainNow = 1.0f, dualGainCoef = 0.001f;
    bool dualCabOn = false, dualCabBOn = false;      // the mix ran this chunk; cab B's switch then
    bool dualCabActive = false, dualCabMatch = false, dualCabMeasuring = false;
    float dualCabPeak = 0.0f, dualCabMeasurePeak = 0.0f;
    int dualCabMeasureLeft = 0;
    dsp::Biquad dualCabBands[4][8];                  // reference L, R (cab stage), output L, R
    std::array<double, 8> bandPower {}, dualCabOutPower {};
    std::array<float, 8> dualCabRatios { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    dsp::Biquad ultraLo[2][4], ultraHi[2][2];        // DIVEZI DO Ultra Lo / Ultra Hi, per channel
    float ultraLoAmount = 0.0f, ultraHiAmount = 0.0f, ultraStep = 0.001f;
    static constexpr float kUltraLoGain = 0.6918309f; // -3.2 dB: Ultra Lo's boost comes back level

    /** The cab B settings record from the parameters and "cabMirrorA". Any thread. */
    dsp::DualCabSettings dualCabSettings() const noexcept;
    /** Compares cab A's and cab B's responses when a setting that shapes them changed (always
        with `force`) and publishes the result into cab B. Message thread. */
    void updateDualCabAnalysis (bool force);

    bool cabBTwoMics = false;                        // cab B's second mic was used: it stays synced until a factory rig

    /** The loudness match forgets what it has heard and adapts fast for 4 s; with `gainToo` its
        gain also returns to 1. Audio thread (or the preparing thread). */
    void resetCabLevel (bool gainToo) noexcept;

    /** Microphone distance compensation (dB) for a distance in inches: 0 at 1 inch. */
    static double distanceCompensationDb (float inches) noexcept;

    /** Built-in amp oversampling by the `oversample` choice: [0] none, [1] 2x, [2] 4x. */
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> oversamplers;

    //==============================================================================
    // Swap fade, latency and deferred-work flags.
    std::atomic<bool> reprepareRequest { true };
    /** Raises reprepareRequest here and on chain B, so both chains fade around a change that
        touches them both. Any thread; two atomic stores. */
    void requestReprepareBothChains() noexcept
    {
        reprepareRequest = true;
        if (chainB != nullptr)
            chainB->reprepareRequest = true;
    }
    /** A rig is being loaded: both chains fade around it, and in the silence the units whose
        state belongs to the rig start as on a fresh processor (RigReset). Any thread. */
    void requestRigReset() noexcept
    {
        rigResetRequest = true;
        requestReprepareBothChains();
    }
    std::atomic<bool> rigResetRequest { false };
    float swapGain = 0.0f;                           // the first audio fades in
    /** The next preparation starts silent, so the sound fades in as at the first start rather
        than resuming at full level (and then fading around the preparation): for a device that
        starts again after its audio stopped, a JACK server come back, say. Any thread; the
        preparation takes it. */
    void requestSilentStart() noexcept { silentStartRequest = true; }
    std::atomic<bool> silentStartRequest { false };
    bool swapFading = false;                         // audio thread: a swap is still fading out
    int swapHold = 0, swapMuteCount = 0;
    bool swapHoldArmed = false, swapResetPending = false, swapReprime = false, swapForced = false;
    bool swapWindowA = false, swapWindowB = false, swapWindow = false;
    int ampLatency = 0;
    float fadeStep = 1.0f / (0.015f * 48000.0f);
    std::atomic<double> tempoBpm { 120.0 };
    std::atomic<int> ampLatencyPublished { 0 };      // audio thread -> message thread
    std::atomic<bool> dualCabDirty { false };        // set by parameterChanged, taken by the chain
    std::atomic<bool> matchReset { false };          // settings changed: set by parameterChanged and the loads, taken by the chain

    //==============================================================================
    const bool isChainB;
    const bool selfDriven;                           // see Options::selfDriven
    const std::thread::id homeThread = std::this_thread::get_id();   // the thread that syncs the state
    std::unique_ptr<VornProcessor> chainB;           // main instance only
    mutable std::mutex eventLogLock;                 // guards eventLog
    juce::StringArray eventLog;
    class CabLogger;
    std::unique_ptr<CabLogger> cabLogger;            // main instance, unless VORN_NO_CABLOG is set

    /** Loads the multi-capture amp's captures once in the processor's life (main instance). */
    RizuvirurLoader rizuvirurLoader { rizuvirur, [this] (const juce::String& text) { cabLogEvent (text); } };

private:
    /** Parses the two order texts of the state into the members below unless nothing changed
        since the last parse. The thread that owns the state (the message thread, or a private
        instance's own). */
    void readOrders() const;
    mutable std::array<int, 13> pedalOrderRead {};
    mutable std::array<int, 4> postOrderRead {};
    mutable std::uint64_t ordersRevision = 0;
    mutable bool ordersRead = false;

    void fillParameterTable();
    void registerParameterListeners();
    void createOversamplers();
    void startMainInstance();

    void runGuitarChain (float* const* io, int nCh, const juce::AudioBuffer<float>& buffer, int start, int length,
                         int numIn) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornProcessor)
};

} // namespace vorn
