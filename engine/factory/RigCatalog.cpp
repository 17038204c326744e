#include "engine/factory/RigCatalog.h"

#include "engine/factory/RigPresets.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn
{
namespace
{
using NamePair = std::pair<const char*, const char*>;

/** Rigs renamed in earlier releases; stored rigs and sessions may still use the old names. */
constexpr NamePair kRetiredNames[] = {
    { "CHUG - CLASSIC TIGHT", "CHUG - TIGHT WAD" },
    { "CHUG - MODERN BITE", "CHUG - GORILLA BITE" },
    { "CHUG - IRON GRIND", "CHUG - IRON BAR" },
    { "CHUG - SALTY MIDS", "CHUG - SALTED MIDS" },
    { "CHUG - GATED STACCATO", "CHUG - GATED CHUG" },
    { "CHUG - OCTAVE STACK", "CHUG - OCTAVE CHUG" },
    { "CHUG - HELIUM OCTAVE", "CHUG - HIGH OCTAVE" },
    { "CHUG - UNDERWATER", "CHUG - DROWNING" },
    { "MODERN HIGH GAIN", "MODERN LEAD" },
};

/** BASSMAN BASS plays bass through a guitar capture, so no bass amp marks it. */
constexpr const char* kBassGroupNames[] = { "BASSMAN BASS" };

constexpr const char* kCleanGroupNames[] = {
    "CLEAN SPARKLE", "AMBIENT CLEAN", "SHIMMER CLEAN", "TWIN CLEAN", "COMPRESSED CLEAN",
    "DOUBLED CLEAN", "GLASS PING-PONG", "DREAM VIBE", "DARK MATTER CLEAN",
    "CLEAN CHUG - AMBIENT OCTAVE", "FX ONLY", "AQUA CLEAN", "PICKIN' PARLOR", "SLAPBACK SUNDAY",
    "ROCKABILLY TAPE ECHO", "OIL FIELD TWANG", "PORCH LIGHT BALLAD", "STEEL HORIZON",
    "RIVERBOAT TREMOLO",
};

constexpr const char* kCrunchGroupNames[] = {
    "BLUES CRUNCH", "VIBE LEAD", "TWIN EDGE", "BASSMAN CRUNCH", "BASSMAN LEAD",
    "HARD ROCK - ROCKDRIVER", "CRUNCH - DOUBLE TRACKED", "DOZO SINGING LEAD", "MAGNETAR CRUNCH",
    "COMET DUST", "ION STORM", "BRIGHT BITE", "HONKY TONK CRUNCH", "MAIN STREET LEAD",
    "HOT CHICKEN SOLO", "IIC+ RHYTHM", "IIC+ LEAD", "CHIME TOWN", "BROWNFACE SOUL",
    "NASHVILLE SESSION LEAD", "ARENA COUNTRY",
};

/** Browse-order moves (moved rig, placed right after): the derived rigs sit at the end of the
    table but are browsed beside their kin. Applied in order; moves 2-5 build one country run. */
constexpr NamePair kBrowseMoves[] = {
    { "AQUA CLEAN", "SHIMMER CLEAN" },
    { "CHIME TOWN", "HOT CHICKEN SOLO" },
    { "BROWNFACE SOUL", "CHIME TOWN" },
    { "NASHVILLE SESSION LEAD", "BROWNFACE SOUL" },
    { "ARENA COUNTRY", "NASHVILLE SESSION LEAD" },
    { "ROCKABILLY TAPE ECHO", "SLAPBACK SUNDAY" },
};

/** Preferred starting rig per ampModel choice (VADUDA, DOZO, RIVAVOVORA, CAPTURE, DIVEZI DO);
    taken only when its own first ampModel is that amp. */
constexpr const char* kPreferredBaseRigs[] = { "TWIN CLEAN", "BRIGHT BITE", "CHUGS", nullptr, "BASS - SVT CLEAN" };

/** Variants voiced like another rig (rig, voice base). */
constexpr NamePair kVoiceBases[] = {
    { "COMET DUST", "BASSMAN CRUNCH" },
    { "EVENT HORIZON", "METAL - BRUTAL V30" },
    { "ION STORM", "CLEAN SPARKLE" },
};

constexpr int kBassAmp = 4;
constexpr int kCatalogCaptureAmp = 3;

template <size_t N>
bool listed (const char* const (&names)[N], const char* name)
{
    return std::any_of (std::begin (names), std::end (names), [name] (const char* n) { return std::strcmp (n, name) == 0; });
}

bool inRange (int n)
{
    return n >= 0 && n < (int) rigPresets().size();
}

/** The rig's amp model: its first ampModel target truncated, -1 without one. */
int firstAmpModel (const RigPreset& rig)
{
    for (const auto& [id, value] : rig.targets)
        if (std::strcmp (id, "ampModel") == 0)
            return (int) value;
    return -1;
}

/** Rig number of the first rig called exactly `name`, -1 without one. */
int indexNamed (const juce::String& name)
{
    const auto& rigs = rigPresets();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (name == juce::String::fromUTF8 (rigs[i].name))
            return (int) i;
    return -1;
}

int firstIndexNamed (const std::vector<RigPreset>& rigs, const std::vector<int>& order, const char* name)
{
    for (size_t i = 0; i < order.size(); ++i)
        if (std::strcmp (rigs[(size_t) order[i]].name, name) == 0)
            return (int) i;
    return -1;
}
} // namespace

int rigIndexByName (const juce::String& name)
{
    if (const int n = indexNamed (name); n >= 0)
        return n;
    // No current name is also a retired one, so one step is enough.
    const auto current = renamedChugRig (name);
    return current.isEmpty() ? -1 : indexNamed (current);
}

juce::String renamedChugRig (const juce::String& name)
{
    for (const auto& [retired, current] : kRetiredNames)
        if (name == juce::String::fromUTF8 (retired))
            return juce::String::fromUTF8 (current);
    return {};
}

int startRigIndex()
{
    for (const char* name : { "BLUES CRUNCH", "CHUGS" })
        if (const int n = rigIndexByName (name); n >= 0)
            return n;
    return 0;
}

bool isBassRig (int n)
{
    return inRange (n) && firstAmpModel (rigPresets()[(size_t) n]) == kBassAmp;
}

int factoryRigGroup (int n)
{
    if (isBassRig (n))
        return rigGroupBass;
    if (! inRange (n))
        return rigGroupHighGain;

    const char* name = rigPresets()[(size_t) n].name;
    if (listed (kBassGroupNames, name))
        return rigGroupBass;
    if (listed (kCleanGroupNames, name))
        return rigGroupClean;
    if (listed (kCrunchGroupNames, name))
        return rigGroupCrunch;
    return rigGroupHighGain;
}

std::vector<int> factoryRigsInCategory (bool bass)
{
    const auto& rigs = rigPresets();
    std::vector<int> order;
    for (int n = 0; n < (int) rigs.size(); ++n)
        if (isBassRig (n) == bass)
            order.push_back (n);

    for (const auto& [moved, anchor] : kBrowseMoves)
    {
        const int from = firstIndexNamed (rigs, order, moved);
        if (from < 0 || firstIndexNamed (rigs, order, anchor) < 0)
            continue;
        const int rig = order[(size_t) from];
        order.erase (order.begin() + from);
        const int after = firstIndexNamed (rigs, order, anchor);
        order.insert (order.begin() + after + 1, rig);
    }
    return order;
}

int baseRigForAmp (int amp)
{
    if (amp == kCatalogCaptureAmp)
        return -1;

    const auto& rigs = rigPresets();
    const auto order = factoryRigsInCategory (amp == kBassAmp);

    if (amp >= 0 && amp < (int) std::size (kPreferredBaseRigs) && kPreferredBaseRigs[amp] != nullptr)
        for (const int n : order)
            if (std::strcmp (rigs[(size_t) n].name, kPreferredBaseRigs[amp]) == 0
                && firstAmpModel (rigs[(size_t) n]) == amp)
                return n;

    for (const int n : order)
        if (rigs[(size_t) n].extra == nullptr && firstAmpModel (rigs[(size_t) n]) == amp)
            return n;
    return -1;
}

juce::String voiceBaseName (const juce::String& name)
{
    for (const auto& [rig, base] : kVoiceBases)
        if (name == juce::String::fromUTF8 (rig))
            return juce::String::fromUTF8 (base);
    return name;
}

int voiceBaseIndex (int n)
{
    if (! inRange (n))
        return -1;
    const auto own = juce::String::fromUTF8 (rigPresets()[(size_t) n].name);
    const auto base = voiceBaseName (own);
    return base == own ? -1 : indexNamed (base);
}

} // namespace vorn
