#include "RigExtras.h"

#include "dsp/cab/HighGainVoice.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"

namespace vorn
{
namespace
{
struct VoiceTrim
{
    const char* base;
    double lrTrim;
};

// Level balance between the two sides of the stereo rigs, measured per voicing.
constexpr VoiceTrim kLrTrims[] = {
    { "AMBIENT CHUG", 2.49 },  { "METAL - DEAD STAR BINARY", -4.2 }, { "DUAL RIVAVOVORA + DOZO", 1.28 },
    { "BLUES CRUNCH", 0.69 },  { "BASSMAN CRUNCH", 0.62 },          { "HARD ROCK - ROCKDRIVER", 0.58 },
    { "SHIMMER CLEAN", 0.52 },
};

// Voicings whose cabinet keeps its clean low end.
constexpr const char* kCleanLows[] = { "CLEAN SPARKLE", "AMBIENT CLEAN", "SHIMMER CLEAN", "AQUA CLEAN",
                                       "TWIN CLEAN", "HIGH GAIN - OPEN AIR", "GLASS PING-PONG", "DREAM VIBE",
                                       "CLEAN CHUG - AMBIENT OCTAVE" };

// Voicings that use the clean speaker voice.
constexpr const char* kCabVoice[] = { "CLEAN SPARKLE", "AMBIENT CLEAN", "TWIN CLEAN", "GLASS PING-PONG", "DREAM VIBE" };

template <size_t N>
bool named (const char* const (&names)[N], const juce::String& name)
{
    for (const auto* n : names)
        if (name == n)
            return true;
    return false;
}

// Values that an earlier rig or an older state may have left: every rig clears them.
void queueZeros (RigExtras& extras, std::initializer_list<const char*> ids)
{
    for (const auto* id : ids)
        extras.emplace_back (juce::Identifier (id), juce::var (0.0));
}

void queueCommonHead (RigExtras& extras, float trimDb, float tightness)
{
    extras.emplace_back ("dbVer", juce::var (2));
    extras.emplace_back ("rigDbOn", juce::var());
    extras.emplace_back ("rigTrimDb", juce::var ((double) trimDb));
    extras.emplace_back ("pmTight", juce::var ((double) tightness));
    extras.emplace_back ("pedalOrder", juce::var (defaultPedalOrderText()));
    // A rig of the player's own may have reordered the post-cabinet units and played its capture
    // pedals lite: a factory rig plays its units in the factory order, each capture at full quality.
    extras.emplace_back ("postOrder", juce::var (postcaborder::toString (postcaborder::parse ({}))));
    extras.emplace_back ("pcapLite", juce::var());
}
} // namespace

juce::String defaultPedalOrderText()
{
    pedalorder::Order order {};
    order[0] = 11;
    order[1] = 12;
    for (int unit = 0; unit <= 10; ++unit)
        order[(size_t) unit + 2] = unit;
    return pedalorder::toString (order);
}

double lrTrimForVoice (const juce::String& baseName)
{
    for (const auto& t : kLrTrims)
        if (baseName == t.base)
            return t.lrTrim;
    return 0.0;
}

void queueExactRigExtras (RigExtras& extras, const juce::String& ownName, float trimDb, float tightness)
{
    queueCommonHead (extras, trimDb, tightness);
    extras.emplace_back ("shimStyle", juce::var (0));
    queueZeros (extras, { "slWetHp", "slWetLp", "slWetLoDb", "quSubDrive", "quSubTone", "quSubGrowl", "capTrim",
                          "capKnee", "capCutDb", "capTaper" });
    extras.emplace_back ("cabCleanLows", juce::var (false));
    extras.emplace_back ("quClassic", juce::var (false));
    extras.emplace_back ("cabSumLows", juce::var (false));
    extras.emplace_back ("hgVoice", juce::var (dsp::HighGainVoice::idFor (ownName)));
    // The stereo voicing of the rig before (its side trim and delay balance, a mirrored cab, the
    // second octave, the speaker voice, the headroom guard) is no part of an exact rig: it plays
    // without them, whatever was loaded before it.
    extras.emplace_back ("quOc2", juce::var (false));
    extras.emplace_back ("cabMirrorA", juce::var (false));
    extras.emplace_back ("lrTrim", juce::var (0.0));
    extras.emplace_back ("tlBalance", juce::var (false));
    extras.emplace_back ("cabVoice", juce::var (false));
    extras.emplace_back ("headroomGuard", juce::var (false));
    extras.emplace_back ("matchDb", juce::var (0.0));
}

void queueTargetRigExtras (RigExtras& extras, const juce::String& ownName, float trimDb, float tightness)
{
    const auto base = voiceBaseName (ownName);

    queueCommonHead (extras, trimDb, tightness);
    extras.emplace_back ("quClassic", juce::var (base == "OCTAVE DOOM"));
    extras.emplace_back ("quOc2", juce::var (false));
    extras.emplace_back ("shimStyle", juce::var (0));
    queueZeros (extras, { "slWetHp", "slWetLp", "quSubDrive", "quSubTone", "quSubGrowl", "capTrim", "capKnee",
                          "capCutDb", "capTaper" });
    // The two IIC+ rigs were levelled by ear against their own captures, not by the trim table;
    // their own level correction still applies on top.
    if (ownName == "IIC+ RHYTHM")
        extras.emplace_back ("rigTrimDb", juce::var (0.44 + (double) rigLevelDb ("IIC+ RHYTHM")));
    else if (ownName == "IIC+ LEAD")
        extras.emplace_back ("rigTrimDb", juce::var (0.48 + (double) rigLevelDb ("IIC+ LEAD")));
    extras.emplace_back ("slWetLoDb", juce::var (base == "SHIMMER CLEAN" ? 3.0 : 0.0));
    extras.emplace_back ("cabMirrorA", juce::var (false));
    extras.emplace_back ("lrTrim", juce::var (lrTrimForVoice (base)));
    extras.emplace_back ("tlBalance", juce::var (base == "AMBIENT CHUG" || base == "GLASS PING-PONG"));
    extras.emplace_back ("cabCleanLows", juce::var (named (kCleanLows, base)));
    extras.emplace_back ("cabVoice", juce::var (named (kCabVoice, base)));
    extras.emplace_back ("hgVoice", juce::var (dsp::HighGainVoice::idFor (base)));
    extras.emplace_back ("headroomGuard", juce::var (false));
    extras.emplace_back ("cabSumLows", juce::var (base == "BASSMAN BASS"));
    extras.emplace_back ("matchDb", juce::var (0.0));
}

} // namespace vorn
