#include "store/SafeParse.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace safe_parse_test
{
using vorn::SafeParse;

namespace
{
juce::String nested (int depth, const char* open, const char* close)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}
} // namespace

TEST (SafeParse, ReadsWhatJuceWritesAsJuceDoes)
{
    juce::ValueTree rig ("VORN_RIG");
    rig.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("Quotes \" ' & <angles> \xc3\xa9 tab\t cr\r lf\n")), nullptr);
    rig.setProperty ("gain", 0.25, nullptr);
    for (int i = 0; i < 30; ++i)
        rig.setProperty (juce::Identifier ("key" + juce::String (i)), "value number " + juce::String (i), nullptr);
    juce::ValueTree files ("FILES");
    files.setProperty ("ampCapture", "/home/u/Captures/amp 1.nam", nullptr);
    rig.appendChild (files, nullptr);
    juce::ValueTree chainB ("CHAIN_B");
    chainB.appendChild (juce::ValueTree ("VORN_RIG"), nullptr);
    rig.appendChild (chainB, nullptr);

    const auto xml = rig.createXml();
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = xml->toString (format);
        const auto ours = SafeParse::parseXml (text);
        const auto theirs = juce::parseXML (text);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (theirs, nullptr);
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
        EXPECT_TRUE (juce::ValueTree::fromXml (*ours).isEquivalentTo (rig));
    }

    const auto withText = SafeParse::parseXml ("<a><!-- note --><b>x &amp; y</b><![CDATA[<raw>]]><?pi here?></a>");
    ASSERT_NE (withText, nullptr);
    EXPECT_EQ (withText->getChildByName ("b")->getAllSubText(), "x & y");
    EXPECT_EQ (withText->getAllSubText(), "x & y<raw>");
}

TEST (SafeParse, RefusesXmlThatWouldHangCrashOrReachOutside)
{
    const char* refused[] = {
        // Entity expansion and files named by a document type are never read.
        "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r/>",
        "<r><!DOCTYPE x></r>",
        "<r>&unknown;</r>",
        "<r a=\"&#0;\"/>",
        "<r a=\"&#xD800;\"/>",
        "<r a=\"&#x110000;\"/>",
        "<r a=\"unterminated/>",
        "<r a=1/>",
        "<r a=\"1\" a=\"2\"/>",
        "<r><s></r></s>",
        "<r>",
        "<r><!-- open",
        "",
        "plain text",
    };
    for (const auto* text : refused)
        EXPECT_EQ (SafeParse::parseXml (text), nullptr) << text;

    EXPECT_NE (SafeParse::parseXml (nested (SafeParse::kMaxDepth, "<a>", "</a>")), nullptr);
    EXPECT_EQ (SafeParse::parseXml (nested (SafeParse::kMaxDepth + 1, "<a>", "</a>")), nullptr);
    EXPECT_EQ (SafeParse::parseXml (juce::String::repeatedString ("<a>", 200000)), nullptr)
        << "200,000 nested elements end in a refusal, not a stack overflow";
}

TEST (SafeParse, JsonAsJuceReadsItWithoutItsRecursionOrOverflow)
{
    const char* same[] = {
        "{\"a\": 1, \"b\": [true, false, null, 'single'], \"c\": {\"d\": -2.5e3}}",
        "[1, 2147483647, 2147483648, -9, 1.0, \"\\u00e9\\n\\t\\\"\"]",
        "{\"trailing\": [1, 2,], }",
        "  [ ]  trailing text is ignored",
    };
    for (const auto* text : same)
    {
        const auto ours = SafeParse::parseJson (text);
        const auto theirs = juce::JSON::parse (text);
        EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (theirs, true)) << text;
        EXPECT_FALSE (ours.isVoid()) << text;
    }

    for (const char* text : { "", "42", "\"str\"", "{", "{\"a\" 1}", "{\"\": 1}", "[1 2]", "[-x]", "{'a': 1}", "[\"\\u12\"]" })
        EXPECT_TRUE (SafeParse::parseJson (text).isVoid()) << text;

    const auto big = SafeParse::parseJson ("[123456789012345678901234567890]");
    EXPECT_NEAR ((double) big[0], 1.2345678901234568e29, 1e15) << "too many digits for 64 bits: a double, not an overflow";

    // Numbers JUCE's own reader overflows on: a long exponent is read or refused, never wrapped.
    const struct { const char* text; bool read; double value; } numbers[] = {
        { "[0.1e12345678901234567890]", false, 0.0 },
        { "[1e400]", false, 0.0 },
        { "[0.1e-12345678901234567890]", true, 0.0 },
        { "[-1e-400]", true, 0.0 },
        { "[2.5E+3]", true, 2500.0 },
        { "[1.]", false, 0.0 },
        { "[1e]", false, 0.0 },
    };
    for (const auto& c : numbers)
    {
        const auto v = SafeParse::parseJson (c.text);
        EXPECT_EQ (! v.isVoid(), c.read) << c.text;
        if (c.read)
            EXPECT_EQ ((double) v[0], c.value) << c.text;
    }

    EXPECT_FALSE (SafeParse::parseJson (nested (SafeParse::kMaxDepth, "[", "]")).isVoid());
    EXPECT_TRUE (SafeParse::parseJson (nested (SafeParse::kMaxDepth + 1, "[", "]")).isVoid());
    EXPECT_TRUE (SafeParse::parseJson (juce::String::repeatedString ("{\"a\":[", 200000)).isVoid());
}

TEST (SafeParse, ReadsOnlyRegularFilesAndNoMoreThanAsked)
{
    const auto dir = juce::File::createTempFile ("safeparse");
    dir.createDirectory();
    const auto f = dir.getChildFile ("ten.txt");
    f.replaceWithText ("0123456789");

    juce::String text;
    EXPECT_TRUE (SafeParse::readText (f, 10, text));
    EXPECT_EQ (text, "0123456789");
    EXPECT_FALSE (SafeParse::readText (f, 9, text));
    EXPECT_TRUE (SafeParse::readText (f, 4, text, true));
    EXPECT_EQ (text, "0123");
    EXPECT_FALSE (SafeParse::readText (dir, 100, text)) << "a folder";
    EXPECT_FALSE (SafeParse::readText (dir.getChildFile ("missing"), 100, text));
    EXPECT_FALSE (SafeParse::isRegularFile (juce::File ("/dev/zero")));
    EXPECT_FALSE (SafeParse::readText (juce::File ("/dev/zero"), 100, text)) << "a device never ends";
    dir.deleteRecursively();
}
} // namespace safe_parse_test
