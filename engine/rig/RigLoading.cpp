#include "RigLoading.h"
#include "PlainValue.h"

#include "RigTreeApply.h"
#include "engine/VornProcessor.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"

namespace vorn
{
namespace
{
/** A plain value of the voice-base rig's factory targets (0 when the rig does not set it), or of
    the current parameters when there is no voice-base rig. */
struct VoiceValues
{
    const VornProcessor& p;
    int base = -1;
    TargetMap targets;

    float operator() (const char* id) const
    {
        if (base < 0)
            return plain (p, id);
        const auto found = targets.find (id);
        return found != targets.end() ? found->second : 0.0f;
    }
};

bool isFactoryCaptureName (const juce::String& fileName)
{
    for (const auto& row : rigPresets())
        if (row.capture != nullptr && fileName == juce::String::fromUTF8 (row.capture))
            return true;
    return false;
}

void setSwitch (VornProcessor& p, const juce::String& id, bool on)
{
    if (auto* param = p.apvts.getParameter (id))
        param->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void loadCapture (VornProcessor& p, const RigPreset& rig, juce::StringArray& problems)
{
    if (rig.capture != nullptr)
    {
        const auto file = ContentFolders::factoryFile (ContentFolders::captures, rig.capture);
        p.requestReprepareBothChains();
        const auto error = p.frontSlots[(size_t) VornProcessor::captureAmpSlot].load (file);
        if (const auto message = p.finishAmpCaptureLoad (file, error, true); message.isNotEmpty())
        {
            problems.add (RigLoading::kCapturesNeeded + message);
            p.clearAmpCapture();
        }
        return;
    }
    // A built-in amp: a factory capture left from the last rig goes, the player's own stays.
    if (p.ampCapturePath.isNotEmpty() && isFactoryCaptureName (juce::File (p.ampCapturePath).getFileName()))
        p.clearAmpCapture();
}


/** No factory rig names an IR for cab B: it plays its built-in voicing, whatever files a rig of
    the player's own left on it, and its second microphone is in line only when the rig switches
    it on (a rig before that used it must not keep it aligned and voiced). */
void builtInCabB (VornProcessor& chain)
{
    chain.cabBTwoMics = false;
    for (int mic = 0; mic < 2; ++mic)
        if ((mic == 0 ? chain.irBPath : chain.irB2Path).isNotEmpty())
            chain.clearIrB (mic);
}

void loadPedalCapture (VornProcessor& p, const RigPreset& rig)
{
    for (int n = 0; n < 4; ++n)
        p.clearPedalCapture (n);
    if (rig.pedalCapture == nullptr)
        return;

    // A failed load is the pedal's own to show; the rig still counts as loaded.
    const auto file = ContentFolders::factoryFile (ContentFolders::captures, rig.pedalCapture);
    p.requestReprepareBothChains();
    p.lastLoadError = p.frontSlots[(size_t) VornProcessor::firstPedalSlot].load (file);
    if (p.lastLoadError.isEmpty())
        p.pedalCaptureFiles[0] = file;
    p.sendChangeMessage();
    setSwitch (p, "pcap1On", true);
}
} // namespace

void RigLoading::loadFactoryCabinet (VornProcessor& p, const RigPreset& rig, juce::StringArray& problems)
{
    if (rig.defaultCab && ! p.loadDefaultCab (false))
        problems.add (kDefaultCabFailed);
    const char* irs[] = { rig.mic1Ir, rig.mic2Ir };
    for (int mic = 0; mic < 2; ++mic)
    {
        if (irs[mic] != nullptr)
        {
            const auto message = p.loadIr (mic, ContentFolders::factoryFile (ContentFolders::irs, irs[mic]));
            if (message.isNotEmpty())
            {
                problems.add (kIrsNeeded + message);
                p.clearIr (mic);
            }
        }
        else if (! rig.defaultCab)
        {
            p.clearIr (mic);
        }
    }
}

juce::String RigLoading::loadFactoryRigFull (VornProcessor& p, int n)
{
    const auto& rigs = rigPresets();
    const bool valid = n >= 0 && n < (int) rigs.size();
    p.cabLogEvent ("PRESET load (factory rig): " + (valid ? juce::String::fromUTF8 (rigs[(size_t) n].name) : juce::String (n)));
    if (! valid)
        return {};
    const auto& rig = rigs[(size_t) n];

    // The chains fade around the load, and what the rig before left in their units goes with it.
    p.requestRigReset();
    p.captureFolder = {};
    p.captureFolderFiles.clear();
    p.captureFolderIndex = -1;

    applyRig (p.apvts, n, false);

    VoiceValues voice { p, voiceBaseIndex (n), {} };
    if (voice.base >= 0)
        voice.targets = factoryRigTargets (p.apvts, voice.base, false);
    auto& state = p.apvts.state;
    const bool pulsarDriven = voice ("puOn") > 0.5f && voice ("puDrive") > 0.0f;
    state.setProperty ("puComp", ! pulsarDriven, nullptr);
    int pedU = 0;
    if (voice ("ncOn") < 0.5f)
        pedU += 1;
    if (voice ("quOn") < 0.5f)
        pedU += 4;
    if (voice ("orOn") < 0.5f)
        pedU += 8;
    if (voice ("ecOn") < 0.5f)
        pedU += 16;
    state.setProperty ("pedU", pedU, nullptr);
    state.removeProperty ("matchOn", nullptr);

    p.clearSpaceIr();

    juce::StringArray problems;
    loadCapture (p, rig, problems);
    loadFactoryCabinet (p, rig, problems);
    loadPedalCapture (p, rig);
    for (auto* chain : { &p, p.chainB.get() })
        if (chain != nullptr)
            builtInCabB (*chain);

    p.resetChainBToFactory (n);
    p.syncNonRealtimeState();
    return problems.joinIntoString ("\n");
}

juce::String RigLoading::defaultRigName()
{
    const auto setting = RigStore::uiSetting ("defaultRig");
    return setting.isVoid() ? juce::String() : setting.toString();
}

bool RigLoading::loadStartupDefault (VornProcessor& p)
{
    const auto name = defaultRigName();
    if (name.isEmpty())
        return false;
    const auto tree = RigStore::load (RigStore::rootDir().getChildFile ("Default"), "DefaultRig", ".vornrig");
    if (! tree.isValid() || ! tree.hasType ("VORN_RIG"))
        return false;

    loadUserRigTree (p, tree);
    auto& state = p.apvts.state;
    const auto shown = tree.getProperty ("defaultName").toString();
    state.setProperty ("rigName", shown.isNotEmpty() ? shown : name, nullptr);
    state.setProperty ("rigKind", tree.hasProperty ("defaultKind") ? tree.getProperty ("defaultKind").toString() : juce::String ("user"),
                       nullptr);
    state.setProperty ("rigEdited", false, nullptr);
    return true;
}

juce::String RigLoading::loadUserRigTree (VornProcessor& p, const juce::ValueTree& rig)
{
    p.cabLogEvent ("PRESET load (user rig): " + rig.getProperty ("name").toString());
    if (! rig.hasType ("VORN_RIG"))
        return RigTreeApply::kNotARig;
    p.apvts.state.removeProperty ("matchOn", nullptr);
    p.requestRigReset();
    return p.applyRigTree (rig);
}

} // namespace vorn
