/*
 * Checks what applying a rig, a factory preset, does to a processor's parameters and to the
 * properties of its state tree. A test builds its own LayoutProcessor, often puts known values in
 * first, applies a rig to chain A or B (the bool argument, true for B), then reads parameters back
 * with plain() and properties with property(). HostEventLog records the begin, value and end
 * events, PropertyLog the property changes. Both have to be constructed after the set-up steps, or
 * those would be logged too.
 */
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/factory/RigPresets.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rig_apply_test
{
using namespace vorn;

namespace
{
/** Counts the property changes of a state tree. */
struct PropertyLog : juce::ValueTree::Listener
{
    // JUCE ties a listener to the ValueTree object it is added to, not to the data behind it, so
    // it is registered on the member, which lives as long as the log.
    explicit PropertyLog (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~PropertyLog() override { tree.removeListener (this); }
    // JUCE calls this when a property takes a different value or is removed, but not when it is
    // set again to the same value and type. An empty log therefore means that nothing changed,
    // while clearing a value and then setting it anew counts twice.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { changes.add (p.toString()); }
    juce::ValueTree tree;
    juce::StringArray changes;
};

void setPlain (LayoutProcessor& p, const char* id, float plain)
{
    auto* param = p.state.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// The cast comes before the subtraction, so an empty table gives -1 and loops up to lastRig() do
// not run.
int lastRig()
{
    return (int) rigPresets().size() - 1;
}

// An absent property comes back as a void var, which converts to 0.0. Where presence matters, the
// tests ask hasProperty instead.
double property (LayoutProcessor& p, const char* id)
{
    return (double) p.state.state.getProperty (id);
}
} // namespace

TEST (RigApply, DefaultsLeaveOutThePlayersSetUpAndOnChainBWhatItShares)
{
    LayoutProcessor p;
    const auto a = defaultTargets (p.state, false);
    const auto b = defaultTargets (p.state, true);
    EXPECT_EQ (a.size(), 406u);
    EXPECT_EQ (b.size(), 396u);
    for (const auto& [id, value] : a)
    {
        EXPECT_FALSE (isPresetGlobal (id)) << id;
        auto* param = p.state.getParameter (id);
        EXPECT_EQ (value, param->convertFrom0to1 (param->getDefaultValue())) << id;
    }
    for (const auto& [id, value] : b)
        EXPECT_FALSE (isChainBForced (id)) << id;
}

TEST (RigApply, PlainTargetsChangeOnlyWhatDiffersEachInAGesture)
{
    LayoutProcessor p;
    HostEventLog log (p);
    const float gain = p.plain ("ampGain");
    // Four outcomes in one call: ampGain already has its value and is skipped, noSuchParam matches
    // no parameter and is ignored, gateThresh is written as given, and ampBass is written but
    // clamped from 99 to 10. The events come in id order, so ampBass precedes gateThresh although
    // it is listed last.
    applyPlainTargets (p.state, { { "ampGain", gain }, { "noSuchParam", 1.0f }, { "gateThresh", -50.0f },
                                  { "ampBass", 99.0f } });
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin ampBass", "value ampBass", "end ampBass",
                                                         "begin gateThresh", "value gateThresh", "end gateThresh" }));
    EXPECT_EQ (p.plain ("gateThresh"), -50.0f);
    EXPECT_EQ (p.plain ("ampBass"), 10.0f); // clamped into the range
}

// brightLegacyOff forces ampBright to 0 when ampModel rounds to 3 or when anOn is above 0.5. A
// model of 2.6 rounds to 3 and switches it off; an anOn of exactly 0.5 does not count as on. With
// neither condition met, the map must come back unchanged.
TEST (RigApply, BrightSwitchOffForCapturesAndTheMultiCaptureAmp)
{
    const struct
    {
        TargetMap map;
        bool off;
    } cases[] = {
        { { { "ampModel", 3.0f }, { "ampBright", 1.0f } }, true },
        { { { "ampModel", 3.0f } }, true },                          // inserted when absent
        { { { "ampModel", 2.6f }, { "ampBright", 1.0f } }, true },
        { { { "ampModel", 2.5f }, { "ampBright", 1.0f } }, false },  // halves round to even: 2
        { { { "ampModel", 3.5f }, { "ampBright", 1.0f } }, false },  // ... and 4
        { { { "ampModel", 2.0f }, { "anOn", 1.0f }, { "ampBright", 1.0f } }, true },
        { { { "anOn", 0.5f }, { "ampBright", 1.0f } }, false },
        { { { "ampBright", 1.0f } }, false },
    };
    for (const auto& c : cases)
    {
        auto map = c.map;
        brightLegacyOff (map);
        if (c.off)
            EXPECT_EQ (map.at ("ampBright"), 0.0f);
        else
            EXPECT_EQ (map, c.map);
    }
}

TEST (RigApply, RigNumbersOutsideTheTableApplyItsEnds)
{
    LayoutProcessor p;
    EXPECT_EQ (factoryRigTargets (p.state, -5, false), factoryRigTargets (p.state, 0, false));
    EXPECT_EQ (factoryRigTargets (p.state, 1000, false), factoryRigTargets (p.state, lastRig(), false));
    // Guards the two checks above, which would also pass if the rig number were ignored.
    EXPECT_NE (factoryRigTargets (p.state, 0, false), factoryRigTargets (p.state, 2, false));
}

TEST (RigApply, ApplyingTheSameRigAgainChangesNothing)
{
    for (bool chainB : { false, true })
        for (int n = 0; n <= lastRig(); ++n)
        {
            LayoutProcessor p;
            applyRig (p.state, n, chainB);
            // Both logs start after the first applyRig, so they hold only what the second one
            // does. The streamed front() is evaluated only if the expectation fails, when there is
            // an event to show.
            HostEventLog host (p);
            PropertyLog properties (p.state.state);
            applyRig (p.state, n, chainB);
            EXPECT_TRUE (host.events.empty()) << n << ": " << host.events.front();
            EXPECT_TRUE (properties.changes.isEmpty()) << n << ": " << properties.changes.joinIntoString (",");
        }

    // A rig after another passes its trim, tightness and balance straight to the rig's values.
    LayoutProcessor p;
    applyRig (p.state, 1, false);
    PropertyLog properties (p.state.state);
    applyRig (p.state, 2, false);
    // A rig that first reset lrTrim to 0 and then set its own value would log two changes. None at
    // all is fine too, since both rigs may hold the same value.
    for (const auto* once : { "rigTrimDb", "pmTight", "lrTrim" })
    {
        int changes = 0;
        for (const auto& changed : properties.changes)
            changes += changed == once ? 1 : 0;
        EXPECT_LE (changes, 1) << once;
    }
}

TEST (RigApply, EveryRigOnEitherChainKeepsThePlayersSetUpAndLandsItsValues)
{
    // The player's set-up, and on chain B what it shares, set away from their defaults.
    const struct
    {
        const char* id;
        float plain;
    } own[] = { { "tunerRef", 432.0f }, { "lpLevel", -6.0f }, { "mtVol", -20.0f }, { "inGain", 7.0f },
                { "oversample", 2.0f }, { "wmTrig", 1.0f }, { "transpose", 3.0f }, { "stereo", 0.0f } };
    for (bool chainB : { false, true })
    {
        for (int n = 0; n <= lastRig(); ++n)
        {
            LayoutProcessor p;
            for (const auto& o : own)
                setPlain (p, o.id, o.plain);
            p.state.state.setProperty ("rigDbOn", true, nullptr);
            const auto map = factoryRigTargets (p.state, n, chainB);
            applyRig (p.state, n, chainB);

            const juce::String rig (rigPresets()[(size_t) n].name);
            for (const auto& o : own)
            {
                const juce::String id (o.id);
                if (map.count (id) != 0)
                    continue; // the rig layer itself names it
                // A player's value stays for one of two reasons: the parameter is global,
                // whichever chain the rig goes to, or it is shared and the rig goes to chain B.
                // Otherwise it returns to its default, so transpose keeps its 3 on chain B but not
                // on chain A.
                const bool kept = isPresetGlobal (id) || (chainB && isChainBForced (id));
                auto* param = p.state.getParameter (id);
                const float expected = kept ? o.plain : param->convertFrom0to1 (param->getDefaultValue());
                EXPECT_EQ (p.plain (o.id), expected) << rig << " " << o.id << " chainB " << chainB;
            }
            EXPECT_FALSE (p.state.state.hasProperty ("rigDbOn")) << rig;
            EXPECT_EQ (p.state.state.hasProperty ("harmWarmth"), ! chainB) << rig;
            EXPECT_EQ (p.state.state.hasProperty ("soundV"), ! chainB) << rig;

            // Each value the map holds is what the parameter now plays.
            for (const auto& [id, plain] : map)
                if (auto* param = p.state.getParameter (id))
                    EXPECT_NEAR (param->getValue(), param->convertTo0to1 (plain), 1.0e-6f) << rig << " " << id;

            // Captures and the multi-capture amp play without the bright switch.
            if (std::nearbyint (p.plain ("ampModel")) == 3.0f || p.plain ("anOn") > 0.5f)
                EXPECT_EQ (p.plain ("ampBright"), 0.0f) << rig;
        }
    }
}

TEST (RigApply, LayersUnderATargetRigAndTheChainAProperties)
{
    LayoutProcessor p;
    // Where OCTAVE DOOM's own list is silent, the base rig's PULSAR switch and level survive while
    // its bass, presence and PULSAR tightness give way to the neutral amp and pedal; where the list
    // speaks, its last word stands.
    const int n = rigIndexByName ("OCTAVE DOOM");
    // The effect-version markers of an older state are set current: the one-time migrations of
    // that older state must leave the rig's values alone.
    const struct { const char* marker; double current; } markers[] = {
        { "anTrimV", 3.0 }, { "cabMatchV", 2.0 }, { "fxV", 2.0 }, { "fuzzV", 2.0 }, { "wmV", 2.0 }, { "soundV", 1.0 },
    };
    for (const auto& m : markers)
        p.state.state.setProperty (m.marker, 0, nullptr);
    applyRig (p.state, n, false);
    // Expects withoutTarget unless the rig's own list names the id. The loop runs on after a
    // match, so of several entries for one id the last one counts.
    const auto expectLayered = [&] (const char* id, float withoutTarget)
    {
        float expected = withoutTarget;
        for (const auto& [target, value] : rigPresets()[(size_t) n].targets)
            if (juce::String (target) == id)
                expected = value;
        EXPECT_FLOAT_EQ (p.plain (id), expected) << id;
    };
    expectLayered ("ampBass", 5.0f);
    expectLayered ("ampPresence", 5.0f);
    expectLayered ("puTight", 0.3f);
    expectLayered ("puOn", 1.0f);
    expectLayered ("puLevel", 0.7f);
    // Applied alone, the base rig leaves ptOn at 1 and pmTight at 4; under this target rig both
    // must end at 0.
    EXPECT_EQ (p.plain ("ptOn"), 0.0f);
    EXPECT_EQ (property (p, "pmTight"), 0.0);
    for (const auto& m : markers)
        EXPECT_EQ (property (p, m.marker), m.current) << m.marker;
    EXPECT_EQ ((bool) p.state.state["harmWarmth"], true);

    // CHUGS sets the bright switch with the capture amp; the correction wins.
    applyRig (p.state, rigIndexByName ("CHUGS"), false);
    EXPECT_EQ (p.plain ("ampModel"), 3.0f);
    EXPECT_EQ (p.plain ("ampBright"), 0.0f);
}

TEST (RigApply, ExactRigsClearTheStereoVoicingOfTheRigBefore)
{
    LayoutProcessor p;
    applyRig (p.state, rigIndexByName ("SHIMMER CLEAN"), false);
    // Confirms that the first rig left a trim to clear; without it the 0.0 expected after CHUGS
    // would prove nothing.
    EXPECT_EQ (property (p, "lrTrim"), 0.52);
    p.state.state.setProperty ("postOrder", "sd,sg,mi,mg", nullptr);
    p.state.state.setProperty ("pcapLite", "0", nullptr);
    applyRig (p.state, rigIndexByName ("CHUGS"), false);
    EXPECT_EQ (property (p, "lrTrim"), 0.0);
    EXPECT_EQ (p.state.state["postOrder"].toString(), "mg,mi,sg,sd");
    EXPECT_FALSE (p.state.state.hasProperty ("pcapLite"));
}

TEST (RigApply, ReverbReferenceIsTheVoiceBasesDecayAndSize)
{
    for (int n = 0; n <= lastRig(); ++n)
    {
        LayoutProcessor p;
        applyRig (p.state, n, false);
        // With no voice base (-1) the expected reference is the rig's own decay and size, read
        // here first. With one, as for rig 78 whose base is rig 1, the base is applied to a
        // second, fresh processor and its values replace them.
        const int base = voiceBaseIndex (n);
        float decay = p.plain ("slDecay"), size = p.plain ("slSize");
        if (base >= 0)
        {
            LayoutProcessor other;
            applyRig (other.state, base, false);
            decay = other.plain ("slDecay");
            size = other.plain ("slSize");
        }
        EXPECT_NEAR (property (p, "slRefDecay"), decay, 1.0e-3) << rigPresets()[(size_t) n].name;
        EXPECT_NEAR (property (p, "slRefSize"), size, 1.0e-4) << rigPresets()[(size_t) n].name;
    }

    // ION STORM plays dry but carries CLEAN SPARKLE's reverb as its reference.
    LayoutProcessor ion, sparkle;
    applyRig (ion.state, rigIndexByName ("ION STORM"), false);
    applyRig (sparkle.state, rigIndexByName ("CLEAN SPARKLE"), false);
    EXPECT_EQ (ion.plain ("slOn"), 0.0f);
    // The two decays must differ, or the equal references below could just as well have come from
    // ION STORM's own reverb.
    EXPECT_NE (ion.plain ("slDecay"), sparkle.plain ("slDecay"));
    EXPECT_EQ (property (ion, "slRefDecay"), property (sparkle, "slRefDecay"));
}

TEST (RigApply, BaseRigAloneKeepsItsTightnessAndSetsNoMarkers)
{
    for (bool chainB : { false, true })
    {
        LayoutProcessor p;
        p.state.state.setProperty ("rigDbOn", 1, nullptr);
        setPlain (p, "transpose", -2.0f);
        // Unlike applyRig, this keeps the base rig's ptOn and pmTight and writes neither the
        // version markers nor slRefDecay. Like applyRig, it removes rigDbOn, and it resets
        // transpose on chain A while leaving the player's value on chain B.
        applyBaseRig (p.state, chainB);
        EXPECT_EQ (p.plain ("ptOn"), 1.0f);
        EXPECT_EQ (p.plain ("ampModel"), 2.0f); // RIVAVOVORA
        EXPECT_EQ (p.plain ("ampBass"), 2.0f);
        EXPECT_EQ (p.plain ("transpose"), chainB ? -2.0f : 0.0f);
        EXPECT_EQ (property (p, "pmTight"), 4.0);
        EXPECT_FLOAT_EQ ((float) property (p, "rigTrimDb"), -1.66f);
        EXPECT_EQ (property (p, "hgVoice"), 0.0);
        EXPECT_EQ (property (p, "matchDb"), 0.0);
        EXPECT_FALSE (p.state.state.hasProperty ("rigDbOn"));
        for (const auto* marker : { "harmWarmth", "anTrimV", "cabMatchV", "fxV", "fuzzV", "wmV", "soundV", "slRefDecay" })
            EXPECT_FALSE (p.state.state.hasProperty (marker)) << marker;
    }
}
} // namespace rig_apply_test
