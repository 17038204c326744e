/*
 * Checks the helpers around rigs: sorting and matching of file names, cabinet artwork, factory rig
 * lookups, pedal orders, the re-measuring of a rig's level trim and the share sheet's refusal.
 * Most tests are tables of inputs and expected results with no state between rows. The two
 * measurement tests are different: the measurement runs on another thread while the test goes on,
 * and its result arrives through the message loop. They therefore hold the job at a known point
 * with atomics and pump messages before they look at the outcome.
 */
#include "engine/rig/PedalOrder.h"
#include "engine/rig/RigFiles.h"
#include "engine/rig/RigMatch.h"
#include "platform/ShareSheet.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace rig_utilities_test
{
using vorn::RigFiles;

// Both sorts ignore case and compare digits as numbers, so 2 comes before 10. They differ in the
// key: the folder list uses the path relative to the folder, the sibling list the file name alone.
TEST (RigUtilities, CaptureListsSortNaturallyByRelativePathOrName)
{
    const juce::File folder ("/caps");
    juce::Array<juce::File> files { juce::File ("/caps/amp 10.nam"), juce::File ("/caps/Sub/a.nam"),
                                    juce::File ("/caps/Amp 2.nam"), juce::File ("/caps/b.nam") };
    RigFiles::sortCaptureFolderList (files, folder);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (folder));
    EXPECT_EQ (names.joinIntoString ("|"), "Amp 2.nam|amp 10.nam|b.nam|Sub/a.nam");

    // With the folder ignored, Sub/a.nam moves from last place to first.
    RigFiles::sortSiblings (files);
    names.clear();
    for (const auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString ("|"), "a.nam|Amp 2.nam|amp 10.nam|b.nam");
}

TEST (RigUtilities, FileNameTests)
{
    // Case does not matter, and 4x10 marks a bass cab without the word "bass", while 4x12 does
    // not.
    const struct { const char* name; bool bass; } irs[] = {
        { "My BASS cab.wav", true }, { "Vintage 4x12.wav", false }, { "SVT 8X10.wav", true }, { "4x10 room.wav", true },
    };
    for (const auto& c : irs)
        EXPECT_EQ (vorn::VornProcessor::isBassCabIr (juce::File ("/irs").getChildFile (c.name)), c.bass) << c.name;

    // Only the last path component counts on either side, and here case does matter. A null
    // factory name means the factory rig has no file, so it matches an empty stored path and
    // nothing else.
    const struct { const char* stored; const char* factory; bool match; } files[] = {
        { "", nullptr, true },
        { "/x/a.nam", nullptr, false },
        { "/Users/u/Captures/a.nam", "a.nam", true },
        { "/x/A.nam", "a.nam", false },
        { "", "a.nam", false },
        { "a.nam", "Captures/a.nam", true },
    };
    for (const auto& c : files)
        EXPECT_EQ (RigFiles::matchesFactoryFile (c.stored, c.factory), c.match) << c.stored << " / " << (c.factory ? c.factory : "null");
}

TEST (RigUtilities, CabinetArtworkFollowsTheUserIrNames)
{
    const auto dir = juce::File::createTempFile ("cabart");
    dir.createDirectory();
    auto ir = [&dir] (const char* name) {
        const auto f = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer takes over the stream. Its destruction when the lambda returns completes the
        // file, so loadIr reads a finished WAV.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 48000.0, 1, 24, {}, 0));
        juce::AudioBuffer<float> b (1, 256);
        // A new AudioBuffer holds undefined samples; clearing it first leaves a single impulse of
        // 0.5 at the start.
        b.clear();
        b.setSample (0, 0, 0.5f);
        w->writeFromAudioSampleBuffer (b, 0, 256);
        return f;
    };

    // A 4x10 in either mic is enough when the other is empty, but not when the other holds an
    // 8x10.
    const struct { const char* mic1; const char* mic2; bool fourByTen; } cases[] = {
        { "Bass 4x10 Dyn.wav", nullptr, true },
        { "4X10.wav", "Bass 8x10.wav", false },
        { nullptr, nullptr, false },
        { nullptr, "room 4x10.wav", true },
        { "Vintage 4x12.wav", nullptr, false },
    };
    vorn::dsp::CabSim cab;
    cab.prepare (48000.0, 512);
    for (const auto& c : cases)
    {
        // A null entry loads nothing, so both slots are emptied first. Otherwise the fourth row
        // would still have "4X10.wav" from the second in slot 0.
        cab.clearIr (0);
        cab.clearIr (1);
        if (c.mic1 != nullptr)
            ASSERT_EQ (cab.loadIr (0, ir (c.mic1)), "");
        if (c.mic2 != nullptr)
            ASSERT_EQ (cab.loadIr (1, ir (c.mic2)), "");
        EXPECT_EQ (RigFiles::cabArtIs4x10 (cab), c.fourByTen) << (c.mic1 ? c.mic1 : "-") << " / " << (c.mic2 ? c.mic2 : "-");
    }
    dir.deleteRecursively();
}

TEST (RigUtilities, FactoryRigLookupsForPulsarAndPedalTrims)
{
    const RigFiles::Targets targets { { "puOn", 1.0f }, { "puDrive", 0.3f }, { "ncOn", 1.0f }, { "orOn", 0.4f } };
    // Fails the test if called: once a target list is given, even an id missing from it must count
    // as 0 and not fall back to the live value.
    const RigFiles::LiveValue neverAsked = [] (const char*) -> float { ADD_FAILURE() << "live value asked"; return 0.0f; };
    EXPECT_FLOAT_EQ (RigFiles::targetValue (targets, "puDrive"), 0.3f);
    EXPECT_FLOAT_EQ (RigFiles::targetValue (targets, "quOn"), 0.0f);
    EXPECT_FALSE (RigFiles::pulsarCompensated (&targets, neverAsked));
    // Three bits fit the three units that are off here: quOn and ecOn have no target, and orOn at
    // 0.4 counts as off.
    EXPECT_EQ (RigFiles::pedalTrimBits (&targets, neverAsked), 4 + 8 + 16);

    const RigFiles::Targets undriven { { "puOn", 1.0f }, { "puDrive", 0.0f } };
    // Switched on but with no drive counts as compensated; with the drive at 0.3 above it did not.
    EXPECT_TRUE (RigFiles::pulsarCompensated (&undriven, neverAsked));

    // No voice base rig: the live parameters decide.
    std::map<juce::String, float> live { { "puOn", 1.0f }, { "puDrive", 0.5f }, { "ncOn", 0.0f }, { "quOn", 1.0f },
                                         { "orOn", 1.0f }, { "ecOn", 0.2f } };
    // Captures the map by reference, so the change to puOn below is seen by the next call.
    const RigFiles::LiveValue liveValue = [&live] (const char* id) { return live[id]; };
    EXPECT_FALSE (RigFiles::pulsarCompensated (nullptr, liveValue));
    // Two bits this time, again fitting the units that are off: ncOn at 0 and ecOn at 0.2.
    EXPECT_EQ (RigFiles::pedalTrimBits (nullptr, liveValue), 1 + 16);
    live["puOn"] = 0.0f;
    EXPECT_TRUE (RigFiles::pulsarCompensated (nullptr, liveValue));
}

// The unit is taken out and put back after the n-th of the units 0 to 6, the only ones counted.
// Unit 7 with n = 2 lands behind 0 and 1. Unit 3 with n = 7 leaves just six to count, so it goes
// to the very end, past 7 to 10, as it also does for n = -1. With n = 0, unit 7 stays behind 11
// and 12, but unit 12 itself moves ahead of 11.
TEST (RigUtilities, WithUnitAfterBoard)
{
    using vorn::pedalorder::Order;
    const Order factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const struct { int unit, n; Order expected; } cases[] = {
        { 7, 0, { 11, 12, 7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10 } },
        { 7, 2, { 11, 12, 0, 1, 7, 2, 3, 4, 5, 6, 8, 9, 10 } },
        { 12, 0, { 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { 3, 7, { 11, 12, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 3 } },   // the count reaches only 6
        { 0, -1, { 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0 } },
        { 5, 1, { 11, 12, 0, 5, 1, 2, 3, 4, 6, 7, 8, 9, 10 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::pedalorder::withUnitAfterBoard (factory, c.unit, c.n), c.expected) << c.unit << " after " << c.n;

    EXPECT_EQ (vorn::pedalorder::key (7), "pc0");
    EXPECT_EQ (vorn::pedalorder::displayName (12), "DUREVUDAVEV");
    // Ids run from 0 to 12; the first one past the table gives an empty key.
    EXPECT_EQ (vorn::pedalorder::key (13), "");
}

TEST (RigUtilities, PedalOrderText)
{
    using vorn::pedalorder::Order;
    const juce::String factory = "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3";
    // Whatever the text, the result holds all 13 units once. Blanks around a key are trimmed;
    // unknown, empty and repeated keys are dropped. In these rows a missing rs or fz goes to the
    // front and other missing units are appended in factory order: "cp,rs" lacks fz, which leads,
    // and hz to pc3 follow.
    const struct { const char* text; const char* parsed; } cases[] = {
        { "", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { "HZ,NC", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },            // keys are case-sensitive
        { " pc0 , hz ", "rs,fz,pc0,hz,nc,pu,qu,ec,or,cp,pc1,pc2,pc3" },
        { "fz,rs", "fz,rs,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { "cp,rs", "fz,cp,rs,hz,nc,pu,qu,ec,or,pc0,pc1,pc2,pc3" },
        { "hz,hz,zz,,nc", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { "pc3,pc2,pc1,pc0,cp,or,ec,qu,pu,nc,hz,fz,rs", "pc3,pc2,pc1,pc0,cp,or,ec,qu,pu,nc,hz,fz,rs" },
        { ",,,\n\t,;", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::pedalorder::toString (vorn::pedalorder::parse (c.text)), juce::String (c.parsed)) << c.text;

    const Order factoryOrder { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ (vorn::pedalorder::toString (factoryOrder), factory);
    EXPECT_EQ (vorn::pedalorder::parse (factory), factoryOrder);

    // An id outside the table prints as an empty key; normalising drops it and places the unit
    // it pushed out after the listed ones.
    const Order odd { 99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    // Id 99 prints as nothing, hence the leading comma; hz, id 0, is the unit missing from the
    // list.
    const auto text = vorn::pedalorder::toString (odd);
    EXPECT_EQ (text, ",nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3,rs,fz");
    EXPECT_EQ (vorn::pedalorder::toString (vorn::pedalorder::parse (text)), "nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3,rs,fz,hz");
}

// A result is taken only if it is lower than the stored trim and the trim still has the value it
// had when the job began.
TEST (RigUtilities, RemeasureLowersAStaleTrimOnlyWhenNobodyChangedIt)
{
    auto& p = sharedProcessor();
    auto& state = p.apvts.state;
    const struct { float stored, measured, userSetsTo; float expected; } cases[] = {
        { 3.0f, 2.2f, 3.0f, 2.2f },
        { 3.0f, 3.5f, 3.0f, 3.0f },    // a re-measurement never raises a trim
        { 3.0f, 2.2f, 1.0f, 1.0f },    // the player's change wins
    };
    for (const auto& c : cases)
    {
        p.setRigMatchDb (c.stored);
        // Without its marker the stored trim counts as stale, which is what lets the measurement
        // start.
        state.removeProperty ("matchV", nullptr);
        ASSERT_TRUE (vorn::RigMatch::isStale (state));

        // Holds the job inside the measurement until the player's change below is in place, so the
        // order of events is the same on every run.
        std::atomic<bool> measuring { true };
        const auto measure = [&] (const juce::ValueTree& rig, const vorn::RigMatch::Job&) {
            EXPECT_TRUE (rig.hasType ("VORN_RIG"));
            while (measuring.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            return c.measured;
        };
        ASSERT_TRUE (vorn::RigMatch::remeasureStaleMatch (p, juce::ValueTree ("VORN_RIG"), measure));
        p.setRigMatchDb (c.userSetsTo);
        measuring = false;
        // Waits about two seconds at most for the completion, which needs the message loop to run.
        // Once matchV appears the measurement has returned and no longer uses this iteration's
        // locals.
        for (int i = 0; i < 200 && ! state.hasProperty ("matchV"); ++i)
            pumpMessages (10);

        // The marker is set even when the trim was left as it was, so the same rig is not measured
        // again.
        EXPECT_EQ ((int) state["matchV"], 2);
        EXPECT_FLOAT_EQ (p.getRigMatchDb(), c.expected) << c.measured;
        EXPECT_FALSE (vorn::RigMatch::isStale (state));
        EXPECT_FALSE (vorn::RigMatch::remeasureStaleMatch (p, {}, measure));
    }
    // Leaves no trim or marker behind on the shared processor.
    state.removeProperty ("matchDb", nullptr);
    state.removeProperty ("matchV", nullptr);
    p.syncNonRealtimeState();
}

TEST (RigUtilities, ProcessorDestroyedDuringAMeasurementGetsNothing)
{
    RuntimeDirScope runtime;
    // Has a processor of its own, since the test destroys it.
    auto p = std::make_unique<vorn::VornProcessor> (false);
    p->setRigMatchDb (4.0f);
    std::atomic<bool> started { false };
    const auto slowMeasure = [&] (const juce::ValueTree&, const vorn::RigMatch::Job&) {
        started = true;
        // Long enough for the destruction below to begin while the measurement is still running.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        return 1.0f;
    };
    ASSERT_TRUE (vorn::RigMatch::remeasureStaleMatch (*p, juce::ValueTree ("VORN_RIG"), slowMeasure));
    // Without this wait the processor could be gone before the job had entered the measurement,
    // and the overlap would not be tested.
    while (! started.load())
        std::this_thread::yield();
    // This copy keeps the flag readable after the processor is gone. The last call relies on it
    // too: its processor pointer is a made-up address, so the flag has to be checked before the
    // pointer is used.
    const auto alive = p->alive;
    p.reset();   // waits for the job; the flag is already down when the measurement returns
    EXPECT_FALSE (alive->load());
    pumpMessages (50);   // a posted call, had there been one, would now touch a dead processor

    // A completion that arrives after the processor is gone does nothing.
    vorn::RigMatch::complete (alive, reinterpret_cast<vorn::VornProcessor*> (0x1), 4.0f, 1.0f);
}

TEST (RigUtilities, ShareSheetNeedsAWindowAndAFile)
{
    // Never added to a window, so there is nothing to attach a sheet to. The file does exist,
    // which leaves the missing window as the reason for the refusal.
    juce::Component loose;
    const auto file = juce::File::createTempFile ("share");
    file.replaceWithText ("x");
    EXPECT_FALSE (vorn::platform::showShareSheet (loose, { 0, 2, 62, 20 }, file, {})) << "not inside a window";
    file.deleteFile();
}
} // namespace rig_utilities_test
