/*
 * Holds SafeParse to two rules: ordinary documents give what JUCE's own readers give, and broken,
 * oversized or too deeply nested ones are refused without a crash or a hang. A refusal is a null
 * pointer for XML, a void var for JSON, false for a text file and a state for a settings file.
 * Limits are tested at the bound and one past it, using the constants of SafeParse, so the cases
 * follow when a constant changes. The last two tests work on real files, including a pipe and a
 * device.
 */
#include "store/SafeParse.h"
#include "support/FifoFile.h"
#include "support/ResourceLimit.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <string>

namespace safe_parse_test
{
using vorn::SafeParse;

namespace
{
// All openings come first and then as many closings, so nested (2, "[", "]") is "[[]]". The text
// is balanced, which leaves its depth as the only ground for refusing it.
juce::String nested (int depth, const char* open, const char* close)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}
} // namespace

TEST (SafeParse, ReadsWhatJuceWritesAsJuceDoes)
{
    juce::ValueTree rig ("VORN_RIG");
    // Quotes, "&", "<", tab, CR and LF must be written as entities inside an attribute; they come
    // back only if each one is decoded again.
    rig.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("Quotes \" ' & <angles> \xc3\xa9 tab\t cr\r lf\n")), nullptr);
    rig.setProperty ("gain", 0.25, nullptr);
    // With this many properties the default format breaks the start tag over several lines, so
    // line ends between attributes are read too.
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
        // The false makes the order of attributes count as well.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
        // Values come back from XML as text; the gain still matches because var compares "0.25"
        // with 0.25 by value.
        EXPECT_TRUE (juce::ValueTree::fromXml (*ours).isEquivalentTo (rig));
    }

    // The comment and the processing instruction add nothing to the text, and "<raw>" inside CDATA
    // stays text and does not become an element.
    const auto withText = SafeParse::parseXml ("<a><!-- note --><b>x &amp; y</b><![CDATA[<raw>]]><?pi here?></a>");
    ASSERT_NE (withText, nullptr);
    EXPECT_EQ (withText->getChildByName ("b")->getAllSubText(), "x & y");
    EXPECT_EQ (withText->getAllSubText(), "x & y<raw>");
}

// Text reads an LF for each CR LF (whether the LF came as a character or an entity) and keeps a
// lone CR, CDATA as it stands; attributes keep their line ends as JUCE reads them.
TEST (SafeParse, TextLineEndsEntitiesAndNonAsciiAreReadInFull)
{
    // In the first row CR CR LF keeps its first CR, since only the CR directly before the LF is
    // dropped. In the last row the lone CR stays, CDATA adds its CR LF unchanged, and the LF after
    // it is plain text: CR, CR, LF, LF in all.
    const struct { const char* document; const char* text; } cases[] = {
        { "<a>one\r\ntwo\r\r\nthree\rfour\n\r</a>", "one\ntwo\r\nthree\rfour\n\r" },
        { "<a>x\r&#10;y&#13;\nz &amp;&lt;&gt;&quot;&apos; &#x20AC;&#233;\xc3\xa9</a>", "x\ny\nz &<>\"' \xe2\x82\xac\xc3\xa9\xc3\xa9" },
        { "<a>before<!-- c -->\r<![CDATA[\r\n]]>\nafter</a>", "before\r\r\n\nafter" },
    };
    for (const auto& c : cases)
    {
        const auto ours = SafeParse::parseXml (juce::String (juce::CharPointer_UTF8 (c.document)));
        ASSERT_NE (ours, nullptr) << c.document;
        EXPECT_EQ (ours->getAllSubText(), juce::String (juce::CharPointer_UTF8 (c.text))) << c.document;
    }

    // Compared with JUCE's result, not with a literal, because attributes follow JUCE's handling
    // of line ends. The guitar entity lies above U+FFFF and so needs four bytes in UTF-8.
    const auto attribute = juce::String (juce::CharPointer_UTF8 ("<a k=\"v\r\nw &amp; &#x1F3B8; \xe2\x82\xac\"/>"));
    const auto ours = SafeParse::parseXml (attribute);
    const auto theirs = juce::parseXML (attribute);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));

    const auto json = SafeParse::parseJson (juce::String (juce::CharPointer_UTF8 ("{\"k\": \"a\\n\\u00e9\\\"\xc3\xa9 \\t\"}")));
    EXPECT_EQ (json["k"].toString(), juce::String (juce::CharPointer_UTF8 ("a\n\xc3\xa9\"\xc3\xa9 \t")));
}

TEST (SafeParse, RefusesXmlThatWouldHangCrashOrReachOutside)
{
    // Among the character entities, 0 would end a string early, D800 is half of a surrogate pair
    // and 110000 lies just past the last code point, 10FFFF. The other rows have an unquoted or
    // repeated attribute, crossed or unclosed tags, or no element at all.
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

    // A "base64:" attribute becomes a block of the size it declares when a ValueTree is made of
    // it: a size its characters cannot hold, or no size, is refused before anything is allocated.
    const char* refusedBlocks[] = {
        "<r base64:m=\"-3.75\"/>",
        "<r base64:m=\"2000000000.AB\"/>",
        "<r base64:m=\"99999999999.AB\"/>",
        "<r base64:m=\"4.AB\"/>",
        "<r base64:m=\".AB\"/>",
        "<r base64:m=\"2.A!\"/>",
        "<r base64:m=\"plain\"/>",
    };
    // The form is the byte count, a dot, then characters of 6 bits each. "4.AB" claims 4 bytes,
    // but two characters carry 12 bits, enough for one byte only; "2.A!" has a character outside
    // the alphabet.
    for (const auto* text : refusedBlocks)
        EXPECT_EQ (SafeParse::parseXml (text), nullptr) << text;
    juce::MemoryBlock block;
    // One byte is taken from each int; on a little-endian machine that is the low one, giving the
    // bytes 0 to 99.
    for (int i = 0; i < 100; ++i)
        block.append (&i, 1);
    juce::ValueTree withBlock ("r");
    withBlock.setProperty ("m", block, nullptr);
    const auto written = withBlock.createXml()->toString();
    const auto read = SafeParse::parseXml (written);
    ASSERT_NE (read, nullptr) << written;
    EXPECT_TRUE (juce::ValueTree::fromXml (*read).isEquivalentTo (withBlock));
    // A size of zero needs no characters, so the empty block is valid and must not be refused with
    // the others.
    EXPECT_NE (SafeParse::parseXml ("<r base64:m=\"0.\"/>"), nullptr);

    EXPECT_NE (SafeParse::parseXml (nested (SafeParse::kMaxDepth, "<a>", "</a>")), nullptr);
    EXPECT_EQ (SafeParse::parseXml (nested (SafeParse::kMaxDepth + 1, "<a>", "</a>")), nullptr);
    // The tags are never closed, so a refusal is due in any case; what counts is that the reader
    // gives up at its depth limit before its stack runs out.
    EXPECT_EQ (SafeParse::parseXml (juce::String::repeatedString ("<a>", 200000)), nullptr)
        << "200,000 nested elements end in a refusal, not a stack overflow";
}

TEST (SafeParse, KeepsChildrenInOrderAndBoundsWhatADocumentHolds)
{
    // Text sits before, between and after elements and inside one, so a child or a piece of text
    // put in the wrong place changes the result.
    const auto mixed = SafeParse::parseXml ("<r>one<a/>two<![CDATA[three]]><b><c/>four</b>five</r>");
    ASSERT_NE (mixed, nullptr);
    const auto theirs = juce::parseXML ("<r>one<a/>two<![CDATA[three]]><b><c/>four</b>five</r>");
    EXPECT_TRUE (mixed->isEquivalentTo (theirs.get(), false));
    EXPECT_EQ (mixed->getAllSubText(), "onetwothreefourfive");

    // Built as std::string: appending to a juce::String measures all of it each time.
    auto siblings = [] (int n) {
        // The root counts as an element too, so n siblings make n + 1: kMaxElements - 1 of them
        // reach the bound exactly.
        std::string s ("<VORN_RIG name=\"x\">");
        for (int i = 0; i < n; ++i)
            s += "<a i=\"" + std::to_string (i) + "\"/>";
        return juce::String (s + "</VORN_RIG>");
    };
    // The names start again at k0 in every element because a name repeated within one element is
    // refused on its own account.
    auto attributes = [] (int elements, int each) {
        std::string s ("<r>");
        for (int e = 0; e < elements; ++e)
        {
            s += "<a";
            for (int i = 0; i < each; ++i)
                s += " k" + std::to_string (i) + "=\"\"";
            s += "/>";
        }
        return juce::String (s + "</r>");
    };
    // The total is reached with elements of 4000 attributes, few enough for the bound on one
    // element, so only the sum can refuse the larger case. The division is whole: the lower case
    // meets the bound exactly if kMaxAttributes is a multiple of 4000. In the last case the texts
    // and tags together already make kMaxElements, for an even bound, and the root goes one over.
    const struct { const char* what; juce::String text; bool read; } cases[] = {
        { "elements at the bound", siblings (SafeParse::kMaxElements - 1), true },
        { "one element more", siblings (SafeParse::kMaxElements), false },
        { "attributes of one element at the bound", attributes (1, SafeParse::kMaxAttributesPerElement), true },
        { "one attribute more", attributes (1, SafeParse::kMaxAttributesPerElement + 1), false },
        { "attributes in all at the bound", attributes (SafeParse::kMaxAttributes / 4000, 4000), true },
        { "more in all", attributes (SafeParse::kMaxAttributes / 4000 + 1, 4000), false },
        { "text elements count too", "<r>" + juce::String::repeatedString ("t<a/>", SafeParse::kMaxElements / 2) + "</r>", false },
    };
    for (const auto& c : cases)
    {
        const auto xml = SafeParse::parseXml (c.text);
        EXPECT_EQ (xml != nullptr, c.read) << c.what;
        // Only the sibling documents have this root, and only the one at the bound is read. The
        // indices then run from 0 to kMaxElements - 2, so the first and last show that the order
        // is kept.
        if (xml != nullptr && xml->getTagName() == "VORN_RIG")
        {
            EXPECT_EQ (xml->getNumChildElements(), SafeParse::kMaxElements - 1);
            EXPECT_EQ (xml->getFirstChildElement()->getIntAttribute ("i"), 0);
            EXPECT_EQ (xml->getChildElement (SafeParse::kMaxElements - 2)->getIntAttribute ("i"), SafeParse::kMaxElements - 2);
        }
    }

    // Bounds of the caller's own.
    SafeParse::XmlLimits small;
    small.maxElements = 3;
    small.maxAttributesPerElement = 2;
    small.maxAttributes = 3;
    // Each refusal breaks one bound alone: four elements against three; three attributes on one
    // element, though three in all are allowed; then four in all, with no element holding more
    // than two.
    for (const auto& [text, read] : { std::pair ("<r><a/><b/></r>", true), std::pair ("<r><a/><b/><c/></r>", false),
                                      std::pair ("<r x='' y=''><a z=''/></r>", true), std::pair ("<r x='' y='' z=''/>", false),
                                      std::pair ("<r x='' y=''><a z=''/><b w=''/></r>", false) })
        EXPECT_EQ (SafeParse::parseXml (text, SafeParse::kMaxXmlBytes, small) != nullptr, read) << text;
}

TEST (SafeParse, JsonAsJuceReadsItWithoutItsRecursionOrOverflow)
{
    // JUCE's leniency is kept on purpose: strings in single quotes, a comma before a closing
    // bracket, and text after the document.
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
        // Two failed parses would print alike and pass the comparison above, so a real value is
        // asked for as well.
        EXPECT_FALSE (ours.isVoid()) << text;
    }

    for (const char* text : { "", "42", "\"str\"", "{", "{\"a\" 1}", "{\"\": 1}", "[1 2]", "[-x]", "{'a': 1}", "[\"\\u12\"]" })
        EXPECT_TRUE (SafeParse::parseJson (text).isVoid()) << text;

    const auto big = SafeParse::parseJson ("[123456789012345678901234567890]");
    // Doubles near 1.2e29 lie about 1.8e13 apart, so the tolerance allows a few dozen steps of
    // rounding but not a wrong digit near the front.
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
    // Each repeat opens an object and an array, 400,000 levels in all, so the depth must be
    // counted across both kinds.
    EXPECT_TRUE (SafeParse::parseJson (juce::String::repeatedString ("{\"a\":[", 200000)).isVoid());

    // Members of one object and of the document are bounded (each member costs a walk of the others).
    auto objects = [] (int count, int members) {
        // Every member's value equals its index, which lets the check below recognise the right
        // one by its number alone.
        std::string s ("[");
        for (int o = 0; o < count; ++o)
        {
            s += o > 0 ? ",{" : "{";
            for (int i = 0; i < members; ++i)
                s += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":" + std::to_string (i);
            s += "}";
        }
        return juce::String (s + "]");
    };
    // Documents are filled with objects of 8192 members, within the bound on one object, so only
    // the total can refuse the last case.
    const struct { const char* what; juce::String text; bool read; } bounded[] = {
        { "an object at the bound", objects (1, SafeParse::kMaxJsonMembersPerObject), true },
        { "one member more", objects (1, SafeParse::kMaxJsonMembersPerObject + 1), false },
        { "a document at the bound", objects (SafeParse::kMaxJsonMembers / 8192, 8192), true },
        { "one object more", objects (SafeParse::kMaxJsonMembers / 8192 + 1, 8192), false },
    };
    for (const auto& c : bounded)
    {
        const auto v = SafeParse::parseJson (c.text);
        EXPECT_EQ (! v.isVoid(), c.read) << c.what;
        // k8191 is the last member of an object of 8192, so finding it shows that the object was
        // read to its end.
        if (c.read)
            EXPECT_EQ ((int) v[0]["k8191"], 8191) << c.what;
    }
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
    // One byte over the limit fails the whole read; only the extra flag in the next call turns the
    // limit into a cut, giving the first four characters.
    EXPECT_FALSE (SafeParse::readText (f, 9, text));
    EXPECT_TRUE (SafeParse::readText (f, 4, text, true));
    EXPECT_EQ (text, "0123");
    EXPECT_FALSE (SafeParse::readText (dir, 100, text)) << "a folder";
    EXPECT_FALSE (SafeParse::readText (dir.getChildFile ("missing"), 100, text));
    EXPECT_FALSE (SafeParse::isRegularFile (juce::File ("/dev/zero")));
    EXPECT_FALSE (SafeParse::readText (juce::File ("/dev/zero"), 100, text)) << "a device never ends";
    {
        // Opening a pipe for reading normally waits until a writer comes, which would hang the
        // caller, so the kind of file has to be known without such a wait.
        FifoFile pipe (dir.getChildFile ("pipe.json"));
        ASSERT_TRUE (pipe.made);
        EXPECT_FALSE (SafeParse::readText (pipe.file, 100, text));
        EXPECT_FALSE (pipe.someoneBlocked()) << "a pipe is refused without waiting for a writer";
    }
    dir.deleteRecursively();
}

TEST (SafeParse, ASettingsFileIsKeptAsideOnlyWhenReadWholeAndBroken)
{
    const auto dir = juce::File::createTempFile ("safeparse");
    dir.createDirectory();
    const auto f = dir.getChildFile ("ui-settings.json");
    using State = SafeParse::JsonFile;

    // Blank content counts as missing because there is nothing in it to keep. The last row is
    // valid JSON, but its 9 characters around the x's take it past kMaxSettingsBytes, and that
    // counts as malformed.
    const struct { const char* what; juce::String content; State state; } cases[] = {
        { "an object", "{\"a\": 1}", State::object },
        { "an empty file", " \r\n", State::missing },
        { "a cut file", "{\"a\": ", State::malformed },
        { "a million nested arrays", "{\"a\":" + juce::String::repeatedString ("[", 1000000), State::malformed },
        { "longer than any settings file", "{\"a\": \"" + juce::String::repeatedString ("x", (int) SafeParse::kMaxSettingsBytes) + "\"}",
          State::malformed },
    };
    for (const auto& c : cases)
    {
        f.replaceWithText (c.content);
        // Starts as a state that no row expects, so a call that failed to set it would show.
        auto state = State::unreadable;
        const auto v = SafeParse::readJsonObjectFile (f, state);
        EXPECT_EQ (state, c.state) << c.what;
        EXPECT_EQ (v.getDynamicObject() != nullptr, c.state == State::object) << c.what;
    }

    auto state = State::object;
    {
        // The file still holds the last row's text. The state must differ from malformed here,
        // because a caller may move a malformed file aside but must leave one it could not open.
        ResourceLimit descriptors (RLIMIT_NOFILE, 3);
        SafeParse::readJsonObjectFile (f, state);
    }
    EXPECT_EQ (state, State::unreadable) << "no descriptor left: a read error, not a broken file";

    // The path must be free before the pipe can be made there, as a pipe cannot be created over an
    // existing file.
    f.deleteFile();
    SafeParse::readJsonObjectFile (f, state);
    EXPECT_EQ (state, State::missing);
    FifoFile pipe (f);
    SafeParse::readJsonObjectFile (f, state);
    EXPECT_EQ (state, State::missing) << "a pipe holds nothing to keep";
    EXPECT_FALSE (pipe.someoneBlocked());
    dir.deleteRecursively();
}
} // namespace safe_parse_test
