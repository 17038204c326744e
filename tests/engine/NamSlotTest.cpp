#include "engine/NamSlot.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using vorn::NamSlot;
using vorn::test::FakeModel;
using vorn::test::FakeSlimmableModel;
using vorn::test::Latch;
using vorn::test::ModelLog;
using vorn::test::PoisonableModel;

namespace vorn
{
/** Reaches the retire list, which commits and clears empty before the audio side could fill it. */
struct NamSlotTestAccess
{
    static void fillRetired (NamSlot& slot, std::shared_ptr<test::ModelLog> log)
    {
        for (auto& r : slot.retired)
        {
            r = std::make_unique<NamSlot::Engine>();
            r->model = std::make_unique<test::FakeModel> (log, 1.0f);
        }
    }
};
} // namespace vorn

namespace nam_slot_test
{
namespace
{
constexpr int kBlock = 64;

struct SlotFixture
{
    SlotFixture() { slot.prepare (48000.0, kBlock); }

    /** A configured engine around a fake model, ready to commit. */
    NamSlot::Prepared make (std::shared_ptr<ModelLog> log, float gain = 1.0f, bool slimmable = false,
                            const char* path = "fake.nam")
    {
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        if (slimmable)
            p.engine->model = std::make_unique<FakeSlimmableModel> (log, gain);
        else
            p.engine->model = std::make_unique<FakeModel> (log, gain);
        p.info.path = path;
        slot.configure (*p.engine);
        p.preparedRate = slot.hostRate;
        p.preparedBlock = slot.hostBlock;
        return p;
    }

    juce::String commit (std::shared_ptr<ModelLog> log, float gain = 1.0f, bool slimmable = false)
    {
        return slot.commitPrepared (make (std::move (log), gain, slimmable));
    }

    /** Runs one block of a 1 kHz tone; returns the block. */
    std::vector<float> block (bool allowSwap = true)
    {
        std::vector<float> b (kBlock);
        for (int i = 0; i < kBlock; ++i)
            b[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (t++) / 48000.0);
        input = b;
        slot.process (b.data(), kBlock, allowSwap);
        return b;
    }

    bool blockUnchanged (bool allowSwap = true)
    {
        auto out = block (allowSwap);
        return out == input;
    }

    NamSlot slot;
    std::vector<float> input;
    long t = 0;
};

auto newLog() { return std::make_shared<ModelLog>(); }
} // namespace

TEST (NamSlot, HandOverScenarios)
{
    const struct
    {
        const char* name;
        std::function<void (SlotFixture&)> run;
    } scenarios[] = {
        { "second commit before any block: the first never plays",
          [] (SlotFixture& f)
          {
              auto a = newLog(), b = newLog();
              f.commit (a);
              f.commit (b);
              EXPECT_TRUE (a->destroyed) << "the replaced pending engine is freed by the committing thread";
              EXPECT_EQ (a->frames, 0);
              f.block();
              EXPECT_GT (b->frames, 0);
              EXPECT_EQ (f.slot.liveSerial, 1);
              EXPECT_TRUE (f.slot.liveLoaded);
          } },
        { "commit then clear before adoption",
          [] (SlotFixture& f)
          {
              auto a = newLog(), b = newLog();
              f.commit (a);
              f.block();
              f.commit (b);
              f.slot.clear();
              EXPECT_TRUE (b->destroyed);
              EXPECT_FALSE (f.slot.loaded);
              EXPECT_TRUE (f.slot.getInfo().path.isEmpty());
              EXPECT_EQ (f.slot.liveSerial, 1);
              EXPECT_TRUE (f.blockUnchanged()) << "after the unload the block passes through";
              EXPECT_EQ (f.slot.liveSerial, 2) << "adopting an unload counts too";
              EXPECT_EQ (b->frames, 0);
              EXPECT_FALSE (a->destroyed) << "the old engine waits on the retire list";
              f.slot.collectGarbage();
              EXPECT_TRUE (a->destroyed);
              EXPECT_FALSE (f.slot.liveLoaded);
          } },
        { "a full retire list keeps the old model playing until collectGarbage",
          [] (SlotFixture& f)
          {
              auto old = newLog(), late = newLog(), waiting = newLog();
              f.commit (old);
              f.block();
              f.commit (late);
              vorn::NamSlotTestAccess::fillRetired (f.slot, waiting);
              const long before = old->frames;
              f.block();
              f.block();
              EXPECT_EQ (late->frames, 0);
              EXPECT_GT (old->frames, before) << "the old capture keeps playing";
              EXPECT_TRUE (f.slot.swapPending);
              EXPECT_EQ (f.slot.liveSerial, 1);
              f.slot.collectGarbage();
              EXPECT_TRUE (waiting->destroyed);
              f.block();
              EXPECT_GT (late->frames, 0);
              EXPECT_EQ (f.slot.liveSerial, 2);
              EXPECT_FALSE (old->destroyed) << "retired, not yet freed";
              f.slot.collectGarbage();
              EXPECT_TRUE (old->destroyed);
          } },
        { "allowSwap false neither adopts nor applies lite",
          [] (SlotFixture& f)
          {
              auto a = newLog(), b = newLog();
              f.commit (a, 1.0f, true);
              f.block();
              f.commit (b);
              f.slot.setLite (true);
              EXPECT_TRUE (f.slot.litePending);
              f.block (false);
              f.block (false);
              EXPECT_EQ (b->frames, 0);
              EXPECT_EQ (a->slimSize, 1.0) << "set up at full size; lite not applied yet";
              EXPECT_TRUE (f.slot.litePending);
              EXPECT_EQ (f.slot.liveSerial, 1);
              f.block (true);
              EXPECT_GT (b->frames, 0);
          } },
        { "setLite: same value does nothing, a new one resizes pending now and live later",
          [] (SlotFixture& f)
          {
              auto a = newLog(), b = newLog();
              f.commit (a, 1.0f, true);
              f.block();
              f.commit (b, 1.0f, true);
              b->slimSize = -1.0;
              f.slot.setLite (false);
              EXPECT_EQ (b->slimSize, -1.0) << "the current value changes nothing";
              EXPECT_FALSE (f.slot.litePending);
              f.slot.setLite (true);
              EXPECT_EQ (b->slimSize, 0.0) << "the pending engine is resized at once";
              EXPECT_EQ (a->slimSize, 1.0) << "the live one is left to the audio side";
              EXPECT_TRUE (f.slot.litePending);
          } },
        { "empty commits report and leave the slot as it was",
          [] (SlotFixture& f)
          {
              auto a = newLog();
              f.commit (a);
              f.block();
              NamSlot::Prepared empty;
              EXPECT_EQ (f.slot.commitPrepared (std::move (empty)), "Couldn't load this capture.");
              NamSlot::Prepared failed;
              failed.error = "This .nam file is damaged (not valid JSON).";
              EXPECT_EQ (f.slot.commitPrepared (std::move (failed)), "This .nam file is damaged (not valid JSON).");
              EXPECT_FALSE (f.slot.swapPending);
              EXPECT_EQ (f.slot.getInfo().path, "fake.nam");
              f.block();
              EXPECT_EQ (f.slot.liveSerial, 1);
          } },
        { "a commit after the host changed rate reconfigures the engine",
          [] (SlotFixture& f)
          {
              auto a = newLog();
              auto p = f.make (a);
              f.slot.prepare (96000.0, 128);
              EXPECT_EQ (f.slot.commitPrepared (std::move (p)), "");
              EXPECT_EQ (a->lastRate, 48000.0) << "a 48 kHz capture runs resampled at its own rate";
              EXPECT_EQ (a->lastBlock, (int) std::ceil (48000.0 * 128 / 96000.0) + 16);
          } },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        SlotFixture f;
        s.run (f);
    }
}

TEST (NamSlot, BlockPassesUnchangedWhileTheLockIsHeld)
{
    SlotFixture f;
    auto a = newLog(), b = newLog();
    f.commit (a, 2.0f);
    for (int i = 0; i < 10; ++i)
        f.block();

    // setLite resizes the pending engine under the slot's lock; a stalled resize holds it.
    auto p = f.make (b, 1.0f, true);
    Latch entered, release;
    auto* model = dynamic_cast<FakeSlimmableModel*> (p.engine->model.get());
    f.slot.commitPrepared (std::move (p));
    model->entered = &entered;
    model->release = &release;
    std::thread holder ([&] { f.slot.setLite (true); });
    entered.wait();

    const long before = a->frames;
    EXPECT_TRUE (f.blockUnchanged());
    EXPECT_EQ (a->frames, before);
    EXPECT_EQ (b->frames, 0);

    release.open();
    holder.join();
    model->entered = model->release = nullptr;
    f.block();
    EXPECT_GT (b->frames, 0);
}

TEST (NamSlot, MutedStartAndDcBlocker)
{
    // After a swap the first 384 model-rate samples are exactly zero; then the capture plays.
    const struct { double hostRate; double modelRate; int silentHostSamples; } cases[] = {
        { 48000.0, 48000.0, 384 },  // 8 ms
        { 96000.0, 96000.0, 384 },  // run directly at 96 kHz: 4 ms
    };
    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (c.hostRate, kBlock);
        auto log = newLog();
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::make_unique<FakeModel> (log, 1.0f, c.modelRate);
        p.engine->modelRate = c.modelRate;
        slot.commitPrepared (std::move (p));

        // A tone riding on an offset: the gap is exact silence, then the tone without the offset.
        std::vector<float> out;
        long n = 0;
        for (int b = 0; b < 400; ++b)
        {
            std::vector<float> buf (kBlock);
            for (auto& s : buf)
                s = 0.3f + 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 750.0 * (double) (n++) / c.hostRate);
            slot.process (buf.data(), kBlock, true);
            out.insert (out.end(), buf.begin(), buf.end());
        }
        for (int i = 0; i < c.silentHostSamples; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << i;
        EXPECT_NE (out[(size_t) c.silentHostSamples + 1], 0.0f) << "the capture plays right after the gap";
        double sum = 0.0, sq = 0.0;
        const size_t tail = out.size() - 10 * kBlock;
        for (size_t i = tail; i < out.size(); ++i)
        {
            sum += out[i];
            sq += (double) out[i] * out[i];
        }
        const double count = (double) (out.size() - tail);
        EXPECT_NEAR (sum / count, 0.0, 0.01) << "the offset is blocked";
        EXPECT_NEAR (std::sqrt (sq / count), 0.2 / std::sqrt (2.0), 0.01) << "the tone passes";
    }
}

TEST (NamSlot, ResampledEngineSetUp)
{
    const struct { double host; int block; double model; bool resampling; int runBlock; int ring; int latency; } cases[] = {
        { 48000.0, 512, 48000.5, false, 512, 0, 0 },
        { 44100.0, 512, 48000.0, true, 574, 2304, 61 },
        { 96000.0, 128, 48000.0, true, 80, 768, 96 },
    };
    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (c.host, c.block);
        auto log = newLog();
        NamSlot::Engine e;
        e.model = std::make_unique<FakeModel> (log, 1.0f, c.model);
        e.modelRate = c.model;
        slot.configure (e);
        EXPECT_EQ (e.resampling, c.resampling) << c.host;
        EXPECT_EQ (log->lastBlock, c.runBlock) << c.host;
        EXPECT_EQ ((int) e.fifo.size(), c.ring) << c.host;
        EXPECT_EQ (e.latency, c.latency) << c.host;
        EXPECT_FLOAT_EQ (e.dcPole, (float) std::exp (-31.41592653589793 / (c.resampling ? c.model : c.host)));
    }
}

TEST (NamSlot, LatencyOfTheConverterPair)
{
    const struct { double host; double model; int latency; } cases[] = {
        { 44100, 48000, 61 }, { 48000, 44100, 67 }, { 96000, 48000, 96 }, { 192000, 48000, 160 },
        { 32000, 48000, 53 }, { 48000, 48000.5, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (NamSlot::latencyFor (c.host, c.model), c.latency) << c.host << " -> " << c.model;
        EXPECT_EQ (NamSlot::latencyFor (c.host, c.model), c.latency) << "cached";
    }
}

TEST (NamSlot, OversamplingFactorInUse)
{
    const struct { int twins; int request; int factor; } cases[] = {
        { 3, 4, 4 }, { 1, 4, 2 }, { 3, 3, 2 }, { 3, 2, 2 }, { 3, 1, 0 }, { 0, 4, 0 }, { 3, 8, 4 },
    };
    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (48000.0, kBlock);
        slot.osFactor = c.request;
        NamSlot::Engine e;
        auto log = newLog();
        e.model = std::make_unique<FakeModel> (log, 1.0f);
        for (int t = 0; t < c.twins; ++t)
            e.twins.push_back (std::make_unique<FakeModel> (log, 1.0f));
        slot.configure (e);
        EXPECT_EQ (e.osFactorInUse, c.factor) << c.twins << " twins, request " << c.request;
        EXPECT_EQ (e.osInUse, c.factor != 0);
    }
}

TEST (NamSlot, OversampledIdentityModelKeepsLowFrequencies)
{
    // With a model whose output is its input, the oversampled path is a low-pass at unity gain
    // with a small, fixed delay; a 200 Hz tone comes back at its level.
    for (int factor : { 2, 4 })
    {
        NamSlot slot;
        slot.prepare (48000.0, kBlock);
        slot.osFactor = factor;
        auto log = newLog();
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::make_unique<FakeModel> (log, 1.0f);
        for (int t = 0; t < 3; ++t)
            p.engine->twins.push_back (std::make_unique<FakeModel> (log, 1.0f));
        slot.commitPrepared (std::move (p));

        double inEnergy = 0.0, outEnergy = 0.0;
        long n = 0;
        for (int b = 0; b < 200; ++b)
        {
            std::vector<float> buf (kBlock);
            for (auto& s : buf)
                s = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (double) (n++) / 48000.0);
            const auto in = buf;
            slot.process (buf.data(), kBlock, true);
            if (b >= 100)
                for (int i = 0; i < kBlock; ++i)
                {
                    inEnergy += (double) in[(size_t) i] * in[(size_t) i];
                    outEnergy += (double) buf[(size_t) i] * buf[(size_t) i];
                }
        }
        EXPECT_TRUE (slot.osActive);
        EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.05) << factor << "x";
    }
}

TEST (NamSlot, PreparePutsEnginesBackReconfigured)
{
    SlotFixture f;
    auto a = newLog(), b = newLog();
    f.commit (a);
    f.block();
    f.commit (b);
    f.slot.prepare (44100.0, 256);
    EXPECT_EQ (f.slot.hostBlock, 256);
    EXPECT_TRUE (a->destroyed) << "prepare adopts what is pending and frees what that retired";
    EXPECT_EQ (b->lastRate, 48000.0) << "the live engine runs resampled at its own rate";
    EXPECT_EQ (b->lastBlock, (int) std::ceil (48000.0 * 256 / 44100.0) + 16);
    EXPECT_TRUE (f.slot.liveLoaded);
    EXPECT_EQ (f.slot.liveLatency, 61);
    EXPECT_EQ (f.slot.liveSerial, 2);

    f.slot.prepare (44100.0, 16);
    EXPECT_EQ (f.slot.hostBlock, 32);
    f.slot.prepare (48000.0, 33);
    EXPECT_EQ (f.slot.hostBlock, 33);
    EXPECT_FALSE (b->destroyed);
    EXPECT_EQ (f.slot.liveLatency, 0);
}

namespace
{
/** A capture that ignores its input and plays a 1 kHz tone at its own 48 kHz rate: run at any
    other rate without conversion, its pitch moves. */
class ToneModel : public FakeModel
{
public:
    using FakeModel::FakeModel;
    void process (float**, float** out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[0][i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (phase++) / 48000.0);
        log->frames += n;
    }
    long phase = 0;
};

/** Strength (a correlation magnitude) of a frequency in a signal sampled at rate. */
double strengthAt (const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return std::hypot (re, im) / (double) x.size();
}

} // namespace

TEST (NamSlot, CommitRacingADeviceRestartPlaysAtTheRightPitchAndNeverDry)
{
    // The commit checks the figures, then the device restarts at 44.1 kHz with longer blocks
    // before the commit installs: the engine it installs must be set up for the new figures.
    NamSlot slot;
    slot.prepare (48000.0, 128);
    NamSlot::Prepared p;
    p.engine = std::make_unique<NamSlot::Engine>();
    p.engine->model = std::make_unique<ToneModel> (newLog(), 1.0f);
    slot.configure (*p.engine);
    p.preparedRate = slot.hostRate;
    p.preparedBlock = slot.hostBlock;

    Latch checked, restarted;
    std::atomic<int> calls { 0 };
    slot.commitCheckedForTests = [&]
    {
        if (calls++ == 0)
        {
            checked.open();
            restarted.wait();
        }
    };
    juce::String error = "not run";
    std::thread loader ([&] { error = slot.commitPrepared (std::move (p)); });
    checked.wait();
    slot.prepare (44100.0, 256);
    restarted.open();
    loader.join();
    slot.commitCheckedForTests = nullptr;
    ASSERT_EQ (error, "");

    std::vector<float> played;
    long n = 0;
    for (int b = 0; b < 200; ++b)
    {
        std::vector<float> buf (256);
        for (auto& s : buf)
            s = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * (double) (n++) / 44100.0);
        const auto in = buf;
        slot.process (buf.data(), 256, true);
        ASSERT_NE (buf, in) << "block " << b << " passed dry";
        if (b >= 20)
            played.insert (played.end(), buf.begin(), buf.end());
    }
    const double right = strengthAt (played, 1000.0, 44100.0);
    const double wrong = strengthAt (played, 1000.0 * 44100.0 / 48000.0, 44100.0);
    EXPECT_NEAR (right, 0.125, 0.01) << "the tone plays at 1 kHz, at its level";
    EXPECT_LT (wrong, 0.1 * right);
}

TEST (NamSlot, CommitOrClearDuringPrepareWinsOverTheOldEngines)
{
    // prepare() takes the engines out while it sets them up again; what the user did meanwhile
    // must still hold when it puts them back, whether or not the audio side ran in between.
    const struct { const char* name; bool clear; bool audioRuns; } cases[] = {
        { "clear, unload adopted meanwhile", true, true },
        { "clear, unload still pending", true, false },
        { "commit, adopted meanwhile", false, true },
        { "commit, still pending", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SlotFixture f;
        auto old = newLog(), fresh = newLog();
        f.commit (old);
        f.block();
        ASSERT_TRUE (f.slot.liveLoaded);

        f.slot.prepareHeldForTests = [&]
        {
            if (c.clear)
                f.slot.clear();
            else
                f.commit (fresh, 3.0f);
            if (c.audioRuns)
                f.block();
        };
        f.slot.prepare (48000.0, kBlock);
        f.slot.prepareHeldForTests = nullptr;

        const long oldFrames = old->frames;
        for (int b = 0; b < 10; ++b)
            f.block();
        EXPECT_EQ (old->frames, oldFrames) << "the old capture never plays again";
        EXPECT_EQ (f.slot.liveLoaded.load(), ! c.clear);
        EXPECT_EQ (f.slot.loaded.load(), ! c.clear);
        if (c.clear)
            EXPECT_TRUE (f.blockUnchanged()) << "nothing plays after the unload";
        else
            EXPECT_GT (fresh->frames, 0);
        f.slot.collectGarbage();
        EXPECT_TRUE (old->destroyed);
    }
}

TEST (NamSlot, NonFiniteOutputBecomesSilenceAndTheCaptureRecovers)
{
    // Direct and resampled: the output never carries a NaN, the slot is silent while the model
    // is poisoned, and after the reset at the next safe point the capture plays again.
    const struct { const char* name; double hostRate; bool resetByPrepare; } cases[] = {
        { "direct, reset by collectGarbage", 48000.0, false },
        { "resampled, reset by collectGarbage", 44100.0, false },
        { "direct, reset by prepare", 48000.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NamSlot slot;
        slot.prepare (c.hostRate, kBlock);
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        auto model = std::make_unique<PoisonableModel> (newLog(), 1.0f);
        auto* poison = model.get();
        p.engine->model = std::move (model);
        ASSERT_EQ (slot.commitPrepared (std::move (p)), "");

        long n = 0;
        auto run = [&] (int blocks)
        {
            double energy = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                std::vector<float> buf (kBlock);
                for (auto& s : buf)
                    s = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (n++) / c.hostRate);
                slot.process (buf.data(), kBlock, true);
                for (float v : buf)
                {
                    EXPECT_TRUE (std::isfinite (v));
                    energy += (double) v * v;
                }
            }
            return energy / (blocks * kBlock);
        };

        EXPECT_GT (run (40), 0.05) << "plays before";
        poison->poisoned = true;
        run (1);
        EXPECT_EQ (run (10), 0.0) << "silent while the model is poisoned";
        EXPECT_TRUE (poison->poisoned) << "the audio thread never resets a model";

        if (c.resetByPrepare)
            slot.prepare (c.hostRate, kBlock);
        else
            slot.collectGarbage();
        EXPECT_FALSE (poison->poisoned);
        run (20); // the muted start after the reset
        EXPECT_GT (run (40), 0.05) << "plays again";
    }
}
} // namespace nam_slot_test
