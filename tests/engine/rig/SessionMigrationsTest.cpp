// Older states brought up to date: the BINARY engine version, the ORBIT shimmer of older rigs, and
// the bass and keys modes older versions let run under the multi-capture amp.

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using vorn::VornProcessor;

namespace
{
void setPlain (VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float plain (const VornProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

juce::String lastEvent (VornProcessor& p)
{
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    return p.eventLog.isEmpty() ? juce::String() : p.eventLog[p.eventLog.size() - 1];
}
} // namespace

TEST (SessionMigrations, BinaryVersionFollowsTheStoredMarkerOrTheSwitch)
{
    auto& p = sharedProcessor();
    const struct
    {
        juce::var stored;
        bool binaryOn;
        int version;
    } cases[] = {
        { juce::var(), true, 1 }, { juce::var(), false, 2 }, { 1, false, 1 }, { 1, true, 1 },
        { 2, true, 2 },           { 7, false, 2 },           { std::numeric_limits<double>::quiet_NaN(), true, 2 },
    };
    for (const auto& c : cases)
    {
        p.adoptBinaryVersion (c.stored, c.binaryOn);
        EXPECT_EQ ((int) p.apvts.state["dbVer"], c.version) << c.stored.toString() << " " << c.binaryOn;
        EXPECT_EQ (p.binaryVersion.engine.load(), c.version);
    }
    p.adoptBinaryVersion (2, false);
}

TEST (SessionMigrations, MultiCaptureAmpLeavesBassKeysAndTheBassAmpBehind)
{
    VornProcessor p (false);
    keepEventsInMemory (p);

    // Bass mode under the multi-capture amp: guitar again, the cabinet bass mode replaced is back.
    setPlain (p, "anOn", 1.0f);
    setPlain (p, "bassOn", 1.0f);
    p.irPaths = { "", "" };
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plain (p, "bassOn"), 0.0f);
    EXPECT_TRUE (VornProcessor::isBuiltInCabIr (p.irPaths[0]) && p.irPaths[0].isNotEmpty());
    EXPECT_EQ (lastEvent (p).fromFirstOccurrenceOf ("|EVENT ", false, false),
               "1.76.42 migrate: RIZUVIRUR session/rig had BASS -> GUITAR / RIVAVOVORA underneath");

    // Keys alone: the cabinet is left alone.
    setPlain (p, "keysOn", 1.0f);
    p.clearIr (0);
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plain (p, "keysOn"), 0.0f);
    EXPECT_EQ (p.irPaths[0], "");
    EXPECT_TRUE (lastEvent (p).endsWith ("had KEYS -> GUITAR / RIVAVOVORA underneath"));

    // The bass amp under it becomes RIVAVOVORA.
    setPlain (p, "ampModel", 4.0f);
    setPlain (p, "keysOn", 1.0f);
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (juce::roundToInt (plain (p, "ampModel")), 2);
    EXPECT_TRUE (lastEvent (p).endsWith ("had KEYS DIVEZI DO -> GUITAR / RIVAVOVORA underneath"));

    // Nothing without the multi-capture amp, and nothing on chain B.
    const auto before = lastEvent (p);
    setPlain (p, "anOn", 0.0f);
    setPlain (p, "bassOn", 1.0f);
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plain (p, "bassOn"), 1.0f);
    setPlain (*p.chainB, "anOn", 1.0f);
    setPlain (*p.chainB, "bassOn", 1.0f);
    p.chainB->migrateRizuvirurBassLeak();
    EXPECT_EQ (plain (*p.chainB, "bassOn"), 1.0f);
    EXPECT_EQ (lastEvent (p), before);
}
