#include "RigWriter.h"

#include "engine/Params.h"
#include "engine/factory/BaseRig.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigExtras.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/factory/RigPresets.h"
#include "engine/factory/SpaceLabPresets.h"
#include "engine/factory/TimeLabPresets.h"

#include <cstring>
#include <optional>

namespace vorn
{
namespace
{
constexpr RigTarget kDefaultRigEdits[] = {
    { "hzThresh", 0.08f }, { "gateThresh", -78.0f }, { "puOn", 1.0f },     { "puDrive", 0.0f },  { "puTone", 0.58f },
    { "puLevel", 0.95f },  { "puTight", 0.7f },      { "slMix", 0.0204f }, { "slShimOn", 0.0f }, { "slShimmer", 0.0f },
    { "eq1", 0.0f },       { "eq2", 0.0f },          { "eq3", 0.0f },      { "eq4", 0.0f },      { "eq5", 0.0f },
    { "eq6", 0.0f },       { "eq7", 0.0f },          { "eq8", 0.0f },      { "eq9", 0.0f },
};

struct ChugRow
{
    const char* name;
    int first, count; // a run of kChugEdits
};

constexpr RigTarget kChugEdits[] = {
    // CHUGS UP FRONT
    { "puTone", 0.75f },
    // CHUG - TIGHT WAD
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 2.0f },
    // CHUG - DEEP THUMP
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f },
    // CHUG - GORILLA BITE
    { "puTone", 0.75f },
    // CHUG - IRON BAR
    { "puTone", 0.75f },
    // CHUG - CHUNKY
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f },
    // CHUG - SALTED MIDS
    { "puTone", 0.75f },
    // CHUG - SANDY CRUNCH
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f },
    // CHUG - GATED CHUG
    { "puTone", 0.75f }, { "puLevel", 0.2f }, { "ampGain", 1.0f }, { "gateThresh", -40.0f },
    // CHUG - OCTAVE CHUG
    { "puTone", 0.75f }, { "quOn", 1.0f }, { "quSub", 0.0f }, { "quUp", 0.3f }, { "quDry", 0.8f },
    // CHUG - HIGH OCTAVE
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 0.0f }, { "quOn", 1.0f }, { "quSub", 0.0f }, { "quUp", 0.5f },
    { "quDry", 0.65f },
    // CHUG - DROWNING
    { "puTone", 0.75f }, { "quOn", 1.0f }, { "quSub", 0.0f }, { "quUp", 0.5f }, { "quDry", 0.5f }, { "orOn", 1.0f },
    { "orRate", 0.25f }, { "orDepth", 0.35f }, { "orMix", 0.25f }, { "slMix", 0.225f }, { "slDecay", 6.0f },
    // CHUG - DRAVIK'S FATSO, its lows lifted for the big round low end it is named for
    { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 3.0f }, { "eq1", 6.0f }, { "eq2", 4.0f },
};

constexpr ChugRow kChugRows[] = {
    { "CHUGS UP FRONT", 0, 1 },       { "CHUG - TIGHT WAD", 1, 3 },     { "CHUG - DEEP THUMP", 4, 3 },
    { "CHUG - GORILLA BITE", 7, 1 },  { "CHUG - IRON BAR", 8, 1 },      { "CHUG - CHUNKY", 9, 3 },
    { "CHUG - SALTED MIDS", 12, 1 },  { "CHUG - SANDY CRUNCH", 13, 3 }, { "CHUG - GATED CHUG", 16, 4 },
    { "CHUG - OCTAVE CHUG", 20, 5 },  { "CHUG - HIGH OCTAVE", 25, 7 },  { "CHUG - DROWNING", 32, 11 },
    { "CHUG - DRAVIK'S FATSO", 43, 5 },
};

static_assert (sizeof (kChugEdits) / sizeof (kChugEdits[0]) == 48, "every chug row's run lies in the edit list");

// Rigs whose reverb preset is used and for which TIME LAB preset 0 (SLAPBACK) counts as a preset;
// every other rig plays dry, its delay on only for a preset above 0.
constexpr const char* kWet[] = {
    "CLEAN SPARKLE", "AMBIENT CLEAN", "SHIMMER CLEAN", "VIBE LEAD", "DJENT RIG 2 + VERB", "RIVAVOVORA LEAD",
    "TWIN EDGE", "BASSMAN LEAD", "AMBIENT CHUG", "GLASS PING-PONG", "DREAM VIBE", "DOZO SINGING LEAD",
    "HARMONY LEAD - E MINOR", "CLEAN CHUG - AMBIENT OCTAVE", "FX ONLY", "EVENT HORIZON", "ION STORM",
    "STEEL HORIZON", "PORCH LIGHT BALLAD", "MAIN STREET LEAD", "MODERN LEAD", "HIGH GAIN - OPEN AIR", "AQUA CLEAN",
    "CHIME TOWN", "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY", "ROCKABILLY TAPE ECHO",
    "PICKIN' PARLOR", "SLAPBACK SUNDAY", "BRIGHT BITE", "OIL FIELD TWANG", "HONKY TONK CRUNCH", "HOT CHICKEN SOLO",
    "RIVERBOAT TREMOLO",
    // The rigs whose descriptions promise a slapback, a room or a studio: their presets give it.
    "BLUES CRUNCH", "OCTAVE DOOM", "TWIN CLEAN", "BASSMAN CRUNCH", "BASSMAN BASS", "BASS - FUZZ BLEND",
    "METAL - BRUTAL V30", "HARD ROCK - ROCKDRIVER", "BASS - DEEP CLEAN", "COMPRESSED CLEAN", "DOUBLED CLEAN",
    "CRUNCH - DOUBLE TRACKED", "DARK MATTER CLEAN",
};

bool isWet (const juce::String& name)
{
    for (const auto* wet : kWet)
        if (name == juce::String::fromUTF8 (wet))
            return true;
    return false;
}

/** Whether the last hzOn target of a rig is on; false when it has none. */
bool lastHzOn (const RigTargets& targets)
{
    bool on = false;
    for (const auto& [id, value] : targets)
        if (std::strcmp (id, "hzOn") == 0)
            on = value > 0.5f;
    return on;
}

void writeDefault (const juce::AudioProcessorValueTreeState& state, const TargetSetter& set, const juce::String& id)
{
    if (auto* p = state.getParameter (id))
        set (id, p->convertFrom0to1 (p->getDefaultValue()));
}

void writeExact (const juce::AudioProcessorValueTreeState& state, const TargetSetter& set, RigExtras& extras,
                 const RigPreset& rig, float trimDb, float tightness)
{
    const auto name = juce::String::fromUTF8 (rig.name);
    for (const auto& [id, normalised] : *rig.exact)
    {
        const juce::String pid (id);
        auto* p = state.getParameter (pid);
        if (p == nullptr || isPresetGlobal (pid))
            continue;
        set (pid, p->convertFrom0to1 (normalised));
    }
    if (rig.exact == &defaultRigExact())
        for (const auto& [id, value] : defaultRigEdits())
            set (id, value);
    for (const auto& variant : chugVariantEdits())
        if (variant.name == name)
        {
            for (const auto& [id, value] : variant.edits)
                set (id, value);
            break;
        }
    queueExactRigExtras (extras, name, trimDb, tightness);
    set ("ptOn", tightness > 0.0f ? 1.0f : 0.0f);
}

void writeFromTargets (const juce::AudioProcessorValueTreeState& state, const TargetSetter& set, RigExtras& extras,
                       const RigPreset& rig, float trimDb, float tightness)
{
    const auto name = juce::String::fromUTF8 (rig.name);

    // A neutral amp, EQs and switches, so that nothing of an earlier layer shapes the rig unasked.
    for (const auto* id : { "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" })
        set (id, 5.0f);
    for (const auto* id : { "dualOn", "orShimOn", "slShimOn", "cabType" })
        set (id, 0.0f);
    for (const auto* id : { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel" })
        writeDefault (state, set, id);
    for (int band = 0; band < 9; ++band)
        set (pid::qbEq (band), 0.0f);
    for (int band = 0; band < 9; ++band)
        set (pid::eqBand (band), 0.0f);
    set ("eqHpf", 20.0f);
    set ("eqLpf", 20000.0f);
    set ("puTight", 0.3f);
    set ("hzSquash", 0.3f);
    writeDefault (state, set, pid::mic (0, "Pos"));
    writeDefault (state, set, pid::mic (1, "Pos"));
    for (const auto* id : { "bxLink", "bassOn", "ncOn", "keysOn", "ecOn" })
        set (id, 0.0f);

    for (const auto& [id, value] : rig.targets)
        set (id, value);

    // The gate's make-up follows the gate setting of the rig whose voicing this one shares.
    bool hzOn = lastHzOn (rig.targets);
    const auto base = voiceBaseName (name);
    if (base != name)
        for (const auto& other : rigPresets())
            if (base == juce::String::fromUTF8 (other.name))
                hzOn = lastHzOn (other.targets);
    set ("hzLegacy", hzOn ? 1.0f : 0.0f);

    // Bass rigs run their effects in the loop unless the rig says otherwise.
    std::optional<float> bassOn;
    bool ownLoop = false;
    for (const auto& [id, value] : rig.targets)
    {
        if (std::strcmp (id, "fxLoop") == 0)
            ownLoop = true;
        else if (std::strcmp (id, "bassOn") == 0)
            bassOn = value;
    }
    if (! ownLoop)
        set ("fxLoop", bassOn.has_value() && *bassOn > 0.5f ? 1.0f : 0.0f);

    // The level a rig's outGain describes is carried by its trim, never by the output control.
    set ("outGain", 0.0f);

    queueTargetRigExtras (extras, name, trimDb, tightness);
    set ("ptOn", tightness > 0.0f ? 1.0f : 0.0f);

    int timeLab = rig.tlPreset;
    int spaceLab = rig.slPreset;
    if (! isWet (name))
    {
        spaceLab = -1;
        if (timeLab == 0)
            timeLab = -1;
    }

    if (timeLab >= 0)
        timeLabInto (set, timeLab);
    else
        set ("tlOn", 0.0f);
    if (spaceLab >= 0)
        spaceLabInto (set, spaceLab);
    else
        set ("slOn", 0.0f);

    // The rig's own delay and reverb shape wins over the preset's; the presets decide what is on.
    for (const auto& [id, value] : rig.targets)
    {
        const juce::String pid (id);
        if ((pid.startsWith ("tl") || pid.startsWith ("sl")) && pid != "tlOn" && pid != "slOn"
            && ! pid.startsWith ("slShim"))
            set (pid, value);
    }
}
} // namespace

const RigTargets& defaultRigEdits()
{
    static const RigTargets edits (std::begin (kDefaultRigEdits), std::end (kDefaultRigEdits));
    return edits;
}

const std::vector<ChugVariantEdit>& chugVariantEdits()
{
    static const std::vector<ChugVariantEdit> variants = []
    {
        std::vector<ChugVariantEdit> v;
        for (const auto& row : kChugRows)
            v.push_back ({ juce::String::fromUTF8 (row.name),
                           RigTargets (kChugEdits + row.first, kChugEdits + row.first + row.count) });
        return v;
    }();
    return variants;
}

void rigInto (const juce::AudioProcessorValueTreeState& state, const TargetSetter& set, RigExtras& extras,
              const RigPreset& rig, float trimDb, float tightness)
{
    if (rig.exact != nullptr)
        writeExact (state, set, extras, rig, trimDb, tightness);
    else
        writeFromTargets (state, set, extras, rig, trimDb, tightness);
}

} // namespace vorn
