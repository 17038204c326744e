// Reading XML that comes from outside (rigs, share codes and files, session chunks) against the
// goal of under one second for any document, refused or read ("msPerRead"; "goalMultiple" is how
// many times the goal the mean leaves; "read" is 1 when the document was read, 0 when refused).
//
// Siblings: n empty elements under a rig's root. Through the reader's bounds, 200,000 of them
// are refused; with the bounds lifted the same reader shows its cost per thousand siblings
// ("usPerThousand") staying flat from 50,000 to 200,000 (the tree is built in linear time).
// Attributes: n attributes besides its name on a rig's root, read up to the bound per element
// and refused past it (100,000). Text, CR LF and entities: one rig name (a text node, or an
// attribute for the entities) of n characters, n line ends or n "&amp;", doubled from row to row:
// "nsPerUnit" stays flat when the reader is linear in that dimension. The share code of 400,000
// line ends (about 1,100 characters) is read through the share reader. Seeds: the fuzzers' hostile share code of 262,100 siblings (1,431 characters) and
// the share of 2,000 embedded files of one name, read as a code and as a file and imported.

#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace
{
using vorn::SafeParse;

// Built as std::string: appending to a juce::String measures all of it each time.
juce::String siblings (int n)
{
    std::string s ("<VORN_RIG name=\"x\">");
    for (int i = 0; i < n; ++i)
        s += "<a/>";
    return juce::String (s + "</VORN_RIG>");
}

juce::String attributes (int n)
{
    std::string s ("<VORN_RIG name=\"x\"");
    for (int i = 0; i < n; ++i)
        s += " k" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return juce::String (s + "/>");
}

juce::String seed (const char* relative)
{
    juce::MemoryBlock m;
    juce::File (VORN_TESTDATA_DIR "/store-fuzz").getChildFile (relative).loadFileAsData (m);
    return m.toString();
}

void report (benchmark::State& state, double seconds, bool read)
{
    const double ms = 1000.0 * seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msPerRead"] = ms;
    state.counters["goalMultiple"] = 1000.0 / std::max (ms, 1.0e-9);
    state.counters["read"] = read ? 1.0 : 0.0;
}

template <typename Fn>
void timed (benchmark::State& state, Fn&& readOnce)
{
    double seconds = 0.0;
    bool read = false;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        read = readOnce();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    report (state, seconds, read);
}

void BM_Siblings (benchmark::State& state)
{
    const auto text = siblings ((int) state.range (0));
    timed (state, [&] { return SafeParse::parseXml (text) != nullptr; });
}
BENCHMARK (BM_Siblings)->Arg (10000)->Arg (200000)->Unit (benchmark::kMillisecond);

void BM_SiblingsUnbounded (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto text = siblings (n);
    SafeParse::XmlLimits none;
    none.maxElements = none.maxAttributes = INT_MAX;
    timed (state, [&] { return SafeParse::parseXml (text, SafeParse::kMaxXmlBytes, none) != nullptr; });
    state.counters["usPerThousand"] = 1000.0 * state.counters["msPerRead"] / (n / 1000.0);
}
BENCHMARK (BM_SiblingsUnbounded)->Arg (50000)->Arg (100000)->Arg (200000)->Unit (benchmark::kMillisecond);

void BM_Attributes (benchmark::State& state)
{
    const auto text = attributes ((int) state.range (0));
    timed (state, [&] { return SafeParse::parseXml (text) != nullptr; });
}
BENCHMARK (BM_Attributes)->Arg (410)->Arg (SafeParse::kMaxAttributesPerElement - 1)->Arg (100000)->Unit (benchmark::kMillisecond);

juce::String repeatedIn (const char* before, const char* unit, int n, const char* after)
{
    std::string s (before);
    for (int i = 0; i < n; ++i)
        s += unit;
    return juce::String (juce::CharPointer_UTF8 ((s + after).c_str()));
}

void perUnit (benchmark::State& state)
{
    state.counters["nsPerUnit"] = 1.0e6 * state.counters["msPerRead"] / (double) state.range (0);
}

void BM_TextLength (benchmark::State& state)
{
    const auto text = repeatedIn ("<VORN_RIG><NAME>", "x", (int) state.range (0), "</NAME></VORN_RIG>");
    timed (state, [&] { return SafeParse::parseXml (text) != nullptr; });
    perUnit (state);
}
BENCHMARK (BM_TextLength)->RangeMultiplier (2)->Range (1 << 20, 1 << 23)->Unit (benchmark::kMillisecond);

void BM_CrLf (benchmark::State& state)
{
    const auto text = repeatedIn ("<VORN_RIG><NAME>x", "\r\n", (int) state.range (0), "x</NAME></VORN_RIG>");
    timed (state, [&] { return SafeParse::parseXml (text) != nullptr; });
    perUnit (state);
}
BENCHMARK (BM_CrLf)->RangeMultiplier (2)->Range (100000, 800000)->Unit (benchmark::kMillisecond);

void BM_EntitiesInAttribute (benchmark::State& state)
{
    const auto text = repeatedIn ("<VORN_RIG name=\"", "&amp;", (int) state.range (0), "\"/>");
    timed (state, [&] { return SafeParse::parseXml (text) != nullptr; });
    perUnit (state);
}
BENCHMARK (BM_EntitiesInAttribute)->RangeMultiplier (2)->Range (400000, 1600000)->Unit (benchmark::kMillisecond);

void BM_CodeOfManyLineEnds (benchmark::State& state)
{
    juce::ValueTree rig ("VORN_RIG");
    rig.setProperty ("name", "line ends", nullptr);
    auto share = vorn::share::makeShare (rig, "bench", "1.0", {});
    const auto xml = vorn::share::toXmlText (share);
    // The line ends go in a text node of the share's root, where a hostile code carries them.
    const auto close = xml.lastIndexOf ("</");
    const auto hostile = xml.substring (0, close) + repeatedIn ("<T>", "\r\n", (int) state.range (0), "x</T>") + xml.substring (close);
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        zip.write (hostile.toRawUTF8(), hostile.getNumBytesAsUTF8());
    }
    const auto code = "VRN1-" + vorn::share::base64UrlEncode (packed.getData(), packed.getDataSize());
    state.counters["codeChars"] = (double) code.length();
    timed (state, [&] { vorn::share::fromText (code); return true; });
}
BENCHMARK (BM_CodeOfManyLineEnds)->Arg (400000)->Unit (benchmark::kMillisecond);

void BM_SeedCodeOfManySiblings (benchmark::State& state)
{
    const auto code = seed ("text/code-of-262100-sibling-elements");
    timed (state, [&] { return vorn::share::fromText (code).first.isValid(); });
}
BENCHMARK (BM_SeedCodeOfManySiblings)->Unit (benchmark::kMillisecond);

void BM_SeedShareOfManySameNamedFiles (benchmark::State& state)
{
    const auto code = seed ("text/code-of-2000-same-named-files");
    const auto file = juce::File (VORN_TESTDATA_DIR "/store-fuzz/files/share-of-2000-same-named-files");
    const auto user = juce::File::createTempFile ("vorn-xml-bench");
    ::setenv ("VORN_USER_DIR", user.getFullPathName().toRawUTF8(), 1);
    const vorn::share::FactoryDirs dirs { user.getChildFile ("Captures"), user.getChildFile ("IRs"), {} };
    // As a code, as a file, and imported as a rig (its copies unpacked and the rig saved).
    timed (state, [&] {
        const auto fromCode = vorn::share::fromText (code).first;
        const auto fromFile = vorn::share::fromFile (file).first;
        const auto imported = vorn::share::importRig (fromFile, dirs, "Many", true).first;
        return fromCode.isValid() && fromFile.isValid() && imported.isValid();
    });
    user.deleteRecursively();
}
BENCHMARK (BM_SeedShareOfManySameNamedFiles)->Unit (benchmark::kMillisecond);
} // namespace
