/*
 * Takes a snapshot of a processor as a value tree and reads the processor without changing it.
 * make() appends PARAMS and FILES first, then adds the state properties and markers for a main
 * processor, and lets a running audition overwrite the capture entries last, because that step
 * looks up both children by name and replaces values already written. Chain B goes through make()
 * again, so its tree has the same shape and nests under CHAIN_B. Many values are written only when
 * they differ from what RigTreeApply assumes for a missing one, so the two must agree on those
 * defaults.
 */
#include "RigTree.h"

#include "engine/VornProcessor.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "engine/rig/VarNumber.h"

#include <cmath>

namespace vorn
{
namespace
{
/** Read as double, default 0; a NaN or an infinity counts as set. */
bool nonZero (const juce::var& v)
{
    // A missing property is void and counts as 0; the NaN fallback makes a value that doubleOr()
    // cannot read count as set, so it is copied rather than dropped.
    const double d = v.isVoid() ? 0.0 : doubleOr (v, std::numeric_limits<double>::quiet_NaN());
    return d != 0.0 || std::isnan (d);
}

// The amp, pedal, first IR and space entries are written even when empty, the irB ones only when
// set. Both forms read back as empty text, which RigTreeApply takes as no file.
void writeFiles (const VornProcessor& p, juce::ValueTree& files)
{
    files.setProperty ("ampCapture", p.ampCapturePath, nullptr);
    for (int slot = 0; slot < 4; ++slot)
        files.setProperty ("pedalCapture" + juce::String (slot), p.pedalCaptureFiles[(size_t) slot].getFullPathName(),
                           nullptr);
    for (int mic = 0; mic < 2; ++mic)
        files.setProperty ("ir" + juce::String (mic), p.irPaths[(size_t) mic], nullptr);
    if (p.irBPath.isNotEmpty())
        files.setProperty ("irB", p.irBPath, nullptr);
    if (p.irB2Path.isNotEmpty())
        files.setProperty ("irB2", p.irB2Path, nullptr);
    files.setProperty ("spaceIr", p.spaceIrPath, nullptr);
    // The folder is kept only while its file list has entries. Without these keys RigTreeApply
    // restores an empty folder and index -1.
    if (! p.captureFolderFiles.isEmpty())
    {
        files.setProperty ("capFolder", p.captureFolder, nullptr);
        files.setProperty ("capFolderIndex", (int) p.captureFolderIndex, nullptr);
    }
}

/** The state properties a rig carries for the main processor, each only where it says something. */
void writeStateProperties (const VornProcessor& p, juce::ValueTree& rig)
{
    const auto& state = p.apvts.state;
    // False is left out because RigTreeApply reads a missing flag as false and writes that into
    // the state.
    const auto copyIfTrue = [&] (const char* key)
    {
        if ((bool) state.getProperty (key, false))
            rig.setProperty (key, true, nullptr);
    };
    // The stored value itself is copied, not the number read from it, so its type survives.
    const auto copyIfNonZero = [&] (const char* key)
    {
        if (nonZero (state.getProperty (key)))
            rig.setProperty (key, state.getProperty (key), nullptr);
    };

    rig.setProperty ("rigTrimDb", state.getProperty ("rigTrimDb", 0.0), nullptr);
    for (const auto* key : { "cabCleanLows", "cabMirrorA", "tlBalance" })
        copyIfTrue (key);
    copyIfNonZero ("lrTrim");
    copyIfTrue ("quClassic");
    copyIfTrue ("puComp");
    // A negative pedU is kept here, while hgVoice below is written only above 0.
    if (const int pedU = state.getProperty ("pedU", 0); pedU != 0)
        rig.setProperty ("pedU", pedU, nullptr);
    copyIfTrue ("cabVoice");
    if (const int hgVoice = state.getProperty ("hgVoice", 0); hgVoice > 0)
        rig.setProperty ("hgVoice", hgVoice, nullptr);
    copyIfTrue ("headroomGuard");
    for (const auto* key : { "slWetHp", "slWetLp", "slWetLoDb", "shimStyle", "quSubDrive", "quSubTone", "quSubGrowl",
                             "capTrim", "capKnee", "capCutDb", "capTaper" })
        copyIfNonZero (key);
    if (doubleOr (state.getProperty ("pmTight"), 0.0) > 0.0)
        rig.setProperty ("pmTight", state.getProperty ("pmTight"), nullptr);
    // Asked of the processor instead of copied from the state property, and written even at 0.
    rig.setProperty ("matchDb", (double) p.getRigMatchDb(), nullptr);

    // An order equal to the one parsed from empty text is left out; RigTreeApply parses the
    // missing property the same way and arrives at the same order.
    const auto pedals = p.getPedalOrder();
    if (pedals != pedalorder::parse ({}))
        rig.setProperty ("pedalOrder", pedalorder::toString (pedals), nullptr);
    const auto post = p.getPostOrder();
    if (post != postcaborder::parse ({}))
        rig.setProperty ("postOrder", postcaborder::toString (post), nullptr);
    // Presence carries meaning here: a false value is written too, since RigTreeApply removes the
    // property from the state when the rig lacks it.
    if (state.hasProperty ("pcapLite"))
        rig.setProperty ("pcapLite", state.getProperty ("pcapLite"), nullptr);
}

/** During an audition the rig is the player's: the capture, amp choice, gain taper and capture
    folder the audition will put back, not the capture being heard. */
void writeRigCaptureUnderAudition (const VornProcessor& p, juce::ValueTree& rig)
{
    const auto& own = p.rigCaptureUnderAudition;
    auto files = rig.getChildWithName ("FILES");
    files.setProperty ("ampCapture", own.capturePath, nullptr);
    // writeFiles() may already have stored the folder being heard, so an empty own folder has to
    // remove both keys, or the rig would pair its capture with a foreign folder.
    if (own.captureFolder.isNotEmpty())
    {
        files.setProperty ("capFolder", own.captureFolder, nullptr);
        files.setProperty ("capFolderIndex", (int) own.captureFolderIndex, nullptr);
    }
    else
    {
        files.removeProperty ("capFolder", nullptr);
        files.removeProperty ("capFolderIndex", nullptr);
    }

    // PARAMS holds normalised positions, so the plain amp choice is converted before it replaces
    // the value the parameter loop stored.
    if (auto* param = p.apvts.getParameter ("ampModel"))
        rig.getChildWithName ("PARAMS").setProperty ("ampModel", (double) param->convertTo0to1 (own.ampModel), nullptr);

    // Replaces or removes the taper that writeStateProperties() took from the state; without the
    // removal the auditioned one would stay in the rig.
    if (own.hasCapTaper && nonZero (own.capTaper))
        rig.setProperty ("capTaper", own.capTaper, nullptr);
    else
        rig.removeProperty ("capTaper", nullptr);
}

// The numbered markers are written even at their defaults, because RigTreeApply treats a missing
// one as the sign of an older rig and may choose 1 instead of 2.
void writeMarkers (const VornProcessor& p, juce::ValueTree& rig)
{
    const auto& state = p.apvts.state;
    rig.setProperty ("harmWarmth", (bool) state.getProperty ("harmWarmth", true), nullptr);
    rig.setProperty ("anTrimV", (int) state.getProperty ("anTrimV", 3), nullptr);
    for (const auto* key : { "cabMatchV", "fxV", "fuzzV", "wmV" })
        rig.setProperty (key, (int) state.getProperty (key, 2), nullptr);
    for (const auto* key : { "cabSumLows", "quOc2" })
        if ((bool) state.getProperty (key, false))
            rig.setProperty (key, true, nullptr);
}
} // namespace

// A case-sensitive prefix test: a new parameter whose identifier starts with one of these, "mtFoo"
// for example, would silently stay out of every rig.
bool RigTree::isSessionOnly (const juce::String& parameterId)
{
    for (const auto* prefix : { "tuner", "lp", "mt", "pp" })
        if (parameterId.startsWith (prefix))
            return true;
    return false;
}

juce::ValueTree RigTree::make (const VornProcessor& p, const juce::String& name)
{
    juce::ValueTree rig ("VORN_RIG");
    rig.setProperty ("name", name, nullptr);
    rig.setProperty ("format", 1, nullptr);
    // RigTreeApply branches on this number: 3 or lower makes it convert outGain, 2 or lower also
    // runs the shimmer migration.
    rig.setProperty ("fmtV", 4, nullptr);
    rig.setProperty ("vornVersion", "0.1.0", nullptr);
    rig.setProperty ("bpm", p.tempoBpm.load(), nullptr);
    rig.setProperty ("dbVer", p.binaryVersion.requestedEngine(), nullptr);

    juce::ValueTree params ("PARAMS");
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (! isSessionOnly (withId->getParameterID()))
                params.setProperty (withId->getParameterID(), (double) param->getValue(), nullptr);
    rig.appendChild (params, nullptr);

    juce::ValueTree files ("FILES");
    writeFiles (p, files);
    rig.appendChild (files, nullptr);

    if (! p.isChainB)
        writeStateProperties (p, rig);
    // Written for chain B as well; its presence keeps RigTreeApply from switching ampBright off.
    rig.setProperty ("brightV", 2, nullptr);
    rig.setProperty ("soundV", 1, nullptr);
    if (! p.isChainB)
        writeMarkers (p, rig);
    if (p.rigCaptureUnderAudition.valid)
        writeRigCaptureUnderAudition (p, rig);

    // The recursion ends at a processor that has no chain B. The inner tree is a full VORN_RIG,
    // which RigTreeApply picks up as the first child of CHAIN_B.
    if (p.chainB != nullptr)
    {
        auto inner = make (*p.chainB, name + " B");
        inner.setProperty ("chain", "B", nullptr);
        juce::ValueTree chainB ("CHAIN_B");
        chainB.appendChild (inner, nullptr);
        rig.appendChild (chainB, nullptr);
    }
    return rig;
}

} // namespace vorn
