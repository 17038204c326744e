/*
 * Pins down the lookups over the factory rig table: name to number, bass or guitar, browse group
 * and order, base rig for an amp model, and the rig a variant takes its voicing from. Rigs are
 * identified by their position in rigPresets(), so the numbers expected here depend on the table
 * order, and inserting or moving a rig shifts them. Lookups that find nothing return -1, which has
 * to be checked before it is used as an index.
 */
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rig_catalog_test
{
namespace
{
// Keeps the order of the numbers given. They must lie inside the table, because operator[] does
// not check them.
std::vector<std::string> namesOf (const std::vector<int>& rigs)
{
    std::vector<std::string> names;
    for (const int n : rigs)
        names.emplace_back (vorn::rigPresets()[(size_t) n].name);
    return names;
}
} // namespace

TEST (RigCatalog, StartsOnBluesCrunch)
{
    EXPECT_EQ (vorn::startRigIndex(), 2);
}

// Retired names still lead to a rig, so CHUG - UNDERWATER finds number 61 although the table now
// calls that sound CHUG - DROWNING.
TEST (RigCatalog, FindsRigsByExactCurrentOrRetiredName)
{
    const std::pair<const char*, int> cases[] = {
        { "CHUGS", 0 },
        { "BLUES CRUNCH", 2 },
        { "ROCKABILLY TAPE ECHO", 86 },
        { "CHUG - DRAVIK'S FATSO", 63 },
        { "CHUG - CLASSIC TIGHT", 51 },
        { "CHUG - MODERN BITE", 53 },
        { "CHUG - IRON GRIND", 54 },
        { "CHUG - SALTY MIDS", 56 },
        { "CHUG - GATED STACCATO", 58 },
        { "CHUG - OCTAVE STACK", 59 },
        { "CHUG - HELIUM OCTAVE", 60 },
        { "CHUG - UNDERWATER", 61 },
        { "MODERN HIGH GAIN", 3 },
        { "chugs", -1 },             // names compare case-sensitively
        { "CHUGS ", -1 },            // and untrimmed
        { "chug - classic tight", -1 },
        { "", -1 },
        { "NO SUCH RIG", -1 },
    };
    for (const auto& [name, n] : cases)
        EXPECT_EQ (vorn::rigIndexByName (name), n) << name;

    // The renaming goes one way, from retired to current; a name that is already current gives an
    // empty result.
    EXPECT_EQ (vorn::renamedChugRig ("CHUG - UNDERWATER"), "CHUG - DROWNING");
    EXPECT_EQ (vorn::renamedChugRig ("CHUG - DROWNING"), "");
}

// What counts is the amp, not the name, which is why BASSMAN BASS is left out. The table runs from
// 0 to 86, and the numbers just outside it, -1 and 87, give false.
TEST (RigCatalog, BassRigsAreTheNineteenOnTheBassAmp)
{
    int bass = 0;
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        bass += vorn::isBassRig (n) ? 1 : 0;
    EXPECT_EQ (bass, 19);
    EXPECT_TRUE (vorn::isBassRig (17));    // BASS DI
    EXPECT_TRUE (vorn::isBassRig (41));    // BASS - DEEP BODY
    EXPECT_FALSE (vorn::isBassRig (16));   // BASSMAN BASS plays a capture
    EXPECT_FALSE (vorn::isBassRig (-1));
    EXPECT_FALSE (vorn::isBassRig (87));
}

TEST (RigCatalog, BrowseGroupsSplitTheTable)
{
    // Filled in ascending rig number, so the high-gain names below are expected in table order.
    // The group sizes 19, 21, 20 and 27 add up to the 87 rigs of the table, which leaves no rig
    // outside these four groups.
    std::map<int, std::vector<std::string>> groups;
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        groups[vorn::factoryRigGroup (n)].emplace_back (vorn::rigPresets()[(size_t) n].name);

    EXPECT_EQ (groups[vorn::rigGroupClean].size(), 19u);
    EXPECT_EQ (groups[vorn::rigGroupCrunch].size(), 21u);
    EXPECT_EQ (groups[vorn::rigGroupBass].size(), 20u);
    EXPECT_EQ (groups[vorn::rigGroupHighGain],
               (std::vector<std::string> { "CHUGS", "MODERN LEAD", "OCTAVE DOOM", "DIROD OVED OZI", "DJENT RIG 2 + VERB",
                                           "DUAL RIVAVOVORA + DOZO", "RIVAVOVORA LEAD", "METAL - BRUTAL V30",
                                           "METAL - DV-77 DJENT", "AMBIENT CHUG", "HIGH GAIN - OPEN AIR",
                                           "HARMONY LEAD - E MINOR", "CHUGS UP FRONT", "CHUG - TIGHT WAD",
                                           "CHUG - DEEP THUMP", "CHUG - GORILLA BITE", "CHUG - IRON BAR", "CHUG - CHUNKY",
                                           "CHUG - SALTED MIDS", "CHUG - SANDY CRUNCH", "CHUG - GATED CHUG",
                                           "CHUG - OCTAVE CHUG", "CHUG - HIGH OCTAVE", "CHUG - DROWNING",
                                           "CHUG - DRAVIK'S FATSO", "METAL - DEAD STAR BINARY", "EVENT HORIZON" }));
    EXPECT_EQ (vorn::factoryRigGroup (16), vorn::rigGroupBass);   // BASSMAN BASS by name
    // Numbers outside the table fall into the high-gain group, so this result does not show that a
    // rig exists.
    EXPECT_EQ (vorn::factoryRigGroup (-5), vorn::rigGroupHighGain);
    EXPECT_EQ (vorn::factoryRigGroup (87), vorn::rigGroupHighGain);
}

// Guitar rigs do not follow the table order: ROCKABILLY TAPE ECHO is number 86, the last, yet it
// is listed right after SLAPBACK SUNDAY. The category follows isBassRig rather than the browse
// group, so BASSMAN BASS appears among these 68 names. The 19 bass rigs stay in table order.
TEST (RigCatalog, BrowseOrderPlacesDerivedRigsBesideTheirKin)
{
    const std::vector<std::string> guitar {
        "CHUGS", "CLEAN SPARKLE", "BLUES CRUNCH", "MODERN LEAD",
        "AMBIENT CLEAN", "SHIMMER CLEAN", "AQUA CLEAN", "VIBE LEAD",
        "OCTAVE DOOM", "DIROD OVED OZI", "DJENT RIG 2 + VERB", "DUAL RIVAVOVORA + DOZO",
        "RIVAVOVORA LEAD", "TWIN CLEAN", "TWIN EDGE", "BASSMAN CRUNCH",
        "BASSMAN LEAD", "BASSMAN BASS", "METAL - BRUTAL V30", "METAL - DV-77 DJENT",
        "HARD ROCK - ROCKDRIVER", "AMBIENT CHUG", "COMPRESSED CLEAN", "DOUBLED CLEAN",
        "HIGH GAIN - OPEN AIR", "GLASS PING-PONG", "CRUNCH - DOUBLE TRACKED", "DREAM VIBE",
        "DOZO SINGING LEAD", "HARMONY LEAD - E MINOR", "DARK MATTER CLEAN", "MAGNETAR CRUNCH",
        "CHUGS UP FRONT", "CHUG - TIGHT WAD", "CHUG - DEEP THUMP", "CHUG - GORILLA BITE",
        "CHUG - IRON BAR", "CHUG - CHUNKY", "CHUG - SALTED MIDS", "CHUG - SANDY CRUNCH",
        "CHUG - GATED CHUG", "CHUG - OCTAVE CHUG", "CHUG - HIGH OCTAVE", "CHUG - DROWNING",
        "CLEAN CHUG - AMBIENT OCTAVE", "CHUG - DRAVIK'S FATSO", "METAL - DEAD STAR BINARY", "FX ONLY",
        "PICKIN' PARLOR", "SLAPBACK SUNDAY", "ROCKABILLY TAPE ECHO", "BRIGHT BITE",
        "OIL FIELD TWANG", "HONKY TONK CRUNCH", "MAIN STREET LEAD", "PORCH LIGHT BALLAD",
        "STEEL HORIZON", "RIVERBOAT TREMOLO", "HOT CHICKEN SOLO", "CHIME TOWN",
        "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY", "COMET DUST",
        "EVENT HORIZON", "ION STORM", "IIC+ RHYTHM", "IIC+ LEAD",
    };
    EXPECT_EQ (namesOf (vorn::factoryRigsInCategory (false)), guitar);

    std::vector<int> bassInTableOrder;
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        if (vorn::isBassRig (n))
            bassInTableOrder.push_back (n);
    EXPECT_EQ (vorn::factoryRigsInCategory (true), bassInTableOrder);
}

TEST (RigCatalog, BaseRigForEachAmpModel)
{
    // The preferred TWIN CLEAN, BRIGHT BITE and CHUGS are passed over: the first two play a
    // capture, CHUGS sets no amp model. The CAPTURE amp has no base rig.
    const std::pair<int, int> cases[] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, -1 }, { 4, 33 }, { 5, -1 } };
    for (const auto& [amp, rig] : cases)
        EXPECT_EQ (vorn::baseRigForAmp (amp), rig) << "amp " << amp;
}

TEST (RigCatalog, VariantsTakeTheirVoicingFromTheirBaseRig)
{
    // Variant to base, for example rig 78 to rig 1. The same relation decides which decay and size
    // applyRig stores as the reverb reference, so changing a pair also changes those properties.
    const std::map<int, int> variants { { 76, 14 }, { 77, 21 }, { 78, 1 } };
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
    {
        const auto it = variants.find (n);
        EXPECT_EQ (vorn::voiceBaseIndex (n), it == variants.end() ? -1 : it->second) << "rig " << n;
    }
    EXPECT_EQ (vorn::voiceBaseIndex (-1), -1);
    EXPECT_EQ (vorn::voiceBaseIndex (87), -1);
    // By name the fallback is the name itself, not -1: TWIN CLEAN has no base and comes back as it
    // is, and so does "ion storm", which matches no rig because case counts.
    EXPECT_EQ (vorn::voiceBaseName ("ION STORM"), "CLEAN SPARKLE");
    EXPECT_EQ (vorn::voiceBaseName ("TWIN CLEAN"), "TWIN CLEAN");
    EXPECT_EQ (vorn::voiceBaseName ("ion storm"), "ion storm");
}
} // namespace rig_catalog_test
