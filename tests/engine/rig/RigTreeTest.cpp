/*
 * Checks what makeRigTree writes: the attributes, the version markers and the PARAMS, FILES and
 * CHAIN_B children. The tests take their processor from sharedProcessor(), set parameters, state
 * properties or an IR on it, build a tree and read that tree back. The first two reset to the
 * layout defaults before they start, and whatever a test sets on the state shows up in the trees
 * built after it. Chain B's tree comes out nested in the main one and can also be asked for
 * directly.
 */
#include "engine/rig/RigTree.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace rig_tree_test
{
using vorn::VornProcessor;

namespace
{
// Names come back in the tree's own order, so comparing the joined text catches a reordered, extra
// or lost property in one check.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}
} // namespace

TEST (RigTree, BareMainStateWritesItsAttributesMarkersAndTheAlwaysWrittenValues)
{
    auto& p = sharedProcessor();
    startFromLayoutDefaults (p);
    // 97.5 is exact in binary, so the tree's value can be compared without a tolerance.
    p.tempoBpm = 97.5;
    const auto rig = p.makeRigTree ("MY RIG");

    EXPECT_EQ (rig.getType().toString(), "VORN_RIG");
    EXPECT_EQ (propertyNames (rig).joinIntoString (","),
               "name,format,fmtV,vornVersion,bpm,dbVer,rigTrimDb,matchDb,brightV,soundV,harmWarmth,anTrimV,"
               "cabMatchV,fxV,fuzzV,wmV");
    EXPECT_EQ (rig["name"].toString(), "MY RIG");
    EXPECT_EQ ((int) rig["fmtV"], 4);
    EXPECT_EQ (rig["vornVersion"].toString(), "0.1.0");
    EXPECT_EQ ((double) rig["bpm"], 97.5);
    EXPECT_EQ ((int) rig["dbVer"], 2);
    // Only the type is checked here: the trim must be written as a double, whatever its value.
    EXPECT_TRUE (rig["rigTrimDb"].isDouble());
    EXPECT_EQ ((double) rig["matchDb"], 0.0);
    EXPECT_TRUE ((bool) rig["harmWarmth"]);
    EXPECT_EQ ((int) rig["anTrimV"], 3);
    EXPECT_EQ ((int) rig["wmV"], 2);

    // The order of the children matters too, as the tests below fetch PARAMS and FILES by index.
    ASSERT_EQ (rig.getNumChildren(), 3);
    EXPECT_EQ (rig.getChild (0).getType().toString(), "PARAMS");
    EXPECT_EQ (rig.getChild (1).getType().toString(), "FILES");
    EXPECT_EQ (rig.getChild (2).getType().toString(), "CHAIN_B");

    // Every parameter but the ten session-only ones, normalised, in layout order.
    const auto params = rig.getChild (0);
    // A parameter added to or removed from the written set changes this count and the one for
    // chain B in the last test.
    EXPECT_EQ (params.getNumProperties(), 410);
    EXPECT_EQ (params.getPropertyName (0).toString(), "inGain");
    // inCal is written although applying a rig that lacks it leaves the player's setting alone.
    for (const auto* id : { "inGain", "oversample", "inCal", "wmTrig" })
        EXPECT_TRUE (params.hasProperty (id)) << id;
    for (const auto* id : { "tunerRef", "lpLevel", "mtVol", "ppSpeed" })
        EXPECT_FALSE (params.hasProperty (id)) << id;
    // The float widens to double without loss, so this passes only if the normalised value itself
    // was stored, not the threshold in plain units.
    EXPECT_EQ ((double) params["gateThresh"], (double) p.apvts.getParameter ("gateThresh")->getValue());

    // No cab B IRs and no scanned folder: those keys are left out, the others written empty.
    const auto files = rig.getChild (1);
    EXPECT_EQ (propertyNames (files).joinIntoString (","),
               "ampCapture,pedalCapture0,pedalCapture1,pedalCapture2,pedalCapture3,ir0,ir1,spaceIr");
}

TEST (RigTree, StatePropertiesAreCopiedOnlyWhereTheySaySomething)
{
    auto& p = sharedProcessor();
    startFromLayoutDefaults (p);
    auto& state = p.apvts.state;
    // "Says something" differs by key: -1 is written for pedU but left out for hgVoice, and
    // pcapLite is written even when false, because there its mere presence carries meaning.
    const struct
    {
        const char* key;
        juce::var value;
        bool written;
    } cases[] = {
        { "pedU", -1, true },          { "hgVoice", -1, false },     { "hgVoice", 4, true },
        { "pcapLite", false, true },   { "cabVoice", false, false }, { "cabVoice", true, true },
        { "lrTrim", 0.0, false },      { "lrTrim", -0.5, true },     { "shimStyle", 6, true },
        { "pmTight", -1.0, false },    { "pmTight", 4.0, true },     { "cabSumLows", true, true },
        { "quOc2", false, false },
    };
    for (const auto& c : cases)
    {
        state.setProperty (c.key, c.value, nullptr);
        const auto rig = p.makeRigTree ("X");
        EXPECT_EQ (rig.hasProperty (c.key), c.written) << c.key << " " << c.value.toString();
        if (c.written)
            EXPECT_EQ (rig[c.key], c.value) << c.key;
        // Taken off again so that the property does not appear in the trees of later cases.
        state.removeProperty (c.key, nullptr);
    }

    // Orders only when they differ from the stock ones.
    state.setProperty ("pedalOrder", "hz,rs,fz", nullptr);
    state.setProperty ("postOrder", "sd,mg", nullptr);
    const auto rig = p.makeRigTree ("X");
    // The three listed units lead and the ten unlisted ones follow in stock order, so a partial
    // order is written out in full.
    EXPECT_EQ (rig["pedalOrder"].toString(), "hz,rs,fz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3");
    EXPECT_EQ (rig["postOrder"].toString(), "sd,mg,mi,sg");
}

TEST (RigTree, ChainBsRigIsNestedUnderItsOwnNameAndCarriesNoStateProperties)
{
    cabtest::TempDir tmp;
    const auto ir = tmp.wav ("cabB.wav", { cabtest::shortIr (480, 3) }, 48000.0);
    auto& p = sharedProcessor();
    ASSERT_EQ (p.loadIrB (ir, 0), "");
    const auto rig = p.makeRigTree ("LEAD");
    EXPECT_EQ (rig.getChild (1)["irB"].toString(), ir.getFullPathName());
    EXPECT_FALSE (rig.getChild (1).hasProperty ("irB2"));

    const auto chain = rig.getChildWithName ("CHAIN_B");
    ASSERT_EQ (chain.getNumChildren(), 1);
    const auto inner = chain.getChild (0);
    EXPECT_EQ (inner["name"].toString(), "LEAD B");
    const auto names = propertyNames (inner);
    // The main rig's rigTrimDb, matchDb, harmWarmth and most markers are absent, and "chain" comes
    // last.
    EXPECT_EQ (names.joinIntoString (","), "name,format,fmtV,vornVersion,bpm,dbVer,brightV,soundV,chain");
    EXPECT_EQ (inner["chain"].toString(), "B");
    ASSERT_EQ (inner.getNumChildren(), 2); // PARAMS and FILES, no CHAIN_B of its own

    // Asked directly, chain B gives its tree without the "chain" mark.
    const auto direct = p.chainB->makeRigTree ("ALONE");
    // So the mark is added when the tree is nested, not by chain B's own makeRigTree.
    EXPECT_FALSE (direct.hasProperty ("chain"));
    EXPECT_FALSE (direct.getChildWithName ("CHAIN_B").isValid());
    EXPECT_EQ (direct.getChild (0).getNumProperties(), 410);
}
} // namespace rig_tree_test
