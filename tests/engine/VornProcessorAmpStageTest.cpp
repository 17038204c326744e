// The guitar chain's amp stage inside the processor: the drive and bright laws, the per-model
// drive offsets, the fades around a model change and the amp switch, the multi-capture amp's
// path, and a played DI through every amp at the usual rates.

#include "support/ProcessorTestSupport.h"
#include "support/FakeModels.h"
#include "support/SignalSupport.h"
#include "engine/stages/AmpGainTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace vorn_processor_amp_stage_test
{
using vorn::VornProcessor;

namespace
{
/** A processor with its input gate, cabinet and reverb off, so the amp stage is heard alone. */
struct Rig
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    Rig()
    {
        startFromLayoutDefaults (p);
        set ("gateOn", 0.0f);
        set ("cabOn", 0.0f);
        set ("slOn", 0.0f);
        set ("tlOn", 0.0f);   // the start rig's delay would blur the levels measured here
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** Runs a mono signal (on input 1 only) through processBlock; returns output channel 0. */
    std::vector<float> run (const std::vector<float>& in, int block)
    {
        return runMono (p, in, block, false);
    }

    std::vector<float> runSilence (double seconds, int block)
    {
        return run (std::vector<float> ((size_t) (seconds * p.sampleRate), 0.0f), block);
    }
};

double rmsDb (const std::vector<float>& x, size_t from)
{
    return 20.0 * std::log10 (std::max (vorntest::rms (x, from), 1.0e-12));
}

std::vector<float> sine (double hz, double rate, double seconds, float amplitude)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * vorntest::kPi * hz * (double) i / rate);
    return x;
}
} // namespace

TEST (VornProcessorAmpStage, DriveAndBrightLaws)
{
    // Bright cap of the capture amps: strongest with the gain at 0, weakest at 10.
    const struct { float gain, db; } bright[] = {
        { 0.0f, 10.0f }, { -1.0f, 10.0f }, { 10.0f, 1.0f }, { 12.0f, 1.0f },
        { 5.0f, 1.0f + 9.0f * std::pow (0.5f, 1.3f) },
    };
    for (const auto& c : bright)
        EXPECT_NEAR (VornProcessor::brightAmountDb (c.gain), c.db, 1.0e-5f) << c.gain;

    // The capture amp's knob: 2.4 dB a step, or 3.6 below the middle with the newer taper.
    const struct { float gain, taper, db; } drive[] = {
        { 2.5f, 2.0f, -9.0f }, { 7.5f, 2.0f, 6.0f }, { 2.5f, 0.0f, -6.0f }, { 7.5f, 0.0f, 6.0f },
        { 12.0f, 2.0f, 12.0f }, { 12.0f, 0.0f, 16.8f }, { -1.0f, 2.0f, -18.0f },
    };
    for (const auto& c : drive)
        EXPECT_NEAR (VornProcessor::captureDriveDb (c.gain, c.taper), c.db, 1.0e-4f) << c.gain << " " << c.taper;

    // The cut below the knee falls off with the square of the gain.
    const struct { float gain, knee, cutMax, db; } cut[] = {
        { 0.0f, 4.0f, 6.0f, 6.0f }, { 2.0f, 4.0f, 6.0f, 4.5f }, { 4.0f, 4.0f, 6.0f, 0.0f },
        { 2.0f, 0.0f, 6.0f, 0.0f }, { 2.0f, 4.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cut)
        EXPECT_NEAR (VornProcessor::captureCutDb (c.gain, c.knee, c.cutMax), c.db, 1.0e-5f) << c.gain;
}

TEST (VornProcessorAmpStage, BuiltInCapturesDriveWithTheirOwnOffsetsAndVoicing)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    const auto tone = sine (220.0, 48000.0, 0.3, 0.1f);
    // Drive offset (dB) of VADUDA, DOZO and RIVAVOVORA at the knob's middle, 2.6 dB a step besides.
    const struct { int model; float gain; float driveDb; } cases[] = {
        { 0, 5.0f, -4.0f }, { 1, 5.0f, 2.0f }, { 2, 5.0f, 4.0f }, { 0, 8.0f, -4.0f + 7.8f }, { 2, 7.0f, 4.0f + 5.2f },
    };
    for (const auto& c : cases)
    {
        r.set ("ampModel", (float) c.model);
        r.set ("ampGain", c.gain);
        r.run (tone, 256);
        ASSERT_EQ (r.p.ampModelActive, c.model);
        const float expected = c.driveDb - VornProcessor::builtinGainCutDb (c.model, c.gain);
        EXPECT_NEAR (r.p.frontSlots[(size_t) (VornProcessor::vadudaSlot + c.model)].driveDb, expected, 1.0e-3f)
            << c.model << " " << c.gain;
        // The DOZO voicing filters run for DOZO only and rest at zero otherwise.
        if (c.model == 1)
            EXPECT_EQ (r.p.dozoEqRate, 48000.0);
        else
            EXPECT_EQ (r.p.dozoShelf.z1, 0.0);
    }
}

namespace
{
/** Commits a capture that passes its input unchanged into a front slot; it goes live in the next
    swap window. With it the built-in capture path's own gains and filters are all that is heard. */
void commitUnityCapture (VornProcessor& p, int slotIndex)
{
    auto& slot = p.frontSlots[(size_t) slotIndex];
    vorn::NamSlot::Prepared prepared;
    prepared.engine = std::make_unique<vorn::NamSlot::Engine>();
    prepared.engine->model = std::make_unique<vorn::test::FakeModel> (std::make_shared<vorn::test::ModelLog>(), 1.0f);
    prepared.info.path = "unity.nam";
    slot.configure (*prepared.engine);
    prepared.preparedRate = slot.hostRate;
    prepared.preparedBlock = slot.hostBlock;
    ASSERT_TRUE (slot.commitPrepared (std::move (prepared)).isEmpty());
}
} // namespace

// With linear captures in the three built-in slots, a steady sine measures the stage's gain: the
// drive offset and 2.6 dB a step, the cut below the knee and the share of it given back, the
// make-up after the capture, and DOZO's voicing (a 220 Hz low shelf of -1.9 dB, Q 0.8, and a
// 2 kHz peak of +1 dB, Q 0.9).
TEST (VornProcessorAmpStage, BuiltInCaptureLevelsFollowOffsetsCutMakeUpAndVoicing)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    for (int m = 0; m < 3; ++m)
        commitUnityCapture (r.p, VornProcessor::vadudaSlot + m);
    for (auto* knob : { "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" })
        r.set (knob, 5.0f);
    r.set ("ampBright", 0.0f);
    r.set ("outGain", 0.0f);

    // DOZO's cut below its knee of 5: 24 x ((5 - gain) / 5)^1.3 dB.
    const double dozoCut25 = 24.0 * std::pow (0.5, 1.3);
    // The voicing (shelf + peak) and the 70 Hz input high-pass, read off the cookbook sections at 48 kHz.
    const double dozo150 = -1.676 - 0.238, dozo2k = 1.005, dozo8k = 0.067;
    const struct { const char* what; int model; float gain; double hz, db; } cases[] = {
        { "VADUDA at 5", 0, 5.0f, 1000.0, -4.0 + 20.3 },
        { "VADUDA at 0: no cut", 0, 0.0f, 1000.0, -4.0 - 13.0 + 20.3 },
        { "RIVAVOVORA at 5", 2, 5.0f, 1000.0, 4.0 + 12.8 },
        { "RIVAVOVORA at 3: 23 dB cut, 15 % back", 2, 3.0f, 1000.0, 4.0 - 5.2 - 23.0 * 0.85 + 12.8 },
        { "RIVAVOVORA at 0: 37.5 dB cut, 15 % back", 2, 0.0f, 1000.0, 4.0 - 13.0 - 37.5 * 0.85 + 12.8 },
        { "DOZO at 5, 8 kHz", 1, 5.0f, 8000.0, 2.0 + 1.3 + dozo8k },
        { "DOZO at 5, 2 kHz: the peak", 1, 5.0f, 2000.0, 2.0 + 1.3 + dozo2k },
        { "DOZO at 5, 150 Hz: the shelf", 1, 5.0f, 150.0, 2.0 + 1.3 + dozo150 },
        { "DOZO at 2.5: 40 % of the cut back", 1, 2.5f, 8000.0, 2.0 - 6.5 - dozoCut25 * 0.6 + 1.3 + dozo8k },
        { "DOZO at 0: 24 dB cut, 40 % back", 1, 0.0f, 8000.0, 2.0 - 13.0 - 24.0 * 0.6 + 1.3 + dozo8k },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        r.set ("ampModel", (float) c.model);
        r.set ("ampGain", c.gain);
        r.runSilence (0.2, 256); // the model changes and its capture goes live while silent
        ASSERT_EQ (r.p.ampModelActive, c.model);
        ASSERT_EQ (r.p.ampLoadRatio(), 1.0f) << "the load interaction would bend the sine";
        // 0.35 s of tone; the last 0.2 s hold a whole number of periods of every probe.
        const auto tone = sine (c.hz, 48000.0, 0.35, 0.02f);
        const auto out = r.run (tone, 256);
        EXPECT_NEAR (rmsDb (out, 7200) - rmsDb (tone, 7200), c.db, 0.25);
    }
}

TEST (VornProcessorAmpStage, ModelChangeAndAmpSwitchFadeTimings)
{
    Rig r;
    const int block = 48; // one millisecond
    r.p.prepareToPlay (48000.0, block);
    r.set ("ampModel", 3.0f); // no capture loaded: the plain path
    r.runSilence (0.3, block);
    ASSERT_EQ (r.p.ampMix, 1.0f);

    // Steps one millisecond at a time and records the amp mix and the model in use.
    auto timeline = [&r] (int ms)
    {
        std::vector<std::pair<float, int>> t;
        const std::vector<float> chunk ((size_t) block, 0.1f);
        for (int i = 0; i < ms; ++i)
        {
            r.run (chunk, block);
            t.emplace_back (r.p.ampMix, r.p.ampModelActive);
        }
        return t;
    };
    auto firstMs = [] (const std::vector<std::pair<float, int>>& t, auto&& pred)
    {
        for (size_t i = 0; i < t.size(); ++i)
            if (pred (t[i]))
                return (int) i + 1;
        return -1;
    };

    // A model change: 20 ms out on the old model, the switch, 15 ms of silence, 20 ms in.
    r.set ("ampModel", 0.0f);
    auto t = timeline (80);
    const int silentAt = firstMs (t, [] (auto e) { return e.first <= 0.0f; });
    const int switchedAt = firstMs (t, [] (auto e) { return e.second == 0; });
    const int risingAt = firstMs (t, [switchedAt] (auto e) { return e.second == 0 && e.first > 0.0f; });
    const int fullAt = firstMs (t, [] (auto e) { return e.second == 0 && e.first >= 1.0f; });
    EXPECT_NEAR (silentAt, 20, 1);
    for (int i = 0; i < silentAt - 1; ++i)
        EXPECT_EQ (t[(size_t) i].second, 3) << i; // the old model plays through the fade out
    EXPECT_NEAR (switchedAt, silentAt + 1, 1);
    EXPECT_NEAR (risingAt - switchedAt, 15, 1);
    EXPECT_NEAR (fullAt - risingAt, 20, 1);

    // The amp switched off crossfades to the dry signal in 20 ms and stays there.
    r.set ("ampOn", 0.0f);
    t = timeline (40);
    EXPECT_NEAR (firstMs (t, [] (auto e) { return e.first <= 0.0f; }), 20, 1);
    EXPECT_TRUE (r.p.ampBypassed);
    // Back on: 15 ms of silence, then 20 ms to the amp.
    r.set ("ampOn", 1.0f);
    t = timeline (60);
    const int onRising = firstMs (t, [] (auto e) { return e.first > 0.0f; });
    EXPECT_NEAR (onRising, 16, 1);
    EXPECT_NEAR (firstMs (t, [] (auto e) { return e.first >= 1.0f; }) - onRising, 20, 1);
    EXPECT_FALSE (r.p.ampBypassing);
}

TEST (VornProcessorAmpStage, NoCapturePlaysTwelveDecibelsDownAndTheOutputKnobActs)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    r.set ("outGain", -2.0f);
    r.runSilence (0.3, 256);
    const auto tone = sine (1000.0, 48000.0, 0.5, 0.2f);
    const double in = rmsDb (tone, 12000);
    EXPECT_NEAR (rmsDb (r.run (tone, 256), 12000) - in, 20.0 * std::log10 (0.25) - 2.0, 0.05);
    r.set ("ampOutput", 7.0f);
    r.run (tone, 256);
    EXPECT_NEAR (rmsDb (r.run (tone, 256), 12000) - in, 20.0 * std::log10 (0.25) - 2.0 + 4.8, 0.05);
    EXPECT_EQ (r.p.ampLatencyPublished.load(), 0);
}

TEST (VornProcessorAmpStage, MultiCaptureAmpPlaysOnceABankIsLoadedAndOnlyTheMasterSetsItsLevel)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    r.set ("anOn", 1.0f);
    r.p.rizuvirurLoader.findPlaces = [] { return vorn::RizuvirurLoadPlaces {}; }; // the timer loads nothing
    const auto tone = sine (440.0, 48000.0, 0.5, 0.1f);

    // Switched on without models: the ordinary model path plays.
    const double plain = rmsDb (r.run (tone, 256), 12000);
    EXPECT_EQ (r.p.rizuvirurBankActive, -1);
    EXPECT_NEAR (plain - rmsDb (tone, 12000), 20.0 * std::log10 (0.25), 0.1);

    // A complete bank of plain-gain fakes arrives as the loader delivers it.
    const int bank = 3;
    ASSERT_TRUE (queueFakeRizuvirurBank (r.p, bank));
    r.run (tone, 256);
    r.run (tone, 256);
    EXPECT_EQ (r.p.rizuvirurBankActive, bank);
    EXPECT_FALSE (r.p.rizuvirur.anyPending()); // adopted in the swap window
    const double base = rmsDb (r.run (tone, 256), 12000);
    EXPECT_GT (base, -80.0);

    r.set ("ampOutput", 9.0f); // no effect on this amp
    r.run (tone, 256);
    EXPECT_NEAR (rmsDb (r.run (tone, 256), 12000), base, 0.01);
    r.set ("ampMaster", 7.0f); // 1.2 dB a step
    r.run (tone, 256);
    EXPECT_NEAR (rmsDb (r.run (tone, 256), 12000) - base, 2.4, 0.05);

    // Chain B never plays it.
    EXPECT_EQ (r.p.chainB->rizuvirurBankActive, -1);
}

TEST (VornProcessorAmpStage, AFaultedBankCaptureComesBackWithinASecond)
{
    // The multi-capture amp's captures go bad (a recurrent state overflowed): each slot turns its
    // NaN into silence, so the chain's own heal never fires. The processor's timer resets them as
    // it resets the front slots, and the amp is heard again without the chain being re-prepared.
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    r.set ("anOn", 1.0f);
    r.p.rizuvirurLoader.findPlaces = [] { return vorn::RizuvirurLoadPlaces {}; };
    std::vector<vorn::test::PoisonableModel*> captures;
    auto log = std::make_shared<vorn::test::ModelLog>();
    ASSERT_TRUE (queueFakeRizuvirurBank (r.p, 3, [&]
    {
        auto m = std::make_unique<vorn::test::PoisonableModel> (log, 1.0f);
        captures.push_back (m.get());
        return m;
    }));
    const auto tone = sine (440.0, 48000.0, 0.5, 0.1f);
    r.run (tone, 256);
    ASSERT_EQ (r.p.rizuvirurBankActive, 3);
    const double base = rmsDb (r.run (tone, 256), 12000);
    ASSERT_GT (base, -60.0);

    const int heals = r.p.heals.load(), resets = r.p.faultResets.load();
    for (auto* c : captures)
        c->poisoned = true;
    const auto slice = sine (440.0, 48000.0, 0.05, 0.1f);
    r.run (slice, 256);
    EXPECT_LT (rmsDb (r.run (slice, 256), 0), base - 40.0) << "silent while the captures are bad";

    // About a second of playing, the message thread running between slices as it does live.
    double heardAfter = -1.0;
    for (int i = 1; i <= 20 && heardAfter < 0.0; ++i)
    {
        pumpMessages (50);
        const auto out = r.run (slice, 256);
        if (rmsDb (out, 1200) > base - 1.0)
            heardAfter = 0.05 * i;
    }
    EXPECT_GT (heardAfter, 0.0) << "the amp stayed silent";
    EXPECT_EQ (r.p.heals.load(), heals);
    EXPECT_EQ (r.p.faultResets.load(), resets);
}

TEST (VornProcessorAmpStage, NonFiniteAmpOutputIsHealed)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    r.runSilence (0.3, 256);
    // A filter state gone bad inside the stage: the DOZO voicing is only one example.
    r.set ("ampModel", 1.0f);
    r.runSilence (0.1, 256);
    r.p.dozoShelf.z1 = std::numeric_limits<double>::quiet_NaN();
    const int heals = r.p.heals.load();
    const auto tone = sine (440.0, 48000.0, 256.0 / 48000.0, 0.1f);
    for (float v : r.run (tone, 256))
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (r.p.heals.load(), heals + 1);
    EXPECT_TRUE (r.p.faultFlag.load());

    // The fault reset on the message thread re-prepares the chain: the stage plays clean again.
    pumpMessages (100);
    EXPECT_EQ (r.p.faultResets.load(), 1);
    for (float v : r.run (tone, 256))
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (r.p.heals.load(), heals + 1);
}

TEST (VornProcessorAmpStage, PlayedDiThroughEveryAmpAtTheUsualRates)
{
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rig r;
        ASSERT_EQ (r.p.frontSlots[VornProcessor::captureAmpSlot].load (capture), "");
        r.p.prepareToPlay (rate, 256);
        const auto di = vorntest::pluckedDi (rate, 2.0);
        const double diDb = rmsDb (di, 0);
        const int captureLatency = vorn::NamSlot::latencyFor (rate, 48000.0);

        // Model, built-in capture cleared first (the parametric amp, 2x oversampled), and the
        // level over the DI's that each amp brings at its knobs' middle, as measured on this DI.
        // VADUDA's and RIVAVOVORA's captures are levelled so that their anchor rigs play at the
        // guitar loudness target behind the stage's make-up: at the middle knobs they bring
        // about 7.6 and 0.3 dB (within 0.7 dB from 44.1 to 96 kHz). A capture that played
        // at its old, hotter level (+22.5 and +21 dB) or not at all would land far outside.
        const struct { int model; bool parametric; double gainDb; } cases[] = {
            { 0, false, 7.6 }, { 1, false, 17.5 }, { 2, false, 0.3 }, { 3, false, 11.0 }, { 0, true, 11.5 },
        };
        for (const auto& c : cases)
        {
            if (c.parametric)
            {
                r.p.frontSlots[VornProcessor::vadudaSlot].clear();
                r.set ("oversample", 1.0f);
                r.p.syncNonRealtimeState();
            }
            r.set ("ampModel", (float) c.model);
            pumpMessages (20); // delivers the update the parameter change itself asked for
            ASSERT_FALSE (r.p.isUpdatePending());
            r.runSilence (0.2, 256);
            const auto out = r.run (di, 256);
            // A new latency waits for the message thread's poll: the audio thread posts nothing.
            EXPECT_FALSE (r.p.isUpdatePending()) << rate << " model " << c.model;
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v)) << rate << " model " << c.model;
            const double db = rmsDb (out, (size_t) (0.5 * rate)) - diDb;
            EXPECT_NEAR (db, c.gainDb, 2.5) << rate << " model " << c.model << (c.parametric ? " parametric" : "");
            const int expectedLatency = c.parametric
                ? (int) std::lround (r.p.oversamplers[1]->getLatencyInSamples()) : captureLatency;
            EXPECT_EQ (r.p.ampLatencyPublished.load(), expectedLatency) << rate << " model " << c.model;
            pumpMessages (20);
            EXPECT_EQ (r.p.getLatencySamples(), expectedLatency) << rate << " model " << c.model;
        }
    }
}

TEST (VornProcessorAmpStage, CaptureAmpPresenceCornerFollowsTheCapturesName)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    const auto source = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    auto json = juce::JSON::parse (source.loadFileAsString());
    const auto named = r.scope.root.getChildFile ("named.nam");

    const struct { const char* name; double cornerHz; } cases[] = {
        { "SIRIUS Deluxe Vibrato Channel", 2200.0 },
        { "my sirius deluxe, edge of breakup", 2200.0 },
        { "SIRIUS Twin", 5000.0 },
        { "Plexi Crunch", 5000.0 },
    };
    for (const auto& c : cases)
    {
        auto* meta = new juce::DynamicObject();
        meta->setProperty ("name", c.name);
        json.getDynamicObject()->setProperty ("metadata", juce::var (meta));
        ASSERT_TRUE (named.replaceWithText (juce::JSON::toString (json)));
        ASSERT_EQ (r.p.frontSlots[VornProcessor::captureAmpSlot].load (named), "") << c.name;
        r.runSilence (0.1, 256);   // the capture goes live in the next swap window
        EXPECT_EQ (r.p.captureToneStack.presenceHz, c.cornerHz) << c.name;
    }

    // A built-in amp after it plays with the stock corner.
    r.set ("ampModel", 0.0f);
    r.runSilence (0.1, 256);
    EXPECT_EQ (r.p.captureToneStack.presenceHz, 5000.0);
}

// A capture that states the level it was made at is driven by the interface's calibration
// against that level: raising CAL by 6 dB means the same played note arrives 6 dB hotter at the
// capture. With the sign reversed an 18.3 dBu capture at CAL 12 would be driven 12.6 dB too hot.
TEST (VornProcessorAmpStage, CalibrationAgainstTheCapturesInputLevelSetsTheDrive)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 256);
    r.set ("ampModel", 3.0f);
    const auto source = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    auto json = juce::JSON::parse (source.loadFileAsString());
    auto* meta = new juce::DynamicObject();
    meta->setProperty ("input_level_dbu", 18.3);
    json.getDynamicObject()->setProperty ("metadata", juce::var (meta));
    const auto levelled = r.scope.root.getChildFile ("levelled.nam");
    ASSERT_TRUE (levelled.replaceWithText (juce::JSON::toString (json)));
    auto& slot = r.p.frontSlots[VornProcessor::captureAmpSlot];
    ASSERT_EQ (slot.load (levelled), "");
    r.runSilence (0.1, 256);   // the capture goes live in the next swap window
    ASSERT_TRUE (slot.liveHasInputLevel.load());

    const struct { float calDbu; float driveStepDb; } cases[] = { { 12.0f, 0.0f }, { 18.0f, 6.0f }, { 18.3f, 6.3f } };
    float driveAtTwelve = 0.0f;
    for (const auto& c : cases)
    {
        r.set ("inCal", c.calDbu);
        r.runSilence (0.05, 256);
        if (c.driveStepDb == 0.0f)
            driveAtTwelve = slot.driveDb;
        EXPECT_NEAR (slot.driveDb - driveAtTwelve, c.driveStepDb, 0.05f) << c.calDbu;
    }
    // At CAL equal to the capture's own level the calibration adds nothing to the knob's drive.
    const float knobDb = vorn::AmpGainTaper::captureDriveDb (r.p.apvts.getRawParameterValue ("ampGain")->load(), r.p.capTaper.load())
                         - vorn::AmpGainTaper::captureCutDb (r.p.apvts.getRawParameterValue ("ampGain")->load(), r.p.capKnee.load(),
                                                             r.p.capCutDb.load());
    EXPECT_NEAR (slot.driveDb, knobDb, 0.05f);
}
} // namespace vorn_processor_amp_stage_test

namespace vorn_processor_amp_stage_test
{
namespace
{
/** Total harmonic distortion in percent of the tone at `hz` in x[from, from + length): harmonics
    2..20 below 20 kHz against the fundamental, each read by a single-bin DFT over a whole number
    of periods. */
double thdPercent (const std::vector<float>& x, size_t from, size_t length, double hz, double rate)
{
    auto bin = [&] (int k)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * vorntest::kPi * hz * (double) k / rate;
        for (size_t i = 0; i < length; ++i)
        {
            re += (double) x[from + i] * std::cos (w * (double) i);
            im += (double) x[from + i] * std::sin (w * (double) i);
        }
        return re * re + im * im;
    };
    double harmonics = 0.0;
    for (int k = 2; k <= 20 && hz * k < 20000.0; ++k)
        harmonics += bin (k);
    return 100.0 * std::sqrt (harmonics / std::max (bin (1), 1.0e-30));
}
} // namespace

// Every built-in amp on a sine with every other unit off: 220 Hz (110 Hz for the bass amp) at
// four input levels and three gain settings. VADUDA is the clean combo and must stay clean at
// ordinary playing levels, getting dirtier only as the gain goes up; the other amps keep the
// character they were voiced with (each figure within a quarter of the one noted here).
TEST (BuiltInAmpDistortion, EachAmpAgainstInputLevelAndGain)
{
    constexpr double rate = 48000.0;
    Rig r;
    r.set ("eqOn", 0.0f);
    // The output and master knobs at 0 (-12 and -6 dB after the amp) keep the stages behind the
    // amp out of their own saturation, so what is read is the amp.
    r.set ("ampOutput", 0.0f);
    r.set ("ampMaster", 0.0f);
    r.p.prepareToPlay (rate, 256);

    const double levelsDb[4] = { -36.0, -24.0, -12.0, -6.0 };
    const float gains[3] = { 2.0f, 5.0f, 8.0f };
    const struct { const char* name; int model; double hz; double thd[4][3]; } amps[] = {
        { "VADUDA", 0, 220.0, { { 0.03, 0.06, 0.16 }, { 0.10, 0.28, 0.93 }, { 0.51, 1.88, 6.29 }, { 1.40, 4.79, 14.36 } } },
        { "DOZO", 1, 220.0, { { 0.44, 2.35, 10.64 }, { 1.35, 16.72, 23.39 }, { 5.30, 24.09, 25.04 }, { 13.62, 24.37, 32.09 } } },
        { "RIVAVOVORA", 2, 220.0, { { 0.01, 1.15, 3.17 }, { 0.05, 5.18, 8.94 }, { 0.21, 10.99, 19.97 }, { 0.43, 17.23, 31.32 } } },
        { "DIVEZI DO", 4, 110.0, { { 0.69, 1.68, 4.10 }, { 2.72, 6.55, 12.33 }, { 9.92, 15.84, 23.40 }, { 13.87, 21.95, 29.40 } } },
    };
    double measured[4][4][3] = {};
    for (size_t a = 0; a < 4; ++a)
    {
        r.set ("ampModel", (float) amps[a].model);
        for (size_t g = 0; g < 3; ++g)
        {
            r.set ("ampGain", gains[g]);
            pumpMessages (5);
            for (size_t l = 0; l < 4; ++l)
            {
                r.runSilence (0.1, 256);
                const auto out = r.run (sine (amps[a].hz, rate, 0.6, (float) std::pow (10.0, levelsDb[l] / 20.0)), 256);
                // Half a second of a settled tone: a whole number of periods of both tones.
                measured[a][l][g] = thdPercent (out, (size_t) (0.1 * rate), (size_t) (0.5 * rate), amps[a].hz, rate);
            }
        }
    }

    std::printf ("THD %% at gain 2 / 5 / 8\n");
    for (size_t a = 0; a < 4; ++a)
        for (size_t l = 0; l < 4; ++l)
            std::printf ("%-11s %4.0f dBFS  %6.2f / %6.2f / %6.2f\n", amps[a].name, levelsDb[l],
                         measured[a][l][0], measured[a][l][1], measured[a][l][2]);

    for (size_t a = 0; a < 4; ++a)
        for (size_t l = 0; l < 4; ++l)
            for (size_t g = 0; g < 3; ++g)
                EXPECT_NEAR (measured[a][l][g], amps[a].thd[l][g], 0.05 + 0.25 * amps[a].thd[l][g])
                    << amps[a].name << " at " << levelsDb[l] << " dBFS, gain " << gains[g];

    // The clean amp: clean where a guitar is played, dirtier with every step of the gain at every
    // level, and breaking up only toward the top.
    const auto& clean = measured[0];
    EXPECT_LT (clean[1][1], 1.0) << "VADUDA at -24 dBFS, gain 5";
    for (size_t l = 0; l < 4; ++l)
        EXPECT_TRUE (clean[l][0] < clean[l][1] && clean[l][1] < clean[l][2]) << "VADUDA at " << levelsDb[l] << " dBFS";
    for (size_t g = 0; g < 3; ++g)
        EXPECT_LT (clean[0][g], 0.5) << "VADUDA at -36 dBFS, gain " << gains[g];
    EXPECT_GT (clean[3][2], 10.0) << "VADUDA at -6 dBFS, gain 8";
}
} // namespace vorn_processor_amp_stage_test
