// A session saved and brought back into fresh processors, on other players' folders: every
// parameter of both chains, the rig's own state properties, the MIDI map, both chains' files,
// the stashed user IRs and the capture folder come back as they were, a restored session saves to
// the same bytes again, and files gone from their places come back byte for byte from the copies.
// VORN_SESSION_SEEDS names a folder to keep each saved chunk in (shrunk by
// tests/fuzz/make-session-seeds.py, they are seeds of the session fuzz targets).

#include "engine/rig/PedalOrder.h"
#include "engine/rig/SessionReader.h"
#include "engine/rig/SessionRestore.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <random>

namespace session_round_trip_test
{
using vorn::SessionRestore;
using vorn::VornProcessor;

namespace
{
/** A processor on a player folder of its own, which goes after it. */
struct SandboxedProcessor
{
    UserDirScope scope;
    VornProcessor p { false };

    juce::MemoryBlock save()
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        return chunk;
    }
    void restore (const juce::MemoryBlock& chunk) { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); }
};

/** The state properties a rig carries besides its parameters, with values each can take. The
    shimmer styles are the three a restore keeps. */
void randomExtras (juce::ValueTree state, std::mt19937& rng)
{
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    for (auto* key : { "cabCleanLows", "cabMirrorA", "tlBalance", "quClassic", "quOc2", "puComp", "cabVoice",
                       "headroomGuard", "cabSumLows" })
        state.setProperty (key, pick (2) == 1, nullptr);
    for (auto* key : { "rigTrimDb", "lrTrim", "slWetHp", "slWetLp", "slWetLoDb", "quSubDrive", "quSubTone", "quSubGrowl",
                       "capTrim", "capKnee", "capCutDb", "capTaper", "pmTight" })
        state.setProperty (key, (pick (97) - 48) / 8.0, nullptr);
    state.setProperty ("shimStyle", std::array<int, 3> { 0, 6, 9 }[(size_t) pick (3)], nullptr);
    state.setProperty ("pedU", pick (32), nullptr);
    state.setProperty ("hgVoice", pick (4), nullptr);
    state.setProperty ("matchDb", pick (2) == 1 ? pick (40) / 8.0 : 0.0, nullptr);

    vorn::pedalorder::Order order;
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), rng);
    state.setProperty ("pedalOrder", vorn::pedalorder::toString (order), nullptr);

    // A current user session: markers set, so no migration or repair has anything to change.
    state.setProperty ("rigKind", "user", nullptr);
    state.setProperty ("rigName", "SEED RIG " + juce::String (pick (1000)), nullptr);
    state.setProperty ("rigEdited", pick (2) == 1, nullptr);
    state.setProperty ("soundV", 1, nullptr);
    state.setProperty ("brightV", 2, nullptr);
    state.setProperty ("anTrimV", 3, nullptr);
    state.setProperty ("matchV", 2, nullptr);
    state.setProperty ("harmWarmth", pick (2) == 1, nullptr);
}

/** Every parameter on a 1/1000 grid of its normalised range, so that converting to the plain
    range and back lands on the same value. */
void randomParameters (VornProcessor& p, std::mt19937& rng)
{
    std::uniform_int_distribution<int> grid (0, 1000);
    for (auto* param : p.getParameters())
    {
        // Switches and choices hold whatever value they are given; the session keeps their step.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const float v = (float) grid (rng) / 1000.0f;
        param->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (v)));
    }

    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    // The multi-capture amp never under bass, keys or the bass amp (a restore takes those away),
    // and no link to chain B that would mirror chain A's pedals over chain B's.
    if (p.apvts.getRawParameterValue ("anOn")->load() > 0.5f)
    {
        set ("bassOn", 0.0f);
        set ("keysOn", 0.0f);
        if (juce::roundToInt (p.apvts.getRawParameterValue ("ampModel")->load()) == 4)
            set ("ampModel", 2.0f);
    }
    set ("dualLink", 0.0f);
    // A capture pedal without its file is switched off by a restore.
    for (int n = 0; n < 4; ++n)
        if (p.pedalCaptureFiles[(size_t) n] == juce::File())
            set (("pcap" + juce::String (n + 1) + "On").toRawUTF8(), 0.0f);
}

/** The session's files, each with contents of its own. */
struct SessionFiles
{
    cabtest::TempDir dir;
    unsigned nextSeed = 1;

    juce::File capture (const juce::String& name) const
    {
        const auto file = dir.dir.getChildFile ("captures").getChildFile (name);
        file.getParentDirectory().createDirectory();
        juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam").copyFileTo (file);
        return file;
    }
    juce::File ir (const juce::String& name, int channels = 1)
    {
        std::vector<std::vector<float>> data;
        for (int c = 0; c < channels; ++c)
        {
            const unsigned seed = nextSeed++;
            data.push_back (cabtest::shortIr (240 + (int) seed, seed));
        }
        return dir.wav (name, data, 48000.0);
    }
};

/** Loads files on both chains: the amp capture, pedal captures in some slots, both mics, cab B,
    the reverb IR, the stash and the capture folder of chain A. */
void loadFiles (VornProcessor& p, SessionFiles& files, std::mt19937& rng)
{
    for (auto* chain : { &p, p.chainB.get() })
    {
        const juce::String tag = chain == &p ? "A" : "B";
        ASSERT_EQ (chain->loadAmpCapture (files.capture ("Amp " + tag + ".nam"), true), "");
        for (int n = 0; n < 4; ++n)
        {
            if (std::uniform_int_distribution<int> (0, 2) (rng) > 0)
                ASSERT_EQ (chain->loadPedalCapture (n, files.capture ("Pedal " + tag + juce::String (n) + ".nam")), "");
        }
        for (int mic = 0; mic < 2; ++mic)
            ASSERT_EQ (chain->loadIr (mic, files.ir ("Mic " + tag + juce::String (mic) + ".wav")), "");
        for (int mic = 0; mic < 2; ++mic)
            ASSERT_EQ (chain->loadIrB (files.ir ("Cab B " + tag + juce::String (mic) + ".wav"), mic), "");
        ASSERT_EQ (chain->loadSpaceIr (files.ir ("Hall " + tag + ".wav", 2)), "");
    }
    for (int mic = 0; mic < 2; ++mic)
        p.stashedIrPaths[(size_t) mic] = files.ir ("Stashed " + juce::String (mic) + ".wav").getFullPathName();
    for (auto& v : p.stashedIrParams)
        v = (float) std::uniform_int_distribution<int> (0, 8) (rng) / 8.0f;
    p.restoreCaptureFolder (files.dir.dir.getChildFile ("captures").getFullPathName(), 0);
    ASSERT_GE (p.captureFolderIndex, 0);
}

/** A MIDI map of a few controllers on chain A's and chain B's parameters. */
void randomMidiMap (VornProcessor& p, std::mt19937& rng)
{
    const auto& params = p.getParameters();
    std::uniform_int_distribution<int> cc (0, 127), param (0, params.size() - 1);
    juce::StringArray entries;
    for (int i = 0; i < 6; ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[param (rng)])->getParameterID();
        entries.add (juce::String (cc (rng)) + "=" + (i % 3 == 2 ? "B:" : "") + id);
    }
    p.readMidiMap (entries.joinIntoString (";"));
    p.writeMidiMapToState();
}

/** The file references of both chains by session key. */
std::map<juce::String, juce::String> filePaths (const VornProcessor& p)
{
    std::map<juce::String, juce::String> paths;
    for (const auto* chain : { &p, static_cast<const VornProcessor*> (p.chainB.get()) })
    {
        const juce::String tag = chain == &p ? "" : "B.";
        paths[tag + "ampCapture"] = chain->ampCapturePath;
        for (int n = 0; n < 4; ++n)
            paths[tag + "pedalCapture" + juce::String (n)] = chain->pedalCaptureFiles[(size_t) n].getFullPathName();
        paths[tag + "ir0"] = chain->irPaths[0];
        paths[tag + "ir1"] = chain->irPaths[1];
        paths[tag + "irB"] = chain->irBPath;
        paths[tag + "irB2"] = chain->irB2Path;
        paths[tag + "spaceIr"] = chain->spaceIrPath;
    }
    paths["userIr0"] = p.stashedIrPaths[0];
    paths["userIr1"] = p.stashedIrPaths[1];
    return paths;
}

/** What an XML document holds, counted as the reader bounds it. */
struct XmlCounts
{
    int elements = 0, attributes = 0, mostOnOneElement = 0;

    void add (const juce::XmlElement& e)
    {
        ++elements;
        attributes += e.getNumAttributes();
        mostOnOneElement = std::max (mostOnOneElement, e.getNumAttributes());
        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            add (*child);
    }
};

/** The fullest session and rig there are (every file of both chains loaded, copied and
    embedded) stay far inside what the reader takes: an eighth of each of its bounds at most. */
void expectFarInsideTheReadersBounds (const juce::MemoryBlock& session, const juce::ValueTree& rig)
{
    using vorn::SafeParse;
    std::vector<std::pair<const char*, XmlCounts>> documents;
    juce::String text;
    ASSERT_TRUE (vorn::SessionReader::chunkText (session.getData(), (int) session.getSize(), text));
    auto xml = SafeParse::parseXml (text, SafeParse::kMaxXmlBytes);
    ASSERT_NE (xml, nullptr);
    documents.push_back ({ "session", {} });
    documents.back().second.add (*xml);
    if (auto* chainB = xml->getChildByName ("CHAIN_B"))
    {
        juce::MemoryBlock inner;
        ASSERT_TRUE (vorn::SessionReader::chainBChunk (juce::ValueTree::fromXml (*chainB), inner));
        ASSERT_TRUE (vorn::SessionReader::chunkText (inner.getData(), (int) inner.getSize(), text));
        const auto innerXml = SafeParse::parseXml (text, SafeParse::kMaxXmlBytes);
        ASSERT_NE (innerXml, nullptr);
        documents.push_back ({ "chain B's session", {} });
        documents.back().second.add (*innerXml);
    }
    documents.push_back ({ "rig with its files", {} });
    documents.back().second.add (*vorn::RigStore::embedFiles (rig, {}).createXml());
    for (const auto& [what, c] : documents)
    {
        EXPECT_LE (c.elements * 8, SafeParse::kMaxElements) << what;
        EXPECT_LE (c.attributes * 8, SafeParse::kMaxAttributes) << what;
        EXPECT_LE (c.mostOnOneElement * 8, SafeParse::kMaxAttributesPerElement) << what;
    }
}

/** The names of a processor's own state properties: the session's, whatever markers a save or
    restore adds beside them. */
std::array<juce::StringArray, 2> stateKeys (const VornProcessor& p)
{
    std::array<juce::StringArray, 2> keys;
    for (int c = 0; c < 2; ++c)
    {
        const auto& state = (c == 0 ? p : *p.chainB).apvts.state;
        for (int i = 0; i < state.getNumProperties(); ++i)
            keys[(size_t) c].add (state.getPropertyName (i).toString());
    }
    return keys;
}

/** Everything a session carries apart from the file references, one line each: both chains'
    parameters, the given state properties, the MIDI map and the stash's switches. */
juce::StringArray describe (const VornProcessor& p, const std::array<juce::StringArray, 2>& keys)
{
    juce::StringArray lines;
    for (int c = 0; c < 2; ++c)
    {
        const auto& chain = c == 0 ? p : *p.chainB;
        const juce::String tag = c == 0 ? "A " : "B ";
        for (auto* param : chain.getParameters())
            lines.add (tag + dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID() + " = "
                       + juce::String ((int) std::nearbyint (param->getValue() * 100000.0f))); // a skewed range's text drifts in the last float bit
        for (const auto& key : keys[(size_t) c])
            lines.add (tag + "." + key + " = "
                       + (chain.apvts.state.hasProperty (key) ? chain.apvts.state[juce::Identifier (key)].toString() : "(none)"));
    }
    for (size_t cc = 0; cc < p.ccMap.size(); ++cc)
        lines.add ("cc " + juce::String ((int) cc) + " = " + juce::String (p.ccMap[cc].load()));
    for (auto v : p.stashedIrParams)
        lines.add ("stash " + juce::String (v, 4));
    return lines;
}

void expectSameLines (const juce::StringArray& expected, const juce::StringArray& got, const char* what)
{
    EXPECT_EQ (got.size(), expected.size()) << what;
    for (int i = 0; i < std::min (got.size(), expected.size()); ++i)
        if (got[i] != expected[i])
        {
            ADD_FAILURE() << what << ": " << got[i] << " where the session had " << expected[i];
            return;
        }
}

juce::MemoryBlock bytesOf (const juce::String& path)
{
    juce::MemoryBlock bytes;
    juce::File (path).loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST (SessionRoundTrip, RandomStatesComeBackWholeAndSaveToTheSameBytes)
{
    const auto seedFolder = juce::SystemStats::getEnvironmentVariable ("VORN_SESSION_SEEDS", {});
    for (unsigned seed : { 11u, 2026u, 90210u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 rng (seed);
        SessionFiles files;

        juce::MemoryBlock saved;
        juce::StringArray state;
        std::array<juce::StringArray, 2> keys;
        std::map<juce::String, juce::String> paths;
        std::map<juce::String, juce::MemoryBlock> contents;
        juce::String fingerprint, fingerprintB, captureFolder;
        int captureFolderIndex = -1;
        {
            SandboxedProcessor first;
            auto& p = first.p;
            loadFiles (p, files, rng);
            if (HasFatalFailure())
                return;
            for (auto* chain : { &p, p.chainB.get() })
            {
                randomParameters (*chain, rng);
                randomExtras (chain->apvts.state, rng);
                chain->adoptBinaryVersion (1 + (int) (rng() % 2), false);
            }
            p.forceChainBRouting();
            randomMidiMap (p, rng);
            saved = first.save();
            expectFarInsideTheReadersBounds (saved, p.makeRigTree ("Full"));
            if (seedFolder.isNotEmpty())
                juce::File (seedFolder)
                    .getChildFile ("round-trip-" + juce::String (seed))
                    .replaceWithData (saved.getData(), saved.getSize());
            keys = stateKeys (p);
            state = describe (p, keys);
            paths = filePaths (p);
            for (const auto& [key, path] : paths)
                contents[key] = bytesOf (path);
            fingerprint = p.stateFingerprint();
            fingerprintB = p.chainB->stateFingerprint();
            captureFolder = p.captureFolder;
            captureFolderIndex = p.captureFolderIndex;
        }

        juce::MemoryBlock resaved;
        {
            SandboxedProcessor second;
            second.restore (saved);
            const auto& p = second.p;
            expectSameLines (state, describe (p, keys), "restored");
            EXPECT_EQ (filePaths (p), paths);
            EXPECT_EQ (p.stateFingerprint(), fingerprint);
            EXPECT_EQ (p.chainB->stateFingerprint(), fingerprintB);
            EXPECT_EQ (p.captureFolder, captureFolder);
            EXPECT_EQ (p.captureFolderIndex, captureFolderIndex);
            EXPECT_FALSE (SessionRestore::recoveredFilesDir().exists()); // every file was where it was
            resaved = second.save();
        }
        {
            SandboxedProcessor third;
            third.restore (resaved);
            EXPECT_TRUE (third.save() == resaved);
        }

        // The files gone: a player on another machine gets every one back from the copies.
        ASSERT_TRUE (files.dir.dir.deleteRecursively());
        {
            SandboxedProcessor elsewhere;
            elsewhere.restore (saved);
            const auto& p = elsewhere.p;
            expectSameLines (state, describe (p, keys), "restored without its files");
            for (const auto& [key, path] : filePaths (p))
            {
                if (paths[key].isEmpty())
                {
                    EXPECT_EQ (path, "") << key;
                    continue;
                }
                const juce::File rebuilt (path);
                EXPECT_TRUE (rebuilt.isAChildOf (SessionRestore::recoveredFilesDir())) << key << ": " << path;
                EXPECT_EQ (rebuilt.getFileName(), juce::File (paths[key]).getFileName()) << key;
                EXPECT_TRUE (bytesOf (path) == contents[key]) << key;
            }
        }
    }
}
} // namespace session_round_trip_test
