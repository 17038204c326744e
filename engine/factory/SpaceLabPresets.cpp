#include "SpaceLabPresets.h"

#include "PresetSetter.h"

#include <array>

namespace vorn
{

namespace
{
// The longest pre-delay a preset can ask for, in ms: the top of the slPre range.
constexpr float kMaxPreDelayMs = 250.0f;

// Pre-delay is a 0..1 share of kMaxPreDelayMs. No row uses the IR algorithm, which needs a file.
constexpr std::array<SlPreset, 10> kSpaceLabRows { {
    // name           algo decay  size   pre    mix    damp   mod    freeze
    { "ROOM",         1,   0.7f,  0.35f, 0.02f, 0.18f, 0.45f, 0.05f, false },
    { "PLATE BRIGHT", 2,   1.6f,  0.55f, 0.05f, 0.25f, 0.15f, 0.1f,  false },
    { "HALL",         0,   2.6f,  0.7f,  0.08f, 0.25f, 0.35f, 0.15f, false },
    { "BIG HALL",     0,   4.5f,  0.9f,  0.12f, 0.3f,  0.35f, 0.2f,  false },
    { "CATHEDRAL",    0,   9.0f,  1.0f,  0.18f, 0.35f, 0.4f,  0.25f, false },
    { "SPRING-ISH",   3,   2.2f,  0.4f,  0.0f,  0.28f, 0.25f, 0.3f,  false },
    { "LUSH HALL",    0,   6.0f,  0.9f,  0.12f, 0.35f, 0.3f,  0.4f,  false },
    { "AMBIENT WASH", 0,   12.0f, 0.95f, 0.2f,  0.45f, 0.45f, 0.5f,  false },
    { "SMALL STUDIO", 1,   0.45f, 0.25f, 0.01f, 0.15f, 0.55f, 0.0f,  false },
    { "FROZEN PAD",   0,   15.0f, 1.0f,  0.1f,  0.5f,  0.4f,  0.6f,  true },
} };
} // namespace

const std::vector<SlPreset>& spaceLabPresets()
{
    static const std::vector<SlPreset> rows (kSpaceLabRows.begin(), kSpaceLabRows.end());
    return rows;
}

void spaceLabInto (const std::function<void (const juce::String&, float)>& set, int n)
{
    const auto& rows = spaceLabPresets();
    const auto& row = rows[(size_t) juce::jlimit (0, (int) rows.size() - 1, n)];
    set ("slAlgo", (float) row.algo);
    set ("slDecay", row.decay);
    set ("slSize", row.size);
    set ("slPre", row.pre * kMaxPreDelayMs);
    set ("slMix", row.mix);
    set ("slDamp", row.damp);
    set ("slMod", row.mod);
    set ("slFreeze", row.freeze ? 1.0f : 0.0f);
    set ("slOn", 1.0f);
}

void applySpaceLab (juce::AudioProcessorValueTreeState& state, int n)
{
    spaceLabInto (presetSetter (state), n);
}

} // namespace vorn
