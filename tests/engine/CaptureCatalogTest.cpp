/*
 * Checks the lookup of a capture's details in a catalog.json in a folder above it, the rewriting
 * of names for display, the label for a gear type, and the guess from a name whether a capture
 * includes a cabinet. The catalogue test works on real files in a temporary folder, and the other
 * three run tables of input and expected result.
 */
#include "engine/CaptureCatalog.h"
#include "engine/CaptureInfo.h"

#include <gtest/gtest.h>

namespace capture_catalog_test
{
TEST (CaptureCatalog, FindsTheCatalogueUpToThreeFoldersAbove)
{
    // createTempFile only picks an unused name; the folder itself is made by the next call.
    auto root = juce::File::createTempFile ("vorn-cat");
    root.createDirectory();
    for (auto* dir : { "sub/sub2", "a/b/c/d" })
        root.getChildFile (dir).createDirectory();
    // The keys are paths relative to the catalogue's own folder. Two entries are deliberately not
    // objects, to show that such entries are refused.
    root.getChildFile ("catalog.json").replaceWithText (R"({
        "files": {
            "sub/sub2/Lead.nam": { "title": "Hot Lead", "category": "HIGH GAIN", "vibe": 7,
                                    "credit": "Captured by Dravik / VORN", "gear": "Fortin Vendrakk head" },
            "sub/Odd.nam": "just a string",
            "sub/List.nam": [ 1, 2 ],
            "a/b/c/d/Deep.nam": { "title": "Too deep" }
        } })");

    vorn::CatalogEntry e;
    ASSERT_TRUE (vorn::lookupCatalog (root.getChildFile ("sub/sub2/Lead.nam"), e));
    EXPECT_EQ (e.title, "Hot Lead");
    EXPECT_EQ (e.category, "HIGH GAIN");
    // The number 7 in the JSON comes back as text.
    EXPECT_EQ (e.vibe, "7");
    // The credit and gear come back rewritten, in line with the publicText table below.
    EXPECT_EQ (e.credit, "Captured by VORN");
    EXPECT_EQ (e.gear, "Fortin 33 head");
    EXPECT_EQ (e.source, "");

    vorn::CatalogEntry untouched;
    untouched.title = "keep";
    // Deep.nam lies in a/b/c/d, and three steps up from there end at a, one short of the
    // catalogue. The others have an entry of the wrong type or none, and a failed lookup must
    // leave the caller's entry as it was.
    for (auto* rel : { "a/b/c/d/Deep.nam", "sub/Odd.nam", "sub/List.nam", "sub/Missing.nam" })
    {
        EXPECT_FALSE (vorn::lookupCatalog (root.getChildFile (rel), untouched)) << rel;
        EXPECT_EQ (untouched.title, "keep") << rel;
    }

    // An edited catalogue is read again.
    root.getChildFile ("catalog.json").replaceWithText (R"({ "files": { "sub/sub2/Lead.nam": { "title": "Renamed" } } })");
    // Two writes this close together could share a timestamp, so the time is moved forward to make
    // the edit visible. The later write uses 10 seconds so that it differs from this one too.
    root.getChildFile ("catalog.json").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    ASSERT_TRUE (vorn::lookupCatalog (root.getChildFile ("sub/sub2/Lead.nam"), e));
    EXPECT_EQ (e.title, "Renamed");

    root.getChildFile ("catalog.json").replaceWithText ("{ not json");
    root.getChildFile ("catalog.json").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // Unreadable JSON gives a void value, not the content loaded before.
    EXPECT_TRUE (vorn::loadCatalog (root.getChildFile ("catalog.json")).isVoid());
    root.deleteRecursively();
}

TEST (CaptureCatalog, PublicText)
{
    // Removing a bracketed name also removes the spare space. A longer phrase is replaced as a
    // whole, so a make and model together give a different result from the model alone, and a
    // lower-case name on its own stays unchanged.
    const struct { const char* in; const char* out; } cases[] = {
        { "Captured by Dravik / VORN", "Captured by VORN" },
        { "Crunch (Dravik) take 2", "Crunch take 2" },
        { "VENDRAKK-style amp", "Tight 8-String Amp" },
        { "fortin vendrakk", "Fortin 33" },
        { "a jxw pedal", "a 5150-Style Pedal" },
        { "Dravik Library", "VORN Library" },
        { "Revised by Dravik", "Revised for VORN" },
        { "Dravik's rig", "VORN's rig" },
        { "dravik", "dravik" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::publicText (c.in), c.out) << c.in;
}

TEST (CaptureCatalog, DisplayKind)
{
    // Case is ignored, and an underscore and a hyphen count alike. A type that is not recognised
    // is shown in capitals, which is why "fullrig" without a separator keeps its single word.
    const struct { const char* gearType; const char* label; } cases[] = {
        { "amp", "AMP" },         { "Pedal", "PEDAL" },    { "pedal_amp", "PEDAL + AMP" }, { "amp_cab", "AMP + CAB" },
        { "Full_Rig", "FULL RIG" }, { "full-rig", "FULL RIG" }, { "amp_pedal_cab", "FULL RIG" }, { "preamp", "PREAMP" },
        { "", "CAPTURE" },        { "fullrig", "FULLRIG" }, { "bass amp", "BASS AMP" },
    };
    for (const auto& c : cases)
    {
        vorn::CaptureInfo info;
        info.gearType = c.gearType;
        EXPECT_EQ (info.displayKind(), c.label) << c.gearType;
    }
}

TEST (CaptureCatalog, NameLooksLikeFullRig)
{
    // "No cab" overrides a match elsewhere in the name, and "cab" has to stand as a word:
    // "Ampcabinet" does not count.
    const struct { const char* name; bool full; } cases[] = {
        { "Plexi (Amp+Cab)", true }, { "Rig - amp & cab", true }, { "Amp-Cab", true }, { "Marshall Full Rig", true },
        { "Head with cab", true },   { "JCM No Cab", false },     { "Head Only", false }, { "Amp+Cab no cab", false },
        { "Plexi", false },          { "Ampcabinet", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::nameLooksLikeFullRig (c.name), c.full) << c.name;
}
} // namespace capture_catalog_test
