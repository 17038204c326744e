/*
 * Checks how syncNonRealtimeState() turns the parameters and the properties of the state tree into
 * the atomics that the processor publishes. Each test writes parameters or properties first, calls
 * the sync, and then reads the published values; nothing is expected to follow a write before that
 * call. Syncing chain A also brings chain B up to date, which one test relies on. The tests take
 * their processor from sharedProcessor(), so they set up or clear the values that their checks
 * depend on.
 */
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "engine/rig/StateSync.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace state_sync_test
{
using vorn::VornProcessor;

namespace
{
// Takes the value in the parameter's own units and converts it to the 0 to 1 value the host call
// expects. An unknown id records a fatal failure but returns from this helper only, so the calling
// test goes on.
void setParam (VornProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

/** Sets VORN_NAM_OS for one scope (unset with a null value) and puts the old value back. */
struct NamOsScope
{
    explicit NamOsScope (const char* value)
    {
        // The old text is copied into a string because the pointer from getenv may no longer hold
        // once the variable is changed.
        if (const char* old = std::getenv ("VORN_NAM_OS"))
            saved = old, had = true;
        if (value != nullptr)
            ::setenv ("VORN_NAM_OS", value, 1);
        else
            ::unsetenv ("VORN_NAM_OS");
    }
    // Runs at the end of the scope even when a fatal assertion leaves the test early, so the
    // setting does not leak into later tests.
    ~NamOsScope()
    {
        if (had)
            ::setenv ("VORN_NAM_OS", saved.c_str(), 1);
        else
            ::unsetenv ("VORN_NAM_OS");
    }
    std::string saved;
    // Tells a variable that was unset from one that was set to an empty text; the saved string is
    // empty in both cases.
    bool had = false;
};

/** The nine capture slots of the front and the thirty of the multi-capture amp. */
std::vector<vorn::NamSlot*> allSlots (VornProcessor& p)
{
    // The pointers refer to slots inside the processor and hold only as long as it lives.
    std::vector<vorn::NamSlot*> slots;
    for (auto& s : p.frontSlots)
        slots.push_back (&s);
    for (auto& bank : p.rizuvirur.slots)
        for (auto& s : bank)
            slots.push_back (&s);
    return slots;
}
} // namespace

TEST (StateSync, AnEmptyStateTreePublishesTheDefaults)
{
    auto& p = sharedProcessor();
    // Everything the sync writes starts away from its default, so a row it forgets shows.
    p.rigTrimDb = 5.0f, p.pmTight = 3.0f, p.matchOn = false, p.matchDb = 4.0f, p.lrTrim = 2.0f;
    p.binaryVersion.engine = 1, p.binaryVersion.legacyEffects = true, p.legacySpaceRequest = true;
    p.pedalOrderCode = 0, p.postOrderCode = 0, p.cabMatchV = 1, p.fuzzMarker = 1, p.wmMarker = 1;
    p.rizuvirur.legacyTrims = true, p.rizuvirur.trimCurve = false, p.harmWarmth = false;
    p.pedalTrimFlags = 31, p.capTaper = 2.0f, p.hgVoice = 5, p.slShimStyle = 6, p.interfaceTrimDb = 6.0f;

    // With no properties left, the sync finds nothing to copy and has to write a default over each
    // of the values set above.
    p.apvts.state.removeAllProperties (nullptr);
    p.syncNonRealtimeState();

    EXPECT_EQ (p.rigTrimDb.load(), 0.0f);
    EXPECT_EQ (p.pmTight.load(), 0.0f);
    // A missing version counts as 2, not 0; the same goes for the cabinet, fuzz and wm markers
    // below.
    EXPECT_EQ (p.binaryVersion.engine.load(), 2);
    EXPECT_TRUE (p.matchOn.load());
    EXPECT_EQ (p.matchDb.load(), 0.0f);
    EXPECT_EQ (p.lrTrim.load(), 0.0f);
    EXPECT_EQ (p.pedalOrderCode.load(), VornProcessor::kDefaultPedalOrder);
    EXPECT_EQ (p.postOrderCode.load(), 0xE4);
    EXPECT_EQ (p.cabMatchV.load(), 2);
    EXPECT_EQ (p.fuzzMarker.load(), 2);
    EXPECT_EQ (p.wmMarker.load(), 2);
    EXPECT_FALSE (p.binaryVersion.legacyEffects.load());
    EXPECT_FALSE (p.legacySpaceRequest.load());
    EXPECT_FALSE (p.rizuvirur.legacyTrims.load());
    EXPECT_TRUE (p.rizuvirur.trimCurve.load());
    EXPECT_TRUE (p.harmWarmth.load());
    EXPECT_EQ (p.pedalTrimFlags.load(), 0);
    EXPECT_EQ (p.capTaper.load(), 0.0f);
    EXPECT_EQ (p.hgVoice.load(), 0);
    EXPECT_EQ (p.slShimStyle.load(), 0);
    EXPECT_EQ (p.interfaceTrimDb.load(), 0.0f);
}

// Versions, styles and trims follow different rules for odd values. A dbVer of 1 is kept while 0
// and 3 become 2; a shimStyle of 6 or 9 is kept while 3 and 7 become 0; hgVoice is limited at both
// ends, so -4 gives 0 and 25 gives 20.
TEST (StateSync, PropertiesConvertAsStored)
{
    auto& p = sharedProcessor();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* property;
        juce::var value;
        // A predicate rather than an expected number, because one property can drive several
        // published values: anTrimV sets both legacyTrims and trimCurve, and fxV sets two flags.
        std::function<bool (const VornProcessor&)> published;
    } cases[] = {
        { "dbVer", 1, [] (auto& q) { return q.binaryVersion.engine.load() == 1; } },
        { "dbVer", 0, [] (auto& q) { return q.binaryVersion.engine.load() == 2; } },
        { "dbVer", 3, [] (auto& q) { return q.binaryVersion.engine.load() == 2; } },
        { "anTrimV", 1, [] (auto& q) { return q.rizuvirur.legacyTrims.load() && ! q.rizuvirur.trimCurve.load(); } },
        { "anTrimV", 2, [] (auto& q) { return ! q.rizuvirur.legacyTrims.load() && ! q.rizuvirur.trimCurve.load(); } },
        { "anTrimV", 3, [] (auto& q) { return ! q.rizuvirur.legacyTrims.load() && q.rizuvirur.trimCurve.load(); } },
        { "shimStyle", 6, [] (auto& q) { return q.slShimStyle.load() == 6; } },
        { "shimStyle", 9, [] (auto& q) { return q.slShimStyle.load() == 9; } },
        { "shimStyle", 3, [] (auto& q) { return q.slShimStyle.load() == 0; } },
        { "shimStyle", 7, [] (auto& q) { return q.slShimStyle.load() == 0; } },
        { "hgVoice", -4, [] (auto& q) { return q.hgVoice.load() == 0; } },
        { "hgVoice", 25, [] (auto& q) { return q.hgVoice.load() == 20; } },
        { "pmTight", -1.0, [] (auto& q) { return q.pmTight.load() == 0.0f; } },
        { "pmTight", 2.5, [] (auto& q) { return q.pmTight.load() == 2.5f; } },
        { "fxV", 1, [] (auto& q) { return q.legacySpaceRequest.load() && q.binaryVersion.legacyEffects.load(); } },
        { "cabMatchV", 1, [] (auto& q) { return q.cabMatchV.load() < 2; } },
        { "pedU", 12, [] (auto& q) { return q.pedalTrimFlags.load() == 12; } },
        { "matchOn", false, [] (auto& q) { return ! q.matchOn.load(); } },
        { "lrTrim", 6.0, [] (auto& q) { return q.lrTrim.load() == 6.0f; } },
        { "capTaper", 2.0, [] (auto& q) { return q.capTaper.load() == 2.0f; } },
        { "harmWarmth", false, [] (auto& q) { return ! q.harmWarmth.load(); } },
        { "slWetLoDb", -3.0, [] (auto& q) { return q.slWetLoDb.load() == -3.0f; } },
        { "postOrder", "sd,mg", [] (auto& q) { return q.postOrderCode.load() == vorn::StateSync::packPostOrder ({ 3, 0, 1, 2 }); } },
        { "pedalOrder", "fz,rs", [] (auto& q) {
              // The named pedals come first in the order given, here 12 and 11, and those not
              // named follow in ascending order, so the code always holds all thirteen.
              return q.pedalOrderCode.load() == vorn::StateSync::packPedalOrder ({ 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }); } },
        // A number that is not finite is no trim at all.
        { "rigTrimDb", nan, [] (auto& q) { return q.rigTrimDb.load() == 0.0f; } },
        { "matchDb", inf, [] (auto& q) { return q.matchDb.load() == 0.0f; } },
        { "lrTrim", -inf, [] (auto& q) { return q.lrTrim.load() == 0.0f; } },
        { "capTrim", nan, [] (auto& q) { return q.capTrimDb.load() == 0.0f; } },
    };
    for (const auto& c : cases)
    {
        // Clearing the tree leaves the property under test as the only one, so no earlier row can
        // account for the result.
        p.apvts.state.removeAllProperties (nullptr);
        p.apvts.state.setProperty (c.property, c.value, nullptr);
        p.syncNonRealtimeState();
        EXPECT_TRUE (c.published (p)) << c.property << " = " << c.value.toString();
    }
}

TEST (StateSync, ChainBIsNeutralAndFollowsChainAsMarkedExtras)
{
    // Chain B belongs to chain A, and the single sync call on A below must update both.
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    auto& ta = a.apvts.state;
    auto& tb = b.apvts.state;
    ta.removeAllProperties (nullptr);
    tb.removeAllProperties (nullptr);
    setParam (a, "capQuality", 0.0f); // FULL: chain B takes it over, and its pedals' lite text is A's

    // Both trees get the same values that are not neutral, so zeros published by chain B can come
    // neither from a missing property nor from a copy of A's.
    for (auto* tree : { &ta, &tb })
    {
        tree->setProperty ("rigTrimDb", -4.0, nullptr);
        tree->setProperty ("matchDb", 3.0, nullptr);
        tree->setProperty ("lrTrim", 2.0, nullptr);
        tree->setProperty ("ifMode", 1, nullptr);
        tree->setProperty ("ifTrimDb", 6.0, nullptr);
    }
    // Chain A's marked extras, and different ones in chain B's own tree that must not count.
    ta.setProperty ("pedalOrder", "cp,rs", nullptr);
    ta.setProperty ("postOrder", "sd,mg", nullptr);
    ta.setProperty ("cabMatchV", 1, nullptr);
    ta.setProperty ("fuzzV", 1, nullptr);
    ta.setProperty ("wmV", 1, nullptr);
    ta.setProperty ("fxV", 1, nullptr);
    ta.setProperty ("pedU", 9, nullptr);
    ta.setProperty ("capTaper", 2.0, nullptr);
    ta.setProperty ("hgVoice", 7, nullptr);
    ta.setProperty ("pcapLite", "3", nullptr);
    ta.setProperty ("pmTight", 5.0, nullptr);
    // Each value differs from chain A's, which shows whose was used: hgVoice is 7 in A and 2 in B,
    // and B must publish 7.
    tb.setProperty ("pedalOrder", "hz", nullptr);
    tb.setProperty ("hgVoice", 2, nullptr);
    tb.setProperty ("pcapLite", "0", nullptr);
    tb.setProperty ("pmTight", 1.0, nullptr);
    // Chain B's own extras stay its own.
    tb.setProperty ("cabCleanLows", true, nullptr);

    a.syncNonRealtimeState();

    EXPECT_EQ (b.rigTrimDb.load(), 0.0f);
    // Chain B has the match switched off as well as set to 0 dB, although neither tree holds a
    // matchOn property.
    EXPECT_FALSE (b.matchOn.load());
    EXPECT_EQ (b.matchDb.load(), 0.0f);
    EXPECT_EQ (b.lrTrim.load(), 0.0f);
    EXPECT_EQ (b.interfaceTrimDb.load(), 0.0f);
    EXPECT_EQ (a.rigTrimDb.load(), -4.0f);
    EXPECT_EQ (a.interfaceTrimDb.load(), 6.0f);

    EXPECT_EQ (b.pedalOrderCode.load(), a.pedalOrderCode.load());
    // Equality with chain A alone would also pass if both had kept the default order, so the code
    // is compared with the parsed text too.
    EXPECT_EQ (b.pedalOrderCode.load(), vorn::StateSync::packPedalOrder (vorn::pedalorder::parse ("cp,rs")));
    EXPECT_EQ (b.postOrderCode.load(), a.postOrderCode.load());
    EXPECT_EQ (b.cabMatchV.load(), 1);
    EXPECT_EQ (b.fuzzMarker.load(), 1);
    EXPECT_EQ (b.wmMarker.load(), 1);
    EXPECT_TRUE (b.legacySpaceRequest.load());
    EXPECT_EQ (b.pedalTrimFlags.load(), 9);
    EXPECT_EQ (b.capTaper.load(), 2.0f);
    EXPECT_EQ (b.hgVoice.load(), 7);
    EXPECT_EQ (b.pmTight.load(), 5.0f);
    // Chain A's text "3" marks the pedal with index 3, counted from 0. Chain B's own "0" would
    // have marked the first one instead.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (b.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].lite.load(), k == 3) << k;
    EXPECT_TRUE (b.cabCleanLows.load());
    EXPECT_FALSE (a.cabCleanLows.load());
}

TEST (StateSync, LiteCaptures)
{
    auto& p = sharedProcessor();
    // Each digit is the index of a pedal slot, counted from firstPedalSlot, so "2" makes the third
    // one lite.
    p.apvts.state.setProperty ("pcapLite", "2", nullptr);
    setParam (p, "capQuality", 0.0f); // FULL
    p.syncNonRealtimeState();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].lite.load(), k == 2) << k;
    // The pedals' text does not reach the capture amp, which follows capQuality.
    EXPECT_FALSE (p.frontSlots[VornProcessor::captureAmpSlot].lite.load());

    setParam (p, "capQuality", 1.0f); // LITE: every slot, whatever the pedals' text says
    p.syncNonRealtimeState();
    for (auto* slot : allSlots (p))
        EXPECT_TRUE (slot->lite.load());

    setParam (p, "capQuality", 0.0f);
    // The digits 1 and 3 still count among the other characters, so two pedals are lite and two
    // are not.
    p.apvts.state.setProperty ("pcapLite", "x1y3", nullptr); // other characters are ignored
    p.syncNonRealtimeState();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].lite.load(), k == 1 || k == 3) << k;
    // One slot of the multi-capture amp stands for the rest: going back to FULL must clear the
    // lite flag that LITE had set.
    EXPECT_FALSE (p.rizuvirur.slots[2][3].lite.load());
}

TEST (StateSync, CaptureOversamplingFollowsTheAmpsAndTheEnvironment)
{
    auto& p = sharedProcessor();
    const struct
    {
        const char* env;   // null: unset
        float oversample;  // 0 Off, 1 2x, 2 4x
        // Expected osFactor of three groups of slots. The capture group gets 2 with the amps'
        // oversampling off and 4 with it at 2x or 4x; the multi-capture amp stays at 2 and vaduda
        // at 0. With the variable at "0", all three are 0.
        int capture, vaduda, multi;
        // The amps' own request follows the parameter alone: it is still 2 in the row where the
        // variable turns the captures' factor to 0.
        int ampRequest;
    } cases[] = {
        { nullptr, 0.0f, 2, 0, 2, 0 },
        { nullptr, 1.0f, 4, 0, 2, 1 },
        { nullptr, 2.0f, 4, 0, 2, 2 },
        { "0", 2.0f, 0, 0, 0, 2 },
        { "no", 0.0f, 2, 0, 2, 0 },   // any text but "0" keeps it on
    };
    for (const auto& c : cases)
    {
        // Must come before the sync, which has to see the variable as this row sets it; the old
        // value returns at the end of each pass.
        const NamOsScope env (c.env);
        setParam (p, "oversample", c.oversample);
        p.syncNonRealtimeState();
        const auto tag = juce::String (c.env == nullptr ? "unset" : c.env) + " / " + juce::String (c.oversample);
        EXPECT_EQ (p.oversampleRequest.load(), c.ampRequest) << tag;
        for (int s : { (int) VornProcessor::captureAmpSlot, 1, 2, 3, 4, (int) VornProcessor::dozoSlot,
                       (int) VornProcessor::rivavovoraSlot, (int) VornProcessor::vodoveSlot })
            EXPECT_EQ (p.frontSlots[(size_t) s].osFactor.load(), c.capture) << tag << " slot " << s;
        EXPECT_EQ (p.frontSlots[VornProcessor::vadudaSlot].osFactor.load(), c.vaduda) << tag;
        for (auto& bank : p.rizuvirur.slots)
            for (auto& s : bank)
                EXPECT_EQ (s.osFactor.load(), c.multi) << tag;
    }
}

TEST (StateSync, InputTrimFollowsTheSetupMode)
{
    auto& p = sharedProcessor();
    // Mode 0 publishes no trim whatever is stored. Modes 1 and 2 publish the stored trim held
    // within 18 dB either way, so 30 becomes 18 and -30 becomes -18.
    const struct { int mode; double stored; float published; } cases[] = {
        { 0, 6.0, 0.0f }, { 1, 6.0, 6.0f }, { 2, 30.0, 18.0f }, { 1, -30.0, -18.0f },
    };
    for (const auto& c : cases)
    {
        // Mode and trim are both written again in each row, so neither carries over from the row
        // before.
        p.apvts.state.setProperty ("ifMode", c.mode, nullptr);
        p.apvts.state.setProperty ("ifTrimDb", c.stored, nullptr);
        p.syncNonRealtimeState();
        EXPECT_EQ (p.interfaceTrimDb.load(), c.published) << c.mode << " / " << c.stored;
    }
}

// The three syncs build on one another and must stay in this order: never used, switched on,
// switched off again. The last step depends on the second mic having been on during an earlier
// sync.
TEST (StateSync, CabBSecondMicStaysInLineOnceUsed)
{
    auto& p = sharedProcessor();
    auto& cab = p.cabB.cab;
    setParam (p, "cabBm2Voice", 3.0f);
    p.syncNonRealtimeState();
    // Index 1 is the second mic. The check needs its voice to be something other than 3
    // beforehand.
    EXPECT_NE (cab.micVoice[1].load(), 3) << "an unused second mic is left alone";

    setParam (p, "cabBm2On", 1.0f);
    p.syncNonRealtimeState();
    EXPECT_EQ (cab.micVoice[1].load(), 3);

    setParam (p, "cabBm2On", 0.0f);
    // The voice changes in the same sync that sees the mic off, so reading 5 proves that the
    // update no longer depends on the switch.
    setParam (p, "cabBm2Voice", 5.0f);
    p.syncNonRealtimeState();
    EXPECT_EQ (cab.micVoice[1].load(), 5) << "switched off again, the second mic is still kept in line";
}
} // namespace state_sync_test
