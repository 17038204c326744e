#include "engine/factory/RigCatalog.h"
#include "engine/rig/RigLoudness.h"
#include "engine/rig/RigMatch.h"
#include "support/ContentDirScope.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace rig_measurement_test
{
using vorn::RigLoudness;
using vorn::VornProcessor;

namespace
{
struct Measured
{
    float trim = 0.0f;
    double loudness = 0.0;
    float peak = 0.0f;

    bool operator== (const Measured& o) const { return trim == o.trim && loudness == o.loudness && peak == o.peak; }
};

Measured measure (const juce::ValueTree& rig)
{
    Measured m;
    m.trim = VornProcessor::measureRigMatchDb (rig, &m.loudness, &m.peak);
    return m;
}

/** The start rig of the shared processor with one parameter moved, as a rig tree. */
juce::ValueTree startRigWith (const char* id, float plainValue)
{
    auto& p = sharedProcessor();
    setPlainValue (p, id, plainValue);
    return p.makeRigTree ("measured");
}
} // namespace

TEST (RigMeasurement, StartRigMeasuresRepeatablyAndFollowsTheOutputGain)
{
    // The start rig peaks about 10 dB above its loudness: raised by 12 dB and by 6 dB it is
    // trimmed down to the target, with neither peak ceiling in the way.
    const auto& outGain = *sharedProcessor().apvts.getRawParameterValue ("outGain");
    const float start = outGain.load();
    const auto louderRig = startRigWith ("outGain", start + 12.0f);
    const float louderGain = outGain.load();
    const auto quieterRig = startRigWith ("outGain", start + 6.0f);
    const float delta = louderGain - outGain.load();
    ASSERT_NEAR (delta, 6.0f, 1e-3f);

    const auto louder = measure (louderRig);
    const auto again = measure (louderRig);
    const auto quieter = measure (quieterRig);

    EXPECT_TRUE (again == louder) << again.loudness << " " << louder.loudness << ", " << again.peak << " " << louder.peak;
    EXPECT_NEAR (louder.loudness - quieter.loudness, delta, 0.05);
    EXPECT_NEAR (louder.peak - quieter.peak, delta, 0.05);
    for (const auto* m : { &louder, &quieter })
        ASSERT_EQ (m->trim, RigLoudness::roundToHundredth ((float) (RigLoudness::kGuitarTargetLufs - m->loudness)))
            << "L " << m->loudness << ", Q " << m->peak;
    EXPECT_NEAR (quieter.trim - louder.trim, delta, 0.05);
}

TEST (RigMeasurement, MultiCaptureAmpRigIsMeasuredWithItsCapturesLoaded)
{
    // Switched on, the amp plays only once its captures are loaded and swapped in; rendered any
    // earlier, the rig would sound (and measure) like the amp it replaces.
    const auto withCaptures = startRigWith ("anOn", 1.0f);
    const auto without = startRigWith ("anOn", 0.0f);
    ASSERT_GT ((double) withCaptures.getChildWithName ("PARAMS")["anOn"], 0.5);

    const auto captured = measure (withCaptures);
    const auto builtIn = measure (without);
    EXPECT_GT (std::abs (captured.loudness - builtIn.loudness), 0.05) << captured.loudness;
}

TEST (RigMeasurement, RigSavedFromTheBassGroupsGuitarAmpRigIsMatchedAsABassRig)
{
    // BASSMAN BASS plays bass through a guitar capture with bass mode off. Measured with the
    // guitar DI against the guitar target it would be raised some 10 dB, and a bass line through
    // it would then play that much over the bass rigs; with the bass DI it keeps its factory level,
    // which is the bass group's.
    ContentDirScope content (juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content"));
    auto& p = sharedProcessor();
    const int n = vorn::rigIndexByName ("BASSMAN BASS");
    ASSERT_GE (n, 0);
    ASSERT_EQ (p.loadFactoryRigFull (n), "");
    ASSERT_FALSE (vorn::isBassRig (n));
    const auto m = measure (p.makeRigTree ("my bassman"));
    EXPECT_EQ (m.trim, RigLoudness::roundToHundredth ((float) (RigLoudness::kBassTargetLufs - m.loudness)))
        << "L " << m.loudness << ", Q " << m.peak;
    EXPECT_LT (std::abs (m.trim), 2.0f) << "L " << m.loudness;
}

TEST (RigMeasurement, BackgroundRemeasureMeasuresAsTheBlockingCall)
{
    auto& p = sharedProcessor();
    const auto rig = p.makeRigTree ("stale");
    const float expected = VornProcessor::measureRigMatchDb (rig);
    ASSERT_LT (expected, 12.0f);

    p.setRigMatchDb (12.0f);
    p.apvts.state.removeProperty ("matchV", nullptr);
    ASSERT_TRUE (vorn::RigMatch::remeasureStaleMatch (p, rig));
    ASSERT_TRUE (pumpUntil ([&] { return p.apvts.state.hasProperty ("matchV"); }, 60000));
    EXPECT_EQ (p.getRigMatchDb(), expected);
}

TEST (RigMeasurement, DestroyingTheProcessorStopsItsRemeasureAtOnce)
{
    // The real measurement, watched: how many of its message-thread steps have run (the
    // private processor built, then restarted), how many stop checks it made since, and how
    // long it went on after the first check that said stop. The processor goes while the job
    // waits for the message thread, while the private processor settles and while the DI plays;
    // each time the job ends within a few blocks of the request (the destructor's wait is far
    // from its 20 s limit) and nothing reaches the state afterwards.
    RuntimeDirScope runtime;
    const struct { const char* phase; int steps, checks; } cases[] = {
        { "waiting for the message thread", 0, 0 },
        { "settling", 1, 1 },
        { "playing the DI", 2, 200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        std::atomic<int> steps { 0 }, checks { 0 };
        std::atomic<double> stopSeenMs { 0.0 }, endedMs { 0.0 };
        const auto watched = [&] (const juce::ValueTree& rig, const vorn::RigMatch::Job& job) {
            vorn::RigMatch::Job counting;
            counting.shouldStop = [&, inner = job.shouldStop] {
                ++checks;
                const bool stop = inner();
                if (stop && stopSeenMs.load() == 0.0)
                    stopSeenMs = juce::Time::getMillisecondCounterHiRes();
                return stop;
            };
            counting.onMessageThread = [&, inner = job.onMessageThread] (const std::function<void()>& step) {
                const bool ran = inner (step);
                checks = 0;
                steps += ran ? 1 : 0;
                return ran;
            };
            const auto measured = vorn::RigMatch::measureInSteps (rig, counting);
            endedMs = juce::Time::getMillisecondCounterHiRes();
            return measured;
        };

        auto p = std::make_unique<VornProcessor> (false);
        p->setRigMatchDb (4.0f);
        p->apvts.state.removeProperty ("matchV", nullptr);
        ASSERT_TRUE (vorn::RigMatch::remeasureStaleMatch (*p, p->makeRigTree ("stale"), watched));
        ASSERT_TRUE (pumpUntil ([&] { return steps >= c.steps && checks >= c.checks; }, 60000));
        ASSERT_FALSE (p->apvts.state.hasProperty ("matchV")) << "measured before the processor went";

        const juce::ValueTree state = p->apvts.state;
        const auto start = std::chrono::steady_clock::now();
        p.reset();
        const auto destroyMs =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        EXPECT_LT (destroyMs, 5000);
        // A request that comes while the job waits for the message thread is seen by that wait.
        if (c.steps == 2)
            ASSERT_GT (stopSeenMs.load(), 0.0);
        if (stopSeenMs.load() > 0.0)
            EXPECT_LT (endedMs - stopSeenMs, 1000.0);

        pumpMessages (300);   // the private processor is deleted here; a posted result would land here too
        EXPECT_FALSE (state.hasProperty ("matchV"));
        EXPECT_FLOAT_EQ ((float) (double) state["matchDb"], 4.0f);
    }
}
} // namespace rig_measurement_test
