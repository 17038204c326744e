// The pre-effect pedal board in the processor: where the Palm Tight / hiss tamer stage runs, the
// order duck, the per-unit crossfade, NEUTRON's trim, switch-on and meter, and the capture
// pedals' gains, hand-over and latency. The board runs directly on a prepared processor.

#include "engine/stages/CapturePedalStage.h"
#include "engine/stages/PedalBoardStage.h"
#include "support/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pedal_board_stage_test
{
using vorn::CapturePedalStage;
using vorn::PedalBoardStage;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 48;

/** Packs 13 ids, entry 0 first. */
std::uint64_t pack (std::initializer_list<int> ids)
{
    std::uint64_t code = 0;
    int k = 0;
    for (int id : ids)
        code |= (std::uint64_t) id << (4 * k++);
    return code;
}

struct Board
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    Board()
    {
        // The start rig's stamps of the pedals it leaves unused would voice them apart.
        p.apvts.state.removeProperty ("pedU", nullptr);
        p.apvts.state.removeProperty ("puComp", nullptr);
        p.syncNonRealtimeState();
        p.prepareToPlay (kRate, kBlock);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** Runs the board on one block of x in place. */
    void run (float* x, int n = kBlock)
    {
        p.swapWindow = swap;
        PedalBoardStage::run (p, x, n, false);
    }

    /** Runs the board on a constant for `blocks` blocks; returns every output sample. */
    std::vector<float> constant (float v, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> x (kBlock, v);
            run (x.data());
            out.insert (out.end(), x.begin(), x.end());
        }
        return out;
    }

    /** Puts a capture model that doubles its input into capture pedal j, pending. */
    void queueDoubler (int j, int latency = 0)
    {
        auto& slot = p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + j)];
        vorn::NamSlot::Prepared prepared;
        prepared.engine = std::make_unique<vorn::NamSlot::Engine>();
        prepared.engine->model = std::make_unique<vorn::test::FakeModel> (std::make_shared<vorn::test::ModelLog>(), 2.0f);
        prepared.info.path = "fake.nam";
        slot.configure (*prepared.engine);
        prepared.engine->latency = latency;
        prepared.preparedRate = slot.hostRate;
        prepared.preparedBlock = slot.hostBlock;
        ASSERT_EQ (slot.commitPrepared (std::move (prepared)), "");
    }

    bool swap = false;
};
} // namespace

TEST (PedalBoardStage, PalmTightAndHissTamerFollowTheLaterOfGateAndCompressor)
{
    const std::uint64_t factory = VornProcessor::kDefaultPedalOrder;
    struct Case { const char* name; std::uint64_t order; int position; };
    const Case cases[] = {
        { "factory order: after NEUTRON", factory, 3 },
        { "NEUTRON moved last", pack ({ 11, 12, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1 }), 12 },
        { "both first: after the second", pack ({ 1, 0, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), 1 },
        { "neither present: before the board", pack ({ 11, 12, 13, 14, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), -1 },
        { "HORIZON alone last", pack ({ 11, 12, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0 }), 12 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PedalBoardStage::stagePosition (PedalBoardStage::unpack (c.order)), c.position) << c.name;

    // In the processor the stage hears NEUTRON's output: with +12 dB of level and no blend, Palm
    // Tight's envelope settles on the louder signal, wherever NEUTRON sits.
    for (std::uint64_t order : { factory, cases[1].order })
    {
        Board b;
        b.p.pedalOrderCode = order;
        b.p.pedalOrderInUse = order;
        b.set ("ncOn", 1.0f), b.set ("ncLevel", 1.0f), b.set ("ncBlend", 0.0f), b.set ("ptOn", 1.0f);
        b.p.unitFade[vorn::fadeNeutron] = 1.0f;
        b.constant (0.1f, 100);
        EXPECT_NEAR (b.p.palmTight.env, std::pow (0.1 * std::pow (10.0, 12.0 / 20.0), 2.0), 1e-3) << order;
    }
}

TEST (PedalBoardStage, OrderChangeDucksOldOrderHoldsSilenceAndRisesOnTheNew)
{
    Board b;
    const std::uint64_t old = b.p.pedalOrderInUse;
    const std::uint64_t first = pack ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    const std::uint64_t latest = pack ({ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });

    b.p.pedalOrderCode = first;
    std::vector<float> out;
    std::vector<std::uint64_t> inUse;
    for (int block = 0; block < 100; ++block)
    {
        if (block == 5)
            b.p.pedalOrderCode = latest; // a second change while the duck falls
        const auto y = b.constant (1.0f, 1);
        out.insert (out.end(), y.begin(), y.end());
        inUse.push_back (b.p.pedalOrderInUse);
    }

    // 10 ms fall on the old order, following 0.5 - 0.5 cos(pi d).
    EXPECT_NEAR (out[239], 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * 0.5f), 1e-3f);
    size_t firstZero = 0;
    while (out[firstZero] > 0.0f)
        ++firstZero;
    EXPECT_NEAR ((double) firstZero, 479.0, 1.0);
    for (size_t k = 0; k < firstZero / kBlock; ++k)
        EXPECT_EQ (inUse[k], old);

    // The latest order is adopted at the next chunk, and 20 ms of silence are held on it.
    size_t lastZero = firstZero;
    while (out[lastZero + 1] == 0.0f)
        ++lastZero;
    const size_t adopted = (firstZero / kBlock + 1) * kBlock;
    EXPECT_EQ (inUse[adopted / kBlock], latest);
    EXPECT_EQ (std::find (inUse.begin(), inUse.end(), first), inUse.end()) << "the superseded order never plays";
    EXPECT_EQ (lastZero + 1, adopted + 960);

    // 40 ms rise on the new order, to full level.
    EXPECT_LT (out[lastZero + 1920 - 10], 1.0f);
    EXPECT_EQ (out[lastZero + 1921], 1.0f);
    EXPECT_EQ (b.p.orderDuck, 1.0f);
}

TEST (PedalBoardStage, SwitchingAUnitCrossfadesInFifteenMilliseconds)
{
    Board b;
    // NEUTRON as a clean +12 dB gain (blend 0): the crossfade shows in the level.
    b.set ("ncLevel", 1.0f), b.set ("ncBlend", 0.0f);
    b.constant (0.1f, 10);
    b.set ("ncOn", 1.0f);
    const auto y = b.constant (0.1f, 20);
    const float wet = 0.1f * std::pow (10.0f, 12.0f / 20.0f);
    for (int i : { 0, 359, 719 })
    {
        const float m = std::min (1.0f, (float) (i + 1) * b.p.fadeStep);
        const float w = m * m * (3.0f - 2.0f * m);
        EXPECT_NEAR (y[(size_t) i], 0.1f + w * (wet - 0.1f), 1e-4f) << i;
    }
    EXPECT_EQ (b.p.unitFade[vorn::fadeNeutron], 1.0f);
    EXPECT_NEAR (y.back(), wet, 1e-5f);

    b.set ("ncOn", 0.0f);
    const auto z = b.constant (0.1f, 20);
    EXPECT_NEAR (z[359], 0.1f + 0.5f * (wet - 0.1f), 2e-3f);
    EXPECT_EQ (b.p.unitFade[vorn::fadeNeutron], 0.0f);
    EXPECT_EQ (z.back(), 0.1f);
}

TEST (PedalBoardStage, NeutronTrimFollowsPedU)
{
    struct Case { int pedU; bool classic; float target; };
    const Case cases[] = {
        { 0, false, 1.0f }, { 1, false, std::pow (10.0f, -0.215f) }, { 1, true, 1.0f }, { 31, true, 1.0f },
        { 30, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pedU * 10 + (int) c.classic);
        EXPECT_EQ (PedalBoardStage::neutronTrimTarget (c.pedU, c.classic), c.target);
        Board b;
        b.p.pedalTrimFlags = c.pedU;
        b.set ("ncOn", 1.0f), b.set ("ncClassic", c.classic ? 1.0f : 0.0f);
        b.p.unitFade[vorn::fadeNeutron] = 1.0f;
        b.constant (0.05f, 1);
        // One 1 ms chunk moves the trim 1/30 of the way.
        EXPECT_NEAR (b.p.pedalTrim[0], 1.0f + (c.target - 1.0f) / 30.0f, 1e-6f);
        b.constant (0.05f, 400);
        EXPECT_EQ (b.p.pedalTrim[0], c.target); // lands exactly
    }
}

TEST (PedalBoardStage, NeutronSwitchedOnStartsSettledAndItsMeterReadsZeroWhileOff)
{
    Board b;
    b.set ("ncSqueeze", 0.8f), b.set ("ncBlend", 1.0f), b.set ("ncAttack", 0.5f);
    b.p.neutron[0].meter = 7.0f;
    const auto tone = vorntest::sineWave (220.0, kRate, 48000, 0.5f);
    auto x = tone;
    for (int i = 0; i < 24000; i += kBlock)
        b.run (&x[(size_t) i]);
    EXPECT_EQ (b.p.neutron[0].meter.load(), 0.0f);
    EXPECT_EQ (std::vector<float> (x.begin(), x.begin() + 24000), std::vector<float> (tone.begin(), tone.begin() + 24000));

    // A reference compressor that has heard the same tone all along: the board's one, switched
    // on now, compresses exactly as much from its first block.
    vorn::dsp::Neutron reference;
    reference.prepareToPlay (kRate);
    auto r = tone;
    reference.process (r.data(), 24000, 0.8f, 0.5f, 0.5f, 1.0f);
    b.set ("ncOn", 1.0f);
    b.run (&x[24000]);
    reference.process (&r[24000], kBlock, 0.8f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR (b.p.neutron[0].meter.load(), reference.meter.load(), 0.05f);
    EXPECT_GT (b.p.neutron[0].meter.load(), 6.0f);

    // No overshoot while it fades in: never louder than the louder of dry and settled wet.
    for (int i = 24000 + kBlock; i < 48000; i += kBlock)
    {
        b.run (&x[(size_t) i]);
        reference.process (&r[(size_t) i], kBlock, 0.8f, 0.5f, 0.5f, 1.0f);
    }
    float peakOut = 0.0f, peakRef = 0.0f;
    for (size_t i = 24000; i < 48000; ++i)
        peakOut = std::max (peakOut, std::abs (x[i])), peakRef = std::max (peakRef, std::abs (r[i]));
    EXPECT_LE (peakOut, std::max (0.5f, peakRef) * 1.001f);
}

TEST (PedalBoardStage, CapturePedalGains)
{
    struct Case { const char* name; float in, level, inCal; bool hasLevel; float declared, gIn, gOut; };
    const float oneOverTwoRootTen = std::pow (10.0f, -6.0f / 20.0f);
    const Case cases[] = {
        { "knobs 0.5, no level", 0.5f, 0.5f, 0.0f, false, 0.0f, 1.0f, oneOverTwoRootTen },
        { "declared level", 0.5f, 0.5f, 3.0f, true, 9.0f, std::pow (10.0f, -6.0f / 20.0f), 1.0f },
        { "declared 100 dB above: muted, output capped", 0.5f, 1.0f, 0.0f, true, 100.0f, 0.0f, 16.0f },
        { "hot input, low level", 1.0f, 0.0f, 12.0f, false, 0.0f, std::pow (10.0f, 12.0f / 20.0f),
          std::pow (10.0f, -30.0f / 20.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float gIn = CapturePedalStage::inputGain (c.in, c.inCal, c.hasLevel, c.declared);
        EXPECT_NEAR (gIn, c.gIn, 1e-5f);
        EXPECT_NEAR (CapturePedalStage::outputGain (c.level, gIn), c.gOut, 1e-3f);
    }

    // The targets ramp over 20 ms from where the gain is, also when a change comes mid-ramp.
    Board b;
    auto& ramp = b.p.captureInGain[0];
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.setTargetValue (2.0f);
    for (int i = 0; i < 480; ++i)
        ramp.getNextValue();
    EXPECT_NEAR (ramp.getCurrentValue(), 1.5f, 1e-4f);
    ramp.setTargetValue (0.5f);
    for (int i = 0; i < 959; ++i)
        ramp.getNextValue();
    EXPECT_GT (ramp.getCurrentValue(), 0.5f);
    EXPECT_NEAR (ramp.getCurrentValue(), 0.5f + 1.0f / 960.0f, 1e-4f);
    ramp.getNextValue();
    EXPECT_EQ (ramp.getCurrentValue(), 0.5f);
}

TEST (PedalBoardStage, CapturePedalHandOverOnlyInTheSwapWindow)
{
    Board b;
    b.set ("pcap1On", 1.0f);
    auto& slot = b.p.frontSlots[VornProcessor::firstPedalSlot];

    // No model: the pedal never runs and its crossfade rests at 0.
    b.p.unitFade[vorn::fadeCapture1] = 0.6f;
    auto y = b.constant (0.1f, 2);
    EXPECT_EQ (b.p.unitFade[vorn::fadeCapture1], 0.0f);
    EXPECT_EQ (y.back(), 0.1f);

    // A model waiting outside the swap window is not adopted.
    b.queueDoubler (0, 37);
    b.constant (0.1f, 2);
    EXPECT_FALSE (slot.liveLoaded.load());
    EXPECT_EQ (b.p.unitFade[vorn::fadeCapture1], 0.0f);

    // In the window it is, and the pedal fades in from 0.
    b.swap = true;
    b.constant (0.1f, 1);
    b.swap = false;
    EXPECT_TRUE (slot.liveLoaded.load());
    EXPECT_NEAR (b.p.unitFade[vorn::fadeCapture1], kBlock * b.p.fadeStep, 1e-5f);

    // The processor reports the pedal's latency with the amp's while it is on.
    b.set ("ampOn", 0.0f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        b.p.processBlock (buffer, midi);
    }
    EXPECT_EQ (b.p.ampLatency, 37);
    b.set ("pcap1On", 0.0f);
    buffer.clear();
    b.p.processBlock (buffer, midi);
    EXPECT_EQ (b.p.ampLatency, 0);
}

TEST (PedalBoardStage, PulsarStartsFreshAndTheFuzzSlotCarriesItsFade)
{
    Board b;
    const auto tone = vorntest::sineWave (196.0, kRate, 9600, 0.3f);
    auto x = tone;
    b.set ("puOn", 1.0f), b.set ("puDrive", 0.8f);
    for (int i = 0; i < 4800; i += kBlock)
        b.run (&x[(size_t) i]);
    b.set ("puOn", 0.0f);
    for (int i = 4800; i < 7200; i += kBlock)
        b.run (&x[(size_t) i]);
    ASSERT_EQ (b.p.unitFade[vorn::fadePulsar], 0.0f);

    // Switched on again from fully off: the pedal plays as a freshly reset one, crossfaded in.
    vorn::dsp::Pulsar fresh;
    fresh.prepare (kRate);
    std::vector<float> wet (tone.begin() + 7200, tone.begin() + 7200 + kBlock);
    fresh.process (wet.data(), kBlock, 0.8f, b.p.raw (vorn::rp::puTone), b.p.raw (vorn::rp::puLevel),
                   b.p.raw (vorn::rp::puTight));
    b.set ("puOn", 1.0f);
    b.run (&x[7200]);
    for (int i = 0; i < kBlock; ++i)
    {
        const float m = (float) (i + 1) * b.p.fadeStep;
        const float w = m * m * (3.0f - 2.0f * m);
        const float dry = tone[(size_t) (7200 + i)];
        EXPECT_NEAR (x[(size_t) (7200 + i)], dry + w * (wet[(size_t) i] - dry), 1e-5f) << i;
    }

    // The fuzz slot fades in over 15 ms with PLASMA and reports its position as the unit's.
    b.set ("puOn", 0.0f);
    b.set ("fzOn", 1.0f);
    auto y = tone;
    b.run (y.data());
    EXPECT_NEAR (b.p.unitFade[vorn::fadeFuzz], kBlock * b.p.fadeStep, 1e-5f);
    for (int i = kBlock; i < 2400; i += kBlock)
        b.run (&y[(size_t) i]);
    EXPECT_EQ (b.p.unitFade[vorn::fadeFuzz], 1.0f);
    EXPECT_EQ (b.p.fuzzSlot.playing(), vorn::dsp::FuzzSlot::Engine::plasma);
    EXPECT_GT (std::abs (y[2000] - tone[2000]) + std::abs (y[2100] - tone[2100]), 1e-3f);
}

TEST (PedalBoardStage, TrimsOfEveryTrimmedPedal)
{
    // pedU 31 with `ncClassic` on: NEUTRON keeps 1, CEPHEID (chorus on), ORBIT (MODERN) and
    // CRESCENT (SCRIPT) trim; pedU 0 trims nothing.
    struct Case { int pedU; float neutron, cepheid, orbit, crescent; };
    const Case cases[] = {
        { 31, 1.0f, std::pow (10.0f, -0.325f), std::pow (10.0f, -0.01f), std::pow (10.0f, 0.055f) },
        { 0, 1.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pedU);
        Board b;
        b.p.pedalTrimFlags = c.pedU;
        for (const char* id : { "ncOn", "ncClassic", "cpOn", "orOn", "ecOn" })
            b.set (id, 1.0f);
        b.constant (0.05f, 400);
        EXPECT_EQ (b.p.pedalTrim[PedalBoardStage::trimNeutron], c.neutron);
        EXPECT_EQ (b.p.pedalTrim[PedalBoardStage::trimCepheid], c.cepheid);
        EXPECT_EQ (b.p.pedalTrim[PedalBoardStage::trimOrbit], c.orbit);
        EXPECT_EQ (b.p.pedalTrim[PedalBoardStage::trimCrescent], c.crescent);
    }
}

TEST (PedalBoardStage, FxLoopTakesTheModulationPedalsOffTheBoardExceptInTheKeysPass)
{
    Board b;
    for (const char* id : { "cpOn", "orOn", "ecOn" })
        b.set (id, 1.0f);
    const auto tone = vorntest::sineWave (330.0, kRate, 48000, 0.2f);
    auto x = tone;
    for (int i = 0; i < 4800; i += kBlock)
        b.run (&x[(size_t) i]);
    const int fades[] = { vorn::fadeCrescent, vorn::fadeOrbit, vorn::fadeCepheid };
    for (int f : fades)
        ASSERT_EQ (b.p.unitFade[(size_t) f], 1.0f);

    // The keys pass keeps them on the board.
    b.set ("fxLoop", 1.0f);
    for (int i = 4800; i < 9600; i += kBlock)
        PedalBoardStage::run (b.p, &x[(size_t) i], kBlock, true);
    for (int f : fades)
        EXPECT_EQ (b.p.unitFade[(size_t) f], 1.0f);

    // The first pass fades them out over 15 ms, then leaves the signal alone.
    for (int i = 9600; i < 9600 + 720; i += kBlock)
        b.run (&x[(size_t) i]);
    for (int f : fades)
        EXPECT_EQ (b.p.unitFade[(size_t) f], 0.0f);
    auto y = tone;
    for (int i = 12000; i < 12000 + 480; i += kBlock)
        b.run (&y[(size_t) i]);
    for (int i = 12000; i < 12480; ++i)
        ASSERT_EQ (y[(size_t) i], tone[(size_t) i]);
    EXPECT_EQ (b.p.crescent.position(), 0.0f);
    EXPECT_EQ (b.p.cepheid.light(), 0.0f);
}

TEST (PedalBoardStage, OrbitKeepsTheLast21msOfItsPositionWhileOff)
{
    Board b;
    const auto tone = vorntest::sineWave (250.0, kRate, 4800, 0.2f);
    auto x = tone;
    for (int i = 0; i < 4800; i += kBlock)
        b.run (&x[(size_t) i]);
    const auto& h = b.p.orbitHistory;
    ASSERT_EQ (h.size(), (size_t) (0.021 * kRate));
    for (size_t k = 0; k < h.size(); ++k)
        ASSERT_EQ (h[(b.p.orbitHistoryWrite + k) % h.size()], tone[4800 - h.size() + k]) << k;

    // Switched on, the chorus starts from that history: its first block already differs from a
    // chorus that starts empty.
    b.set ("orOn", 1.0f), b.set ("orMix", 1.0f);
    std::vector<float> y (kBlock, 0.0f);
    b.run (y.data());
    float heard = 0.0f;
    for (float v : y)
        heard = std::max (heard, std::abs (v));
    EXPECT_GT (heard, 0.0f);
}

TEST (PedalBoardStage, ChainBPlaysItsBoardWithChainAsPalmTightSwitch)
{
    Board b;
    auto& chainB = *b.p.chainB;
    b.set ("ptOn", 1.0f); // chain A's switch; chain B's own stays off
    auto* hz = chainB.apvts.getParameter ("hzOn");
    hz->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (0, i, 0.2f * (float) std::sin (0.05 * (round * kBlock + i))), buffer.setSample (1, i, 0.0f);
        chainB.processBlock (buffer, midi);
    }
    EXPECT_GT (chainB.palmTight.env, 1e-4f);
    EXPECT_GT (chainB.horizon.sampleCounter, 0);
    EXPECT_EQ (b.p.palmTight.env, 0.0f);
    hz->setValueNotifyingHost (0.0f);
}

TEST (PedalBoardStage, BoardRunsWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    Board b;
    b.queueDoubler (1);
    for (const char* id : { "hzOn", "ncOn", "ptOn", "pcap2On", "ncClassic", "puOn", "fzOn", "orOn", "ecOn", "cpOn" })
        b.set (id, 1.0f);
    b.set ("hzSquash", 0.6f);
    b.p.pedalTrimFlags = 31;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int allocations = 0;
    for (int round = 0; round < 400; ++round)
    {
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (0, i, 0.2f * (float) std::sin (0.03 * (round * kBlock + i))), buffer.setSample (1, i, 0.0f);
        if (round == 150)
            b.set ("orOn", 0.0f), b.set ("orVoice", 2.0f);
        if (round == 250)
            b.set ("orOn", 1.0f), b.set ("fxLoop", 1.0f);
        if (round == 100)
            b.p.pedalOrderCode = pack ({ 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12 });
        if (round == 200)
            b.set ("ncClassic", 0.0f), b.set ("hzOn", 0.0f), b.set ("fzOn", 0.0f), b.set ("syOn", 1.0f);
        testalloc::Scope counter;
        b.p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (b.p.frontSlots[2].liveLoaded.load());
    EXPECT_EQ (b.p.pedalOrderInUse, b.p.pedalOrderCode.load());
}
} // namespace pedal_board_stage_test
