/*
 * Pins how post-cabinet order text is parsed into a complete order of four units and written back.
 */
#include "engine/rig/PostCabOrder.h"

#include <gtest/gtest.h>

namespace post_cab_order_test
{
using namespace vorn;

TEST (PostCabOrder, TextRoundTrip)
{
    // Keys left out follow in default order: "MG,sd,sd,xx,,mi" keeps sd and mi, since case matters
    // and repeats count once, then gains mg and sg.
    const struct { const char* text; const char* parsed; } cases[] = {
        { "", "mg,mi,sg,sd" },
        { "sd,mg", "sd,mg,mi,sg" },
        { " sg , sd ", "sg,sd,mg,mi" },
        { "MG,sd,sd,xx,,mi", "sd,mi,mg,sg" },
        { "sd,sg,mi,mg", "sd,sg,mi,mg" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (postcaborder::toString (postcaborder::parse (c.text)), juce::String (c.parsed)) << c.text;

    // An index outside 0 to 3 gives an empty key but keeps its comma.
    EXPECT_EQ (postcaborder::toString ({ 7, 1, 2, 3 }), ",mi,sg,sd");
    EXPECT_EQ (postcaborder::displayName (3), "STARDUST");
    EXPECT_EQ (postcaborder::key (4), "");
}
} // namespace post_cab_order_test
