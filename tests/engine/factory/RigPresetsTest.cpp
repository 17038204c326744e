/*
 * Pins the factory rig table: its size, names and order, and what each kind of row carries. Exact
 * rigs point to one shared list and have no targets, the other written rigs bring their own
 * targets, and the last six are derived by withNov14Rigs(), which copies an anchor rig and appends
 * to its targets. An id may occur more than once in a target list, so the helpers tell the first
 * value from the last, which wins. Several tests address rows by index, so inserting or moving a
 * row means updating them.
 */
#include "engine/VornProcessor.h"
#include "engine/factory/BaseRig.h"
#include "engine/factory/RigPresets.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace rig_presets_test
{
namespace
{
using vorn::RigPreset;
using vorn::rigPresets;

// File names expected in the derived rigs, compared character for character, so a changed space or
// hyphen fails.
constexpr const char* kC8 = "Clean - Bassman Bright G2 (Dravik).nam";
constexpr const char* kC9 = "Edge - Twin Breakup G4 (Dravik).nam";
constexpr const char* kC11 = "Clean - Twin Vibrato Bright (Dravik).nam";
constexpr const char* kC14 = "Crunch - British 15W Top Boost (Orvin T).nam";
constexpr const char* kC15 = "Crunch - British 100W Crunch (Ando K).nam";
constexpr const char* kP1 = "Pedal - Gold Transparent OD Low Gain (Lasse M).nam";
constexpr const char* kP2 = "Pedal - Green Mini OD 5-5-5 (Brem S).nam";

// Building a std::string from null is undefined, so null gets a visible marker. Two nulls then
// compare equal, and a failure message stays readable.
std::string text (const char* s)
{
    return s == nullptr ? std::string ("<null>") : std::string (s);
}

// The result refers into the given vector, which must outlive it. An unknown name throws, which
// fails the test at once instead of letting it go on with some other rig.
const RigPreset& rigNamed (const std::vector<RigPreset>& rigs, const char* name)
{
    for (const auto& r : rigs)
        if (std::strcmp (r.name, name) == 0)
            return r;
    throw std::runtime_error (std::string ("no rig ") + name);
}

// In a derived rig this finds the anchor's value whenever the anchor sets the id. An absent id
// gives nullopt, which stays distinct from a target of 0.
std::optional<float> firstValue (const RigPreset& rig, const char* id)
{
    for (const auto& [key, value] : rig.targets)
        if (std::strcmp (key, id) == 0)
            return value;
    return std::nullopt;
}

// Runs through the whole list without stopping at a match, so an appended target replaces the
// copied one.
std::optional<float> lastValue (const RigPreset& rig, const char* id)
{
    std::optional<float> found;
    for (const auto& [key, value] : rig.targets)
        if (std::strcmp (key, id) == 0)
            found = value;
    return found;
}

// Ids are compared as text because equal ids may sit at different addresses; values must match
// exactly. An empty prefix matches any list, and the size check keeps the indexing in range.
bool startsWith (const vorn::RigTargets& list, const vorn::RigTargets& prefix)
{
    if (prefix.size() > list.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::strcmp (list[i].first, prefix[i].first) != 0 || list[i].second != prefix[i].second)
            return false;
    return true;
}

/** The 81 written rigs, as withNov14Rigs() receives them. */
std::vector<RigPreset> writtenRigs()
{
    // Rows 0 to 80, ending with IIC+ LEAD. They are copies, so a test can rename one without
    // touching the shared table.
    return { rigPresets().begin(), rigPresets().begin() + 81 };
}

// Starting at 81 gives just the derived rigs; a start at or past the end gives an empty list.
std::vector<std::string> namesFrom (const std::vector<RigPreset>& rigs, size_t first)
{
    std::vector<std::string> names;
    for (size_t i = first; i < rigs.size(); ++i)
        names.emplace_back (rigs[i].name);
    return names;
}
} // namespace

TEST (FactoryRigs, TableHas87UniquelyNamedRigsWithTheDerivedOnesLast)
{
    const auto& rigs = rigPresets();
    // Asserted, because the numbered rows below are read without a bounds check.
    ASSERT_EQ (rigs.size(), 87u);
    EXPECT_EQ (&rigs, &rigPresets()) << "every call returns the one table";

    std::set<std::string> names;
    // insert() reports false in second when the name is already in the set, so the message names
    // the duplicate.
    for (const auto& r : rigs)
        EXPECT_TRUE (names.insert (r.name).second) << r.name;

    const std::pair<int, const char*> numbered[] = {
        { 0, "CHUGS" }, { 2, "BLUES CRUNCH" }, { 33, "BASS - SVT CLEAN" }, { 62, "CLEAN CHUG - AMBIENT OCTAVE" },
        { 80, "IIC+ LEAD" }, { 81, "AQUA CLEAN" }, { 82, "CHIME TOWN" }, { 83, "BROWNFACE SOUL" },
        { 84, "NASHVILLE SESSION LEAD" }, { 85, "ARENA COUNTRY" }, { 86, "ROCKABILLY TAPE ECHO" },
    };
    for (const auto& [n, name] : numbered)
        EXPECT_STREQ (rigs[(size_t) n].name, name) << "rig " << n;
}

TEST (FactoryRigs, DerivedRigsCopyTheirAnchorAndAddTheirOwnTargets)
{
    struct Case
    {
        const char* name;
        const char* anchor;
        // Number of targets appended after the anchor's, not the length of the whole list.
        size_t extraTargets;
        const char* capture;
        const char* pedalCapture;
        int tlPreset, slPreset;
    };
    const Case cases[] = {
        { "AQUA CLEAN", "AMBIENT CLEAN", 28, nullptr, nullptr, 9, 7 },
        { "CHIME TOWN", "BRIGHT BITE", 14, kC14, nullptr, 0, 0 },
        { "BROWNFACE SOUL", "BRIGHT BITE", 19, kC9, nullptr, 0, 0 },  // names no capture: keeps the anchor's
        { "NASHVILLE SESSION LEAD", "HOT CHICKEN SOLO", 11, kC8, kP1, 0, 0 },
        { "ARENA COUNTRY", "HONKY TONK CRUNCH", 8, kC15, kP2, 0, 8 },
        { "ROCKABILLY TAPE ECHO", "SLAPBACK SUNDAY", 9, kC11, nullptr, 0, 5 },
    };
    const auto& rigs = rigPresets();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& rig = rigNamed (rigs, c.name);
        const auto& anchor = rigNamed (rigs, c.anchor);
        // Together the two checks show that the anchor's list stands unchanged at the front and
        // that exactly the stated number of targets follows it.
        EXPECT_EQ (rig.targets.size(), anchor.targets.size() + c.extraTargets);
        EXPECT_TRUE (startsWith (rig.targets, anchor.targets));
        EXPECT_EQ (text (rig.capture), text (c.capture));
        EXPECT_EQ (text (rig.pedalCapture), text (c.pedalCapture));
        EXPECT_EQ (rig.tlPreset, c.tlPreset);
        EXPECT_EQ (rig.slPreset, c.slPreset);
        // mic1Ir and defaultCab come over from the anchor, while the description has to be the
        // rig's own.
        EXPECT_EQ (text (rig.mic1Ir), text (anchor.mic1Ir));
        EXPECT_EQ (rig.defaultCab, anchor.defaultCab);
        EXPECT_STRNE (rig.description, anchor.description);
    }

    // The added targets come after the anchor's, so they win.
    const auto& aqua = rigNamed (rigs, "AQUA CLEAN");
    EXPECT_EQ (lastValue (aqua, "eqHpf"), 160.0f);
    EXPECT_EQ (lastValue (aqua, "mic2Pos"), 0.0f);
    EXPECT_EQ (lastValue (aqua, "outGain"), 11.0f);
    // Both entries remain in the list: the anchor's 1 comes first and the appended 0 last.
    EXPECT_EQ (lastValue (rigNamed (rigs, "NASHVILLE SESSION LEAD"), "puOn"), 0.0f);
    EXPECT_EQ (firstValue (rigNamed (rigs, "NASHVILLE SESSION LEAD"), "puOn"), 1.0f);
}

TEST (FactoryRigs, OnlyTheTwoSessionRigsLoadAPedalCaptureAndOnlyTheDualRigTheDefaultCab)
{
    const auto& rigs = rigPresets();
    for (size_t n = 0; n < rigs.size(); ++n)
    {
        // Rows 84 and 85 are NASHVILLE SESSION LEAD and ARENA COUNTRY. Comparing against the
        // condition also fails when some other row gains a pedal capture.
        EXPECT_EQ (rigs[n].pedalCapture != nullptr, n == 84 || n == 85) << rigs[n].name;
        EXPECT_EQ (rigs[n].defaultCab, n == 10) << rigs[n].name;
        EXPECT_EQ (rigs[n].extra, nullptr) << rigs[n].name;
    }
}

TEST (FactoryRigs, ChugRigsAreWrittenFromTheExactDefaultListAlone)
{
    // Row 62, CLEAN CHUG - AMBIENT OCTAVE, is left out on purpose: it lies among the exact rigs
    // but is written from targets.
    const std::set<size_t> exactRows { 0, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63 };
    const auto& rigs = rigPresets();
    for (size_t n = 0; n < rigs.size(); ++n)
    {
        const bool exact = exactRows.count (n) > 0;
        // Compares addresses: exact rows must point to the one shared list, and an equal copy
        // would fail. The next check makes the two forms exclusive, since a row has targets
        // exactly when it has no such list.
        EXPECT_EQ (rigs[n].exact, exact ? &vorn::defaultRigExact() : nullptr) << rigs[n].name;
        EXPECT_EQ (rigs[n].targets.empty(), exact) << rigs[n].name;
    }
}

TEST (FactoryRigs, AmpModelsOfTheRowsAreWhatTheCatalogueAndTheBrowserRelyOn)
{
    const auto& rigs = rigPresets();
    int bass = 0;
    for (const auto& rig : rigs)
    {
        // A rig without an ampModel target yields nullopt, which is unequal to 4 and so counts as
        // not bass.
        const bool isBass = firstValue (rig, "ampModel") == 4.0f;
        bass += isBass ? 1 : 0;
        const std::string name (rig.name);
        // rfind() with position 0 is a starts-with test. BASS - SVT CLEAN counts as bass, while
        // BASSMAN CRUNCH shares the first four letters and must not.
        EXPECT_EQ (isBass, name.rfind ("BASS", 0) == 0 && name.rfind ("BASSMAN", 0) != 0) << name;
        if (isBass)
        {
            EXPECT_EQ (firstValue (rig, "bassOn"), 1.0f) << name;
        }
        // Exact rigs are skipped because their target list is empty and would give no ampModel.
        // The last value is read, as a derived rig may append its model after the anchor's.
        if (rig.capture != nullptr && rig.exact == nullptr)
        {
            EXPECT_EQ (lastValue (rig, "ampModel"), 3.0f) << name << " loads a capture";
        }
    }
    EXPECT_EQ (bass, 19);

    // ION STORM opens with CLEAN SPARKLE's list (VADUDA) and ends on DOZO.
    const auto& ion = rigNamed (rigs, "ION STORM");
    // The copied list sets ampModel to 0 and a later target sets it to 1, so code reading the
    // first entry and code reading the last see different models.
    EXPECT_TRUE (startsWith (ion.targets, rigNamed (rigs, "CLEAN SPARKLE").targets));
    EXPECT_EQ (firstValue (ion, "ampModel"), 0.0f);
    EXPECT_EQ (lastValue (ion, "ampModel"), 1.0f);
    for (const char* name : { "METAL - DEAD STAR BINARY", "EVENT HORIZON" })
        EXPECT_TRUE (startsWith (rigNamed (rigs, name).targets, rigNamed (rigs, "METAL - BRUTAL V30").targets)) << name;

    const auto& fxOnly = rigNamed (rigs, "FX ONLY");
    EXPECT_EQ (firstValue (fxOnly, "ampModel"), std::nullopt);
    EXPECT_EQ (lastValue (fxOnly, "ampOn"), 0.0f);
}

TEST (FactoryRigs, EveryTargetIsALegalPlainValueOfItsParameter)
{
    auto& processor = sharedProcessor();
    // A failed ASSERT_NE returns from the lambda alone, so an unknown id ends the check of that
    // rig before the null pointer is used, and the remaining rigs are still checked.
    auto check = [&] (const RigPreset& rig) {
        for (const auto& [id, value] : rig.targets)
        {
            auto* p = processor.apvts.getParameter (id);
            ASSERT_NE (p, nullptr) << rig.name << ": " << id;
            // A value off the range or the step would come back changed.
            EXPECT_NEAR (p->convertFrom0to1 (p->convertTo0to1 (value)), value, 1e-4f * std::max (1.0f, std::abs (value)))
                << rig.name << ": " << id;
        }
    };
    for (const auto& rig : rigPresets())
        check (rig);
    check (vorn::baseRig());
}

TEST (FactoryRigs, CopiesShareTextsAndFilesButOwnTheirTargets)
{
    const auto& original = rigPresets()[75];
    RigPreset copy = original;
    // On character pointers EXPECT_EQ compares addresses, so this shows that the copy shares the
    // text and not merely that it reads the same.
    EXPECT_EQ (copy.name, original.name);
    EXPECT_EQ (copy.capture, original.capture);
    copy.targets.clear();
    // Clearing the copy's targets must leave the 26 of row 75 in place, as the table is shared by
    // the other tests.
    EXPECT_EQ (original.targets.size(), 26u);

    const auto& chugs = rigPresets()[0];
    const RigPreset chugsCopy = chugs;
    EXPECT_EQ (chugsCopy.exact, chugs.exact);
}

TEST (FactoryRigs, AMissingAnchorDropsOnlyItsDerivedRigs)
{
    struct Case
    {
        const char* cutAnchor;
        std::vector<std::string> derived;
    };
    // Each row lists the derived rigs that should remain, in order. Cutting BRIGHT BITE costs two
    // of them, CHIME TOWN and BROWNFACE SOUL, because both copy it.
    const Case cases[] = {
        { nullptr, { "AQUA CLEAN", "CHIME TOWN", "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY", "ROCKABILLY TAPE ECHO" } },
        { "AMBIENT CLEAN", { "CHIME TOWN", "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY", "ROCKABILLY TAPE ECHO" } },
        { "BRIGHT BITE", { "AQUA CLEAN", "NASHVILLE SESSION LEAD", "ARENA COUNTRY", "ROCKABILLY TAPE ECHO" } },
        { "SLAPBACK SUNDAY", { "AQUA CLEAN", "CHIME TOWN", "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cutAnchor == nullptr ? "nothing cut" : c.cutAnchor);
        auto rigs = writtenRigs();
        if (c.cutAnchor != nullptr)
            for (auto& r : rigs)
                if (std::strcmp (r.name, c.cutAnchor) == 0)
                    r.name = "RENAMED";  // the anchor is looked up by its exact name
        const auto result = vorn::withNov14Rigs (rigs);
        // The 81 input rows stay in front, the renamed one included, so derived rigs start at
        // index 81 in each case.
        EXPECT_EQ (namesFrom (result, 81), c.derived);
        EXPECT_EQ (namesFrom (result, 0).front(), "CHUGS");
    }

    // Derivations find their anchor wherever it stands, and a table without any gains nothing.
    std::vector<RigPreset> anchorsOnly { rigNamed (rigPresets(), "HOT CHICKEN SOLO") };
    // The anchor is at index 0 here instead of its usual row, and the one rig derived from it
    // follows at index 1.
    const auto derived = vorn::withNov14Rigs (anchorsOnly);
    EXPECT_EQ (namesFrom (derived, 1), std::vector<std::string> { "NASHVILLE SESSION LEAD" });
    EXPECT_TRUE (vorn::withNov14Rigs ({}).empty());
}
} // namespace rig_presets_test
