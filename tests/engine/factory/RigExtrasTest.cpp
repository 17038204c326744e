/*
 * Queues the named extra values for a rig by its name and checks the resulting list entry by
 * entry. Two queueing functions are covered, one for exact rigs and one for target rigs, which
 * hold the same kinds of entries in different orders. A property can be queued twice in one list,
 * so the lookup helper reads the last entry. The first test pins order and variant types, the
 * second the values that depend on which rig's voicing a name shares.
 */
#include "engine/factory/RigExtras.h"
#include "engine/factory/RigPresets.h"
#include "engine/factory/RigWriter.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

namespace rig_extras_test
{
using namespace vorn;

namespace
{
// Keeps queue order and repeats, so comparing one joined string catches a missing, added, doubled
// or moved entry.
juce::StringArray namesOf (const RigExtras& extras)
{
    juce::StringArray names;
    for (const auto& e : extras)
        names.add (e.first.toString());
    return names;
}

/** The last value queued for `property`; void when none. */
juce::var lastOf (const RigExtras& extras, const char* property)
{
    // Void can also be a queued value, as for rigDbOn in the exact list, so presence is checked
    // through namesOf() instead.
    juce::var value;
    for (const auto& e : extras)
        if (e.first == juce::Identifier (property))
            value = e.second;
    return value;
}

// The default trim of -1 dB differs from both results the IIC+ checks expect, so a rig that kept
// the given trim would fail them.
RigExtras targetExtras (const char* name, float trim = -1.0f, float tightness = 0.0f)
{
    RigExtras extras;
    queueTargetRigExtras (extras, name, trim, tightness);
    return extras;
}
} // namespace

TEST (RigExtras, BothListsInTheirOrderAndTypes)
{
    EXPECT_EQ (defaultPedalOrderText(), "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3");

    RigExtras exact;
    queueExactRigExtras (exact, "CHUG - GATED CHUG", 1.5f, 0.0f);
    EXPECT_EQ (namesOf (exact).joinIntoString (","),
               "dbVer,rigDbOn,rigTrimDb,pmTight,pedalOrder,postOrder,pcapLite,shimStyle,slWetHp,slWetLp,slWetLoDb,"
               "quSubDrive,quSubTone,quSubGrowl,capTrim,capKnee,capCutDb,capTaper,cabCleanLows,quClassic,cabSumLows,"
               "hgVoice,quOc2,cabMirrorA,lrTrim,tlBalance,cabVoice,headroomGuard,matchDb");
    // The indexes follow the name list just above: 0 is dbVer, 1 rigDbOn, 2 rigTrimDb, 4
    // pedalOrder, 6 pcapLite and 18 cabCleanLows. Moving an entry there means renumbering here.
    EXPECT_TRUE (exact[0].second.isInt());
    EXPECT_TRUE (exact[1].second.isVoid());
    EXPECT_TRUE (exact[2].second.isDouble());
    // The trim goes through as given, with no rig level added to it: 1.5 in, 1.5 out.
    EXPECT_EQ ((double) exact[2].second, 1.5);
    EXPECT_TRUE (exact[4].second.isString());
    EXPECT_EQ (exact[5].second.toString(), "mg,mi,sg,sd");
    EXPECT_TRUE (exact[6].second.isVoid());
    EXPECT_TRUE (exact[18].second.isBool());
    EXPECT_EQ ((int) lastOf (exact, "hgVoice"), 15);

    const auto target = targetExtras ("BLUES CRUNCH", 0.25f, 4.0f);
    EXPECT_EQ (namesOf (target).joinIntoString (","),
               "dbVer,rigDbOn,rigTrimDb,pmTight,pedalOrder,postOrder,pcapLite,quClassic,quOc2,shimStyle,slWetHp,"
               "slWetLp,quSubDrive,quSubTone,quSubGrowl,capTrim,capKnee,capCutDb,capTaper,slWetLoDb,cabMirrorA,"
               "lrTrim,tlBalance,cabCleanLows,cabVoice,hgVoice,headroomGuard,cabSumLows,matchDb");
    EXPECT_EQ ((double) lastOf (target, "pmTight"), 4.0);
    // This passes only if the value is queued as a double; 0.69 stored as a float would widen to a
    // slightly different number.
    EXPECT_EQ ((double) lastOf (target, "lrTrim"), 0.69);

    // The IIC+ rigs queue their own trim after the one they were given, with their own level
    // from the rig data on top (IIC+ RHYTHM's -0.37 dB, IIC+ LEAD's +0.41 dB).
    const auto rhythm = targetExtras ("IIC+ RHYTHM");
    // 29 entries as in the list above plus the second rigTrimDb, which lands at index 19, between
    // capTaper and slWetLoDb. The size is asserted first because the next check indexes the list.
    ASSERT_EQ (rhythm.size(), 30u);
    EXPECT_EQ (rhythm[19].first.toString(), "rigTrimDb");
    // The rig's own trim of 0.44 less 0.37 gives 0.07; for IIC+ LEAD it is 0.48 plus 0.41, so
    // 0.89.
    EXPECT_NEAR ((double) lastOf (rhythm, "rigTrimDb"), 0.07, 1.0e-6);
    EXPECT_NEAR ((double) lastOf (targetExtras ("IIC+ LEAD"), "rigTrimDb"), 0.89, 1.0e-6);
}

TEST (RigExtras, VoicingSwitchesFollowTheVoiceBase)
{
    const struct
    {
        const char* rig;
        const char* property;
        juce::var value;
    } cases[] = {
        { "COMET DUST", "lrTrim", 0.62 },           // BASSMAN CRUNCH's voicing
        { "ION STORM", "cabCleanLows", true },      // CLEAN SPARKLE's
        { "ION STORM", "cabVoice", true },
        { "ION STORM", "lrTrim", 0.0 },
        { "EVENT HORIZON", "hgVoice", 1 },          // METAL - BRUTAL V30's
        { "METAL - DEAD STAR BINARY", "hgVoice", 1 },
        { "METAL - DEAD STAR BINARY", "lrTrim", -4.2 },
        { "OCTAVE DOOM", "quClassic", true },
        { "SHIMMER CLEAN", "slWetLoDb", 3.0 },
        { "SHIMMER CLEAN", "lrTrim", 0.52 },
        { "BLUES CRUNCH", "slWetLoDb", 0.0 },
        { "BASSMAN BASS", "cabSumLows", true },
        { "AMBIENT CHUG", "tlBalance", true },
        { "GLASS PING-PONG", "tlBalance", true },
        { "GLASS PING-PONG", "cabVoice", true },
        { "AQUA CLEAN", "cabCleanLows", true },
        { "AQUA CLEAN", "cabVoice", false },
        { "CHUGS", "hgVoice", 0 },
        { "MODERN LEAD", "hgVoice", 3 },
        { "modern lead", "hgVoice", 0 },            // names compare exactly
    };
    // Each row queues a fresh list, so no row sees values left by another.
    for (const auto& c : cases)
        EXPECT_EQ (lastOf (targetExtras (c.rig), c.property), c.value) << c.rig << " " << c.property;

    // Exact rigs never take the classic octave and clear the stereo voicing of the rig before.
    RigExtras exact;
    // This name gets quClassic true as a target rig in the table above, so false here shows that
    // the exact list decides and not the name.
    queueExactRigExtras (exact, "OCTAVE DOOM", 0.0f, 0.0f);
    EXPECT_EQ (lastOf (exact, "quClassic"), juce::var (false));
    for (const auto* cleared : { "quOc2", "cabMirrorA", "tlBalance", "cabVoice", "headroomGuard" })
        EXPECT_EQ (lastOf (exact, cleared), juce::var (false)) << cleared;
    EXPECT_EQ (lastOf (exact, "lrTrim"), juce::var (0.0));
}
} // namespace rig_extras_test
