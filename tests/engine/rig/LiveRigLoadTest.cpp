// A factory rig loaded while the audio plays, as the rig bar loads it: on the message thread,
// between two blocks, with no preparation after it. Once the load's swap has faded the rig back
// in, it sounds as the same rig loaded again over itself at the same point of the same playing:
// what the rig before held in its units went in the swap's silence.

#include "engine/factory/RigPresets.h"
#include "engine/rig/RigLoudness.h"
#include "engine/rig/RigMeasurement.h"
#include "store/PlayedDi.h"
#include "support/FactoryRigHearing.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace live_rig_load_test
{
using factoryrighearing::differenceDb;
using factoryrighearing::rigIndex;
using factoryrighearing::Stereo;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr double kBeforeSeconds = 1.0;   // the DI through the rig before: its reverb, delay and sweeps hold a sound
constexpr double kHeardSeconds = 0.6;    // the DI from the load on
constexpr double kFadedInSeconds = 0.12; // past the swap's fade out (15 ms), hold (30 ms) and fade in (50 ms)

/** A cabinet that plays (chain B's only in a dual rig) still baking a tone. A cabinet that does
    not play never finishes its swap, so it is not waited for. */
bool baking (const VornProcessor& p)
{
    const auto on = [] (const VornProcessor& chain, const char* id) { return plainValue (chain, id) > 0.5f; };
    for (const VornProcessor* chain : { &p, (const VornProcessor*) p.chainB.get() })
    {
        if (chain == nullptr || (chain != &p && ! on (p, "dualOn")))
            continue;
        if (((on (*chain, "cabOn") || chain->cabMix > 0.0f) && chain->cabA.toneWorkPending())
            || (on (*chain, "cabBOn") && chain->cabB.cab.toneWorkPending()))
            return true;
    }
    return false;
}

/** The tone threads given the time a bake takes before the next block, so that every hearing
    meets its new tones at the same block, whatever the machine's load. */
void letBakesLand (const VornProcessor& p)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (baking (p) && juce::Time::getMillisecondCounterHiRes() - start < 3000.0)
        std::this_thread::sleep_for (std::chrono::microseconds (500));
}

/** A processor of its own, on rig n at rest as the offline probe brings it. */
std::unique_ptr<VornProcessor> restingOn (int n)
{
    auto p = std::make_unique<VornProcessor> (VornProcessor::Options { false, false });
    p->setPlayConfigDetails (2, 2, kRate, kBlock);
    p->prepareToPlay (kRate, kBlock);
    p->loadFactoryRigFull (n);
    p->runDeferredWork();
    p->dispatchPendingMessages();
    juce::AudioBuffer<float> silence (2, kBlock);
    juce::MidiBuffer midi;
    silence.clear();
    p->processBlock (silence, midi);
    vorn::RigMeasurement::Timings timings;
    EXPECT_TRUE (vorn::RigMeasurement::settle (*p, [] { return false; }, timings)) << vorn::rigPresets()[(size_t) n].name;
    vorn::RigMeasurement::bringToRest (*p, timings);
    vorn::RigMeasurement::fadeIn (*p, [] { return false; }, timings);
    return p;
}

/** The DI played live through a processor, rigs loaded from the rig bar between its blocks. */
struct Live
{
    std::unique_ptr<VornProcessor> p;
    const juce::AudioBuffer<float>& di;
    int at = 0;

    /** The next `seconds` of the DI, block by block; the output. */
    Stereo play (double seconds)
    {
        const int length = (int) (seconds * kRate);
        juce::AudioBuffer<float> out (2, length);
        out.copyFrom (0, 0, di, 0, at, length);
        out.clear (1, 0, length);
        juce::MidiBuffer midi;
        for (int first = 0; first < length; first += kBlock)
        {
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, first, std::min (kBlock, length - first));
            p->processBlock (block, midi);
            letBakesLand (*p);
        }
        at += length;
        return { { out.getReadPointer (0), out.getReadPointer (0) + length },
                 { out.getReadPointer (1), out.getReadPointer (1) + length } };
    }

    /** Rig n from the rig bar: loaded on the message thread, its deferred work and messages
        delivered, its tones given their time before the next block. */
    void load (int n)
    {
        p->loadFactoryRigFull (n);
        p->runDeferredWork();
        p->dispatchPendingMessages();
        letBakesLand (*p);
    }
};

class LiveRigLoad : public factoryrighearing::FactoryContentSuite
{
};
} // namespace

// Each pair of rigs both ways round, loaded while the DI plays: the rig after the other against
// the same rig loaded over itself on a processor that played it, from the same point of the same
// DI (a processor that loaded it fresh and then played on, going through the same swap at the
// same block, so that the swap's own fade, hold and restart of the delay and reverb are the same
// on both). The pairs cover the reverb's glides and line modulation (the shimmer rig against a
// plain hall with its vibe pedal), the doubler against a compressor, the dual rig against a
// single one, the octave pedal on two rigs, and the delay's modulated repeats of FX ONLY.
//
// Compared from where the swap has faded the rig back in, over the rest of the half second. Not
// yet the sample for sample the settled hearings reach: what is still heard of the rig before
// reads -26 to -77 dB (the dual rig after a single one and OCTAVE DOOM after the other octave rig
// the most), from state the swap's silence does not restart yet; each pair's floor sits over it.
// A unit that carries its sweep, drift or glide from the rig before reads -20 dB or more (FX ONLY's
// repeats with the delay's old modulation depth -30 dB).
TEST_F (LiveRigLoad, ARigLoadedWhilePlayingSoundsAsWhenLoadedOverItself)
{
    const auto di = vorn::loud::makePlayedDi (kRate);
    // Each floor sits 7-10 dB over what the pair's worse way round reads now.
    const struct
    {
        const char* a;
        const char* b;
        double floorDb;
    } pairs[] {
        { "SHIMMER CLEAN", "AMBIENT CLEAN", -42.0 },             // -49.6 and -51.0 dB
        { "DOUBLED CLEAN", "COMPRESSED CLEAN", -34.0 },          // -51.0 and -42.2 dB
        { "DUAL RIVAVOVORA + DOZO", "METAL - BRUTAL V30", -18.0 }, // -44.2 and -25.7 dB
        { "OCTAVE DOOM", "CLEAN CHUG - AMBIENT OCTAVE", -20.0 }, // -38.9 and -27.2 dB
        { "FX ONLY", "DJENT RIG 2 + VERB", -62.0 },              // -71.8 and -76.8 dB
    };
    const size_t from = (size_t) (kFadedInSeconds * kRate);
    const auto expectSame = [&] (const Stereo& heard, const Stereo& itself, const char* rig, const char* before, double floorDb)
    {
        EXPECT_LT (differenceDb (heard, itself, from, heard.l.size()), floorDb) << rig << " after " << before;
    };
    for (const auto& pair : pairs)
    {
        const int a = rigIndex (pair.a), b = rigIndex (pair.b);
        // One hears B after A, two B after itself and then A after B, three A after itself.
        Live one { restingOn (a), di }, two { restingOn (b), di }, three { restingOn (a), di };
        for (auto* live : { &one, &two, &three })
            live->play (kBeforeSeconds);
        one.load (b);
        two.load (b);
        three.load (a);
        const auto bAfterA = one.play (kHeardSeconds), bAfterB = two.play (kHeardSeconds);
        three.play (kHeardSeconds);
        two.load (a);
        three.load (a);
        const auto aAfterB = two.play (kHeardSeconds), aAfterA = three.play (kHeardSeconds);
        expectSame (bAfterA, bAfterB, pair.b, pair.a, pair.floorDb);
        expectSame (aAfterB, aAfterA, pair.a, pair.b, pair.floorDb);
    }
}
} // namespace live_rig_load_test
