/*
 * Walks a mono signal through thirteen positions whose order is packed into one integer, each
 * pedal keeping its crossfade level in the shared unitFade array from call to call. A new order is
 * not used at once: orderDuck first fades the output to zero at the end of the walk, a later call
 * to run adopts the order, and the duck then holds and rises again. PalmHissStage is slotted into
 * the walk at a place worked out from the adopted order. Pedals that the FX loop takes over fade
 * out here, while PostCabStage fades its own units in.
 */
#include "PedalBoardStage.h"

#include "dsp/pedals/TrimGain.h"
#include "CapturePedalStage.h"
#include "PalmHissStage.h"
#include "VodoveStage.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

// Each position takes four bits, lowest first, so the thirteen fill 52 bits. A code ending in hex
// 21 gives ids[0] = 1 and ids[1] = 2.
std::array<int, 13> PedalBoardStage::unpack (std::uint64_t code) noexcept
{
    std::array<int, 13> ids {};
    for (int k = 0; k < 13; ++k)
        ids[(size_t) k] = (int) ((code >> (4 * k)) & 0xF);
    return ids;
}

// The scan runs to the end instead of stopping at the first match, so the later pedal wins: with
// the two at positions 2 and 5 the result is 5.
int PedalBoardStage::stagePosition (const std::array<int, 13>& ids) noexcept
{
    int last = -1;
    for (int k = 0; k < 13; ++k)
        if (ids[(size_t) k] == horizonId || ids[(size_t) k] == neutronId)
            last = k;
    return last;
}

// Bit 0 of flags enables this trim. The target is then about 0.61, and unity when the bit is clear
// or the classic circuit is chosen.
float PedalBoardStage::neutronTrimTarget (int flags, bool classic) noexcept
{
    // The modern compressor's make-up leaves it about 4.3 dB above its bypassed level.
    return (flags & 1) != 0 && ! classic ? std::pow (10.0f, -0.215f) : 1.0f;
}

// Called from inside the bypass callables, so the trim acts on the processed side of a pedal's
// crossfade and leaves the bypassed signal alone. Each index owns one gain state that lasts
// between calls.
void PedalBoardStage::applyTrim (VornProcessor& p, int index, float target, float* x, int n) noexcept
{
    float* ch[] { x };
    dsp::TrimGain::apply (p.pedalTrim[(size_t) index], ch, 1, n, target, p.sampleRate);
}

// Moves the duck one step per sample. At 48 kHz the fall takes 480 samples, the hold 960 and the
// rise 1920. If the player goes back to the order in use during the fall, differ turns false and
// the duck climbs from where it stands, without any adoption.
void PedalBoardStage::orderDuck (VornProcessor& p, float* x, int n) noexcept
{
    const bool differ = p.pedalOrderCode.load (std::memory_order_relaxed) != p.pedalOrderInUse;
    if (! differ && p.orderDuck >= 1.0f)
        return;
    const float fall = 1.0f / (float) (0.01 * p.sampleRate);
    const float rise = 1.0f / (float) (0.04 * p.sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // This comes before the hold, so another change during the hold or the rise sends the duck
        // down again from its present value. Once at zero it stays there until run adopts the
        // order.
        if (differ)
            p.orderDuck = std::max (0.0f, p.orderDuck - fall);
        else if (p.orderHold > 0)
        {
            --p.orderHold;
            p.orderDuck = 0.0f;
        }
        else
            p.orderDuck = std::min (1.0f, p.orderDuck + rise);
        // The raised cosine maps 0 to 0, 0.5 to 0.5 and 1 to 1 with a flat slope at both ends, so
        // the gain has no corner where a fade starts or stops.
        x[i] *= 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * p.orderDuck);
    }
}

void PedalBoardStage::run (VornProcessor& p, float* x, int n, bool keysPass) noexcept
{
    float* ch[] { x };
    const float step = p.fadeStep;
    const int trimFlags = p.pedalTrimFlags.load (std::memory_order_relaxed);

    // Units the FX loop moves behind the amp count as off here while the loop is on (not in the
    // keys pass, where every pedal that is on plays on the board).
    const bool fxLoopNow = p.raw (rp::fxLoop) > 0.5f && ! keysPass;
    const bool bassMode = p.raw (rp::bassOn) > 0.5f;
    VodoveStage::configure (p, keysPass);

    // Capture pedals take their waiting models while the output is silent.
    if (p.swapWindow)
        for (int s = VornProcessor::firstPedalSlot; s < VornProcessor::vadudaSlot; ++s)
            p.frontSlots[(size_t) s].tryAdoptPending();

    // A new order is adopted only once the duck has reached silence.
    const std::uint64_t wanted = p.pedalOrderCode.load (std::memory_order_relaxed);
    // The duck reaches zero in orderDuck, after the walk, so the pedals change places at the start
    // of a later call and never in the middle of a chunk. The hold set here is counted down there,
    // giving the pedals time to settle in their new places while silent.
    if (wanted != p.pedalOrderInUse && p.orderDuck <= 0.0f)
    {
        p.pedalOrderInUse = wanted;
        p.orderHold = (int) (0.02 * p.sampleRate);
    }
    const auto ids = unpack (p.pedalOrderInUse);
    // Derived from the adopted order, not the wanted one, so this stage moves in the same silent
    // moment as the pedals.
    const int stageAfter = stagePosition (ids);
    if (stageAfter < 0)
        PalmHissStage::run (p, x, n, keysPass);

    for (int k = 0; k < 13; ++k)
    {
        const int id = ids[(size_t) k];
        // Board fades are indexed by unit id. Ids 13 to 15 are clamped to the last board entry
        // only to form a valid reference, since the default case does not touch m.
        float& m = p.unitFade[(size_t) std::min (id, (int) fadeFuzz)];
        switch (id)
        {
            case horizonId:
            {
                const bool active = p.raw (rp::hzOn) > 0.5f;
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    p.horizon.process (x, n, p.raw (rp::hzThresh), p.raw (rp::hzRelease), p.raw (rp::hzSquash),
                                       p.raw (rp::hzLegacy) > 0.5f);
                });
                break;
            }
            case neutronId:
            {
                auto& unit = p.neutron[0];
                const bool classic = p.raw (rp::ncClassic) > 0.5f;
                // Set ahead of the idle branch, so trackIdle also follows the signal with the
                // circuit now selected.
                unit.classic = classic;
                const bool active = p.raw (rp::ncOn) > 0.5f;
                const float squeeze = p.raw (rp::ncSqueeze), attack = p.raw (rp::ncAttack),
                            level = p.raw (rp::ncLevel), blend = p.raw (rp::ncBlend);
                // An m above zero while the switch is off means the fade-out is still running, so
                // the unit has to go on processing until it ends.
                if (! active && ! (m > 0.0f))
                {
                    // Fully off: the meter reads 0 and the detector keeps following the dry
                    // signal, so switching on starts from a settled envelope.
                    m = 0.0f;
                    unit.meter.store (0.0f);
                    unit.trackIdle (x, n, squeeze, attack, level, blend);
                    break;
                }
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    unit.process (x, n, squeeze, attack, level, blend);
                    applyTrim (p, trimNeutron, neutronTrimTarget (trimFlags, classic), x, n);
                });
                break;
            }
            case capture1Id: case capture2Id: case capture3Id: case capture4Id:
            {
                // The four capture ids are consecutive, and j relies on that: capture3Id gives j =
                // 2, which selects both the front slot firstPedalSlot + 2 and the switch pcapOn +
                // 2.
                const int j = id - capture1Id;
                if (! p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + j)].liveLoaded.load())
                {
                    m = 0.0f; // a pedal without a capture never runs, and fades in when one arrives
                    break;
                }
                CapturePedalStage::setTargets (p, j);
                const bool active = p.raw (rp::pcapOn + j) > 0.5f;
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&] { CapturePedalStage::run (p, j, x, n); });
                break;
            }
            case pulsarId:
            {
                const bool active = p.raw (rp::puOn) > 0.5f;
                p.pulsar.setCompensate (p.puComp.load (std::memory_order_relaxed));
                // This test must come before UnitBypass::run, which moves m. A pedal switched back
                // on during its fade-out still has m above zero and keeps its running state, which
                // avoids a jump in the sound.
                if (active && ! (m > 0.0f))
                    p.pulsar.reset(); // switched on from fully off: fresh filters and designs
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    p.pulsar.process (x, n, p.raw (rp::puDrive), p.raw (rp::puTone), p.raw (rp::puLevel),
                                      p.raw (rp::puTight));
                });
                break;
            }
            case fuzzId:
            {
                // The slot keeps its own crossfade (the engine that fades out keeps playing as itself).
                dsp::FuzzSlot::Controls c;
                c.fzOn = p.raw (rp::fzOn) > 0.5f;
                c.syOn = p.raw (rp::syOn) > 0.5f;
                c.fuzzV = p.fuzzMarker.load (std::memory_order_relaxed);
                c.fzFuzz = p.raw (rp::fzFuzz), c.fzTone = p.raw (rp::fzTone), c.fzLevel = p.raw (rp::fzLevel);
                c.fzStarve = p.raw (rp::fzStarve), c.fzBass = p.raw (rp::fzBass) > 0.5f;
                c.syCircuit = p.raw (rp::syCircuit), c.syFuzz = p.raw (rp::syFuzz), c.syTone = p.raw (rp::syTone);
                c.syLevel = p.raw (rp::syLevel), c.syBias = p.raw (rp::syBias), c.syTemp = p.raw (rp::syTemp);
                c.syGate = p.raw (rp::syGate);
                p.fuzzSlot.process (x, n, c);
                // The slot never receives m. The entry is only a copy of its internal fade, taken
                // after processing so that it matches this chunk.
                m = p.fuzzSlot.fade();
                break;
            }
            case crescentId:
            {
                // Turning the FX loop on clears active, so the board unit leaves through its
                // normal fade. The loop has separate units and separate fade entries, which lets
                // both fades overlap.
                const bool active = p.raw (rp::ecOn) > 0.5f && ! fxLoopNow;
                if (! active && ! (m > 0.0f))
                {
                    m = 0.0f;
                    p.crescent.clearIndicator();
                    break;
                }
                const bool block = p.raw (rp::ecBlock) > 0.5f;
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    p.crescent.setScoop (p.raw (rp::ecScoop) > 0.5f ? 1.0f : 0.0f);
                    p.crescent.process (x, n, p.raw (rp::ecSpeed), block);
                    // The trim is about +1.1 dB, a factor of 1.135, and applies only with bit 4 of
                    // the flags set and the block mode off.
                    applyTrim (p, trimCrescent, (trimFlags & 16) != 0 && ! block ? std::pow (10.0f, 0.055f) : 1.0f, x, n);
                });
                break;
            }
            case orbitId:
            {
                const bool active = p.raw (rp::orOn) > 0.5f && ! fxLoopNow;
                const int voice = juce::jlimit (0, 2, (int) p.raw (rp::orVoice));
                auto& history = p.orbitHistory;
                const int size = (int) history.size();
                if (size > 0)
                {
                    if (active && ! (m > 0.0f))
                    {
                        // Switched on from fully off: the chorus starts with a full delay line
                        // of what just played here.
                        const int w = p.orbitHistoryWrite;
                        // The write index marks the oldest sample in the ring, so these two copies
                        // lay the history out oldest first. With size 8 and w = 3 the scratch
                        // buffer gets entries 3 to 7, then 0 to 2. It must hold at least size
                        // samples.
                        std::copy (history.begin() + w, history.end(), p.orbitScratch.begin());
                        std::copy (history.begin(), history.begin() + w, p.orbitScratch.begin() + (size - w));
                        p.orbit.switchOn (voice, p.orbitScratch.data(), size);
                    }
                    // Recording goes on while the pedal is off, so a full history is ready at
                    // switch-on. The chunk is added after switchOn has taken its copy, because the
                    // chorus is about to receive the same samples as input, and before processing
                    // in place, so the ring holds the dry signal.
                    int w = p.orbitHistoryWrite;
                    for (int i = 0; i < n; ++i)
                    {
                        history[(size_t) w] = x[i];
                        w = w + 1 == size ? 0 : w + 1;
                    }
                    p.orbitHistoryWrite = w;
                }
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    p.orbit.process (voice, ch, 1, n, p.raw (rp::orRate), p.raw (rp::orDepth), p.raw (rp::orMix));
                    applyTrim (p, trimOrbit, (trimFlags & 8) != 0 && voice == 0 ? std::pow (10.0f, -0.01f) : 1.0f, x, n);
                });
                break;
            }
            case cepheidId:
            {
                const bool active = p.raw (rp::cpOn) > 0.5f && ! fxLoopNow;
                if (! active && ! (m > 0.0f))
                {
                    m = 0.0f;
                    p.cepheid.clearIndicator();
                    break;
                }
                const bool chorus = p.raw (rp::cpChorus) > 0.5f;
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    p.cepheid.setDeep (p.raw (rp::cpDeep) > 0.5f ? 1.0f : 0.0f);
                    p.cepheid.process (x, n, p.raw (rp::cpSpeed), p.raw (rp::cpIntensity), p.raw (rp::cpVolume), ! chorus,
                                       p.raw (rp::cpExprOn) > 0.5f, p.raw (rp::cpExpr));
                    // With bit 1 set, chorus is lowered by 6.5 dB (factor 0.47) and the other mode
                    // by 2.9 dB (factor 0.72).
                    const float target = (trimFlags & 2) == 0 ? 1.0f : std::pow (10.0f, chorus ? -0.325f : -0.145f);
                    applyTrim (p, trimCepheid, target, x, n);
                });
                break;
            }
            case vodoveId:
            {
                // In bass mode VODOVE already played ahead of the split (not in the keys pass).
                if (bassMode && ! keysPass)
                    break;
                const bool active = p.raw (rp::quOn) > 0.5f && ! fxLoopNow;
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&] { VodoveStage::run (p, x, n); });
                break;
            }
            case zazozuveId:
            {
                auto& unit = p.whammy;
                const int marker = p.wmMarker.load (std::memory_order_relaxed);
                if (marker != p.wmMarkerSeen)
                {
                    // Another shifter generation: start it from clean buffers.
                    p.wmMarkerSeen = marker;
                    unit.legacy = marker < 2;
                    unit.restart();
                }
                const bool active = p.raw (rp::wmOn) > 0.5f;
                if (active && ! (m > 0.0f))
                    unit.restart(); // switched on from fully off
                unit.mode = juce::jlimit (0, 2, (int) p.raw (rp::wmMode));
                unit.riseMs = p.raw (rp::wmRise);
                unit.fallMs = p.raw (rp::wmFall);
                if (active)
                {
                    const bool trig = p.raw (rp::wmTrig) > 0.5f;
                    unit.pressed = trig;
                    // Only a rising edge flips the latch: the trigger values 0, 1, 1, 0, 1 flip it
                    // at the second and at the fifth. The last value is remembered in every mode
                    // while the pedal is on, so entering mode 2 with the trigger already held does
                    // not flip it.
                    if (unit.mode == 2 && trig && ! p.wmTrigWas)
                        unit.latched = ! unit.latched;
                    p.wmTrigWas = trig;
                }
                p.zazozuveState.store (unit.mode == 1 ? unit.pressed : unit.mode == 2 && unit.latched,
                                       std::memory_order_relaxed);
                UnitBypass::run (ch, 1, n, active, m, step, p.dryBuffer, [&]
                {
                    unit.process (x, n, (int) p.raw (rp::wmInterval), p.raw (rp::wmTreadle), p.raw (rp::wmHarmony) > 0.5f);
                });
                break;
            }
            default:
                break; // ids 13-15 leave the position empty
        }
        // The breaks above leave the switch and not the loop, so the stage still runs when the
        // pedal at this position is off. A stageAfter of -1 never matches k, which keeps the stage
        // from running twice.
        if (k == stageAfter)
            PalmHissStage::run (p, x, n, keysPass);
    }

    // Last, so the duck also covers what PalmHissStage added to the signal.
    orderDuck (p, x, n);
}

} // namespace vorn
