/*
 * Pins two tables of rig data, so that an edit to either must be made here too. The base rig is
 * checked field by field, with no processor involved. The exact list holds normalised values,
 * which mean nothing without the parameter layout, so its two tests read the layout from the
 * shared processor: one for order and coverage, one to turn values back into plain units. Neither
 * sets a parameter.
 */
#include "engine/VornProcessor.h"
#include "engine/factory/BaseRig.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace base_rig_test
{
namespace
{
// The parameter must derive from AudioProcessorParameterWithID, as the plain base type carries no
// string ID.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
}
} // namespace

TEST (BaseRig, IsTheRivavovoraLayerWithTheDefaultCabAndNoFiles)
{
    const auto& rig = vorn::baseRig();
    // Equal addresses mean that both calls return one shared object, not a copy built per call.
    EXPECT_EQ (&rig, &vorn::baseRig());
    EXPECT_STREQ (rig.name, "v1.44 DEFAULT (PALM CHUG) base");
    EXPECT_EQ (rig.tlPreset, -1);
    EXPECT_EQ (rig.slPreset, 8);
    EXPECT_TRUE (rig.defaultCab);
    EXPECT_EQ (rig.capture, nullptr);
    EXPECT_EQ (rig.pedalCapture, nullptr);
    EXPECT_EQ (rig.mic1Ir, nullptr);
    EXPECT_EQ (rig.mic2Ir, nullptr);
    EXPECT_EQ (rig.exact, nullptr);

    // An assertion, because front() and back() below are undefined on an empty list.
    ASSERT_EQ (rig.targets.size(), 27u);
    EXPECT_STREQ (rig.targets.front().first, "outGain");
    EXPECT_EQ (rig.targets.front().second, -5.0f);
    EXPECT_STREQ (rig.targets.back().first, "ampPresence");
    int capturePedalsOff = 0;
    for (const auto& [id, value] : rig.targets)
    {
        if (std::strcmp (id, "ampModel") == 0)
        {
            EXPECT_EQ (value, 2.0f);
        }
        // A "pcap" target with any other value is passed over here and shows up only as a count
        // short of 4.
        if (std::strncmp (id, "pcap", 4) == 0 && value == 0.0f)
            ++capturePedalsOff;
    }
    EXPECT_EQ (capturePedalsOff, 4);
}

TEST (DefaultRigExact, Holds193PairsOverTheFirst205ParametersInLayoutOrder)
{
    const auto& list = vorn::defaultRigExact();
    EXPECT_EQ (&list, &vorn::defaultRigExact());
    ASSERT_EQ (list.size(), 193u);

    const auto& params = sharedProcessor().getParameters();
    std::set<juce::String> listed;
    // Starts at -1 so that position 0 passes the strict comparison.
    int lastPosition = -1;
    for (const auto& [id, value] : list)
    {
        int position = -1;
        for (int i = 0; i < params.size(); ++i)
            if (idOf (params[i]) == id)
                position = i;
        ASSERT_GE (position, 0) << id;
        // Strictly greater also rules out duplicates: an ID listed twice finds the same position
        // again, and 5 > 5 fails.
        EXPECT_GT (position, lastPosition) << id << " is out of layout order";
        EXPECT_LT (position, 205) << id;
        EXPECT_GE (value, 0.0f) << id;
        EXPECT_LE (value, 1.0f) << id;
        lastPosition = position;
        listed.insert (id);
    }

    // The first 205 parameters that the default rig leaves to the defaults layer.
    const std::set<juce::String> left { "lpLevel", "mtOn", "mtGroove", "mtVol", "ppSpeed", "ppVol", "tunerOn",
                                        "tunerMute", "tunerRef", "cpDeep", "ecScoop", "ampOn" };
    // The two memberships must differ: a parameter in both sets fails, and so does one in neither.
    // The 12 names left out and the 193 listed make up the 205.
    for (int i = 0; i < 205; ++i)
        EXPECT_NE (listed.count (idOf (params[i])) > 0, left.count (idOf (params[i])) > 0) << idOf (params[i]);
}

// The list holds normalised values, so a skew or range change in the layout would move the sound
// of every CHUGS rig: each value must still come out as the plain value it was taken from.
TEST (DefaultRigExact, NormalisedValuesComeOutAsTheDefaultSound)
{
    struct Case
    {
        const char* id;
        float plain;
        // In the parameter's plain units. The bound is inclusive, so 0 demands an exact match,
        // while 9500 with 1 accepts 9499 to 9501.
        float tolerance;
    };
    // These are not the base rig's targets: ampModel is 3 here and 2 there, outGain 2.3 here and
    // -5 there.
    const Case cases[] = {
        { "inGain", 6.2f, 0.01f },   { "inCal", 12.0f, 0.01f },    { "oversample", 1.0f, 0.0f },
        { "gateThresh", -70.0f, 0.01f }, { "outGain", 2.3f, 0.01f }, { "aLevel", 0.0f, 0.01f },
        { "aPan", -1.0f, 0.0f },     { "dbSpread", 14.0f, 0.01f }, { "dbWidth", 100.0f, 0.0f },
        { "bxXover", 120.0f, 0.01f }, { "mgMode", 1.0f, 0.0f },     { "ampModel", 3.0f, 0.0f },
        { "ampTreble", 3.7374f, 0.001f }, { "ampPresence", 3.9504f, 0.001f }, { "capQuality", 1.0f, 0.0f },
        { "mic1Level", 0.0f, 0.01f }, { "mic1Pan", -1.0f, 0.0f },  { "mic1Align", 0.0f, 0.001f },
        { "mic2Level", -2.0f, 0.01f }, { "mic2Pan", 1.0f, 0.0f },  { "eq3", 3.2f, 0.01f },
        { "eq5", 1.9f, 0.01f },      { "eq6", 2.8f, 0.01f },       { "eqHpf", 20.0f, 0.01f },
        { "eqLpf", 20000.0f, 0.5f }, { "tlOn", 0.0f, 0.0f },        { "tlTime", 375.0f, 0.5f },
        { "tlNote", 6.0f, 0.0f },    { "tlHiCut", 9500.0f, 1.0f }, { "tlLoCut", 36.0f, 0.05f },
        { "slOn", 1.0f, 0.0f },      { "slAlgo", 0.0f, 0.0f },      { "slDecay", 6.0f, 0.01f },
        { "slPre", 30.0f, 0.01f },   { "vlKey", 4.0f, 0.0f },       { "vlScale", 1.0f, 0.0f },
        { "v1Step", 2.0f, 0.0f },    { "v1Pan", -0.45f, 0.001f },   { "v2Step", 4.0f, 0.0f },
        { "v3Step", 7.0f, 0.0f },    { "v4Step", -7.0f, 0.0f },     { "v2Pan", 0.45f, 0.001f },
        { "qbFreq", 2.0f, 0.0f },    { "qbChannel", 1.0f, 0.0f },   { "dbSpr2", 12.0f, 0.01f },
        { "tlWidth", 100.0f, 0.0f },
    };

    auto& processor = sharedProcessor();
    const auto& list = vorn::defaultRigExact();
    for (const auto& c : cases)
    {
        const auto it = std::find_if (list.begin(), list.end(), [&] (const auto& pair) { return std::strcmp (pair.first, c.id) == 0; });
        // Stops the test before the end iterator could be dereferenced below.
        ASSERT_NE (it, list.end()) << c.id;
        auto* p = processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (it->second), c.plain, c.tolerance) << c.id;
    }
}
} // namespace base_rig_test
