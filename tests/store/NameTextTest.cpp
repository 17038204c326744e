// Names as a player reads and finds them: capitals by Unicode and one order for every list of
// names, whatever the script, with the process in the C locale as a JUCE application runs.

#include "store/NameText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace name_text_test
{
using vorn::NameText;

juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

TEST (NameText, UpperCaseFollowsUnicodeNotTheCLocale)
{
    struct Row
    {
        const char* name;
        const char* upper;
    };
    const Row rows[] = {
        { "crunch 800", "CRUNCH 800" },
        { "\xc3\xa9" "clat cr\xc3\xa8me", "\xc3\x89" "CLAT CR\xc3\x88ME" },                  // éclat crème
        { "\xc5\x82\xc3\xb3" "d\xc5\xba", "\xc5\x81\xc3\x93" "D\xc5\xb9" },                   // łódź
        { "\xd0\xb6\xd0\xb0\xd1\x80", "\xd0\x96\xd0\x90\xd0\xa0" },                             // жар
        { "\xce\xb1\xce\xb2", "\xce\x91\xce\x92" },                                             // αβ
        { "stra\xc3\x9f" "e", "STRA\xc3\x9f" "E" },                                             // ß has no one capital
        { "\xe4\xb8\xad\xe6\x96\x87 lead \xe3\x82\xaf\xe3\x83\xa9", "\xe4\xb8\xad\xe6\x96\x87 LEAD \xe3\x82\xaf\xe3\x83\xa9" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (NameText::upperCase (u (row.name)), u (row.upper)) << row.name;
}

TEST (NameText, OrderIsNaturalCaseAndAccentBlindWithOtherScriptsAfterLatin)
{
    // The order a player expects; every name is put at the end first and must still land here.
    const juce::StringArray expected {
        u ("[demo] Clean"),
        u ("Amber"),
        u ("\xc3\x81ngel Lead"),   // Ángel, among the A's
        u ("bass G2"),
        u ("Bass G10"),
        u ("ember"),
        u ("\xc3\x89mile"),        // Émile, among the E's
        u ("Tudor G2 Tone 3"),
        u ("Tudor G2 Tone 10"),
        u ("Zebra"),
        u ("\xd0\x96\xd0\xb0\xd1\x80"),   // Cyrillic
        u ("\xe4\xb8\xad\xe6\x96\x87"),   // Han
    };
    auto shuffled = expected;
    std::reverse (shuffled.begin(), shuffled.end());
    std::sort (shuffled.begin(), shuffled.end(), NameText::less);
    EXPECT_EQ (shuffled.joinIntoString (" | "), expected.joinIntoString (" | "));

    // Names that read the same still have one fixed order, and only a name equals itself.
    EXPECT_NE (NameText::compare ("crunch", "Crunch"), 0);
    EXPECT_EQ (NameText::compare ("crunch", "Crunch"), -NameText::compare ("Crunch", "crunch"));
    EXPECT_EQ (NameText::compare (u ("\xc3\x89mile"), u ("\xc3\x89mile")), 0);
    EXPECT_LT (NameText::compare ("G007", "G8"), 0);
    EXPECT_LT (NameText::compare ("Lead", "Lead 2"), 0);
}
} // namespace name_text_test
