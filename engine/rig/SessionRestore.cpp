/*
 * Puts a session chunk, or contents already read from one, into a live processor. The tree's
 * parameter nodes are thinned out and bounded before they replace the state; then follow the
 * engine version, the MIDI map, chain B through its own setStateInformation, the files, and the
 * migrations last. That order matters, because the migrations judge the restored parameters, chain
 * B and file paths together. A file comes from its stored path or, failing that, is rebuilt from
 * the session's copy in a folder named after its content.
 */
#include "SessionRestore.h"
#include "PlainValue.h"

#include "CaptureSearch.h"
#include "RigMatch.h"
#include "SessionMigrations.h"
#include "SessionReader.h"
#include "VarNumber.h"
#include "engine/MidiControl.h"
#include "engine/VornProcessor.h"
#include "engine/factory/RigMigrations.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/SafeWrite.h"

#include <cmath>
#include <utility>
#include <vector>

namespace vorn
{
namespace
{
/** 64-bit FNV-1a of the bytes with their count: the name of the folder a rebuilt file lives in. */
juce::String contentName (const juce::MemoryBlock& bytes)
{
    juce::uint64 h = 14695981039346656037ull;
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    // The byte count follows the 16 hash digits, so contents of different length never share a
    // name: 2048 bytes give a name ending in "-2048".
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16) + "-" + juce::String ((juce::int64) bytes.getSize());
}

// The size is compared first, so a file that cannot match is never read. The bytes are then
// compared in full, as the file may have been changed since it was rebuilt.
bool holdsBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! SafeParse::isRegularFile (file) || file.getSize() != (juce::int64) bytes.getSize())
        return false;
    juce::MemoryBlock existing;
    return SafeParse::readBytes (file, (juce::int64) bytes.getSize(), existing) && existing == bytes;
}

// `fallback` stands for an absent or blank value only; other text goes to MidiControl's reading.
int leadingInt (const juce::var& v, int fallback)
{
    const auto text = v.toString();
    return text.trim().isEmpty() ? fallback : MidiControl::leadingInt (text);
}

/** One PARAM node per parameter of the processor, the first of each as the parameter state reads
    it: duplicates and nodes of no parameter (or of another type) in a received chunk would
    otherwise be kept in the state and saved again with every session. */
void keepOneNodePerParameter (const VornProcessor& p, juce::ValueTree& tree)
{
    auto& state = const_cast<VornProcessor&> (p).apvts;
    // Seen parameters by their index: a set of their names cost a string comparison per level.
    std::vector<bool> seen ((size_t) p.getParameters().size(), false);
    std::vector<juce::ValueTree> kept;
    for (const auto& child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        auto* param = state.getParameter (child.getProperty ("id").toString());
        const int index = param != nullptr ? param->getParameterIndex() : -1;
        // An unknown id has index -1 and fails here, as does the second node of a parameter
        // already seen.
        if (index >= 0 && index < (int) seen.size() && ! seen[(size_t) index])
        {
            seen[(size_t) index] = true;
            kept.push_back (child);
        }
    }
    // `kept` holds only children of this tree, so equal counts mean nothing is to be dropped. Two
    // nodes of one parameter and one of an unknown id give 1 against 3, and the tree is rebuilt.
    if ((int) kept.size() == tree.getNumChildren())
        return;
    // Taken apart and put back in one pass: removing each node alone moves all those after it.
    tree.removeAllChildren (nullptr);
    // The handles in `kept` keep the nodes alive while they have no parent.
    for (auto& child : kept)
        tree.appendChild (child, nullptr);
}

/** Numbers from a file: a value that is not a finite number is dropped (its parameter takes its
    default) and the others are held to the parameter's range before the parameter state sees them. */
void boundParameterValues (const VornProcessor& p, juce::ValueTree& tree)
{
    // `child` is a handle to the shared node, so changes made through the copy reach the tree.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (
            const_cast<VornProcessor&> (p).apvts.getParameter (child.getProperty ("id").toString()));
        if (param == nullptr || ! child.hasProperty ("value"))
            continue;
        // NaN as the fallback sends text that is no number down the same path as a stored NaN or
        // infinity.
        const double v = doubleOr (child.getProperty ("value"), std::numeric_limits<double>::quiet_NaN());
        if (! std::isfinite (v))
        {
            child.removeProperty ("value", nullptr);
            continue;
        }
        const auto& range = param->getNormalisableRange();
        // For a range of 0 to 1, a stored 7 becomes 1 and 0.3 stays as written.
        const double held = juce::jlimit ((double) range.start, (double) range.end, v);
        if (held != v)
            child.setProperty ("value", held, nullptr);
    }
}

bool usable (const juce::File& file)
{
    return file != juce::File() && SafeParse::isRegularFile (file);
}

// A capture, IR or stashed path that cannot be resolved is cleared, not skipped, so nothing of the
// rig loaded before stays behind.
void restoreFiles (VornProcessor& p, const juce::ValueTree& files)
{
    // Amp capture: the stored file, its copy, or the search; else the closest built-in amp.
    const auto stored = files.getProperty ("ampCapture").toString();
    auto capture = SessionRestore::resolveSessionFile (files, "ampCapture");
    if (! usable (capture))
        capture = CaptureSearch::findCaptureByName (stored, files.getProperty ("capFolder").toString());
    if (usable (capture) && ! CaptureSearch::isTestCapture (capture))
    {
        p.requestReprepareBothChains();
        const auto error = p.frontSlots[(size_t) VornProcessor::captureAmpSlot].load (capture);
        p.finishAmpCaptureLoad (capture, error, false);
    }
    else
    {
        p.clearAmpCapture();
        if (const auto message = p.fallbackFromMissingCapture (stored); message.isNotEmpty())
            p.pendingNotice = message;
    }

    // An absent index reads as -1, so it is not mistaken for the folder's first entry, 0.
    p.restoreCaptureFolder (files.getProperty ("capFolder").toString(), leadingInt (files.getProperty ("capFolderIndex"), -1));

    for (int n = 0; n < 4; ++n)
    {
        const auto file = SessionRestore::resolveSessionFile (files, "pedalCapture" + juce::String (n));
        if (usable (file) && ! CaptureSearch::isTestCapture (file))
        {
            p.loadPedalCapture (n, file);
            continue;
        }
        p.clearPedalCapture (n);
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = SessionRestore::resolveSessionFile (files, "ir" + juce::String (mic));
        if (usable (file))
            p.loadIr (mic, file);
        else
            p.clearIr (mic);
    }
    const char* cabB[] = { "irB", "irB2" };
    for (int mic = 0; mic < 2; ++mic)
    {
        // The writer leaves these two keys out when no such IR is set, so a missing key is
        // ordinary, and clearIrB is called only when the processor holds one.
        const auto file = SessionRestore::resolveSessionFile (files, cabB[mic]);
        if (usable (file))
            p.loadIrB (file, mic);
        else if ((mic == 0 ? p.irBPath : p.irB2Path).isNotEmpty())
            p.clearIrB (mic);
    }

    const auto space = SessionRestore::resolveSessionFile (files, "spaceIr");
    if (usable (space))
    {
        p.restoreSpaceIr (space); // the session's algorithm stands
    }
    else
    {
        p.clearSpaceIr();
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = SessionRestore::resolveSessionFile (files, "userIr" + juce::String (mic));
        // Only the path is stored; no IR is loaded here.
        p.stashedIrPaths[(size_t) mic] = usable (file) ? file.getFullPathName() : juce::String();
    }
    const auto tokens = juce::StringArray::fromTokens (files.getProperty ("userIrParams").toString(), ",", {});
    for (size_t i = 0; i < p.stashedIrParams.size(); ++i)
    {
        // Missing or unreadable entries become 1: "0.2500,3" gives 0.25, then 1 (held to the
        // range), then 1 for the rest.
        const double v = (int) i < tokens.size() ? doubleOr (tokens[(int) i], 1.0) : 1.0;
        p.stashedIrParams[i] = (float) juce::jlimit (0.0, 1.0, v);
    }
}
} // namespace

juce::File SessionRestore::recoveredFilesDir()
{
    return RigStore::rootDir().getChildFile ("Recovered Files");
}

juce::File SessionRestore::resolveSessionFile (const juce::ValueTree& files, const juce::String& key)
{
    const auto s = files.getProperty (juce::Identifier (key)).toString();
    if (s.isEmpty())
        return {};
    // A file still at its path wins over the session's copy, even if its content has changed since
    // the save. A relative path is not tried on disk and goes straight to the copy.
    if ((s.startsWithChar ('/') || s.startsWithChar ('~')) && SafeParse::isRegularFile (juce::File (s)))
        return juce::File (s);

    juce::MemoryBlock bytes;
    if (! SessionReader::fileCopy (files, key, bytes) || bytes.getSize() == 0)
        return {};

    // Only the last part of the stored path names the rebuilt file: "/irs/room.wav" gives
    // "room.wav". A path ending in "/" leaves no name and gives no file, as do "." and "..", which
    // would name a folder.
    const auto name = s.fromLastOccurrenceOf ("/", false, false);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    // The same content under the same name lands on the same file in every session, while another
    // file called "room.wav" gets a folder of its own.
    const auto folder = RigStore::inFolder (recoveredFilesDir(), contentName (bytes));
    const auto target = RigStore::inFolder (folder, name);
    if (holdsBytes (target, bytes))
        return target;
    // A folder or other non-regular entry at the target is left alone. SafeWrite returns a text
    // when it fails, so an empty one means the file is written.
    if (! folder.createDirectory() || (target.exists() && ! SafeParse::isRegularFile (target))
        || SafeWrite::replace (target, bytes.getData(), bytes.getSize()).isNotEmpty())
        return {};
    return target;
}

namespace
{
// Runs before the contents are judged, so the log also shows a restore whose chunk turns out
// unreadable.
void announce (VornProcessor& p, int sizeInBytes)
{
    p.cabLogEvent ("host restored the session state (" + juce::String (sizeInBytes) + " bytes)");
    p.requestReprepareBothChains();
}

void restoreContents (VornProcessor& p, const std::optional<SessionReader::Contents>& contents, RigMatch::Measure measure)
{
    // Returning here leaves the parameters, chain B and the files as they were.
    if (! contents.has_value() || ! contents->rootTag.equalsIgnoreCase (p.apvts.state.getType().toString()))
        return;

    auto tree = contents->tree;
    const auto& files = contents->files;
    const auto& chainB = contents->chainB;
    const auto& storedDbVer = contents->storedDbVer;
    const bool hadPtOn = contents->hadPtOn;

    // Duplicates go first, so only nodes that stay are bounded. Both steps must precede
    // replaceState, which would take the values as they stand.
    keepOneNodePerParameter (p, tree);
    boundParameterValues (p, tree);
    p.apvts.replaceState (tree);

    // Without a stored ptOn the switch is derived from the pmTight property: above 0 is on; 0,
    // absent or unreadable is off. This has to follow replaceState, which puts that property in
    // the state.
    if (! hadPtOn)
        if (auto* pt = p.apvts.getParameter ("ptOn"))
            pt->setValueNotifyingHost (doubleOr (p.apvts.state.getProperty ("pmTight"), 0.0) > 0.0 ? 1.0f : 0.0f);
    p.adoptBinaryVersion (storedDbVer, plain (p, "dbOn") > 0.5f);

    if (! p.isChainB)
        p.readMidiMap (p.apvts.state.getProperty ("midiMap").toString());

    // Chain B comes before checkFactoryRigFiles, which may reset it or clear its pedal captures.
    // Its routing is forced even when its chunk does not decode.
    if (p.chainB != nullptr && chainB.isValid())
    {
        juce::MemoryBlock chunkB;
        if (SessionReader::chainBChunk (chainB, chunkB))
            p.chainB->setStateInformation (chunkB.getData(), (int) chunkB.getSize());
        p.forceChainBRouting();
    }

    // Without a VORN_FILES node the loaded files are left alone; an empty node would clear them.
    if (files.isValid())
        restoreFiles (p, files);

    // No fmtV means format 1. Format 3, the one written now, skips the shimmer step.
    const int fmtV = contents->fmtV.has_value() ? MidiControl::leadingInt (*contents->fmtV) : 1;
    if (fmtV <= 2)
        p.migrateLegacyShimmer (fmtV);

    // These work on the same state from which checkFactoryRigFiles reads the rig's kind and name,
    // so they run before it.
    migrateLegacyArtistRig (p.apvts.state);
    migrateRetiredFactoryGroup (p.apvts.state);
    migrateRetiredFactoryGroupSettings();
    SessionMigrations::checkFactoryRigFiles (p);
    p.migrateRizuvirurBassLeak();
    p.syncNonRealtimeState();

    // An absent matchV counts as 1 and so as stale. The rig tree is made last, so the measurement
    // sees the migrated rig.
    if (! p.isChainB && p.getRigMatchDb() > 0.0f && leadingInt (p.apvts.state.getProperty ("matchV"), 1) <= 1)
        RigMatch::remeasureStaleMatch (p, p.makeRigTree (p.apvts.state.getProperty ("rigName").toString()),
                                     std::move (measure));
}
} // namespace

void SessionRestore::restore (VornProcessor& p, const void* data, int sizeInBytes, RigMatch::Measure measure)
{
    announce (p, sizeInBytes);
    restoreContents (p, SessionReader::read (data, sizeInBytes), std::move (measure));
}

// For contents read beforehand, which SessionReader allows on any thread; `sizeInBytes` serves
// only the log.
void SessionRestore::restore (VornProcessor& p, SessionReader::Contents contents, int sizeInBytes, RigMatch::Measure measure)
{
    announce (p, sizeInBytes);
    restoreContents (p, std::optional<SessionReader::Contents> (std::move (contents)), std::move (measure));
}

} // namespace vorn
