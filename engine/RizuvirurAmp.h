#pragma once

#include "dsp/amp/AmpSettings.h"
#include "dsp/core/Biquad.h"
#include "dsp/amp/CaptureToneStack.h"
#include "NamSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vorn
{

/** Knob / 10 at each rung of the gain ladder. */
inline constexpr float kRizuvirurLadderPos[5] = { 0.1f, 0.25f, 0.5f, 0.75f, 1.0f };

/** The capture slot each rung plays (slot 1 is the voicing preset, never on the ladder). */
inline constexpr int kRizuvirurLadderStep[5] = { 0, 2, 3, 4, 5 };

/** Reads the bank and slot of a RIZUVIRUR capture from its file name or path ("rizuvirur_blast2_g075",
    "HighGain2 - 75%.nam", "Clean1 Pre"). bank 0..4, slot 0..5 (1 = the voicing preset). False, with
    both -1 or the bank alone set, when the name names no slot. Any thread. */
bool parseRizuvirurModelName (const juce::String& nameOrPath, int& bank, int& slot);

/** "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" for banks 0..4; empty otherwise. */
juce::String rizuvirurBankName (int bank);

/** The gain-ladder amp: five banks (channels) of one amplifier, each captured at five gains, 30 capture
    slots in all. The gain knob walks the ladder: while it moves the two neighbouring captures crossfade
    with their band energy kept, at rest the nearest capture plays alone; the capture tone stack and the
    level and output trims follow.

    Captures arrive from the loader thread as the slots' queued models and go live only on the audio
    thread (applyPending, or the slot itself when swapping is allowed), which never waits for a lock.
    Fields are public in the manner of the other DSP units; the comment on each says who writes it. */
class RizuvirurAmp
{
public:
    static constexpr int kBanks = 5;
    static constexpr int kSlotsPerBank = 6;
    static constexpr int kPositions = 5;
    static constexpr int kPreSlot = 1;
    static constexpr int kWarmSamples = 20480; // silence fed to a capture after it stops playing

    /** Empty slots, each limited to one oversampling twin (the ladder never runs above 2x) and with
        the hiss limiter on, as every amp capture slot has it. */
    RizuvirurAmp();

    /** Sizes the scratch buffers, prepares the 30 slots and the tone stack, designs the band and CRUNCH
        filters for the rate (Hz) and block; the next chunk jumps instead of gliding. Message thread,
        audio stopped. Allocates. */
    void prepare (double sampleRate, int blockSize);

    /** Plays `bank` (0..4) on a mono block in place. Audio thread; never waits, allocates or logs.
        Nothing happens for an empty or null block or a bank outside 0..4. */
    void process (float* block, int numSamples, const dsp::AmpSettings& settings, int bank, bool swapAllowed) noexcept;

    /** Adopts the models and lite changes the loader queued, for every slot whose lock is free at
        once; busy slots wait for a later call. Nothing when swapAllowed is false. Audio thread. */
    void applyPending (bool swapAllowed) noexcept;

    /** Frees what the audio thread retired from the 30 slots, bank by bank, and resets a capture
        whose output went non-finite. Message thread (the processor's timer); never the audio thread. */
    void collectGarbage();

    /** True when a slot has a queued model or lite change (the chain fades around the swap). Any thread. */
    bool anyPending() const noexcept;

    /** The bank to play for the channel (0..2, clamped) and voicing (> 0: the second voicing), or the
        first complete bank in the order BLAST 1, BLAST 2, CRUNCH, CLEAN 1, CLEAN 2; -1 with none. Any thread. */
    int resolveBank (int channel, int voicing) const noexcept;

    /** True when slots g010, g025, g050, g075 and g100 of the bank hold loaded captures. Any thread. */
    bool bankComplete (int bank) const noexcept;

    /** Sets level trims of a bank from a level table ({"g050": 2.5, "gpre": -1, ...}: a capture's
        loudness in dB, stored negated). Only slots whose bit is set in slotMask are written; keys
        that name no slot, values that are not finite numbers are skipped; trims are held to +-24 dB.
        Loader thread (or any thread that owns the amp). */
    void applyLevelMeta (const juce::var& table, int bank, unsigned slotMask = 0x3fu);

    /** True when the embedded resources hold all five ladder captures of the bank. Any thread. */
    static bool bankEmbedded (int bank);

    /** Output trim (dB) by bank when neither the legacy trims nor the trim curve are in use. */
    static const std::array<float, kBanks>& bankTrims();

    /** Output trim (dB) by bank of the legacy trims; 0 outside 0..4. */
    static float legacyBankTrimDb (int bank) noexcept;

    /** Output trim (dB) of the trim curve for a bank at a gain knob value (0..10, held to it);
        linear between whole knob values; 0 for a bank outside 0..4. */
    static float curveTrimDb (int bank, float gain) noexcept;

    // --- Trim selection: message thread writes (rig state), audio thread reads once per chunk ---
    std::atomic<bool> legacyTrims { false };
    std::atomic<bool> trimCurve { true };

    // --- Audio thread ---
    float lastTrimGain = -1.0f;   // output trim gain at the end of the previous chunk
    std::int32_t lastTrimBank = -1; // bank of that trim; -1 when a fixed trim was used

    NamSlot slots[kBanks][kSlotsPerBank];                     // bank-major
    std::atomic<bool> loaded[kBanks][kSlotsPerBank];          // loader writes once a capture loaded; anyone reads
    std::atomic<float> levelTrimDb[kBanks][kSlotsPerBank];    // loader writes; audio thread reads
    dsp::CaptureToneStack toneStack;

    float weights[kPositions] {};        // current weight of each ladder position
    std::int32_t keepWarm[kPositions] {}; // silence still owed to a position that stopped playing
    bool inBlend[kPositions] {};         // the position took part in a blend last chunk
    std::int32_t lastBank = -1;
    bool resetPending = true;            // next chunk jumps weights and input gain
    float lastKnob = 0.0f;
    std::int32_t samplesSinceKnobMove = 1 << 30;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> inputGain;

    std::atomic<std::int32_t> loadedCount { 0 }; // loader publishes the number of loaded slots
    std::atomic<std::int32_t> loadedBanks { 0 }; // ... and of complete banks (the header's "loading")
    double sampleRate = 48000.0;
    std::int32_t maxChunk = 0;                   // max(block size, 16); 0 until prepared
    std::mutex loadMutex;                        // serialises loader runs

private:
    /** One float second-order section for the CRUNCH voicing (cookbook designs, float state). */
    struct FloatSection
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
        void reset() noexcept { z1 = z2 = 0.0f; }
    };

    /** The four-band split of one ladder position: two cascaded sections per low-pass. */
    struct BandSplit
    {
        dsp::Biquad lp1200[2], lp300[2], lp4000[2];
        void reset() noexcept
        {
            for (auto* f : { lp1200, lp300, lp4000 })
                f[0].reset(), f[1].reset();
        }
    };

    void processChunk (float* block, int n, const dsp::AmpSettings& settings, int bank, bool swapAllowed) noexcept;
    void blend (const int* players, int count, const float* gains, const float* oldW, const float* newW, int n) noexcept;
    int nearestLoaded (int bank, int position) const noexcept;
    void applyOutputTrim (float* block, int n, int bank, float gain) noexcept;

    std::vector<float> staged, mix, silence;
    std::array<std::vector<float>, kPositions> positionOut;
    BandSplit bands[kPositions];
    double bandPower[kPositions][4] {};
    double crossPower[kPositions][kPositions][4] {}; // [c][d] with c < d
    double statsAlpha = 0.0;
    FloatSection crunchShelf, crunchPeak;

    JUCE_DECLARE_NON_COPYABLE (RizuvirurAmp)
};

} // namespace vorn
