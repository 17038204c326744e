/*
 * Works out the output trim of a factory rig from its number. The number picks a rig from
 * rigPresets(), and that rig's name is the key into both the trim table here and the level
 * corrections behind rigLevelDb(). Renaming a rig therefore means renaming its row in each table;
 * a missed row raises no error, and the trim silently falls back to the rig's outGain target or to
 * the bare offset.
 */
#include "engine/factory/RigTrims.h"

#include "engine/factory/RigPresets.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace vorn
{
namespace
{
/** Output trims in dB by rig name, measured per rig so the library plays at one loudness. The
    IIC+ rigs have none: their trims are set where they are applied. */
constexpr std::pair<const char*, float> kTrims[] = {
    { "CHUGS", -1.7f },
    { "CLEAN SPARKLE", 1.52f },
    { "BLUES CRUNCH", -1.08f },
    { "MODERN LEAD", -1.83f },
    { "AMBIENT CLEAN", 5.15f },
    { "SHIMMER CLEAN", 1.42f },
    { "VIBE LEAD", -1.54f },
    { "OCTAVE DOOM", -3.63f },
    { "DIROD OVED OZI", -0.74f },
    { "DJENT RIG 2 + VERB", 1.03f },
    { "DUAL RIVAVOVORA + DOZO", 1.89f },
    { "RIVAVOVORA LEAD", -1.38f },
    { "TWIN CLEAN", 5.13f },
    { "TWIN EDGE", 9.25f },
    { "BASSMAN CRUNCH", 4.62f },
    { "BASSMAN LEAD", 5.04f },
    { "BASSMAN BASS", 7.65f },
    { "BASS DI", -6.78f },
    { "BASS - CLEAN DI + GROWL", -6.47f },
    { "BASS - PICK PUNCH", -7.47f },
    { "BASS - FUZZ BLEND", -8.84f },
    { "METAL - BRUTAL V30", 5.59f },
    { "METAL - DV-77 DJENT", 1.38f },
    { "HARD ROCK - ROCKDRIVER", -2.97f },
    { "BASS - VODOVE CLEAN", -6.71f },
    { "BASS - VODOVE GRIT", -10.4f },
    { "BASS - VODOVE FINGER", -5.0f },
    { "BASS - VODOVE PICK", -9.76f },
    { "BASS - VODOVE DRIVE", -10.11f },
    { "BASS - FINGER GRIND", -6.9f },
    { "BASS - MID GROWL", -9.64f },
    { "BASS - DEEP CLEAN", -5.41f },
    { "BASS - VODOVE DUB", 0.63f },
    { "BASS - SVT CLEAN", -5.23f },
    { "BASS - SVT GRIT", -7.44f },
    { "BASS - SVT DRIVE", -9.52f },
    { "BASS - SCOOP COMP", -5.32f },
    { "AMBIENT CHUG", -1.47f },
    { "COMPRESSED CLEAN", 7.63f },
    { "DOUBLED CLEAN", 2.26f },
    { "BASS - PICK DRIVE", -8.13f },
    { "BASS - DEEP BODY", -8.14f },
    { "HIGH GAIN - OPEN AIR", -5.47f },
    { "GLASS PING-PONG", 7.34f },
    { "CRUNCH - DOUBLE TRACKED", 3.73f },
    { "DREAM VIBE", 3.34f },
    { "DOZO SINGING LEAD", -2.91f },
    { "HARMONY LEAD - E MINOR", 1.0f },
    { "DARK MATTER CLEAN", 7.81f },
    { "MAGNETAR CRUNCH", -1.54f },
    { "CHUGS UP FRONT", -0.78f },
    { "CHUG - TIGHT WAD", -3.43f },
    { "CHUG - DEEP THUMP", 5.73f },
    { "CHUG - GORILLA BITE", -1.32f },
    { "CHUG - IRON BAR", -4.45f },
    { "CHUG - CHUNKY", -7.08f },
    { "CHUG - SALTED MIDS", -8.21f },
    { "CHUG - SANDY CRUNCH", -4.73f },
    { "CHUG - GATED CHUG", -6.48f },
    { "CHUG - OCTAVE CHUG", -3.36f },
    { "CHUG - HIGH OCTAVE", -4.63f },
    { "CHUG - DROWNING", -6.78f },
    { "CLEAN CHUG - AMBIENT OCTAVE", -3.37f },
    { "CHUG - DRAVIK'S FATSO", -0.13f },
    { "METAL - DEAD STAR BINARY", 7.29f },
    { "FX ONLY", 0.0f },
    { "PICKIN' PARLOR", 15.65f },
    { "SLAPBACK SUNDAY", 5.03f },
    { "BRIGHT BITE", 12.74f },
    { "OIL FIELD TWANG", 18.33f },
    { "HONKY TONK CRUNCH", 7.07f },
    { "MAIN STREET LEAD", 9.39f },
    { "PORCH LIGHT BALLAD", 17.84f },
    { "STEEL HORIZON", 15.2f },
    { "RIVERBOAT TREMOLO", 15.2f },
    { "HOT CHICKEN SOLO", 5.98f },
    { "COMET DUST", 5.74f },
    { "EVENT HORIZON", 5.59f },
    { "ION STORM", -6.0f },
    { "AQUA CLEAN", 16.72f },
    { "CHIME TOWN", 12.84f },
    { "BROWNFACE SOUL", 8.39f },
    { "NASHVILLE SESSION LEAD", 8.65f },
    { "ARENA COUNTRY", 6.1f },
    { "ROCKABILLY TAPE ECHO", 25.46f },
};

/** Every factory rig sits this far below its table trim (or its outGain fallback). */
constexpr float kTrimOffsetDb = -2.0f;
} // namespace

// Keyed by juce::String so that names are compared by their text; the const char* keys of kTrims
// would compare as pointers. Names in kTrims must be unique, since the map keeps just one entry
// per name.
const std::map<juce::String, float>& rigTrimTable()
{
    static const std::map<juce::String, float> table (std::begin (kTrims), std::end (kTrims));
    return table;
}

// CLEAN SPARKLE, for example, has 1.52 in the table and gets 1.52 - 2 = -0.48 dB before its level
// correction is added.
float rigTrimDb (int n)
{
    const auto& rigs = rigPresets();
    // An out-of-range number yields a real rig's trim rather than a neutral value: -1 reads the
    // first rig and 500 the last.
    const auto& rig = rigs[(size_t) juce::jlimit (0, (int) rigs.size() - 1, n)];

    const float offset = kTrimOffsetDb + rigLevelDb (rig.name);
    const auto& table = rigTrimTable();
    // A row of 0 still counts as found: FX ONLY gets its offset alone, and its targets are not
    // searched.
    if (const auto it = table.find (juce::String (rig.name)); it != table.end())
        return it->second + offset;

    // The search stops at the first outGain, although a repeated id elsewhere lets the later entry
    // win. writeFromTargets sets the outGain parameter itself to 0, so this level is not applied
    // twice.
    for (const auto& [id, value] : rig.targets)
        if (std::strcmp (id, "outGain") == 0)
            return value + offset;

    // Also where a rig with an exact list and no table row ends up, because its targets are empty.
    return offset;
}

} // namespace vorn
