// The cabinet's tone thread and the work passes it runs: baking requested mic tones, rebuilding built-in responses.

#include "ToneThread.h"

#include "CabSim.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>

namespace vorn::dsp
{

ToneThread::ToneThread (CabSim& cab) : juce::Thread ("VORN cab tone"), owner (cab) {}

ToneThread::~ToneThread() = default;

void ToneThread::run()
{
    owner.runToneThread (*this);
}

void CabSim::runToneThread (ToneThread& thread)
{
    // A convolver ends its swap only while audio runs, and says so through toneWake; so do a
    // request, a preparation and the exit. The thread looks at nothing between two wakes: with
    // nothing to do, or only a swap to wait for that no audio advances, it sleeps.
    const auto anyBusy = [this]
    {
        return std::any_of (std::begin (toneConv), std::end (toneConv),
                            [] (const ToneConv& c) { return c.state.load() != ToneConv::kIdle; });
    };
    const auto waitForWake = [this] (int ms)
    {
        toneWake.wait (ms);
        ++toneWakeups;
    };
    constexpr auto kBusyWait = std::chrono::milliseconds (3000);

    while (! thread.threadShouldExit())
    {
        // Raised before the request is taken, so that a request is always seen as pending, by
        // one flag or the other, until its bake is installed.
        toneBaking = true;
        bool due = toneDirty.exchange (false);
        // Built-in swaps that timed out are rebaked; so are user swaps, or the user IR would keep
        // the old tone while the cabinet believes the new one is baked.
        for (auto& c : toneConv)
            due = due || c.timedOut.load();
        // A bake a busy convolver refused goes in once that swap has ended, not before: while
        // no audio runs it would only be refused again.
        if (! due && toneDeferred.load() && ! anyBusy())
            due = true;

        if (! due)
        {
            toneBaking = false;
            waitForWake (-1);
            continue;
        }
        toneDeferred = false;

        // Running swaps first, so that this pass's swaps are taken; without audio they never
        // end, and after a while the pass goes on with what the convolvers accept.
        const auto giveUp = std::chrono::steady_clock::now() + kBusyWait;
        while (anyBusy() && ! thread.threadShouldExit())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            waitForWake ((int) left.count() + 1);
        }
        if (thread.threadShouldExit())
            break;

        {
            const IrLock lock (irMutex);
            MicTone requested[2];
            {
                const juce::SpinLock::ScopedLockType toneGuard (toneLock);
                requested[0] = requestedTone[0];
                requested[1] = requestedTone[1];
            }
            updateMicTone (0, requested[0]);
            updateMicTone (1, requested[1]);
        }
        toneBaking = false;

        waitForWake (45);
    }
}

void CabSim::updateMicTone (int m, const MicTone& requested)
{
    const bool voiceChanged = builtInType[m].load() >= 0 && micVoice[m].load() != builtInVoice[m];
    // The built-in response is baked as of the stock speaker, whatever speaker a user IR names;
    // a user IR's speaker (a bass cabinet's turns the load model off) must not hide that the
    // built-in response still carries the load or swap of an earlier tone.
    const auto asBuiltIn = [] (MicTone t)
    {
        t.irSpeaker = 1;
        return t;
    };
    bool toneChanged = ! (requested == bakedTone[m]) || ! (asBuiltIn (requested) == asBuiltIn (bakedTone[m]));
    if (! toneChanged)
        toneChanged = toneConv[m].timedOut.exchange (false);
    const bool proximityChanged = hasUserIr[m].load()
                               && userProximity[m] != kVoiceProximity[effectiveVoice (m)];
    const bool userRetry = toneConv[2 + m].timedOut.exchange (false) && hasUserIr[m].load();

    if (voiceChanged || toneChanged || proximityChanged)
    {
        bakedTone[m] = requested;
        ++toneRebuilds;

        if (voiceChanged)
        {
            crossfadeRebuild = true;
            loadBuiltIn (m, builtInType[m].load());
            crossfadeRebuild = false;
        }
        else if (builtInRaw[m].getNumSamples() > 0)
        {
            MicTone t = bakedTone[m];
            t.proximity = kVoiceProximity[effectiveVoice (m)];
            t.irSpeaker = 1;
            auto ir = bakeTone (builtInRaw[m], builtInRate, t);
            if (! toneConv[m].swapIn (std::move (ir), builtInRate))
            {
                // A swap still runs: mark the tone as unbaked with a value no request has, and
                // come back once that swap has ended. The user IR waits for that pass too. A
                // timeout seen on this convolver is answered by the same pass.
                bakedTone[m] = MicTone {};
                bakedTone[m].distIn = -1.0f;
                toneConv[m].timedOut = false;
                toneDeferred = true;
                return;
            }
        }
    }

    if ((toneChanged || proximityChanged || userRetry) && hasUserIr[m].load())
        applyUser (m, true);
}

} // namespace vorn::dsp
