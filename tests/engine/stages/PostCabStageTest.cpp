// The last section of the guitar chain: the VODURU POST blend, the FX loop behind the amp and
// cabinet, the hand-over to the output channels and the four post-cab units in the player's
// order, checked against the same units driven directly.

#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"
#include "support/SignalSupport.h"

#include "dsp/pedals/TrimGain.h"
#include "engine/stages/PostCabStage.h"
#include "engine/stages/VodoveStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace post_cab_stage_test
{
using vorn::PostCabStage;
using vorn::VornProcessor;

namespace rp = vorn::rp;
namespace dsp = vorn::dsp;

namespace
{
// Each test loads the working signal, lets the stage write the outputs and judges them, or the
// processor fields the stage leaves behind. Where sound is judged, reference units are fed the
// same samples in the same chunk lengths, since their state runs on from chunk to chunk. Fades,
// order codes and bass amounts are written straight into the processor, after preparation, so that
// a test can begin with a unit resting on instead of playing through its switch-on. The settings
// for the references are largely read back from the processor, so stage and reference follow the
// same values.
constexpr double kRate = 48000.0;

/** A prepared main processor whose post-cab stage the tests drive directly: the chain's working
    signal goes into chainBuffer, the stage writes the outputs. */
struct Rig
{
    // Declared before the processor, so it is set up first and taken down last: the processor
    // lives wholly inside the scope.
    RuntimeDirScope scope;
    VornProcessor p { false };
    std::vector<float> outL, outR;

    // The block is also the longest chunk a test may run, because outL and outR get their size
    // here once. The two properties go before the state is synced and the processor prepared, so
    // both steps see the state without them.
    explicit Rig (int block = 256)
    {
        // The start rig's stamps of the pedals it leaves unused would voice them apart.
        p.apvts.state.removeProperty ("pedU", nullptr);
        p.apvts.state.removeProperty ("puComp", nullptr);
        p.syncNonRealtimeState();
        p.prepareToPlay (kRate, block);
        outL.assign ((size_t) block, 0.0f);
        outR.assign ((size_t) block, 0.0f);
    }

    // Takes the value in the parameter's own units, since setValueNotifyingHost wants 0 to 1. The
    // conversion snaps to the parameter's legal values, so a reference should read the result back
    // with raw() and not reuse the number given here. The id must exist; the pointer is not
    // checked.
    void set (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    /** Runs the stage on one chunk of a mono (or, with right, stereo) working signal. */
    void run (const float* left, const float* right, int n, int nOut = 2)
    {
        juce::FloatVectorOperations::copy (p.chainBuffer.getWritePointer (0), left, n);
        // In a mono run channel 1 of chainBuffer keeps whatever an earlier run left there; this
        // flag is what tells the stage that only channel 0 counts.
        p.chainStereo = right != nullptr;
        if (right != nullptr)
            juce::FloatVectorOperations::copy (p.chainBuffer.getWritePointer (1), right, n);
        float* out[2] = { outL.data(), outR.data() };
        PostCabStage::run (p, out, nOut, n);
    }
};

// The tests mostly compare the result with exactly 0.0f, so a reference has to do the same float
// operations in the same order as the stage; the same maths arranged in another way could already
// fail. With n at 0 the result is 0.
float maxDifference (const float* a, const float* b, int n)
{
    float d = 0.0f;
    for (int i = 0; i < n; ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

/** The four post-cab units as the stage should drive them, fresh and unfaded. */
struct ReferenceUnits
{
    dsp::Magnetar magnetar;
    dsp::Mira mira;
    dsp::SpinarFx spinar;
    dsp::Stardust stardust;

    ReferenceUnits() { prepare(); }

    /** As the processor's preparation does. MAGNETAR's control smoothers and mode outlive it. */
    void prepare()
    {
        magnetar.prepare (kRate);
        mira.prepare (kRate);
        spinar.prepare (kRate);
        stardust.prepare (kRate);
    }

    // Plays one unit in place over ch. The unit number is the one used in the order codes and in
    // kPostOn and kPostFade; anything but 0, 1 or 2 falls to STARDUST. The knobs are read from the
    // processor at each call, so a change between chunks reaches the reference too.
    void run (int unit, const VornProcessor& p, float* const* ch, int nch, int n)
    {
        auto raw = [&p] (int slot) { return p.raw (slot); };
        switch (unit)
        {
            case 0:
                magnetar.process (ch, nch, n, dsp::Magnetar::rateHz (raw (rp::mgRate), raw (rp::mgSync) > 0.5f, 120.0),
                                  raw (rp::mgDepth), raw (rp::mgManual), raw (rp::mgRegen), raw (rp::mgRegenNeg) > 0.5f,
                                  raw (rp::mgMix), raw (rp::mgWidth), (int) raw (rp::mgMode), (int) raw (rp::mgShape));
                break;
            case 1:
                // The -1.0 is the sync phase MiraRateAndSyncPhase expects from a free-running
                // unit, so this reference fits tests that leave miSync off.
                mira.process (ch, nch, n, (int) raw (rp::miMode), dsp::Mira::rateHz (raw (rp::miRate), false, 0, 120.0),
                              raw (rp::miDepth), raw (rp::miShape), raw (rp::miStereo) > 0.5f, -1.0);
                break;
            case 2:
                spinar.process (ch, nch, n, raw (rp::sgFast) > 0.5f, raw (rp::sgDrive), raw (rp::sgBal), raw (rp::sgWidth),
                                raw (rp::sgMix));
                break;
            default:
                stardust.process (ch, nch, n, raw (rp::sdBits), raw (rp::sdRate), raw (rp::sdAA) > 0.5f, raw (rp::sdMix));
                break;
        }
    }
};

// Indexed by unit number, in step with kPostFade and the cases of ReferenceUnits::run; a change of
// order in one needs the same change in the others.
const char* const kPostOn[4] = { "mgOn", "miOn", "sgOn", "sdOn" };
const int kPostFade[4] = { vorn::fadeMagnetar, vorn::fadeMira, vorn::fadeSpinar, vorn::fadeStardust };

/** Settings that make every post-cab unit clearly audible. */
void audiblePostUnits (Rig& rig)
{
    // Only knobs are set; the on switches stay with the test, so a test can bring in a single
    // unit.
    rig.set ("mgMix", 0.6f), rig.set ("mgDepth", 0.8f), rig.set ("mgRegen", 0.5f);
    rig.set ("miDepth", 0.9f), rig.set ("miRate", 0.6f);
    rig.set ("sgMix", 1.0f), rig.set ("sgWidth", 1.0f), rig.set ("sgFast", 1.0f);
    rig.set ("sdBits", 0.8f), rig.set ("sdRate", 0.4f), rig.set ("sdMix", 1.0f);
}
} // namespace

// Plays the same input once for each order code and runs the reference units in the order written
// out beside it. As the units work in place, each hears what the one before it made, and a swapped
// pair shows up as a difference.
TEST (PostCabStage, PostUnitsRunInThePostOrder)
{
    struct Case
    {
        // Two bits for each place, the lowest pair first, each pair a unit number. 0x4E is 01 00
        // 11 10 in binary; read from the right that is 2, 3, 0, 1.
        std::uint16_t code;
        int order[4];
    };
    const Case cases[] = {
        { 0xE4, { 0, 1, 2, 3 } },   // the default: MAGNETAR, MIRA, SPINAR, STARDUST
        { 0x1B, { 3, 2, 1, 0 } },
        { 0x4E, { 2, 3, 0, 1 } },
        { 0x93, { 3, 0, 1, 2 } },
    };

    Rig rig;
    audiblePostUnits (rig);
    for (auto* id : kPostOn)
        rig.set (id, 1.0f);
    const int n = 256;
    const auto input = vorntest::pluckedDi (kRate, 0.5);

    std::vector<std::vector<float>> results;
    // Kept across the cases like the rig itself: MAGNETAR's smoothers outlive prepare(), so both
    // sides have to carry the same history into the next case.
    ReferenceUnits ref;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        // Preparation comes first and the order code and fades after it, so nothing it resets can
        // undo them.
        rig.p.prepareToPlay (kRate, n);
        ref.prepare();
        rig.p.postOrderCode = c.code;
        for (int f : kPostFade)
            rig.p.unitFade[(size_t) f] = 1.0f;   // resting on: no switch-on, no crossfade

        std::vector<float> refL ((size_t) n), refR ((size_t) n), all;
        // Whole chunks only; a remainder shorter than n is left unplayed, so reading never passes
        // the end of the input.
        for (size_t at = 0; at + (size_t) n <= input.size(); at += (size_t) n)
        {
            rig.run (input.data() + at, nullptr, n);
            std::copy (input.begin() + (long) at, input.begin() + (long) at + n, refL.begin());
            refR = refL;
            float* ch[2] = { refL.data(), refR.data() };
            for (int unit : c.order)
                ref.run (unit, rig.p, ch, 2, n);
            ASSERT_EQ (maxDifference (rig.outL.data(), refL.data(), n), 0.0f) << "at " << at;
            ASSERT_EQ (maxDifference (rig.outR.data(), refR.data(), n), 0.0f) << "at " << at;
            // Only the left channel is collected, which is enough for the comparison between
            // orders at the end.
            all.insert (all.end(), rig.outL.begin(), rig.outL.end());
        }
        results.push_back (all);
    }
    // The orders really sound different, so a unit run out of place would have been seen.
    EXPECT_GT (maxDifference (results[0].data(), results[1].data(), (int) results[0].size()), 1.0e-3f);
}

// Plays a unit with its knob low, lets it fade fully out, moves the knob while it is off and
// switches it on again. A unit that glided from the old knob value, or kept its old tail, would
// differ from the reference in the first chunk.
TEST (PostCabStage, AUnitSwitchedOnFromFullyOffStartsAfreshWithoutAGlide)
{
    struct Case
    {
        int unit;
        const char* knob;
        float before, after;
    };
    // MAGNETAR is tried first, while the rig's own unit has yet to play, so a fresh reference
    // begins with the same smoothers.
    const Case cases[] = {
        { 0, "mgMix", 0.1f, 0.9f },
        { 1, "miDepth", 0.1f, 1.0f },
        { 2, "sgMix", 0.2f, 1.0f },
        { 3, "sdMix", 0.1f, 1.0f },
    };
    const int n = 256;
    const auto input = vorntest::pluckedDi (kRate, 1.0);

    Rig rig;
    audiblePostUnits (rig);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kPostOn[c.unit]);
        rig.p.prepareToPlay (kRate, n);
        rig.set (c.knob, c.before);
        rig.set (kPostOn[c.unit], 1.0f);
        // MIRA, SPINAR and STARDUST start over like fresh units; MAGNETAR clears its lines, LFO
        // and filters but keeps its control smoothers, so its reference hears the same history.
        ReferenceUnits ref;
        size_t at = 0;
        for (int k = 0; k < 60; ++k, at += (size_t) n)   // play a while: rotors up, LFOs moving, tails
        {
            rig.run (input.data() + at, nullptr, n);
            // The other references must not hear this history: they are compared as units that
            // have just been prepared.
            if (c.unit == 0)
            {
                std::vector<float> l (input.begin() + (long) at, input.begin() + (long) at + n), r = l;
                float* ch[2] = { l.data(), r.data() };
                ref.run (0, rig.p, ch, 2, n);
            }
        }
        rig.set (kPostOn[c.unit], 0.0f);
        for (int k = 0; k < 6; ++k, at += (size_t) n)    // 32 ms: fully off
            rig.run (input.data() + at, nullptr, n);
        // The fade takes 15 ms, 720 samples, so three of the six chunks finish it. Short of 0 the
        // next switch-on would only turn a running fade round, and the start from off would go
        // untested.
        ASSERT_EQ (rig.p.unitFade[(size_t) kPostFade[c.unit]], 0.0f);

        // No chunk runs between moving the knob and switching on, so the stage meets both changes
        // at once.
        rig.set (c.knob, c.after);
        rig.set (kPostOn[c.unit], 1.0f);
        rig.run (input.data() + at, nullptr, n);

        // The unit started over, from the same input under the same fade-in.
        if (c.unit == 0)
            ref.magnetar.reset();
        std::vector<float> l (input.begin() + (long) at, input.begin() + (long) at + n), r = l;
        float* ch[2] = { l.data(), r.data() };
        juce::AudioBuffer<float> dry (2, n);
        // The reference fades in from 0 with the processor's own step. After 256 of 720 samples it
        // stands near 0.36, so the whole comparison lies inside the fade-in and checks the
        // crossfade along with the unit.
        float fade = 0.0f;
        vorn::UnitBypass::run (ch, 2, n, true, fade, rig.p.fadeStep, dry, [&] { ref.run (c.unit, rig.p, ch, 2, n); });
        EXPECT_EQ (maxDifference (rig.outL.data(), l.data(), n), 0.0f);
        EXPECT_EQ (maxDifference (rig.outR.data(), r.data(), n), 0.0f);
        // Left on, the unit would sound in the next case as well, whose reference holds one unit
        // only.
        rig.set (kPostOn[c.unit], 0.0f);
    }
}

// Counts how many samples a fade needs to run from 1 to 0. At 48 kHz, 15 ms are 720 samples and 50
// ms are 2400.
TEST (PostCabStage, SwitchingOffFadesOverFifteenOrFiftyMilliseconds)
{
    struct Case
    {
        const char* on;
        int fade;
        bool settled;
        int samples;
    };
    const Case cases[] = {
        { "mgOn", vorn::fadeMagnetar, false, 720 },
        { "sdOn", vorn::fadeStardust, true, 720 },          // post-cab units never slow down
        { "ecOn", vorn::fadeLoopCrescent, false, 720 },
        { "orOn", vorn::fadeLoopOrbit, true, 2400 },        // loop pedals take 50 ms once settled
        { "cpOn", vorn::fadeLoopCepheid, true, 2400 },
    };
    // A chunk of 1 ms, since the fade is only looked at between chunks and the chunk length limits
    // how finely it can be timed.
    const int n = 48;
    const auto input = vorntest::sineWave (220.0, kRate, 4800, 0.3f);

    Rig rig (n);
    // The loop itself stays on, so a loop pedal fades because of its own switch and not because
    // the loop closes.
    rig.set ("fxLoop", 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on);
        // No chunk runs before the switch goes back to 0, so the stage first meets the unit as off
        // with its fade still at 1, the very start of a switch-off.
        rig.set (c.on, 1.0f);
        rig.p.unitFade[(size_t) c.fade] = 1.0f;
        rig.p.fadesSettled = c.settled;
        rig.set (c.on, 0.0f);
        int samples = 0;
        // The limit ends the loop if the fade never reaches 0; the upper bound below then fails
        // instead of the test hanging.
        while (rig.p.unitFade[(size_t) c.fade] > 0.0f && samples < 10000)
        {
            // The offset stays below 4000, so a chunk of 48 ends well inside the 4800 samples.
            rig.run (input.data() + samples % 4000, nullptr, n);
            samples += n;
        }
        // The count moves in whole chunks, so for 720 only 720 and 768 pass. The spare chunk is
        // for a fade that rounding leaves just above 0.
        EXPECT_GE (samples, c.samples);
        EXPECT_LT (samples, c.samples + 2 * n);
    }
}

// The same input is played twice, first with the loop off and then with it on, while CEPHEID's own
// switch stays on throughout.
TEST (PostCabStage, FxLoopSendsAQuarterAndSkipsEntirelyWhenOffAndSettled)
{
    const int n = 256;
    const auto left = vorntest::pluckedDi (kRate, 0.3, 3);
    const auto right = vorntest::pluckedDi (kRate, 0.3, 11);

    Rig rig;
    rig.set ("cpOn", 1.0f);
    rig.set ("cpIntensity", 1.0f);
    rig.set ("cpChorus", 1.0f);
    rig.p.pedalTrimFlags = 2;   // CEPHEID's chorus trim, -6.5 dB

    // Loop off, nothing fading: the chain passes untouched (not even scaled), the loop pedal sleeps.
    for (size_t at = 0; at + (size_t) n <= left.size(); at += (size_t) n)
    {
        rig.run (left.data() + at, right.data() + at, n);
        ASSERT_EQ (maxDifference (rig.outL.data(), left.data() + at, n), 0.0f);
        ASSERT_EQ (maxDifference (rig.outR.data(), right.data() + at, n), 0.0f);
    }
    // The pedal's switch is on, yet its fade has not moved: with the loop off the pedal does not
    // count as on.
    EXPECT_EQ (rig.p.unitFade[vorn::fadeLoopCepheid], 0.0f);
    EXPECT_EQ (rig.p.cepheidLoopLamp.load(), 0.0f);

    // Loop on, CEPHEID resting on: a quarter of the signal in, each channel through its own
    // photocell, -2.2 dB, the trim, and four times back.
    rig.set ("fxLoop", 1.0f);
    rig.p.unitFade[vorn::fadeLoopCepheid] = 1.0f;
    // Fresh references, and a trim starting at 1, can match here because the loop's CEPHEID did no
    // work during the pass with the loop off. Had it run unheard, its state would have moved on.
    dsp::Cepheid ref[2];
    ref[0].prepare (kRate), ref[1].prepare (kRate);
    float trim = 1.0f;
    for (size_t at = 0; at + (size_t) n <= left.size(); at += (size_t) n)
    {
        rig.run (left.data() + at, right.data() + at, n);
        std::vector<float> l (left.begin() + (long) at, left.begin() + (long) at + n);
        std::vector<float> r (right.begin() + (long) at, right.begin() + (long) at + n);
        float* ch[2] = { l.data(), r.data() };
        for (int c = 0; c < 2; ++c)
        {
            // A quarter and four times are powers of two, so scaling down and back adds no
            // rounding of its own at these levels.
            juce::FloatVectorOperations::multiply (ch[c], 0.25f, n);
            ref[c].setDeep (rig.p.raw (rp::cpDeep) > 0.5f ? 1.0f : 0.0f);
            // The false matches cpChorus at 1: FxLoopPedalsFollowTheBoardOrder passes cpChorus <=
            // 0.5 in the same place.
            ref[c].process (ch[c], n, rig.p.raw (rp::cpSpeed), rig.p.raw (rp::cpIntensity), rig.p.raw (rp::cpVolume),
                            false, rig.p.raw (rp::cpExprOn) > 0.5f, rig.p.raw (rp::cpExpr));
            // -2.2 dB as a factor: 10 to the power of -2.2 / 20 is about 0.77625.
            juce::FloatVectorOperations::multiply (ch[c], 0.7762471f, n);
        }
        // One trim value serves both channels and carries over from chunk to chunk, so its glide
        // from 1 to the target must start in the same chunk as the stage's.
        dsp::TrimGain::apply (trim, ch, 2, n, dsp::TrimGain::cepheidTarget (2, true), kRate);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (ch[c], 4.0f, n);
        ASSERT_EQ (maxDifference (rig.outL.data(), l.data(), n), 0.0f);
        ASSERT_EQ (maxDifference (rig.outR.data(), r.data(), n), 0.0f);
    }
    // By the end the glide has arrived: 6.5 / 20 is 0.325, a factor of about 0.473.
    EXPECT_NEAR (rig.p.pedalTrim[1], std::pow (10.0f, -0.325f), 1.0e-5f);
    // The lamp shows the left channel's unit; the right one has its own light, which is not
    // published here.
    EXPECT_EQ (rig.p.cepheidLoopLamp.load(), ref[0].light());
}

// Runs CRESCENT and CEPHEID in both orders against references called in the order read from the
// word itself, so the test does not depend on which of them comes first by default.
TEST (PostCabStage, FxLoopPedalsFollowTheBoardOrder)
{
    // Entry k of the order word is the pedal in board position k; CRESCENT is id 4, CEPHEID 6.
    const std::uint64_t defaultOrder = VornProcessor::kDefaultPedalOrder;
    // Exchanges two ids wherever they stand in the 13 places of four bits and leaves the others
    // alone. With ids 4 and 6, a word ending in 0x64 (4 in place 0, 6 in place 1) comes back
    // ending in 0x46.
    auto swapped = [] (std::uint64_t order, int a, int b)
    {
        std::uint64_t out = 0;
        for (int k = 0; k < 13; ++k)
        {
            auto id = (int) ((order >> (4 * k)) & 0xF);
            id = id == a ? b : id == b ? a : id;
            out |= (std::uint64_t) id << (4 * k);
        }
        return out;
    };
    // Searches from place 0 upwards and returns whichever of 4 and 6 is met first, or -1 if the
    // word holds neither.
    auto firstOf = [] (std::uint64_t order)
    {
        for (int k = 0; k < 13; ++k)
        {
            const auto id = (int) ((order >> (4 * k)) & 0xF);
            if (id == 4 || id == 6)
                return id;
        }
        return -1;
    };
    const std::uint64_t orders[] = { defaultOrder, swapped (defaultOrder, 4, 6) };
    // Makes sure the swap really changed the order. If neither pedal were in the word, both calls
    // would give -1 and this would fail too.
    ASSERT_NE (firstOf (orders[0]), firstOf (orders[1]));

    const int n = 128;
    const auto input = vorntest::pluckedDi (kRate, 0.4, 5);
    Rig rig (n);
    rig.set ("fxLoop", 1.0f), rig.set ("ecOn", 1.0f), rig.set ("cpOn", 1.0f);
    rig.set ("ecSpeed", 0.8f), rig.set ("cpIntensity", 1.0f);
    std::vector<std::vector<float>> results;
    for (auto order : orders)
    {
        // Both orders start from a newly prepared processor, matched by new references below, so
        // no state is carried from one order to the other.
        rig.p.prepareToPlay (kRate, n);
        rig.p.pedalOrderInUse = order;
        rig.p.unitFade[vorn::fadeLoopCrescent] = rig.p.unitFade[vorn::fadeLoopCepheid] = 1.0f;
        dsp::Eclipse crescent;
        dsp::Cepheid cepheid;
        crescent.prepare (kRate), cepheid.prepare (kRate);
        std::vector<float> all;
        for (size_t at = 0; at + (size_t) n <= input.size(); at += (size_t) n)
        {
            rig.run (input.data() + at, nullptr, n);   // mono: no phase lock, one instance each
            std::vector<float> x (input.begin() + (long) at, input.begin() + (long) at + n);
            juce::FloatVectorOperations::multiply (x.data(), 0.25f, n);
            auto runCrescent = [&]
            {
                crescent.setScoop (rig.p.raw (rp::ecScoop) > 0.5f ? 1.0f : 0.0f);
                crescent.process (x.data(), n, rig.p.raw (rp::ecSpeed), rig.p.raw (rp::ecBlock) > 0.5f);
            };
            auto runCepheid = [&]
            {
                cepheid.setDeep (rig.p.raw (rp::cpDeep) > 0.5f ? 1.0f : 0.0f);
                cepheid.process (x.data(), n, rig.p.raw (rp::cpSpeed), rig.p.raw (rp::cpIntensity),
                                 rig.p.raw (rp::cpVolume), rig.p.raw (rp::cpChorus) <= 0.5f,
                                 rig.p.raw (rp::cpExprOn) > 0.5f, rig.p.raw (rp::cpExpr));
                // The -2.2 dB belong to CEPHEID's place and not to the end of the loop: with
                // CEPHEID first, CRESCENT already hears the lowered signal.
                juce::FloatVectorOperations::multiply (x.data(), 0.7762471f, n);
            };
            if (firstOf (order) == 4)
                runCrescent(), runCepheid();
            else
                runCepheid(), runCrescent();
            juce::FloatVectorOperations::multiply (x.data(), 4.0f, n);
            ASSERT_EQ (maxDifference (rig.outL.data(), x.data(), n), 0.0f) << "at " << at;
            ASSERT_EQ (maxDifference (rig.outR.data(), x.data(), n), 0.0f) << "at " << at;
            all.insert (all.end(), x.begin(), x.end());
        }
        EXPECT_EQ (rig.p.crescentLoopLamp.load(), crescent.position());
        results.push_back (all);
    }
    // Shows that the order is audible with these settings; otherwise both runs could match their
    // references without proving anything about order.
    EXPECT_GT (maxDifference (results[0].data(), results[1].data(), (int) results[0].size()), 1.0e-4f);
}

// Checks the loop's ORBIT with the bass low band kept out of it, including the first chunk, in
// which the kept amount rises from 0 to 1.
TEST (PostCabStage, LoopOrbitKeepsABassLowBandDryAndTakesItsTrim)
{
    const int n = 256;
    const auto left = vorntest::pluckedDi (kRate, 0.3, 4);
    const auto right = vorntest::pluckedDi (kRate, 0.3, 8);
    Rig rig (n);
    rig.set ("fxLoop", 1.0f), rig.set ("orOn", 1.0f), rig.set ("orVoice", 0.0f), rig.set ("orMix", 1.0f);
    rig.set ("orDepth", 1.0f);
    rig.p.unitFade[vorn::fadeLoopOrbit] = 1.0f;
    rig.p.pedalTrimFlags = 8;                          // ORBIT MODERN's -0.2 dB
    // The stage takes the remembered amount as the start of the chunk's ramp and the current one
    // as its end. This pair gives 0 to 1 in the first chunk and 1 to 1 from then on, which
    // keepPrev below repeats.
    rig.p.bassAmountMemory = 0.0f;
    rig.p.bassAmount.setCurrentAndTargetValue (1.0f);  // bass mode engaged since the last chunk

    dsp::OrbitVoices ref;
    ref.prepare (kRate, n);
    dsp::LowKeep keeper;
    juce::AudioBuffer<float> dry (2, n);
    float trim = 1.0f, keepPrev = 0.0f;
    for (size_t at = 0; at + (size_t) n <= left.size(); at += (size_t) n)
    {
        rig.run (left.data() + at, right.data() + at, n);
        std::vector<float> l (left.begin() + (long) at, left.begin() + (long) at + n);
        std::vector<float> r (right.begin() + (long) at, right.begin() + (long) at + n);
        float* ch[2] = { l.data(), r.data() };
        float* dryCh[2] = { dry.getWritePointer (0), dry.getWritePointer (1) };
        for (auto* c : ch)
            juce::FloatVectorOperations::multiply (c, 0.25f, n);
        // The pedal and its trim both run inside the keeper, so the trim reaches only what the
        // pedal is given and not the low band kept dry.
        keeper.run (ch, 2, n, kRate, rig.p.raw (rp::bxXover), keepPrev, 1.0f, dryCh, [&] (float* const* c, int m, int len)
        {
            ref.process (0, c, m, len, rig.p.raw (rp::orRate), 1.0f, 1.0f);
            dsp::TrimGain::apply (trim, c, m, len, dsp::TrimGain::orbitTarget (8, 0), kRate);
        });
        keepPrev = 1.0f;
        for (auto* c : ch)
            juce::FloatVectorOperations::multiply (c, 4.0f, n);
        ASSERT_EQ (maxDifference (rig.outL.data(), l.data(), n), 0.0f) << "at " << at;
        ASSERT_EQ (maxDifference (rig.outR.data(), r.data(), n), 0.0f) << "at " << at;
    }
    // 0.2 / 20 is 0.01, a factor of about 0.977. Flag value 8 is bit 3 and goes with pedalTrim[3],
    // just as value 2, bit 1, goes with pedalTrim[1] in the CEPHEID test.
    EXPECT_NEAR (rig.p.pedalTrim[3], std::pow (10.0f, -0.01f), 1.0e-5f);
}

TEST (PostCabStage, LoopVodoveRunsEachChannelInTheLoopAndStepsAsideInBassMode)
{
    const int n = 256;
    const auto left = vorntest::pluckedDi (kRate, 0.3, 5);
    const auto right = vorntest::pluckedDi (kRate, 0.3, 9);
    Rig rig (n);
    rig.set ("fxLoop", 1.0f), rig.set ("quOn", 1.0f), rig.set ("quSub", 1.0f), rig.set ("quDry", 0.5f);
    rig.p.unitFade[vorn::fadeLoopVodove] = 1.0f;

    // Resting on in the loop: a quarter in, each channel through its own octave unit, four times back.
    vorn::VodoveStage::configure (rig.p, false);
    // Copied after configure and before the first chunk: earlier the copies would lack the
    // settings, later they would already carry the state of played audio.
    std::vector<dsp::Vodove> ref { rig.p.vodoveLoop[0], rig.p.vodoveLoop[1] };   // fresh, set up as the loop's
    for (size_t at = 0; at + (size_t) n <= left.size(); at += (size_t) n)
    {
        rig.run (left.data() + at, right.data() + at, n);
        std::vector<float> l (left.begin() + (long) at, left.begin() + (long) at + n);
        std::vector<float> r (right.begin() + (long) at, right.begin() + (long) at + n);
        float* ch[2] = { l.data(), r.data() };
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::multiply (ch[c], 0.25f, n);
            vorn::VodoveStage::runUnit (ref[(size_t) c], ch[c], n, rig.p.raw (rp::quSub), rig.p.raw (rp::quUp), rig.p.raw (rp::quDry));
            juce::FloatVectorOperations::multiply (ch[c], 4.0f, n);
        }
        ASSERT_EQ (maxDifference (rig.outL.data(), l.data(), n), 0.0f) << "at " << at;
        ASSERT_EQ (maxDifference (rig.outR.data(), r.data(), n), 0.0f) << "at " << at;
    }

    // Bass mode takes the octave to the front of the amp: the loop place fades out in 15 ms.
    rig.p.bassAmount.setTargetValue (1.0f);
    rig.run (left.data(), right.data(), n);
    // quOn is still 1, so it is bass mode that pulls the place down. One chunk takes 256 / 720 off
    // the fade and leaves about 0.644.
    EXPECT_NEAR (rig.p.unitFade[vorn::fadeLoopVodove], 1.0f - (float) n * rig.p.fadeStep, 1.0e-4f);
    // Three more chunks make 1024 samples since the change, past the 720 the fade needs.
    for (int i = 0; i < 3; ++i)
        rig.run (left.data(), right.data(), n);
    EXPECT_EQ (rig.p.unitFade[vorn::fadeLoopVodove], 0.0f);
}

// Calls the timing on its own, without audio. A phase of -1 means the LFO runs free; a phase of 0
// or more is the place in the cycle it is locked to.
TEST (PostCabStage, MiraRateAndSyncPhase)
{
    struct Case
    {
        float sync, division, rate;
        bool playing;
        double ppq;
        float hz;
        double phase;
    };
    // At 120 BPM a beat lasts half a second, so 1/4 gives 2 Hz and 1/8 gives 4 Hz. In the last
    // case a cycle is half a beat long: 10.3 / 0.5 is 20.6 cycles, which leaves a phase of 0.6.
    const Case cases[] = {
        { 0, 0, 0.0f, false, 0.0, 0.5f, -1.0 },
        { 0, 0, 1.0f, true, 3.0, 12.0f, -1.0 },
        { 0, 0, -0.5f, false, 0.0, 0.5f, -1.0 },      // below the knob's range: the slowest rate
        { 1, 3, 0.0f, false, 7.3, 2.0f, -1.0 },       // 1/4 at 120 BPM, host stopped: free running
        { 1, 12, 0.0f, false, 0.0, 8.0f, -1.0 },      // past the table: 1/16
        { 1, -2, 0.0f, false, 0.0, 0.5f, -1.0 },      // before it: 1/1
        { 1, 6, 0.0f, true, 10.3, 4.0f, 0.6 },        // 1/8 with the host playing: locked to the beat
    };
    Rig rig;
    for (const auto& c : cases)
    {
        // Stored straight into the raw values, since setting the parameters would snap -0.5 or a
        // division of 12 back into range before the code under test saw them.
        rig.p.rawParams[rp::miSync]->store (c.sync);
        rig.p.rawParams[rp::miDiv]->store (c.division);
        rig.p.rawParams[rp::miRate]->store (c.rate);
        rig.p.hostPlaying = c.playing;
        rig.p.hostPpq = c.ppq;
        rig.p.tempoBpm = 120.0;
        const auto timing = PostCabStage::miraTiming (rig.p);
        EXPECT_NEAR (timing.rateHz, c.hz, 1.0e-4f) << c.division << " " << c.rate;
        EXPECT_NEAR (timing.syncPhase, c.phase, 1.0e-9) << c.division << " " << c.ppq;
    }
}

// Starts halfway through the blend with the synth already off, follows both gains sample by sample
// and then checks that the blend ends, once for a mono and once for a stereo chain.
TEST (PostCabStage, VoduruPostBlendGlidesToRestAndAMonoChainSplitsMidAndSide)
{
    const int n = 256;
    for (const bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo chain" : "mono chain");
        Rig rig (n);
        const auto x = vorntest::sineWave (110.0, kRate, (size_t) n, 0.4f);
        const auto y = vorntest::sineWave (170.0, kRate, (size_t) n, 0.2f);
        const auto synthL = vorntest::sineWave (440.0, kRate, (size_t) n, 0.3f);
        const auto synthR = vorntest::sineWave (660.0, kRate, (size_t) n, 0.25f);
        // The synth's output is written by hand and not rendered again, so the same 256 samples
        // are blended in with every chunk.
        juce::FloatVectorOperations::copy (rig.p.voduruOut.getWritePointer (0), synthL.data(), n);
        juce::FloatVectorOperations::copy (rig.p.voduruOut.getWritePointer (1), synthR.data(), n);
        // The synth was playing POST and has just been switched off.
        rig.p.voduruPostDry = 0.5f;
        rig.p.voduruPostSynth = 0.5f;

        rig.run (x.data(), stereo ? y.data() : nullptr, n);
        // The two gains modelled here move 0.002 of the remaining way with each sample. After the
        // first chunk 0.998 to the power of 256, about 0.6, of the way is left: synth near 0.3 and
        // dry near 0.7.
        float dry = 0.5f, synth = 0.5f;
        for (int i = 0; i < n; ++i)
        {
            dry += 0.002f * (1.0f - dry);
            synth += 0.002f * (0.0f - synth);
            const float inR = stereo ? y[(size_t) i] : x[(size_t) i];
            // Mono: mid into the chain, side added on the left and taken off the right.
            ASSERT_NEAR (rig.outL[(size_t) i], dry * x[(size_t) i] + synth * synthL[(size_t) i], 1.0e-6f) << i;
            ASSERT_NEAR (rig.outR[(size_t) i], dry * inR + synth * synthR[(size_t) i], 1.0e-6f) << i;
        }
        // Only the mono chain needs the side kept apart, because a single channel can carry no
        // more than the mid; a stereo chain takes left and right directly.
        EXPECT_EQ (rig.p.voduruSideInUse, ! stereo);

        // Once the synth is below -80 dB both gains snap to rest and the blend stops.
        for (int k = 0; k < 20; ++k)
            rig.run (x.data(), stereo ? y.data() : nullptr, n);
        // From 0.5 the synth gain needs about 4250 samples to fall below 0.0001, or -80 dB. The 21
        // chunks played so far are 5376 samples, so the snap has happened, and exact values can be
        // expected.
        EXPECT_EQ (rig.p.voduruPostDry, 1.0f);
        EXPECT_EQ (rig.p.voduruPostSynth, 0.0f);
        // One more chunk, begun at rest, must pass the input bit for bit; the chunk in which the
        // gains snapped could still hold a little of the blend.
        rig.run (x.data(), stereo ? y.data() : nullptr, n);
        EXPECT_FALSE (rig.p.voduruSideInUse);
        EXPECT_EQ (maxDifference (rig.outL.data(), x.data(), n), 0.0f);
    }
}

// One output and one chunk of 6000 samples, with the reference given the same chunk in a single
// call on one channel.
TEST (PostCabStage, MonoSpinarRunsAChunkLongerThan4096SamplesWhole)
{
    const int n = 6000;
    Rig rig (8192);
    audiblePostUnits (rig);
    rig.set ("sgOn", 1.0f);
    rig.p.unitFade[vorn::fadeSpinar] = 1.0f;
    const auto input = vorntest::sineWave (330.0, kRate, (size_t) n, 0.5f);
    rig.run (input.data(), nullptr, n, 1);

    dsp::SpinarFx ref;
    ref.prepare (kRate);
    auto expected = input;
    float* ch[1] = { expected.data() };
    ref.process (ch, 1, n, rig.p.raw (rp::sgFast) > 0.5f, rig.p.raw (rp::sgDrive), rig.p.raw (rp::sgBal),
                 rig.p.raw (rp::sgWidth), rig.p.raw (rp::sgMix));
    EXPECT_EQ (maxDifference (rig.outL.data(), expected.data(), n), 0.0f);
    // The 1904 samples past 4096 must differ from the input, so the rotor effect is shown to reach
    // the end of the chunk and not to leave the rest dry.
    EXPECT_GT (maxDifference (rig.outL.data() + 4096, input.data() + 4096, n - 4096), 0.01f);
}

// Checks how the amount of the last chunk and that of the present one are handed on as the start
// and end of the keepers' ramp. A negative memory means there is no last chunk, and the ramp then
// starts where it ends.
TEST (PostCabStage, BassAmountsForTheLowKeepers)
{
    struct Case
    {
        float memory, current, target;
        float now, prev;
    };
    const Case cases[] = {
        { -1.0f, 0.0f, 0.0f, 0.0f, 0.0f },    // first chunk in guitar mode
        { -1.0f, 0.4f, 1.0f, 0.4f, 0.4f },    // first chunk while bass mode ramps in: no memory yet
        { 0.2f, 0.6f, 0.6f, 0.6f, 0.2f },
        { 0.5f, 0.0f, 0.0f, 0.0f, 0.5f },     // back in guitar mode: the keepers ramp out
    };
    Rig rig;
    for (const auto& c : cases)
    {
        rig.p.bassAmountMemory = c.memory;
        rig.p.bassAmount.setCurrentAndTargetValue (c.current);
        // A target other than the current value leaves the smoother partway through its ramp. The
        // second case expects 0.4, where the ramp stands, and not 1, where it is heading.
        rig.p.bassAmount.setTargetValue (c.target);
        PostCabStage::bassAmounts (rig.p);
        EXPECT_EQ (rig.p.bassAmountNow, c.now);
        EXPECT_EQ (rig.p.bassAmountPrev, c.prev);
        // The present amount becomes the memory, so the next chunk's ramp starts exactly where
        // this one ended.
        EXPECT_EQ (rig.p.bassAmountMemory, c.now);
    }
}

// Runs two references on the same input, one over the full band and one inside a low keeper, and
// picks the one the stage should equal: mode 2 takes the full band, modes 0 and 1 the kept one.
TEST (PostCabStage, MagnetarKeepsABassLowBandDryExceptThroughZero)
{
    const int n = 256;
    const auto input = vorntest::pluckedDi (kRate, 0.3, 9);
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        Rig rig (n);
        rig.set ("mgOn", 1.0f), rig.set ("mgMode", (float) mode), rig.set ("mgMix", 0.7f), rig.set ("mgRegen", 0.6f);
        rig.p.unitFade[vorn::fadeMagnetar] = 1.0f;
        rig.p.bassAmount.setCurrentAndTargetValue (1.0f);   // bass mode fully on

        dsp::Magnetar plain, kept;
        plain.prepare (kRate), kept.prepare (kRate);
        dsp::LowKeep keeper;
        juce::AudioBuffer<float> dry (2, n);
        float maxFromPlain = 0.0f;
        for (size_t at = 0; at + (size_t) n <= input.size(); at += (size_t) n)
        {
            rig.run (input.data() + at, nullptr, n);
            std::vector<float> a (input.begin() + (long) at, input.begin() + (long) at + n), b = a, c = a, d = a;
            float* plainCh[2] = { a.data(), b.data() };
            float* keptCh[2] = { c.data(), d.data() };
            const float rate = dsp::Magnetar::rateHz (rig.p.raw (rp::mgRate), false, 120.0);
            // Gives both references the same call with the same settings, so only the keeper
            // around one of them can make them differ.
            auto runOn = [&] (dsp::Magnetar& m)
            {
                return [&] (float* const* ch, int nch, int len)
                {
                    m.process (ch, nch, len, rate, rig.p.raw (rp::mgDepth), rig.p.raw (rp::mgManual),
                               rig.p.raw (rp::mgRegen), rig.p.raw (rp::mgRegenNeg) > 0.5f, rig.p.raw (rp::mgMix),
                               rig.p.raw (rp::mgWidth), mode, (int) rig.p.raw (rp::mgShape));
                };
            };
            runOn (plain) (plainCh, 2, n);
            float* dryCh[2] = { dry.getWritePointer (0), dry.getWritePointer (1) };
            // Both amounts are 1 from the first chunk on, as bass mode is fully in before anything
            // plays; there is no ramp here, unlike in the ORBIT test.
            keeper.run (keptCh, 2, n, kRate, rig.p.raw (rp::bxXover), 1.0f, 1.0f, dryCh, runOn (kept));
            const float* expected = mode == 2 ? a.data() : c.data();
            ASSERT_EQ (maxDifference (rig.outL.data(), expected, n), 0.0f) << "at " << at;
            maxFromPlain = std::max (maxFromPlain, maxDifference (rig.outL.data(), a.data(), n));
        }
        // Without this, modes 0 and 1 would also pass if the keeper changed nothing. Mode 2 is
        // left out because there the output is the plain reference itself.
        if (mode != 2)
        {
            EXPECT_GT (maxFromPlain, 1.0e-4f);
        }
    }
}

// Goes through the whole of processBlock instead of the Rig, and changes switches, modes, order
// and bass mode along the way, so that starts, resets and crossfades are counted as well as steady
// playing.
TEST (PostCabStage, EveryPostCabUnitAndLoopPedalRunWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    RuntimeDirScope scope;
    VornProcessor p (false);
    const int block = 256;
    p.prepareToPlay (48000.0, block);
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    for (auto* id : { "fxLoop", "ecOn", "orOn", "cpOn", "mgOn", "miOn", "sgOn", "sdOn", "ecStereo", "cabStereo" })
        set (id, 1.0f);
    pumpMessages (20);

    const auto input = vorntest::pluckedDi (48000.0, 1.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long allocations = 0;
    for (int round = 0; round < 240; ++round)
    {
        // Every third round is a short one, so the chunk length keeps changing while the effects
        // run.
        const int n = round % 3 == 0 ? 100 : block;
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), input.data() + (round * block) % 40000, n);
        switch (round)
        {
            case 30: p.postOrderCode = 0x1B; break;
            case 40: set ("orVoice", 1.0f), set ("mgMode", 2.0f), set ("miSync", 1.0f); break;
            // The 30 rounds up to the switch-on hold 6120 samples, about 127 ms, longer than the
            // 15 or 50 ms fades. The units are therefore fully off by round 90 and go through
            // their start from off.
            case 60: for (auto* id : { "mgOn", "miOn", "sgOn", "sdOn", "fxLoop" }) set (id, 0.0f); break;
            case 90: for (auto* id : { "mgOn", "miOn", "sgOn", "sdOn", "fxLoop" }) set (id, 1.0f); break;  // switch-on resets
            case 110: p.bassAmount.setCurrentAndTargetValue (1.0f), p.pedalTrimFlags = 0xFF; break;
            case 140: set ("orVoice", 2.0f), set ("mgMode", 0.0f), set ("miMode", 2.0f), p.fadesSettled = true; break;
            case 170: p.voduruPostSynth = 0.5f, p.voduruPostDry = 0.5f; break;
            case 200: set ("cabStereo", 0.0f), set ("mgMode", 1.0f); break;
            default: break;
        }
        // Opened after the buffer is filled and the settings are changed, so what those steps
        // allocate is not charged to processBlock.
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    // A count of 0 would mean little if the loop had been asleep; ORBIT's fade above 0 shows that
    // it was still in use at the end.
    EXPECT_GT (p.unitFade[vorn::fadeLoopOrbit], 0.0f);
    // The last round is 239, which leaves 2 when divided by 3, so the buffer holds a full block
    // and all 256 samples may be read.
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 0, block)));
    pumpMessages (20);
#endif
}
} // namespace post_cab_stage_test
