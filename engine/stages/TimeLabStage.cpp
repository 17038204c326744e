#include "TimeLabStage.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>

namespace vorn
{

void TimeLabStage::prepare (int maxBlock)
{
    keep = dsp::LowKeep {};   // states cleared; designs for the crossover on first use
    noteBeats();              // the note table is built on first use: here, not on the audio thread
    if (keepDry.getNumChannels() != 2 || keepDry.getNumSamples() != maxBlock)
        keepDry.setSize (2, maxBlock, false, true, true);
    keepDry.clear();
}

float TimeLabStage::delayTimeMs (bool sync, float note, float timeMs, double tempoBpm) noexcept
{
    double ms = timeMs;
    if (sync)
    {
        const auto& beats = noteBeats();
        const int index = std::clamp ((int) note, 0, (int) beats.size() - 1);
        ms = beats[(size_t) index] * 60000.0 / tempoBpm;
    }
    return (float) std::clamp (ms, 1.0, 2400.0);
}

void TimeLabStage::runUnit (dsp::TimeLab& unit, float* const* io, int nCh, int n, const Settings& s,
                            double sampleRate, float crossoverHz, float keepPrev, float keepNow) noexcept
{
    unit.balanceTarget = s.balance ? 1.0f : 0.0f;
    auto delay = [&] (float* const* ch, int count, int length)
    {
        unit.process (ch, count, length, s.timeMs, s.feedback, s.mix, s.mod, s.hiCutHz, s.loCutHz, s.pingPong,
                      s.width);
    };
    float* dry[2] { keepDry.getWritePointer (0), keepDry.getWritePointer (1) };
    keep.run (io, nCh, n, sampleRate, crossoverHz, keepPrev, keepNow, dry, delay);
}

void TimeLabStage::run (VornProcessor& p, float* const* io, int nCh, int n) noexcept
{
    const bool on = p.raw (rp::tlOn) > 0.5f;
    float& fade = p.unitFade[fadeTimeLab];

    // Switched on from silence, or a swap asked for the tails to go: start from empty lines.
    if ((on && fade <= 0.0f) || p.timeLabResetRequest)
    {
        p.timeLab.reset();
        p.timeLabResetRequest = false;
    }

    UnitBypass::run (io, nCh, n, on, fade, p.fadeStep, p.dryBuffer, [&]
    {
        Settings s;
        s.timeMs = delayTimeMs (p.raw (rp::tlSync) > 0.5f, p.raw (rp::tlNote), p.raw (rp::tlTime),
                                p.tempoBpm.load (std::memory_order_relaxed));
        s.feedback = p.raw (rp::tlFb);
        s.mix = p.raw (rp::tlMix);
        s.mod = p.raw (rp::tlMod);
        s.hiCutHz = p.raw (rp::tlHiCut);
        s.loCutHz = p.raw (rp::tlLoCut);
        s.pingPong = p.raw (rp::tlPingPong) > 0.5f;
        s.width = 0.01f * p.raw (rp::tlWidth);
        s.balance = p.tlBalance.load (std::memory_order_relaxed);
        // The bass split's smoothed crossover; the repeats keep no lows below it in bass mode.
        runUnit (p.timeLab, io, nCh, n, s, p.sampleRate, p.bassXoverHz, p.bassAmountPrev, p.bassAmountNow);
    });
    p.timeLabOn.store (on, std::memory_order_relaxed);
}

//==============================================================================
// Tap tempo lives with the stage whose time it sets.
void VornProcessor::tapTempo()
{
    const double now = tapClock ? tapClock() : juce::Time::getMillisecondCounterHiRes();
    if (! tapTimes.empty() && now - tapTimes.back() > 2000.0)
        tapTimes.clear();   // a long gap starts a new tempo
    tapTimes.push_back (now);
    while (tapTimes.size() > 5)
        tapTimes.erase (tapTimes.begin());
    if (tapTimes.size() < 2)
        return;

    const double interval = (tapTimes.back() - tapTimes.front()) / (double) (tapTimes.size() - 1);
    if (auto* sync = apvts.getParameter ("tlSync"))
        sync->setValueNotifyingHost (0.0f);
    if (auto* time = apvts.getParameter ("tlTime"))
        time->setValueNotifyingHost (time->convertTo0to1 ((float) std::clamp (interval, 20.0, 2000.0)));
}

} // namespace vorn
