// Older states brought up to date: the BINARY engine version, the ORBIT shimmer of older rigs, and
// the bass and keys modes older versions let run under the multi-capture amp; and the capture
// files a factory rig's session may keep.

#include "engine/factory/RigPresets.h"
#include "engine/rig/SessionMigrations.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace session_migrations_test
{
using vorn::VornProcessor;

namespace
{
// Takes the lock that guards the log while it reads. An empty log gives an empty string instead of
// reading index -1.
juce::String lastEvent (VornProcessor& p)
{
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    return p.eventLog.isEmpty() ? juce::String() : p.eventLog[p.eventLog.size() - 1];
}
} // namespace

// A stored marker goes before the switch: 1 stays 1 even with the switch off, while 7 and NaN
// become 2. When nothing is stored the switch decides: on gives 1, off gives 2.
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

// The steps run one after another on the same processor: each migration switches a mode off, so
// the next step must set it again. The processor is the test's own, so these modes don't reach
// other tests.
TEST (SessionMigrations, MultiCaptureAmpLeavesBassKeysAndTheBassAmpBehind)
{
    VornProcessor p (false);
    keepEventsInMemory (p);

    // Bass mode under the multi-capture amp: guitar again, the cabinet bass mode replaced is back.
    setPlainValue (p, "anOn", 1.0f);
    setPlainValue (p, "bassOn", 1.0f);
    // Both paths start empty, so a built-in cabinet in slot 0 can only come from the migration.
    p.irPaths = { "", "" };
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plainValue (p, "bassOn"), 0.0f);
    EXPECT_TRUE (VornProcessor::isBuiltInCabIr (p.irPaths[0]) && p.irPaths[0].isNotEmpty());
    EXPECT_EQ (lastEvent (p).fromFirstOccurrenceOf ("|EVENT ", false, false),
               "1.76.42 migrate: RIZUVIRUR session/rig had BASS -> GUITAR / RIVAVOVORA underneath");

    // Keys alone: the cabinet is left alone.
    setPlainValue (p, "keysOn", 1.0f);
    // An empty slot shows that keys alone bring no cabinet back: the path is still empty
    // afterwards, unlike in the bass step.
    p.clearIr (0);
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plainValue (p, "keysOn"), 0.0f);
    EXPECT_EQ (p.irPaths[0], "");
    EXPECT_TRUE (lastEvent (p).endsWith ("had KEYS -> GUITAR / RIVAVOVORA underneath"));

    // The bass amp under it becomes RIVAVOVORA.
    setPlainValue (p, "ampModel", 4.0f);
    setPlainValue (p, "keysOn", 1.0f);
    p.migrateRizuvirurBassLeak();
    // Model 4 becomes 2, and the message names both the keys mode and the amp. Rounding takes out
    // what the trip through the 0 to 1 range may add.
    EXPECT_EQ (juce::roundToInt (plainValue (p, "ampModel")), 2);
    EXPECT_TRUE (lastEvent (p).endsWith ("had KEYS DIVEZI DO -> GUITAR / RIVAVOVORA underneath"));

    // Nothing without the multi-capture amp, and nothing on chain B.
    const auto before = lastEvent (p);
    setPlainValue (p, "anOn", 0.0f);
    setPlainValue (p, "bassOn", 1.0f);
    p.migrateRizuvirurBassLeak();
    EXPECT_EQ (plainValue (p, "bassOn"), 1.0f);
    // Chain B has both switches on, the same state that was migrated on the main processor above,
    // so here it is being chain B that holds the migration back.
    setPlainValue (*p.chainB, "anOn", 1.0f);
    setPlainValue (*p.chainB, "bassOn", 1.0f);
    p.chainB->migrateRizuvirurBassLeak();
    EXPECT_EQ (plainValue (*p.chainB, "bassOn"), 1.0f);
    EXPECT_EQ (lastEvent (p), before);
}

namespace
{
/** A restored tree with the given properties and PARAM children (id, value as stored text). */
juce::ValueTree treeWith (std::initializer_list<std::pair<const char*, juce::var>> properties,
                          std::initializer_list<std::pair<const char*, const char*>> params)
{
    juce::ValueTree tree ("VORN");
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    for (const auto& [id, value] : params)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

// Returns the text as it stands, so a "1" left alone and a "0.0" written by the migration can be
// told apart. A missing parameter gives "absent", which differs from an empty value.
juce::String paramText (const juce::ValueTree& tree, const char* id)
{
    const auto param = tree.getChildWithProperty ("id", id);
    return param.isValid() ? param["value"].toString() : juce::String ("absent");
}
} // namespace

// The tree already has what the migration would otherwise add, such as transpose and quClassic, so
// brightV is the one difference allowed.
TEST (SessionMigrations, ACurrentTreeOnlyGetsItsBrightMarker)
{
    auto tree = treeWith ({ { "quClassic", false }, { "soundV", 1 }, { "anTrimV", 3 }, { "fmtV", 3 } },
                          { { "ptOn", "1" }, { "transpose", "0" } });
    // A deep copy: a plain assignment would share the same data, and the tree would then be
    // compared with itself.
    auto before = tree.createCopy();
    vorn::SessionMigrations::migrateTree (tree);
    before.setProperty ("brightV", 2, nullptr);
    EXPECT_TRUE (tree.isEquivalentTo (before));
}

// Without soundV, the first four markers are 1, or 2 when both wmMode and teqOn are there, and
// soundV is written as 0. A stored soundV leaves these four unset, and a missing anTrimV becomes 2
// instead of 1.
TEST (SessionMigrations, MarkersOfOlderSessions)
{
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        const char* markers; // cabMatchV fxV wmV fuzzV anTrimV harmWarmth soundV
    } cases[] = {
        { "no soundV, no wah mode, no tone EQ", treeWith ({}, {}), "1 1 1 1 1 0 0" },
        { "no soundV, both", treeWith ({}, { { "wmMode", "0" }, { "teqOn", "0" } }), "2 2 2 2 1 0 0" },
        { "brightV with the multi-capture amp keeps the warmth unset", treeWith ({ { "brightV", 1 } }, { { "anOn", "0" } }),
          "1 1 1 1 1 - 0" },
        { "soundV without anTrimV", treeWith ({ { "soundV", 1 } }, {}), "- - - - 2 - 1" },
    };
    for (const auto& c : cases)
    {
        // The table is const, but a ValueTree is a handle to shared data, so migrating c.tree
        // itself would alter the table.
        auto tree = c.tree.createCopy();
        vorn::SessionMigrations::migrateTree (tree);
        juce::StringArray got;
        // The keys stand in the order of the markers column. A dash means the property is absent,
        // which a plain cast would turn into 0.
        for (auto* key : { "cabMatchV", "fxV", "wmV", "fuzzV", "anTrimV", "harmWarmth", "soundV" })
            got.add (tree.hasProperty (key) ? juce::String ((int) tree[key]) : juce::String ("-"));
        EXPECT_EQ (got.joinIntoString (" "), c.markers) << c.what;
        EXPECT_EQ ((int) tree["brightV"], 2);
    }
}

// cabSpk2 comes from a retired parameter only if it isn't there itself: cabSpeaker 12 gives 6, but
// a stored cabSpk2 of 2 stays. With both retired ones present, cabSpeaker goes before cabSpk. Odd
// values of cabSpk such as nan and -2 give 0. ampBright is cleared for ampModel 3 or with anOn
// set, unless brightV is already 2.
TEST (SessionMigrations, RetiredAndMissingParametersOfOlderSessions)
{
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        const char* id;
        const char* expected;
    } cases[] = {
        { "speaker 12", treeWith ({}, { { "cabSpeaker", "12" } }), "cabSpk2", "6" },
        { "speaker 3", treeWith ({}, { { "cabSpeaker", "3" } }), "cabSpk2", "0" },
        { "speaker kept", treeWith ({}, { { "cabSpeaker", "12" }, { "cabSpk2", "2" } }), "cabSpk2", "2" },
        { "spk 8", treeWith ({}, { { "cabSpk", "8" } }), "cabSpk2", "7" },
        { "spk 7", treeWith ({}, { { "cabSpk", "7" } }), "cabSpk2", "0" },
        { "spk 9", treeWith ({}, { { "cabSpk", "9" } }), "cabSpk2", "6" },
        { "spk -2", treeWith ({}, { { "cabSpk", "-2" } }), "cabSpk2", "0" },
        { "spk nan", treeWith ({}, { { "cabSpk", "nan" } }), "cabSpk2", "0" },
        { "speaker decides", treeWith ({}, { { "cabSpeaker", "1" }, { "cabSpk", "4" } }), "cabSpk2", "5" },
        { "retired gone", treeWith ({}, { { "cabSpeaker", "1" }, { "cabSpk", "4" } }), "cabSpk", "absent" },
        { "level -1", treeWith ({}, { { "auLevel", "-1" } }), "auLevel", "50.0" },
        { "level 0", treeWith ({}, { { "auLevel", "0" } }), "auLevel", "0" },
        { "transpose added", treeWith ({}, {}), "transpose", "0" },
        { "bright capture", treeWith ({}, { { "ampBright", "1" }, { "ampModel", "3" } }), "ampBright", "0.0" },
        { "bright multi-capture", treeWith ({}, { { "ampBright", "1" }, { "anOn", "1" } }), "ampBright", "0.0" },
        { "bright built-in", treeWith ({}, { { "ampBright", "1" }, { "ampModel", "2" } }), "ampBright", "1" },
        { "bright current", treeWith ({ { "brightV", 2 } }, { { "ampBright", "1" }, { "ampModel", "3" } }), "ampBright", "1" },
    };
    for (const auto& c : cases)
    {
        auto tree = c.tree.createCopy();
        vorn::SessionMigrations::migrateTree (tree);
        EXPECT_EQ (paramText (tree, c.id), c.expected) << c.what;
    }

    // The classic octave voicing for the factory OCTAVE DOOM only.
    for (const auto& [kind, classic] : { std::pair { "factory", true }, std::pair { "user", false } })
    {
        auto tree = treeWith ({ { "rigKind", kind }, { "rigName", "OCTAVE DOOM" } }, {});
        vorn::SessionMigrations::migrateTree (tree);
        // A missing quClassic also reads as false, so the user case holds whether the property is
        // absent or written as false.
        EXPECT_EQ ((bool) tree["quClassic"], classic) << kind;
    }
}

namespace
{
const vorn::RigPreset& factoryRig (const char* name)
{
    for (const auto& rig : vorn::rigPresets())
        if (juce::String::fromUTF8 (rig.name) == name)
            return rig;
    ADD_FAILURE() << name;
    return vorn::rigPresets().front();
}

juce::String fileNameOf (const char* path)
{
    return juce::String::fromUTF8 (path).fromLastOccurrenceOf ("/", false, false);
}

/** Copies of a small test capture under the names a case asks for, made once each. */
struct NamedCaptures
{
    cabtest::TempDir dir;
    juce::File operator() (const juce::String& name) const
    {
        // Every name holds the same bytes, so a check can tell these captures apart by file name
        // alone. A file made earlier is used again, since several cases share a name.
        const auto file = dir.dir.getChildFile (name);
        if (! file.existsAsFile())
            juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam").copyFileTo (file);
        return file;
    }
};
} // namespace

// Each case sets the rig's kind, name and edited flag, loads captures, runs the check and notes
// what is left. An unedited factory rig keeps its own amp capture, and its own pedal capture in
// slot 0; an edited one loses just the pedal captures of other factory rigs; a user rig or an
// unknown name loses nothing.
TEST (SessionMigrations, FactoryRigSessionKeepsOnlyItsOwnCaptures)
{
    auto& p = sharedProcessor();
    NamedCaptures captures;
    // NASHVILLE SESSION LEAD brings a pedal capture, ARENA COUNTRY another one, CHUGS none.
    const auto ownPedal = fileNameOf (factoryRig ("NASHVILLE SESSION LEAD").pedalCapture);
    const auto otherPedal = fileNameOf (factoryRig ("ARENA COUNTRY").pedalCapture);
    const auto nashvilleAmp = fileNameOf (factoryRig ("NASHVILLE SESSION LEAD").capture);
    const auto chugsAmp = fileNameOf (factoryRig ("CHUGS").capture);
    // The cases below rely on these facts of the factory list. If the list changes, the test stops
    // here instead of failing in a case that no longer means anything.
    ASSERT_EQ (factoryRig ("CHUGS").pedalCapture, nullptr);
    ASSERT_NE (ownPedal, otherPedal);
    // lookAlike ends with the full name of the rig's own file, so a comparison of endings would
    // wrongly keep it.
    const juce::String mine ("Mine.nam"), lookAlike ("Old " + ownPedal);

    // How to read kept: in the edited "11101" the amp capture and the player's two pedal captures
    // stay, slot 2 goes because it is another rig's, and slot 3 stays because it is this rig's
    // own. In the unedited "10000" even the own capture in slot 2 goes, since only slot 0 may hold
    // it.
    const struct
    {
        const char* what;
        const char* kind;
        const char* rig;
        bool edited;
        juce::String amp;
        std::array<juce::String, 4> slots; // empty: nothing loaded
        const char* kept;                  // amp, then slots 0..3: 1 kept, 0 cleared, - empty
    } cases[] = {
        { "unedited keeps its own files", "factory", "NASHVILLE SESSION LEAD", false, nashvilleAmp, { ownPedal, "", "", "" }, "11---" },
        { "unedited loses another rig's pedal capture and every further slot", "factory", "NASHVILLE SESSION LEAD", false,
          nashvilleAmp, { otherPedal, mine, ownPedal, mine }, "10000" },
        { "unedited loses the player's pedal capture in slot 0", "factory", "NASHVILLE SESSION LEAD", false, nashvilleAmp,
          { mine, "", "", "" }, "10---" },
        { "unedited loses a capture only named like its own", "factory", "NASHVILLE SESSION LEAD", false, nashvilleAmp,
          { lookAlike, "", "", "" }, "10---" },
        { "unedited loses an amp capture not its own", "factory", "NASHVILLE SESSION LEAD", false, chugsAmp, { "", "", "", "" },
          "0----" },
        { "unedited loses the player's amp capture", "", "NASHVILLE SESSION LEAD", false, mine, { "", "", "", "" }, "0----" },
        { "edited keeps the player's captures and only loses other rigs' pedal captures", "factory",
          "NASHVILLE SESSION LEAD", true, chugsAmp, { mine, mine, otherPedal, ownPedal }, "11101" },
        { "edited loses another rig's pedal capture in slot 0", "factory", "NASHVILLE SESSION LEAD", true, nashvilleAmp,
          { otherPedal, "", "", "" }, "10---" },
        { "unedited rig without a pedal capture keeps none", "factory", "CHUGS", false, chugsAmp, { mine, "", "", "" }, "10---" },
        { "edited rig without a pedal capture loses the factory ones", "factory", "CHUGS", true, mine,
          { ownPedal, mine, otherPedal, "" }, "1010-" },
        { "a user rig keeps everything", "user", "NASHVILLE SESSION LEAD", false, chugsAmp,
          { otherPedal, mine, otherPedal, mine }, "11111" },
        { "the old default is CHUGS: its capture stays", "factory", "RIVAVOVORA DEFAULT", false, chugsAmp,
          { ownPedal, "", "", "" }, "10---" },
        { "the old default is CHUGS: another capture goes", "factory", "RIVAVOVORA DEFAULT", false, nashvilleAmp,
          { "", "", "", "" }, "0----" },
        { "the older default name too", "factory", "DEFAULT (PALM CHUG)", false, nashvilleAmp, { "", "", "", "" }, "0----" },
        { "a rig name no factory rig has changes nothing", "factory", "NO SUCH RIG", false, mine,
          { otherPedal, mine, "", "" }, "111--" },
    };
    for (const auto& c : cases)
    {
        p.apvts.state.setProperty ("rigKind", c.kind, nullptr);
        p.apvts.state.setProperty ("rigName", c.rig, nullptr);
        p.apvts.state.setProperty ("rigEdited", c.edited, nullptr);
        ASSERT_EQ (p.loadAmpCapture (captures (c.amp), true), "") << c.what;
        for (int n = 0; n < 4; ++n)
        {
            const auto& name = c.slots[(size_t) n];
            if (name.isNotEmpty())
            {
                ASSERT_EQ (p.loadPedalCapture (n, captures (name)), "") << c.what;
                // Switched on so that a 0 read after the check must be the check's work. The
                // parameters count from 1: slot 0 has pcap1On.
                p.apvts.getParameter ("pcap" + juce::String (n + 1) + "On")->setValueNotifyingHost (1.0f);
            }
            else
            {
                // The processor keeps what the last case loaded, so an unused slot is emptied in
                // both places, the front slot and the file kept for it.
                p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].clear();
                p.pedalCaptureFiles[(size_t) n] = juce::File();
            }
        }

        vorn::SessionMigrations::checkFactoryRigFiles (p);

        juce::String kept (p.ampCapturePath == captures (c.amp).getFullPathName() ? "1" : "0");
        for (int n = 0; n < 4; ++n)
        {
            const auto& name = c.slots[(size_t) n];
            // A cleared slot holds an empty File, which equals no capture's path, so it counts as
            // 0.
            const bool has = p.pedalCaptureFiles[(size_t) n] == captures (name);
            kept << (name.isEmpty() ? "-" : has ? "1" : "0");
            if (name.isNotEmpty() && ! has)
            {
                EXPECT_EQ (plainValue (p, ("pcap" + juce::String (n + 1) + "On").toRawUTF8()), 0.0f) << c.what << " " << n;
            }
        }
        EXPECT_EQ (kept, juce::String (c.kept)) << c.what;
    }

    // An edited rig's chain B loses other rigs' pedal captures too, and keeps the player's.
    auto& b = *p.chainB;
    // The rig's identity is set on the main processor alone, and the check called with that
    // processor must reach chain B's slots too.
    p.apvts.state.setProperty ("rigKind", "factory", nullptr);
    p.apvts.state.setProperty ("rigName", "NASHVILLE SESSION LEAD", nullptr);
    p.apvts.state.setProperty ("rigEdited", true, nullptr);
    ASSERT_EQ (b.loadPedalCapture (1, captures (otherPedal)), "");
    ASSERT_EQ (b.loadPedalCapture (2, captures (mine)), "");
    vorn::SessionMigrations::checkFactoryRigFiles (p);
    EXPECT_EQ (b.pedalCaptureFiles[1], juce::File());
    EXPECT_EQ (b.pedalCaptureFiles[2], captures (mine));
}
} // namespace session_migrations_test
