#include "engine/factory/RigParamClasses.h"
#include "store/RigStore.h"
#include "support/ProcessorTestSupport.h"
#include "support/RandomRig.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace rig_round_trip_test
{
using vorn::VornProcessor;

namespace
{
/** Every property of `a` and `b` (and of their children, by type) that differs, one line each;
    the parameters every rig leaves to the player are not compared. */
void collectDifferences (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& where,
                         juce::StringArray& out)
{
    const bool isParams = a.hasType ("PARAMS");
    juce::StringArray names;
    for (const auto* tree : { &a, &b })
        for (int i = 0; i < tree->getNumProperties(); ++i)
            names.addIfNotAlreadyThere (tree->getPropertyName (i).toString());
    for (const auto& name : names)
    {
        if (isParams && vorn::isPresetGlobal (name))
            continue;
        const auto* x = a.getPropertyPointer (name);
        const auto* y = b.getPropertyPointer (name);
        if (x == nullptr || y == nullptr || *x != *y)
            out.add (where + "." + name + ": " + (x != nullptr ? x->toString() : "(none)") + " -> "
                     + (y != nullptr ? y->toString() : "(none)"));
    }
    if (a.getNumChildren() != b.getNumChildren())
        out.add (where + ": " + juce::String (a.getNumChildren()) + " children -> " + juce::String (b.getNumChildren()));
    for (int i = 0; i < juce::jmin (a.getNumChildren(), b.getNumChildren()); ++i)
        collectDifferences (a.getChild (i), b.getChild (i), where + "/" + a.getChild (i).getType().toString(), out);
}

/** Writes the rig as a rig-apply fuzz seed: its files named as "~/rig-files/<file name>", which the
    fuzzer's sandbox holds copies of (or, for any other name, nothing). */
void keepAsSeed (const juce::ValueTree& rig, const juce::File& file)
{
    auto seed = rig.createCopy();
    vorn::RigStore::forEachFiles (seed, [] (juce::ValueTree refs)
    {
        for (int i = 0; i < refs.getNumProperties(); ++i)
        {
            const auto key = refs.getPropertyName (i);
            const auto name = juce::File (refs[key].toString()).getFileName();
            if (refs[key].toString().isNotEmpty() && key.toString() != "capFolderIndex")
                refs.setProperty (key, "~/rig-files/" + name, nullptr);
        }
    });
    file.replaceWithText (seed.toXmlString());
}

/** Writes the rig as the player's rig file and reads it back, as saving and opening it does. */
juce::ValueTree throughTheStore (const juce::ValueTree& rig, const juce::File& folder)
{
    const auto error = vorn::RigStore::save (folder, "Round Trip", ".vornrig", rig, true);
    EXPECT_EQ (error, "");
    return vorn::RigStore::load (folder, "Round Trip", ".vornrig");
}
} // namespace

// A random rig, saved and opened again on a processor that never saw it, gives the same rig and
// the same edit fingerprint: nothing the builder writes is lost, renamed or changed on its way
// through the file and the apply. VORN_RIG_APPLY_SEEDS names a folder to keep each rig in, with
// its files reduced to their names (the rig-apply fuzz target's seeds).
TEST (RigRoundTrip, RandomRigsSurviveTheStoreAndAFreshProcessor)
{
    UserDirScope scope;
    vorntest::RandomRigFiles files;
    const auto seedFolder = juce::SystemStats::getEnvironmentVariable ("VORN_RIG_APPLY_SEEDS", {});

    for (const unsigned seed : { 11u, 23u, 37u, 41u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto source = std::make_unique<VornProcessor> (false);
        vorntest::makeRandomRig (*source, files, seed);
        const auto rig = source->makeRigTree ("Round Trip");

        const auto stored = throughTheStore (rig, scope.user().getChildFile ("Rigs"));
        ASSERT_TRUE (stored.isValid());
        auto fresh = std::make_unique<VornProcessor> (false);
        EXPECT_EQ (fresh->loadUserRigTree (stored), "");
        const auto again = fresh->makeRigTree ("Round Trip");

        juce::StringArray differences;
        collectDifferences (rig, again, "VORN_RIG", differences);
        EXPECT_TRUE (differences.isEmpty()) << differences.joinIntoString ("\n");
        EXPECT_EQ (fresh->stateFingerprint(), source->stateFingerprint());

        if (seedFolder.isNotEmpty())
            keepAsSeed (rig, juce::File (seedFolder).getChildFile ("random-rig-" + juce::String (seed)));
    }

    if (seedFolder.isNotEmpty())
        for (const int n : { 0, 5, 12 })
        {
            VornProcessor factory (false);
            factory.loadFactoryRigFull (n);
            keepAsSeed (factory.makeRigTree ("Factory"), juce::File (seedFolder).getChildFile ("factory-rig-" + juce::String (n)));
        }
}
} // namespace rig_round_trip_test
