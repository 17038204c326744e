// The engine object as the standalone holder gets it: construction of the main instance and its
// chain B, the built-in captures and their clean-up, the host-facing answers, the parameter
// listeners with their coalesced update, the timer and the multi-capture amp's preload.

#include "support/ProcessorTestSupport.h"
#include "VornArt.h"
#include "engine/Params.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/factory/RigPresets.h"

#include <gtest/gtest.h>

#include <set>

namespace vorn_processor_test
{
using vorn::VornProcessor;

namespace
{
/** The captures in a folder (the default cabinet's IRs stay beside them). */
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.nam");
}

juce::File builtinFolder (const RuntimeDirScope& scope)
{
    return scope.root.getChildFile ("VORN").getChildFile ("VORN-builtin");
}

/** Flips a parameter to another value and back; returns whether either change reached
    parameterChanged (seen through the request flag it raises). */
bool changeReachesListener (VornProcessor& p, juce::AudioProcessorParameter& param)
{
    const float before = param.getValue();
    p.dualCabDirty = false;
    param.setValueNotifyingHost (before < 0.5f ? 1.0f : 0.0f);
    const bool heard = p.dualCabDirty.exchange (false);
    param.setValueNotifyingHost (before);
    p.dualCabDirty = false;
    p.matchReset = false;
    return heard;
}

juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
}
} // namespace

TEST (VornProcessor, MainInstanceOwnsChainBAndBothHoldTheirCapturesAndSwitches)
{
    const int othersAlive = vorn::liveTopInstances.load(); // processors other tests keep for the run
    auto& main = sharedProcessor();
    ASSERT_NE (main.chainB, nullptr);
    auto& b = *main.chainB;

    EXPECT_FALSE (main.isChainB);
    EXPECT_EQ (main.owner, nullptr);
    EXPECT_TRUE (b.isChainB);
    EXPECT_EQ (b.chainB, nullptr);
    EXPECT_EQ (b.owner, &main);
    EXPECT_EQ (vorn::liveTopInstances.load(), othersAlive + 1); // chain B never counts

    EXPECT_TRUE (main.isTimerRunning());
    EXPECT_EQ (main.getTimerInterval(), 66);
    EXPECT_FALSE (b.isTimerRunning());

    // Per front slot: loaded at construction, drive-compression probe, saturation probe/hiss limiter.
    const struct { int slot; bool loaded, driveProbe, hissLimit; } slots[] = {
        { 0, false, true, true },   // the user's capture amp
        { 1, false, false, false }, { 2, false, false, false }, { 3, false, false, false }, { 4, false, false, false },
        { 5, true, false, true },   // VADUDA
        { 6, true, false, true },   // DOZO
        { 7, true, false, true },   // RIVAVOVORA
        { 8, true, false, false },  // VODOVE (bass amp)
    };
    for (auto* p : { &main, &b })
    {
        ASSERT_EQ (p->frontSlots.size(), 9u);
        for (const auto& s : slots)
        {
            SCOPED_TRACE (juce::String (p->isChainB ? "chain B slot " : "main slot ") + juce::String (s.slot));
            const auto& slot = p->frontSlots[(size_t) s.slot];
            EXPECT_EQ (slot.loaded.load(), s.loaded);
            EXPECT_EQ (slot.driveCompProbe, s.driveProbe);
            EXPECT_EQ (slot.hissLimit, s.hissLimit);
        }
    }
    // Each built-in slot holds its own capture, not a neighbour's.
    EXPECT_NE (main.frontSlots[5].getInfo().name, main.frontSlots[6].getInfo().name);
    EXPECT_EQ (main.frontSlots[7].getInfo().name, b.frontSlots[7].getInfo().name);

    // Built-in amp oversamplers: none, 2x, 4x.
    for (auto* p : { &main, &b })
    {
        EXPECT_EQ (p->oversamplers[0], nullptr);
        ASSERT_NE (p->oversamplers[1], nullptr);
        ASSERT_NE (p->oversamplers[2], nullptr);
        EXPECT_EQ (p->oversamplers[1]->getOversamplingFactor(), 2u);
        EXPECT_EQ (p->oversamplers[2]->getOversamplingFactor(), 4u);
    }
}

TEST (VornProcessor, StartRigOnBothChainsAndTheirStamps)
{
    auto& main = sharedProcessor();
    auto& b = *main.chainB;

    // Chain A plays the start rig, chain B the base rig under its DOZO amp and forced routing.
    ASSERT_STREQ (vorn::rigPresets()[(size_t) vorn::startRigIndex()].name, "BLUES CRUNCH");
    for (const auto& [id, value] : vorn::factoryRigTargets (main.apvts, vorn::startRigIndex(), false))
        if (auto* q = main.apvts.getParameter (id))
            EXPECT_NEAR (q->getValue(), q->convertTo0to1 (value), 1.0e-6f) << id;
    EXPECT_EQ ((double) main.apvts.state["lrTrim"], 0.69);
    EXPECT_EQ ((int) main.apvts.state["soundV"], 1);
    EXPECT_TRUE ((bool) main.apvts.state["harmWarmth"]);
    // Chain B follows the start rig with the fixed routing it keeps whatever a rig says.
    for (const auto& [id, value] : vorn::factoryRigTargets (b.apvts, vorn::startRigIndex(), true))
        if (auto* q = b.apvts.getParameter (id); q != nullptr && ! vorn::isChainBForced (id))
            EXPECT_NEAR (q->getValue(), q->convertTo0to1 (value), 1.0e-6f) << id;
    EXPECT_FALSE (b.apvts.state.hasProperty ("harmWarmth"));
    EXPECT_FALSE (b.apvts.state.hasProperty ("soundV"));
    EXPECT_EQ (main.apvts.state["rigName"].toString(), "BLUES CRUNCH");
    EXPECT_FALSE (b.apvts.state.hasProperty ("rigName"));
    for (auto* p : { &main, &b })
    {
        EXPECT_EQ (p->apvts.state["rigKind"].toString(), "factory");
        EXPECT_EQ ((int) p->apvts.state["dbVer"], 2);
        EXPECT_EQ ((int) p->apvts.state["brightV"], 2);
        EXPECT_FALSE (p->isCalibrated());
        EXPECT_EQ (p->getShimStyle(), 0);
    }
    EXPECT_EQ (b.apvts.getRawParameterValue ("ampModel")->load(), 1.0f); // DOZO
}

TEST (VornProcessor, StartRigAloneDecidesTheCabinet)
{
    auto& main = sharedProcessor();
    keepEventsInMemory (main);
    const auto& rig = vorn::rigPresets()[(size_t) vorn::startRigIndex()];

    // The built-in cabinet is loaded only by the start rig that keeps it, never before it.
    juce::StringArray events;
    {
        const std::lock_guard<std::mutex> lock (main.eventLogLock);
        for (const auto& line : main.eventLog)
            events.add (line.fromFirstOccurrenceOf ("|EVENT ", false, false));
    }
    const int rigLoad = events.indexOf ("PRESET load (factory rig): " + juce::String::fromUTF8 (rig.name));
    ASSERT_GE (rigLoad, 0);
    for (int i = 0; i < events.size(); ++i)
        if (events[i] == "default cab load")
            EXPECT_TRUE (rig.defaultCab && i > rigLoad) << i;
    EXPECT_EQ (events.contains ("default cab load"), rig.defaultCab);

    // Chain B's load is not logged while it is made; what it holds tells instead. Only a lone
    // chain B, which no start rig follows, keeps the built-in cabinet of its base rig.
    for (const bool owned : { false, true })
    {
        const VornProcessor lone (VornProcessor::Options { true, false, owned });
        for (int mic = 0; mic < 2; ++mic)
        {
            EXPECT_EQ (lone.irPaths[(size_t) mic].isNotEmpty(), ! owned) << owned;
            EXPECT_EQ (lone.cabA.hasUserIr[mic].load(), ! owned) << owned;
        }
    }

    // What both chains hold equals the built-in cabinet loaded first and the start rig after it.
    const auto cabinets = [&main]
    {
        juce::StringArray held;
        for (auto* p : { &main, main.chainB.get() })
            for (int mic = 0; mic < 2; ++mic)
                held.add (p->irPaths[(size_t) mic] + "|" + p->cabA.copyIrInfo (mic).path + "|"
                          + juce::String ((int) p->cabA.hasUserIr[mic].load()));
        return held;
    };
    const auto values = [&main]
    {
        juce::StringArray held;
        for (auto* p : { &main, main.chainB.get() })
            for (auto* q : p->getParameters())
                held.add (juce::String (q->getValue()));
        return held;
    };
    const auto heldCabinets = cabinets();
    const auto heldValues = values();
    const auto heldState = main.apvts.copyState().toXmlString();
    const auto heldStateB = main.chainB->apvts.copyState().toXmlString();

    main.loadDefaultCab (false);
    main.chainB->loadDefaultCab (false);
    main.loadFactoryRigFull (vorn::startRigIndex());
    main.apvts.state.setProperty ("rigName", "BLUES CRUNCH", nullptr);
    EXPECT_EQ (cabinets(), heldCabinets);
    EXPECT_EQ (values(), heldValues);
    EXPECT_EQ (main.apvts.copyState().toXmlString(), heldState);
    EXPECT_EQ (main.chainB->apvts.copyState().toXmlString(), heldStateB);
}

TEST (VornProcessor, SilentAndUnpreparedUntilTheFirstPrepare)
{
    RuntimeDirScope scope;
    VornProcessor p (false);
    EXPECT_EQ (p.sampleRate, 48000.0);
    EXPECT_EQ (p.internalBlock, 512);
    EXPECT_FALSE (p.prepared);
    EXPECT_TRUE (p.reprepareRequest.load());
    EXPECT_EQ (p.swapGain, 0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // Prepared, it fades in and then, from the bare layout with the gate, amp, cabinet, delay and
    // reverb off and the amp's make-up trimmed away, passes the instrument unchanged.
    startFromLayoutDefaults (p);
    for (auto [id, value] : { std::pair { "ampOn", 0.0f }, std::pair { "outGain", -2.0f }, std::pair { "gateOn", 0.0f },
                                std::pair { "cabOn", 0.0f }, std::pair { "slOn", 0.0f }, std::pair { "tlOn", 0.0f } })
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    p.prepareToPlay (44100.0, 256);
    for (int block = 0; block < 20; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 256);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 256);
        p.processBlock (buffer, midi);
    }
    EXPECT_FLOAT_EQ (buffer.getSample (0, 255), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 255), 0.25f);
}

TEST (VornProcessor, BuiltInCapturesAreWrittenLoadedAndRemoved)
{
    RuntimeDirScope scope;
    {
        VornProcessor p (false);
        EXPECT_TRUE (builtinFolder (scope).isDirectory());
        EXPECT_TRUE (filesIn (builtinFolder (scope)).isEmpty());
    }

    // A file left under the first-choice name (by a crashed run, or changed since) is neither
    // trusted nor touched: the capture is written under the next free name and loads from there.
    const auto stale = builtinFolder (scope).getChildFile ("vorn-vaduda-.nam");
    ASSERT_TRUE (stale.replaceWithText ("{ \"not\": \"a capture\" }"));
    {
        VornProcessor p (false);
        EXPECT_TRUE (p.frontSlots[VornProcessor::vadudaSlot].loaded.load());
        EXPECT_TRUE (p.chainB->frontSlots[VornProcessor::vadudaSlot].loaded.load());
    }
    const auto left = filesIn (builtinFolder (scope));
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0], stale);
    EXPECT_EQ (stale.loadFileAsString(), "{ \"not\": \"a capture\" }");
}

TEST (VornProcessor, WithoutASafePrivateFolderTheBuiltInSlotsStayEmpty)
{
    RuntimeDirScope scope;
    // The private folder's root is a link: refused, so nothing is written anywhere.
    const auto elsewhere = scope.root.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (scope.root.getChildFile ("VORN"), true));
    VornProcessor p (false);
    for (int s = VornProcessor::vadudaSlot; s <= VornProcessor::vodoveSlot; ++s)
        EXPECT_FALSE (p.frontSlots[(size_t) s].loaded.load());
    EXPECT_TRUE (filesIn (elsewhere).isEmpty());
}

TEST (VornProcessor, FixedHostAnswers)
{
    auto& p = sharedProcessor();
    EXPECT_EQ (p.getName(), "VORN");
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    for (int index : { 0, 5, -1 })
        EXPECT_EQ (p.getProgramName (index), "Default");
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (VornProcessor, AcceptsMonoOrStereoOnEachSideOnly)
{
    using Set = juce::AudioChannelSet;
    auto& p = sharedProcessor();
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::mono(), Set::stereo(), true },  { Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::mono(), true },    { Set::stereo(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        VornProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    VornProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (noInput));
}

TEST (VornProcessor, ListensToTheEightyThreeStateParametersOnly)
{
    auto& main = sharedProcessor();
    for (auto* p : { &main, main.chainB.get() })
    {
        std::set<juce::String> heard;
        for (auto* param : p->getParameters())
            if (changeReachesListener (*p, *param))
                heard.insert (idOf (param));
        EXPECT_EQ (heard.size(), 83u);
        for (auto* id : { "cabType", "ampModel", "mic2EqQ", "cabBIrOn", "cabBm1SpkSrc", "cabBm2Pos", "cabBm2Angle",
                          "cabSpkSrc2", "ampTap", "cabOhms" })
            EXPECT_EQ (heard.count (id), 1u) << id;
        for (auto* id : { "gateOn", "cabBPos", "mic1Pos", "cabBm1Pos", "pcap1On", "eq1", "slMix", "dualLink" })
            EXPECT_EQ (heard.count (id), 0u) << id;
    }
    pumpMessages (20);
}

namespace
{
/** Counts the deferred updates that reach the processor. */
struct CountingProcessor : VornProcessor
{
    CountingProcessor() : VornProcessor (false) {}
    void handleAsyncUpdate() override
    {
        ++updates;
        VornProcessor::handleAsyncUpdate();
    }
    int updates = 0;
};
} // namespace

TEST (VornProcessor, OneDeferredUpdatePerBurstOfChangesOnAnyThread)
{
    RuntimeDirScope scope;
    CountingProcessor p;
    pumpMessages (50); // the update that construction's own changes triggered
    p.updates = 0;

    auto* model = p.apvts.getParameter ("ampModel");
    auto* tap = p.apvts.getParameter ("ampTap");
    for (int i = 0; i < 20; ++i)
        model->setValueNotifyingHost ((float) (i % 5) / 4.0f);
    std::thread other ([tap] { for (int i = 0; i < 20; ++i) tap->setValueNotifyingHost ((float) (i % 2)); });
    other.join();
    EXPECT_TRUE (p.matchReset.load());
    pumpMessages (50);
    EXPECT_EQ (p.updates, 1);

    // The update hands the latency the chain measured to the host, and only when it changed.
    p.ampLatencyPublished = 77;
    p.triggerAsyncUpdate();
    pumpMessages (50);
    EXPECT_EQ (p.getLatencySamples(), 77);
    EXPECT_EQ (p.updates, 2);
}

TEST (VornProcessor, MultiCaptureAmpPreloadStartsOnceFromTheTimerOrTheEditor)
{
    RuntimeDirScope scope;
    VornProcessor p (false);
    keepEventsInMemory (p);
    // The load reads nothing and ends at once: the start rule is what is under test here.
    p.rizuvirurLoader.findPlaces = [] { return vorn::RizuvirurLoadPlaces {}; };
    pumpMessages (150);
    EXPECT_EQ (p.rizuvirurLoader.state(), 0); // amp off, no editor: never loaded

    // Chain B never starts one.
    p.chainB->requestRizuvirurLoad();
    EXPECT_EQ (p.chainB->rizuvirurLoader.state(), 0);

    // Switching the amp on starts the load within one timer tick.
    auto* an = p.apvts.getParameter ("anOn");
    an->setValueNotifyingHost (1.0f);
    pumpMessages (VornProcessor::kTimerMs + 30);
    EXPECT_GE (p.rizuvirurLoader.state(), 1);

    for (int i = 0; i < 400 && p.rizuvirurLoader.state() != 2; ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (p.rizuvirurLoader.state(), 2);

    // Opening the editor afterwards logs the opening but starts no second load.
    EXPECT_EQ (p.createEditor(), nullptr);
    int started = 0, opened = 0, loaded = 0;
    {
        const std::lock_guard<std::mutex> lock (p.eventLogLock);
        for (const auto& line : p.eventLog)
        {
            started += line.endsWith ("|EVENT RIZUVIRUR model load started") ? 1 : 0;
            opened += line.contains ("|EVENT editor opened") ? 1 : 0;
            loaded += line.contains ("|EVENT RIZUVIRUR models loaded: ") ? 1 : 0;
        }
    }
    EXPECT_EQ (started, 1);
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (loaded, 1); // logged from the loader thread into the same event log
}

TEST (VornProcessor, EventLogKeepsItsNewestLinesAndTakesChainBsWithAPrefix)
{
    auto& p = sharedProcessor();
    {
        const std::lock_guard<std::mutex> lock (p.eventLogLock);
        p.eventLog.clear();
    }
    for (int i = 0; i < 401; ++i)
        p.cabLogEvent ("event " + juce::String (i));
    p.chainB->cabLogEvent ("from B");

    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    ASSERT_EQ (p.eventLog.size(), 302); // 401 kept, then the oldest 100 dropped before the 402nd
    EXPECT_TRUE (p.eventLog[0].endsWith ("|EVENT event 100"));
    EXPECT_TRUE (p.eventLog[301].endsWith ("|EVENT [chain B] from B"));
    // "2026-12-16 07:05:07.042|EVENT ..."
    const auto stamp = p.eventLog[0].upToFirstOccurrenceOf ("|", false, false);
    EXPECT_EQ (stamp.length(), 23);
    EXPECT_EQ (stamp[19], '.');
    EXPECT_TRUE (stamp.substring (20).containsOnly ("0123456789"));
    p.eventLog.clear();
}
} // namespace vorn_processor_test
