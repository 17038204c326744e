#include "engine/factory/BaseRig.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/factory/RigWriter.h"
#include "engine/factory/SpaceLabPresets.h"
#include "engine/factory/TimeLabPresets.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rig_writer_test
{
using namespace vorn;

namespace
{
using Writes = std::vector<std::pair<juce::String, float>>;

/** One layer written by the rig writer: every write in order, the map they leave, the extras. */
struct Layer
{
    Writes writes;
    TargetMap map;
    RigExtras extras;

    bool wrote (const char* id) const { return map.count (id) != 0; }
    float at (const char* id) const
    {
        const auto it = map.find (id);
        if (it == map.end())
        {
            ADD_FAILURE() << id << " not written";
            return -1.0e9f;
        }
        return it->second;
    }
};

LayoutProcessor& layoutState()
{
    static LayoutProcessor processor;
    return processor;
}

Layer write (const RigPreset& rig, float trimDb = 0.0f, float tightness = 0.0f)
{
    Layer layer;
    rigInto (layoutState().state,
             [&layer] (const juce::String& id, float value)
             {
                 layer.writes.emplace_back (id, value);
                 layer.map[id] = value;
             },
             layer.extras, rig, trimDb, tightness);
    return layer;
}

const RigPreset& rigNamed (const char* name)
{
    const int n = rigIndexByName (name);
    EXPECT_GE (n, 0) << name;
    return rigPresets()[(size_t) juce::jmax (0, n)];
}

/** A rig of the test's own, written from targets. */
RigPreset targetRig (const char* name, RigTargets targets, int tlPreset = -1, int slPreset = -1)
{
    RigPreset rig;
    rig.name = name;
    rig.targets = std::move (targets);
    rig.tlPreset = tlPreset;
    rig.slPreset = slPreset;
    return rig;
}
} // namespace

TEST (RigWriter, ExactRigIsItsListWithoutThePlayersSetUpThenTheDefaultEdits)
{
    const auto layer = write (rigNamed ("CHUGS"));

    // 193 pairs less inGain, inCal and oversample, the 19 edits, then the palm-tight switch.
    ASSERT_EQ (layer.writes.size(), 190u + 19u + 1u);
    for (const auto* id : { "inGain", "inCal", "oversample" })
        EXPECT_FALSE (layer.wrote (id)) << id;
    const auto& edits = defaultRigEdits();
    ASSERT_EQ (edits.size(), 19u);
    for (size_t i = 0; i < edits.size(); ++i)
    {
        EXPECT_EQ (layer.writes[190 + i].first, edits[i].first);
        EXPECT_EQ (layer.writes[190 + i].second, edits[i].second);
    }
    EXPECT_EQ (layer.writes.back(), std::make_pair (juce::String ("ptOn"), 0.0f));

    // Values converted through each parameter's own range, skews and steps included.
    const struct
    {
        const char* id;
        float plain, tolerance;
    } converted[] = {
        { "outGain", 2.3f, 0.01f }, { "mic2Level", -2.0f, 0.01f }, { "gateThresh", -78.0f, 0.0f },
        { "tlTime", 375.0f, 0.5f }, { "slDecay", 6.0f, 0.01f },     { "mic1Pan", -1.0f, 0.0f },
        { "mic2Pan", 1.0f, 0.0f },  { "ampModel", 3.0f, 0.0f },     { "capQuality", 1.0f, 0.0f },
        { "slMix", 0.0204f, 0.0f }, { "puTone", 0.58f, 0.0f },
    };
    for (const auto& c : converted)
        EXPECT_NEAR (layer.at (c.id), c.plain, c.tolerance) << c.id;
}

TEST (RigWriter, ChugVariantsEditTheDefaultSound)
{
    ASSERT_EQ (chugVariantEdits().size(), 13u);

    const auto gated = write (rigNamed ("CHUG - GATED CHUG"));
    EXPECT_EQ (gated.at ("gateThresh"), -40.0f); // its own edit over the default edit's -78
    EXPECT_EQ (gated.at ("ampGain"), 1.0f);
    EXPECT_EQ (gated.at ("puLevel"), 0.2f);
    EXPECT_EQ (gated.at ("puTone"), 0.75f);

    const auto drowning = write (rigNamed ("CHUG - DROWNING"));
    EXPECT_EQ (drowning.at ("slMix"), 0.225f);
    EXPECT_EQ (drowning.at ("slDecay"), 6.0f);
    EXPECT_EQ (drowning.at ("orOn"), 1.0f);

    // Every variant is an exact rig of the table, written after the 19 default edits.
    for (const auto& variant : chugVariantEdits())
    {
        const auto layer = write (rigNamed (variant.name.toRawUTF8()));
        ASSERT_EQ (layer.writes.size(), 190u + 19u + variant.edits.size() + 1u) << variant.name;
        for (size_t i = 0; i < variant.edits.size(); ++i)
            EXPECT_EQ (layer.writes[209 + i].first, variant.edits[i].first) << variant.name;
    }
}

TEST (RigWriter, TargetRigStartsNeutralAndKeepsItsOwnValues)
{
    const auto layer = write (targetRig ("TEST RIG", { { "ampBass", 7.0f }, { "outGain", -4.0f }, { "eq3", 2.0f },
                                                       { "cabType", 2.0f } }));
    EXPECT_EQ (layer.writes.front(), std::make_pair (juce::String ("ampBass"), 5.0f));
    EXPECT_EQ (layer.at ("ampBass"), 7.0f);
    for (const auto* id : { "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" })
        EXPECT_EQ (layer.at (id), 5.0f) << id;
    EXPECT_EQ (layer.at ("eq3"), 2.0f);
    EXPECT_EQ (layer.at ("eq4"), 0.0f);
    EXPECT_EQ (layer.at ("qbEq9"), 0.0f);
    EXPECT_EQ (layer.at ("cabType"), 2.0f);
    EXPECT_EQ (layer.at ("eqHpf"), 20.0f);
    EXPECT_EQ (layer.at ("eqLpf"), 20000.0f);
    EXPECT_EQ (layer.at ("puTight"), 0.3f);
    EXPECT_EQ (layer.at ("outGain"), 0.0f); // a rig's level lives in its trim, not in the output control
    EXPECT_EQ (layer.at ("ptOn"), 0.0f);

    // Parameters the neutral start resets to their own defaults.
    auto& state = layoutState().state;
    for (const auto* id : { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel", "mic1Pos", "mic2Pos" })
    {
        auto* p = state.getParameter (id);
        EXPECT_EQ (layer.at (id), p->convertFrom0to1 (p->getDefaultValue())) << id;
    }

    // Target ids the layout lacks still go to the setter; the applier skips them.
    const auto unknown = write (targetRig ("TEST RIG", { { "noSuchParam", 3.0f } }));
    EXPECT_EQ (unknown.at ("noSuchParam"), 3.0f);
    EXPECT_EQ (write (targetRig ("TEST RIG", {}), 0.0f, 4.0f).at ("ptOn"), 1.0f);
}

TEST (RigWriter, DelayAndReverbComeFromThePresetRowsAndTheWetList)
{
    const auto& tl = timeLabPresets();
    const auto& sl = spaceLabPresets();
    const struct
    {
        const char* name;
        int tlPreset, slPreset;
        float tlOn, slOn;
        int tlRow, slRow; // the rows whose values arrive; -1 none
    } cases[] = {
        { "TEST RIG", 0, 3, 0.0f, 0.0f, -1, -1 },        // dry rig: slapback and every reverb dropped
        { "TEST RIG", 3, -1, 1.0f, 0.0f, 3, -1 },        // a delay above slapback stays
        { "CLEAN SPARKLE", 0, 1, 1.0f, 1.0f, 0, 1 },     // wet: slapback counts, the reverb stays
        { "MODERN LEAD", 6, 8, 1.0f, 1.0f, 6, 8 },       // wet, its small studio included
        { "HIGH GAIN - OPEN AIR", 6, 8, 1.0f, 1.0f, 6, 8 },
        { "HONKY TONK CRUNCH", 0, 8, 1.0f, 1.0f, 0, 8 }, // wet and keeps SMALL STUDIO
        { "BLUES CRUNCH", 0, 0, 1.0f, 1.0f, 0, 0 },      // promises a slapback and a room
        { "BASS - DEEP CLEAN", -1, 0, 0.0f, 1.0f, -1, 0 }, // promises a room
        { "MODERN LEAD", -1, 7, 0.0f, 1.0f, -1, 7 },
    };
    for (const auto& c : cases)
    {
        const auto layer = write (targetRig (c.name, {}, c.tlPreset, c.slPreset));
        EXPECT_EQ (layer.at ("tlOn"), c.tlOn) << c.name << " " << c.tlPreset;
        EXPECT_EQ (layer.at ("slOn"), c.slOn) << c.name << " " << c.slPreset;
        EXPECT_EQ (layer.wrote ("tlFb"), c.tlRow >= 0) << c.name;
        EXPECT_EQ (layer.wrote ("slDamp"), c.slRow >= 0) << c.name;
        if (c.tlRow >= 0)
            EXPECT_EQ (layer.at ("tlFb"), tl[(size_t) c.tlRow].feedback) << c.name;
        if (c.slRow >= 0)
            EXPECT_EQ (layer.at ("slDamp"), sl[(size_t) c.slRow].damp) << c.name;
    }

    // The rig's own shape wins over the row; its on-switches and shimmer do not.
    const auto own = write (targetRig ("CLEAN SPARKLE",
                                       { { "tlMix", 0.61f }, { "slOn", 1.0f }, { "tlOn", 0.0f }, { "slShimOn", 1.0f },
                                         { "slDecay", 9.5f } },
                                       2, 1));
    EXPECT_EQ (own.at ("tlMix"), 0.61f);
    EXPECT_EQ (own.at ("slDecay"), 9.5f);
    EXPECT_EQ (own.at ("tlOn"), 1.0f);
    EXPECT_EQ (own.at ("slShimOn"), 1.0f); // the rig's own target, written before the rows
    const auto noReverb = write (targetRig ("TEST RIG", { { "slOn", 1.0f } }, -1, 2));
    EXPECT_EQ (noReverb.at ("slOn"), 0.0f);
}

TEST (RigWriter, GateMakeUpFollowsTheVoiceBaseAndBassRigsLoopTheirEffects)
{
    // COMET DUST shares BASSMAN CRUNCH's voicing, whose gate is off; a rig of its own keeps its gate.
    ASSERT_EQ (voiceBaseName ("COMET DUST"), "BASSMAN CRUNCH");
    EXPECT_EQ (write (targetRig ("COMET DUST", { { "hzOn", 1.0f } })).at ("hzLegacy"), 0.0f);
    EXPECT_EQ (write (targetRig ("TEST RIG", { { "hzOn", 1.0f } })).at ("hzLegacy"), 1.0f);
    EXPECT_EQ (write (targetRig ("TEST RIG", { { "hzOn", 1.0f }, { "hzOn", 0.0f } })).at ("hzLegacy"), 0.0f);

    const struct
    {
        RigTargets targets;
        float fxLoop;
    } loops[] = {
        { { { "bassOn", 1.0f } }, 1.0f },
        { { { "bassOn", 1.0f }, { "fxLoop", 0.0f } }, 0.0f },
        { { { "bassOn", 1.0f }, { "bassOn", 0.0f } }, 0.0f },
        { { { "fxLoop", 1.0f } }, 1.0f },
        { {}, 0.0f },
    };
    for (const auto& c : loops)
        EXPECT_EQ (write (targetRig ("TEST RIG", c.targets)).at ("fxLoop"), c.fxLoop);

    // Every bass rig of the table runs its effects in the loop.
    for (int n = 0; n < (int) rigPresets().size(); ++n)
        if (isBassRig (n))
            EXPECT_EQ (write (rigPresets()[(size_t) n]).at ("fxLoop"), 1.0f) << rigPresets()[(size_t) n].name;
}
} // namespace rig_writer_test
