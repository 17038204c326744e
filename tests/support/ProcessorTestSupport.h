#pragma once

#include "RuntimeDirScope.h"
#include "engine/CabLogger.h"
#include "engine/VornProcessor.h"
#include "FakeModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** Holds the processor that sharedProcessor() hands out and the scratch private folder it is
    built in. The folder lives for the whole run, made before the first test so that every test
    sees the same environment whatever order the tests run in. */
struct SharedProcessorEnvironment : ::testing::Environment
{
    std::unique_ptr<RuntimeDirScope> runtime;
    std::unique_ptr<vorn::VornProcessor> processor;
    void SetUp() override { runtime = std::make_unique<RuntimeDirScope>(); }
    void TearDown() override
    {
        processor.reset();
        runtime.reset();
    }
};

// Registered before the tests start, so that its TearDown runs before JUCE shuts down.
inline SharedProcessorEnvironment* const sharedProcessorEnvironment =
    static_cast<SharedProcessorEnvironment*> (::testing::AddGlobalTestEnvironment (new SharedProcessorEnvironment));

/** Ends the test's processor with the test, after the test's own objects are gone. */
struct SharedProcessorPerTest : ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo&) override { sharedProcessorEnvironment->processor.reset(); }
};

inline const bool sharedProcessorPerTestListening =
    (::testing::UnitTest::GetInstance()->listeners().Append (new SharedProcessorPerTest), true);

/** The main processor (with its chain B) that the parts of one test share, made on its first use
    in the test (building one loads eight captures) and destroyed when the test ends: no test sees
    the parameters, preparation, ramps, logs or frozen table that another test left behind. */
inline vorn::VornProcessor& sharedProcessor()
{
    auto* shared = sharedProcessorEnvironment;
    if (shared->processor == nullptr)
        shared->processor = std::make_unique<vorn::VornProcessor> (false);
    return *shared->processor;
}

/** Keeps a processor's events in its in-memory log until the test reads them: once a second the
    cab logger moves every logged line into its file, and on a busy machine a test that pumps
    messages easily lives past that tick. */
inline void keepEventsInMemory (vorn::VornProcessor& p)
{
    if (p.cabLogger != nullptr)
        p.cabLogger->stopTimer();
}

/** Puts both chains back to every parameter's layout default and removes the state properties a
    factory rig writes, as if no start rig had been applied; chain B then takes its DOZO amp and
    the forced routing again. For tests of one stage that start from the bare layout rather than
    from the start rig. Message thread, before the processor is prepared or between blocks. */
inline void startFromLayoutDefaults (vorn::VornProcessor& p)
{
    static const char* const rigProperties[] = {
        "rigDbOn", "rigTrimDb", "pmTight", "pedalOrder", "shimStyle", "slWetHp", "slWetLp", "slWetLoDb",
        "quSubDrive", "quSubTone", "quSubGrowl", "capTrim", "capKnee", "capCutDb", "capTaper", "cabCleanLows",
        "quClassic", "quOc2", "cabSumLows", "cabMirrorA", "lrTrim", "tlBalance", "cabVoice", "hgVoice",
        "headroomGuard", "matchDb", "slRefDecay", "slRefSize", "harmWarmth", "anTrimV", "cabMatchV", "fxV",
        "fuzzV", "wmV", "soundV", "puComp", "pedU",
    };
    for (auto* chain : { &p, p.chainB.get() })
    {
        if (chain == nullptr)
            continue;
        for (auto* param : chain->getParameters())
            if (param->getValue() != param->getDefaultValue())
                param->setValueNotifyingHost (param->getDefaultValue());
        for (const auto* property : rigProperties)
            chain->apvts.state.removeProperty (property, nullptr);
    }
    if (p.chainB != nullptr)
    {
        if (auto* model = p.chainB->apvts.getParameter ("ampModel"))
            model->setValueNotifyingHost (model->convertTo0to1 (1.0f)); // DOZO
        p.forceChainBRouting();
        p.chainB->syncNonRealtimeState();
    }
    p.syncNonRealtimeState();
}

/** Runs the message loop for a while, so that timers and asynchronous updates are delivered. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until `done` holds or `limitMs` have passed (news the audio thread left
    waits for a timer tick, which a loaded machine delivers late); returns `done`'s last answer. */
template <typename Done>
bool pumpUntil (Done&& done, int limitMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        pumpMessages (10);
    return done();
}

/** Queues a complete multi-capture bank of plain-gain fakes (or of the models `make` gives), as
    the loader queues real ones; they are adopted in the next swap window. Returns false when a
    commit is refused. */
inline bool queueFakeRizuvirurBank (vorn::VornProcessor& p, int bank,
                                    const std::function<std::unique_ptr<nam::DSP>()>& make = {})
{
    auto log = std::make_shared<vorn::test::ModelLog>();
    for (int slot : vorn::kRizuvirurLadderStep)
    {
        auto& s = p.rizuvirur.slots[bank][slot];
        vorn::NamSlot::Prepared prepared;
        prepared.engine = std::make_unique<vorn::NamSlot::Engine>();
        if (make)
            prepared.engine->model = make();
        else
            prepared.engine->model = std::make_unique<vorn::test::FakeModel> (log, 1.0f);
        prepared.info.path = "fake.nam";
        s.configure (*prepared.engine);
        prepared.preparedRate = s.hostRate;
        prepared.preparedBlock = s.hostBlock;
        if (! s.commitPrepared (std::move (prepared)).isEmpty())
            return false;
        p.rizuvirur.loaded[bank][slot] = true;
    }
    p.rizuvirur.loadedCount = 5;
    return true;
}

/** Runs a mono signal through processBlock in blocks of `block` samples, on input 1 only or on
    both inputs; returns output channel 0. */
inline std::vector<float> runMono (vorn::VornProcessor& p, const std::vector<float>& in, int block, bool bothInputs)
{
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < in.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, in.size() - start);
        buffer.setSize (2, n, false, false, true);
        juce::FloatVectorOperations::copy (buffer.getWritePointer (0), in.data() + start, n);
        if (bothInputs)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (1), in.data() + start, n);
        else
            buffer.clear (1, 0, n);
        p.processBlock (buffer, midi);
        juce::FloatVectorOperations::copy (out.data() + start, buffer.getReadPointer (0), n);
    }
    return out;
}

/** Sets a parameter of `p` to a plain value (dB, Hz, a choice's index ...), telling the host. */
inline void setPlainValue (vorn::VornProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return;
    }
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** A parameter's current plain value. */
inline float plainValue (const vorn::VornProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** Lets both cabinets' tone threads bake what the last sync asked for and swap it in: silence is
    played in blocks of `block` (the crossfades run on the audio side) until no bake is pending and
    every convolver rests, and for at least `minMs` (the tone thread's time to start a bake). */
inline void settleCabinets (vorn::VornProcessor& p, int block, juce::uint32 minMs = 300)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        // Cab B runs, and so swaps, only while it is on.
        const bool cabBRuns = p.apvts.getRawParameterValue ("cabBOn")->load() > 0.5f;
        bool busy = false;
        for (auto* cab : { &p.cabA, &p.cabB.cab })
            if (cab == &p.cabA || cabBRuns)
            {
                // A bake asked for or under way comes to a swap later: wait for it too.
                busy = busy || cab->toneWorkPending();
                for (auto& conv : cab->toneConv)
                    busy = busy || conv.state.load() != vorn::dsp::ToneConv::kIdle;
            }
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        if ((! busy && elapsed > minMs) || elapsed > 15000)
            return;
        // A swap advances only with the audio played, so while one runs the blocks come quickly;
        // at rest they only wait out the floor, and a slower pace spares the CPU.
        std::this_thread::sleep_for (std::chrono::milliseconds (busy ? 2 : 10));
    }
}
