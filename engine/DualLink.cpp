/*
 * Keeps two processors in step in three ways: relative gestures for paired knobs, straight copies
 * for pedals, and a rebuild of chain B when a rig is loaded. The state of a running gesture is
 * kept on chain A between calls to edit, and calls arriving at chain B are passed up to its owner.
 * sync compares a hash and a file list with those last mirrored and copies from A to B on a
 * difference. A rebuild applies the rig first, then captures and cabinets, and the forced routing
 * after them, so that its fixed values win over whatever the rig set.
 */
#include "DualLink.h"

#include "VornProcessor.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "store/ContentFolders.h"

#include <algorithm>

#include <cmath>

namespace vorn
{

namespace
{
float plainOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// Both values are normalised, so the tolerance is a share of the whole range; a value already
// close enough causes no host notification.
void setIfDifferent (juce::RangedAudioParameter& p, float normalised, float tolerance)
{
    if (std::abs (p.getValue() - normalised) > tolerance)
        p.setValueNotifyingHost (normalised);
}

/** Chain A's capture pedal i on chain B: A's file loaded into B's slot, or B's slot cleared when A
    has none. A file that fails in chain B keeps B's old reference. */
void mirrorPedalCapture (const VornProcessor& a, VornProcessor& b, int i)
{
    auto& slot = b.frontSlots[(size_t) (VornProcessor::firstPedalSlot + i)];
    const auto& file = a.pedalCaptureFiles[(size_t) i];
    if (file.getFullPathName().isNotEmpty())
    {
        b.reprepareRequest = true;
        // load returns an error text, so an empty one means success, and only then is the file
        // recorded.
        if (slot.load (file).isEmpty())
            b.pedalCaptureFiles[(size_t) i] = file;
    }
    else
    {
        slot.clear();
        b.pedalCaptureFiles[(size_t) i] = juce::File();
    }
    b.sendChangeMessage();
}

/** Every parameter of `p` that has an identifier and belongs to the pedal link, in list order. */
template <typename F>
void forEachPedalParameter (const VornProcessor& p, F&& f)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (DualLink::isPedalLinkId (ranged->getParameterID()))
                f (*ranged);
}
} // namespace

bool DualLink::isPedalLinkId (const juce::String& id)
{
    // A prefix covers a whole family of controls, so a new parameter whose identifier happens to
    // begin with one of these, case included, joins both the link and the hash.
    for (auto* prefix : { "hz", "nc", "pu", "qu", "or", "cp", "ec", "mg", "pcap", "fxLoop" })
        if (id.startsWith (prefix))
            return true;
    return false;
}

bool DualLink::isAmpLinkId (const juce::String& id)
{
    for (auto* knob : { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" })
        if (id == knob)
            return true;
    return false;
}

bool DualLink::isDualLinked (const VornProcessor& p)
{
    // The switch is read from the main instance whichever chain asks; without a chain B nothing is
    // linked, whatever the switch says.
    const VornProcessor* main = &p;
    if (p.isChainB)
        main = p.owner;
    if (main == nullptr || main->chainB == nullptr)
        return false;
    auto* link = main->apvts.getRawParameterValue ("dualLink");
    return link != nullptr && link->load() > 0.5f;
}

// Phase 0 begins a gesture, 1 reports a change and 2 ends it; any other number counts as 0. Amp
// knobs and the two mix levels need the phases in that order, with 0 sent before the source moves,
// since it records both starting values. Pedals react to phase 1 alone.
void DualLink::edit (VornProcessor& p, const juce::String& id, int phase, bool fromB)
{
    if (p.isChainB)
    {
        if (p.owner != nullptr)
            edit (*p.owner, id, phase, true);
        return;
    }
    auto& a = p;
    if (a.linkGuard || a.chainB == nullptr)
        return;
    // Setting a follower makes its own listeners run, and they may edit further parameters.
    const juce::ScopedValueSetter<bool> guard (a.linkGuard, true);
    auto& b = *a.chainB;
    if (phase != 1 && phase != 2)
        phase = 0;

    juce::RangedAudioParameter* source = nullptr;
    juce::RangedAudioParameter* follower = nullptr;
    // The two mix levels both live on chain A, so this pair follows within one processor, while an
    // amp knob pairs with the same identifier on the other chain.
    if (! fromB && (id == "aLevel" || id == "bLevel"))
    {
        source = a.apvts.getParameter (id);
        follower = a.apvts.getParameter (id == "aLevel" ? "bLevel" : "aLevel");
    }
    else if (isAmpLinkId (id))
    {
        source = (fromB ? b : a).apvts.getParameter (id);
        follower = (fromB ? a : b).apvts.getParameter (id);
    }
    else
    {
        // Pedals are copied as they are, on every change while the link is on.
        if (phase != 1 || ! isPedalLinkId (id) || a.apvts.getRawParameterValue ("dualLink")->load() <= 0.5f)
            return;
        auto* from = (fromB ? b : a).apvts.getParameter (id);
        auto* to = (fromB ? a : b).apvts.getParameter (id);
        if (from != nullptr && to != nullptr && from->getValue() != to->getValue())
        {
            to->beginChangeGesture();
            to->setValueNotifyingHost (from->getValue());
            to->endChangeGesture();
        }
        return;
    }
    if (source == nullptr || follower == nullptr)
        return;

    if (phase == 0)
    {
        // A gesture whose end never came is closed first, so that its begin does not stay open in
        // the host.
        if (a.linkActive && a.linkDst != nullptr)
            a.linkDst->endChangeGesture();
        a.linkActive = isDualLinked (a);
        a.linkDst = nullptr;
        if (a.linkActive)
        {
            a.linkSrcStart = plainOf (*source);
            a.linkDstStart = plainOf (*follower);
            a.linkDst = follower;
            a.linkSrc = source;
            follower->beginChangeGesture();
        }
    }
    else if (phase == 1)
    {
        // Both ends must be those of the running gesture: a change to another knob, or one from
        // the other chain, would be measured from the wrong start.
        if (! a.linkActive || follower != a.linkDst || source != a.linkSrc || ! isDualLinked (a))
            return;
        // The follower moves by as many units as the source since the gesture began, and
        // waits at its range ends without losing the offset.
        const auto& range = follower->getNormalisableRange();
        // A source going from 4 to 6 sends a follower that began at 9 towards 11; if its range
        // ends at 10 it waits there, and when the source returns to 4 it is back at 9.
        const float v = juce::jlimit (range.start, range.end, plainOf (*source) - a.linkSrcStart + a.linkDstStart);
        setIfDifferent (*follower, follower->convertTo0to1 (v), 1.0e-7f);
    }
    else if (a.linkActive && follower == a.linkDst)
    {
        // The link switch is not asked here, so a gesture still ends when the link was turned off
        // midway.
        follower->endChangeGesture();
        a.linkActive = false;
        a.linkDst = nullptr;
        a.linkSrc = nullptr;
    }
}

std::uint64_t DualLink::pedalHash (const VornProcessor& p)
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    forEachPedalParameter (p, [&h] (juce::RangedAudioParameter& param)
    {
        std::uint64_t k = 0;
        for (auto c = param.getParameterID().getCharPointer(); ! c.isEmpty();)
            k = k * 101 + (std::uint64_t) c.getAndAdvance();
        // Values count in millionths of the range, cut to whole numbers: 0.5 becomes 500000, and a
        // smaller move may leave the hash as it was.
        const auto t = (std::int64_t) (param.getValue() * 1000000.0f);
        h = ((std::uint64_t) t ^ k ^ h) * 0x100000001b3ULL;
    });
    return h;
}

void DualLink::sync (VornProcessor& a)
{
    if (a.chainB == nullptr)
        return;
    auto& b = *a.chainB;
    const auto h = pedalHash (a);
    // Each path ends with a bar, empty ones too, so a file moving from one slot to another changes
    // the key although the set of names stays the same.
    juce::String key;
    for (const auto& file : a.pedalCaptureFiles)
        key << file.getFullPathName() << "|";
    if (h == a.dualLinkHash && key == a.dualLinkText)
        return;

    forEachPedalParameter (a, [&b] (juce::RangedAudioParameter& param)
    {
        if (auto* mirror = b.apvts.getParameter (param.getParameterID()))
            if (mirror->getValue() != param.getValue())
                mirror->setValueNotifyingHost (param.getValue());
    });

    if (key != a.dualLinkText)
        for (int i = 0; i < 4; ++i)
            mirrorPedalCapture (a, b, i); // the new key is recorded even when B's load fails, so
                                          // it is not retried until A's files change again

    a.dualLinkHash = h;
    a.dualLinkText = key;
}

void DualLink::forceChainBRouting (VornProcessor& a)
{
    if (a.chainB == nullptr)
        return;
    auto& b = *a.chainB;
    auto force = [&b] (const char* id, float normalised)
    {
        if (auto* param = b.apvts.getParameter (id))
            setIfDifferent (*param, normalised, 1.0e-6f);
    };
    auto plain = [&b] (const char* id, float value)
    {
        if (auto* param = b.apvts.getParameter (id))
            return param->convertTo0to1 (value);
        return 0.0f;
    };
    // These zeros are plain values: on a linear range from -20 to 20 the normalised value passed
    // on would be 0.5, not 0.
    for (auto* id : { "gateOn", "inGain", "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "outGain" })
        force (id, plain (id, 0.0f));
    force ("stereo", plain ("stereo", 1.0f));
    force ("dualOn", plain ("dualOn", 0.0f));
    // These take chain A's value of the moment, so after a change on A this method has to run
    // again before B has it.
    for (auto* id : { "inCal", "oversample", "capQuality" })
        if (auto* own = a.apvts.getParameter (id))
            force (id, own->getValue());
}

juce::String DualLink::loadPedalCapture (VornProcessor& p, int slot, const juce::File& file)
{
    p.requestReprepareBothChains();
    // The file reference changes only on success, while the text is stored either way, so a good
    // load clears an earlier error message.
    auto text = p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + slot)].load (file);
    p.lastLoadError = text;
    if (text.isEmpty())
        p.pedalCaptureFiles[(size_t) slot] = file;
    p.sendChangeMessage();
    return text;
}

void DualLink::clearPedalCapture (VornProcessor& p, int slot)
{
    p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + slot)].clear();
    p.pedalCaptureFiles[(size_t) slot] = juce::File();
    p.sendChangeMessage();
    // Slots count from 0 but identifiers from 1: clearing slot 0 switches off pcap1On.
    if (auto* on = p.apvts.getParameter ("pcap" + juce::String (slot + 1) + "On"))
        on->setValueNotifyingHost (0.0f);
}

namespace
{
void clearCapturePedals (VornProcessor& b)
{
    for (int i = 0; i < 4; ++i)
        b.clearPedalCapture (i);
}

/** Chain B on the base rig with the DOZO amp, no captures and the default cabinet. */
void baseRigOnDozo (VornProcessor& b)
{
    applyBaseRig (b.apvts, true);
    // The base rig is its own voice base: its reverb reference is its own decay and size, not
    // those of whatever rig chain B played before.
    auto& state = b.apvts.state;
    if (auto* decay = b.apvts.getParameter ("slDecay"))
        state.setProperty ("slRefDecay", (double) decay->convertFrom0to1 (decay->getValue()), nullptr);
    if (auto* size = b.apvts.getParameter ("slSize"))
        state.setProperty ("slRefSize", (double) size->convertFrom0to1 (size->getValue()), nullptr);
    if (auto* model = b.apvts.getParameter ("ampModel"))
        model->setValueNotifyingHost (model->convertTo0to1 (1.0f));
    b.clearAmpCapture();
    clearCapturePedals (b);
    b.loadDefaultCab (false);
}

void bassRigWithItsIrs (VornProcessor& b, int rig)
{
    applyRig (b.apvts, rig, true);
    b.clearAmpCapture();
    clearCapturePedals (b);
    const auto& preset = rigPresets()[(size_t) rig];
    const char* irs[] = { preset.mic1Ir, preset.mic2Ir };
    for (int mic = 0; mic < 2; ++mic)
    {
        // A rig may leave a microphone without a response; that slot is cleared so that the
        // previous rig's does not play on.
        if (irs[mic] != nullptr)
            b.loadIr (mic, ContentFolders::factoryFile (ContentFolders::irs, irs[mic]));
        else
            b.clearIr (mic);
    }
}

void rigWithChainAFiles (VornProcessor& a, VornProcessor& b, int rig)
{
    applyRig (b.apvts, rig, true);

    if (a.ampCapturePath.isNotEmpty())
    {
        b.reprepareRequest = true;
        const juce::File file (a.ampCapturePath);
        const auto problem = b.frontSlots[(size_t) VornProcessor::captureAmpSlot].load (file);
        b.finishAmpCaptureLoad (file, problem, false);
    }
    else
    {
        b.clearAmpCapture();
    }

    for (int i = 0; i < 4; ++i)
    {
        mirrorPedalCapture (a, b, i);
        const auto id = "pcap" + juce::String (i + 1) + "On";
        // The capture switches come from chain A, like the files, and overwrite what applyRig left
        // in chain B.
        if (auto* own = a.apvts.getParameter (id))
            if (auto* on = b.apvts.getParameter (id))
                on->setValueNotifyingHost (own->getValue());
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        if (a.irPaths[(size_t) mic].isNotEmpty())
            b.loadIr (mic, juce::File (a.irPaths[(size_t) mic]));
        else
            b.clearIr (mic);
    }

    b.apvts.state.setProperty ("puComp", (bool) a.apvts.state.getProperty ("puComp", false), nullptr);
}
} // namespace

void DualLink::resetChainBToFactory (VornProcessor& a, int rig)
{
    if (a.chainB == nullptr)
        return;
    auto& b = *a.chainB;
    const int last = (int) rigPresets().size() - 1;
    // Past the table is the last rig, for the dual-rig test as for applying it.
    const int row = std::min (rig, last);

    // A negative rig must be caught first, because row is then negative too and would index before
    // the table. A number past the end, say 40 with 30 rigs, gives row 29.
    if (rig < 0)
        baseRigOnDozo (b);
    else if (isBassRig (row))
        bassRigWithItsIrs (b, row);
    else if (juce::String::fromUTF8 (rigPresets()[(size_t) row].name) == "DUAL RIVAVOVORA + DOZO")
        baseRigOnDozo (b);
    else
        rigWithChainAFiles (a, b, row);

    a.forceChainBRouting();
    b.syncNonRealtimeState();
}

} // namespace vorn
