/*
 * Holds the delay presets as a constant table and turns one row at a time into plain parameter
 * values. timeLabInto() picks the row, converts its compact fields and hands each result to a
 * callback, so the mapping does not depend on who receives it. applyTimeLab() runs the same
 * mapping with a setter bound to the plugin's state.
 */
#include "TimeLabPresets.h"

#include "PresetSetter.h"

#include <array>
#include <cmath>

namespace vorn
{

namespace
{
// Cut positions are 0..1 on the log scales of timeLabHiCutHz() and timeLabLoCutHz(); every row
// plays at full ping-pong width.
constexpr std::array<TlPreset, 11> kTimeLabRows { {
    // name               sync  timeMs note  fb     mix    mod    hiCut  loCut  pingPong width
    { "SLAPBACK",         false, 110.0f, 7, 0.08f, 0.3f,  0.0f,  0.6f,  0.25f, false, 1.0f },
    { "QUARTER AMBIENT",  true,  500.0f, 7, 0.5f,  0.3f,  0.25f, 0.5f,  0.2f,  false, 1.0f },
    { "DOTTED EIGHTH",    true,  375.0f, 6, 0.32f, 0.25f, 0.1f,  0.7f,  0.2f,  false, 1.0f },
    { "TAPE ECHO WARM",   false, 340.0f, 7, 0.42f, 0.28f, 0.45f, 0.35f, 0.3f,  false, 1.0f },
    { "ANALOG DARK",      false, 300.0f, 7, 0.45f, 0.25f, 0.2f,  0.15f, 0.25f, false, 1.0f },
    { "PING-PONG WIDE",   true,  250.0f, 4, 0.5f,  0.3f,  0.15f, 0.6f,  0.2f,  true,  1.0f },
    { "LEAD DELAY",       false, 420.0f, 7, 0.3f,  0.2f,  0.1f,  0.55f, 0.3f,  false, 1.0f },
    { "MODULATED SWELL",  true,  750.0f, 8, 0.55f, 0.4f,  0.7f,  0.45f, 0.25f, false, 1.0f },
    { "DUB FEEDBACK",     true,  500.0f, 7, 0.82f, 0.38f, 0.3f,  0.3f,  0.35f, false, 1.0f },
    { "AMBIENT LONG",     false, 900.0f, 7, 0.7f,  0.4f,  0.4f,  0.4f,  0.2f,  false, 1.0f },
    { "STEREO PING-PONG", true,  375.0f, 6, 0.45f, 0.3f,  0.1f,  0.6f,  0.2f,  true,  1.0f },
} };
} // namespace

const std::vector<TlPreset>& timeLabPresets()
{
    // Initialised once even when threads race on the first call; the vector then stays put, so
    // returned references remain valid.
    static const std::vector<TlPreset> rows (kTimeLabRows.begin(), kTimeLabRows.end());
    return rows;
}

float timeLabHiCutHz (float position)
{
    // Equal steps in position are equal frequency ratios: 0.5 gives 1000 x 4.47, about 4472 Hz.
    // The position is not clamped here.
    return 1000.0f * std::pow (20.0f, position);
}

float timeLabLoCutHz (float position)
{
    // For example, 0.25 gives 20 x 2.66, about 53 Hz.
    return 20.0f * std::pow (50.0f, position);
}

void timeLabInto (const std::function<void (const juce::String&, float)>& set, int n)
{
    const auto& rows = timeLabPresets();
    // Out-of-range indices land on the nearest end: -1 plays row 0, 11 plays row 10.
    const auto& row = rows[(size_t) juce::jlimit (0, (int) rows.size() - 1, n)];
    set ("tlSync", row.sync ? 1.0f : 0.0f);
    set ("tlTime", row.timeMs);
    set ("tlNote", (float) row.note);
    set ("tlFb", row.feedback);
    set ("tlMix", row.mix);
    set ("tlMod", row.mod);
    set ("tlHiCut", timeLabHiCutHz (row.hiCut));
    set ("tlLoCut", timeLabLoCutHz (row.loCut));
    set ("tlPingPong", row.pingPong ? 1.0f : 0.0f);
    set ("tlWidth", row.width * 100.0f);
    set ("tlOn", 1.0f);
}

void applyTimeLab (juce::AudioProcessorValueTreeState& state, int n)
{
    timeLabInto (presetSetter (state), n);
}

} // namespace vorn
