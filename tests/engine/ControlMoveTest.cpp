// Control moves at any speed through the whole processor at its start-up settings: a knob thrown
// from one end to the other while a DI plays must never reach the safety heals or leave a silent
// stretch; the heals are for broken audio, not for a player's hand.

#include "support/ProcessorTestSupport.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace control_move_test
{
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

void setPlain (VornProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

struct Move
{
    const char* id;
    float from, to;
};

/** What a move did to the output: its peak, the longest run of silent blocks while the DI
    plays, and the heals counted. */
struct MoveResult
{
    float peak = 0.0f;
    int silentBlocks = 0;
    int heals = 0;
};

/** Plays the DI with the control at `from` long enough for the loudness match to learn it,
    then moves it to `to` in `steps` equal steps, one per block, and plays on for the DI's last
    second. */
MoveResult playMove (VornProcessor& p, const std::vector<float>& di, const Move& m, int steps,
                     const std::function<void (VornProcessor&, float)>& setter)
{
    setter (p, m.from);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    MoveResult r;
    const int healsBefore = p.heals.load();
    const size_t moveAt = di.size() - (size_t) kRate;
    int step = 0, silentRun = 0;
    for (size_t start = 0; start + kBlock <= di.size(); start += kBlock)
    {
        if (start >= moveAt && step < steps)
        {
            ++step;
            setter (p, m.from + (m.to - m.from) * (float) step / (float) steps);
        }
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), di.data() + start, kBlock);
        p.processBlock (buffer, midi);
        if (start < moveAt)
            continue;
        const float peak = buffer.getMagnitude (0, 0, kBlock);
        r.peak = std::max (r.peak, peak);
        silentRun = peak == 0.0f ? silentRun + 1 : 0;
        r.silentBlocks = std::max (r.silentBlocks, silentRun);
    }
    r.heals = p.heals.load() - healsBefore;
    return r;
}
} // namespace

TEST (ControlMove, NoKnobThrownEndToEndReachesTheHeals)
{
    // A DI that never stops: a note every 0.45 s, ringing into the next.
    const auto di = vorntest::pluckedDi (kRate, 3.0);
    auto& p = sharedProcessor();

    auto parameter = [] (const char* id)
    {
        return [id] (VornProcessor& p, float v) { setPlain (p, id, v); };
    };
    auto ends = [] (VornProcessor& p, const char* id)
    {
        const auto& range = p.apvts.getParameterRange (id);
        return std::make_pair (range.start, range.end);
    };

    struct Case
    {
        const char* id;
        bool up;
    };
    // Upwards is where the danger is: a quiet mic or amp the loudness match still lifts.
    const Case cases[] = {
        { "mic1Level", true }, { "mic2Level", true }, { "outGain", true }, { "ampGain", true },
        { "ampMaster", true }, { "micBlend", true }, { "micBlend", false }, { "eq1", true }, { "eq5", true },
    };
    for (const auto& c : cases)
        for (int steps : { (int) std::ceil (0.03 * kRate / kBlock), 1 })
        {
            const float before = p.apvts.getRawParameterValue (c.id)->load();
            p.prepareToPlay (kRate, kBlock);   // every case starts from rest
            const auto [lo, hi] = ends (p, c.id);
            const Move m { c.id, c.up ? lo : hi, c.up ? hi : lo };
            const auto r = playMove (p, di, m, steps, parameter (c.id));
            setPlain (p, c.id, before);
            const auto what = std::string (c.id) + (c.up ? " up" : " down") + " in " + std::to_string (steps) + " blocks";
            EXPECT_EQ (r.heals, 0) << what;
            EXPECT_EQ (r.silentBlocks, 0) << what;
            EXPECT_LE (r.peak, 1.0f) << what;
        }
}
} // namespace control_move_test
