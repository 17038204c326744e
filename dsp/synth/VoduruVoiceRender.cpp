// The voice render: envelopes, the synth voices' and the ensemble sections' control and their oversampled ticks.
#include "VoduruEngine.h"

#include "VoduruEngineParts.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

using namespace engineparts;

// The floors of 0.5, 1 and 2 ms enter only the coefficients, so a zero setting does not ask for a
// zero-length time; the stored values stay as given. The rate must be set before this call.
void Engine::Envelope::setTimes (const EnvSettings& s) noexcept
{
    attackMs = s.attackMs;
    decayMs = s.decayMs;
    sustain = s.sustain;
    releaseMs = s.releaseMs;
    attackCoef = onePole (std::max (attackMs, 0.5f) * 0.55 * 0.001, rate);
    decayCoef = onePole (std::max (decayMs, 1.0f) * 0.35 * 0.001, rate);
    releaseCoef = onePole (std::max (releaseMs, 2.0f) * 0.3 * 0.001, rate);
}

// Stage 0 is idle, 1 attack, 2 decay, 3 sustain and 4 release. Nothing here leaves stage 3, so
// even a sustain of zero keeps the envelope running until it is released from outside.
void Engine::Envelope::step() noexcept
{
    switch (stage)
    {
        case 1:
            // Aiming past 1 keeps the attack from crawling into its target.
            level += (1.25f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = 2;
            }
            break;
        case 2:
            level += (sustain - level) * decayCoef;
            if (std::abs (level - sustain) < 1e-4f)
                stage = 3;
            break;
        case 3:
            level = sustain;
            break;
        case 4:
            level -= level * releaseCoef;
            if (level < 1e-5f)
                silence();
            break;
        default:
            break;
    }
}

void Engine::voiceControl (Voice& v) noexcept
{
    const float note = v.pitch + pitchOffsetGlobal;
    const float hz = (float) midiToHz (note);
    float vib = 0.0f;
    // With a delay of 200 ms and a fade of 400 ms, a note 400 ms old has half its vibrato.
    if (patch.vibDepthCents > 0.0f)
        vib = std::clamp ((1000.0f * v.age - patch.vibDelayMs) / std::max (patch.vibFadeMs, 1.0f), 0.0f, 1.0f);
    for (int j = 0; j < 3; ++j)
    {
        const auto& st = patch.synthStacks[j];
        if (! st.on)
            continue;
        const float hzj = hz * std::exp2 (st.semitones / 12.0f);
        // Low notes keep less of their detune so they do not beat slowly and sound out of tune.
        const float dScale = patch.detuneTrackHz > 0.0f ? std::clamp (hzj / patch.detuneTrackHz, 0.12f, 1.0f) : 1.0f;
        // The layers are ticked twice per output sample, so one control interval spans twice as
        // many ticks.
        v.layers[j].setFreq (hzj, 2 * kControlInterval, dScale, vib);
    }
    v.subHz = hz * std::exp2 (patch.subSemitones / 12.0f);
    // Key tracking is neutral at note 36; with a setting of 1, note 48 opens the cutoff by one
    // octave.
    const float keyOct = patch.cutoffKeytrack * (note - 36.0f) / 12.0f;
    const float base = patch.cutoffHz * v.cutoffScale;
    const float cutoffA = base
                          * std::exp2 (keyOct + patch.envToCutoffOct * v.modEnv.level + patch.pulseAToCutoffOct * pulseA * gate
                                       + patch.lfoBToCutoffOct * lfoB);
    for (auto& f : v.filterA)
        f.set (cutoffA, patch.resonance, patch.drive);
    if (patch.splitHz > 0.0f)
    {
        // Filter B follows the key and the LFO but not the modulation envelope or pulse A, so
        // those two move only filter A.
        const float cutoffB = base * std::exp2 (keyOct + patch.filterBOffsetOct + patch.lfoBToCutoffOct * lfoB);
        for (auto& f : v.filterB)
            f.set (cutoffB, patch.resonance, patch.drive);
    }
    v.gain = expressionLevel * v.level * (1.0f + patch.lfoBTremolo * lfoB);
}

// Adds to subBus, which the calling tick has to clear first. Chord voices contribute nothing.
void Engine::subSample (Voice& v) noexcept
{
    if (v.isChord || patch.subLevel <= 0.0f)
        return;
    // The cap of 0.45 cycles per tick stays under half the oversampled rate and lets a single
    // subtraction wrap the phase.
    v.subPhase += std::min (0.45f, v.subHz / (float) osRate);
    if (v.subPhase >= 1.0f)
        v.subPhase -= 1.0f;
    float s = std::sin (2.0f * (float) kPi * v.subPhase);
    const float d = patch.subDrive;
    // At drive 1 only the clipped sine remains. Its peak is still 1, because softClip() of 3 is 1.
    if (d > 0.0f)
        s = s * (1.0f - d) + d * softClip (3.0f * s);
    subBus += s * patch.subLevel * v.ampEnv.level * v.gain;
}

// One oversampled tick, called twice per output sample by renderSample(). Each voice passes its
// own filters before the envelope gain, so the level going into a filter does not change with the
// amplitude envelope.
void Engine::synthTick (float& left, float& right) noexcept
{
    subBus = 0.0f;
    const bool split = patch.splitHz > 0.0f;
    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
    for (auto& v : voices)
    {
        if (v.ampEnv.stage == 0)
            continue;
        float eL = 0.0f, eR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const auto& st = patch.synthStacks[j];
            if (! st.on)
                continue;
            float l, r;
            v.layers[j].tick (l, r);
            eL += l * st.level;
            eR += r * st.level;
        }
        subSample (v);
        v.ampEnv.step();
        v.modEnv.step();
        const float a = v.ampEnv.level * v.gain;
        aL += a * v.filterA[0].step (eL);
        aR += a * v.filterA[1].step (eR);
        if (split)
        {
            bL += a * v.filterB[0].step (eL);
            bR += a * v.filterB[1].step (eR);
        }
    }
    if (! split)
    {
        left = aL;
        right = aR;
        return;
    }
    // A Linkwitz-Riley crossover: filter B below the split, filter A above it.
    left = splitLow[0][1].step (splitLow[0][0].step (bL).lp).lp + splitHigh[0][1].step (splitHigh[0][0].step (aL).hp).hp;
    right = splitLow[1][1].step (splitLow[1][0].step (bR).lp).lp + splitHigh[1][1].step (splitHigh[1][0].step (aR).hp).hp;
}

// The slot, 0 or 1, says which of the two ticks per sample this is; busSlots keeps both for the
// decimators in renderSample(). Bus 0 goes straight to left and right, buses 1 and 2 go to the
// slots.
void Engine::sectionTick (const Patch& p, int slot, float& left, float& right) noexcept
{
    subBus = 0.0f;
    float bus[3][2] {};
    for (auto& v : voices)
    {
        // Sections ring out on their own envelopes after the voice's has finished, so an idle
        // voice is not skipped here as it is in synthTick().
        const bool active = v.ampEnv.stage != 0;
        if (active)
        {
            v.ampEnv.step();
            v.modEnv.step();
        }
        for (int si = 0; si < 5; ++si)
        {
            const auto& ps = p.sections[si];
            auto& sec = v.sections[si];
            if (! ps.stack.on || sec.ampEnv.stage == 0)
                continue;
            float l, r;
            sec.stack.tick (l, r);
            sec.modEnv.step();
            sec.ampEnv.step();
            if (ps.noiseLevel > 0.0f || ps.noiseEnvAmount > 0.0f)
            {
                Xorshift32 g { v.rng };
                const float breath = sec.noise.step (g.signedDraw()).bpUnit * (ps.noiseLevel + ps.noiseEnvAmount * sec.modEnv.level);
                // The generator state must be written back, or the next section would draw the
                // same noise value again.
                v.rng = g.state;
                l += breath;
                r += breath;
            }
            const float a = sec.ampEnv.level * v.gain * sec.level * sec.rangeGain;
            const int b = std::clamp (ps.bus, 0, 2);
            bus[b][0] += a * sec.outL * sec.filter[0].step (l);
            bus[b][1] += a * sec.outR * sec.filter[1].step (r);
        }
        if (active)
            subSample (v);
    }
    busSlots[slot][0] = bus[1][0];
    busSlots[slot][1] = bus[1][1];
    busSlots[slot][2] = bus[2][0];
    busSlots[slot][3] = bus[2][1];
    left = bus[0][0];
    right = bus[0][1];
}

// Starts, releases and tunes the sections according to the stage of their voice. A voice whose
// note changes while it sounds keeps its sections running; they only follow the pitch.
void Engine::ensembleControl() noexcept
{
    const float d = tracker.peakHold > 0.0f ? std::min (1.0f, std::sqrt (1.6f * tracker.env / tracker.peakHold)) : 0.0f;
    sectionDynamics += (d - sectionDynamics) * 0.02f;
    const float dt = (float) (kControlInterval / sampleRate);
    for (auto& v : voices)
    {
        // This measures how long the voice has kept its note. Chord voices wait for sectionDelayMs
        // before their sections enter, the others start them at once.
        if (v.note == v.sectionNote)
            v.sectionNoteMs += 1000.0f * dt;
        else
        {
            v.sectionNote = v.note;
            v.sectionNoteMs = 0.0f;
        }
        const bool active = v.ampEnv.stage >= 1 && v.ampEnv.stage <= 3;
        if (! active)
        {
            if (v.sectionsStarted)
                for (auto& sec : v.sections)
                    if (sec.ampEnv.stage != 0)
                    {
                        sec.ampEnv.stage = 4;
                        if (sec.modEnv.stage != 0)
                            sec.modEnv.stage = 4;
                    }
            v.sectionsStarted = false;
        }
        else if (! v.sectionsStarted && (! v.isChord || v.sectionNoteMs >= patch.sectionDelayMs))
        {
            for (int si = 0; si < 5; ++si)
            {
                if (! patch.sections[si].stack.on)
                    continue;
                auto& sec = v.sections[si];
                // Only a silent section restarts its oscillators; one still releasing goes back to
                // attack from its current level.
                if (sec.ampEnv.stage == 0)
                {
                    sec.stack.trigger();
                    sec.age = 0.0f;
                    sec.rangeGain = -1.0f;
                }
                sec.ampEnv.stage = 1;
                sec.modEnv.stage = 1;
            }
            v.sectionsStarted = true;
            // Marks the strike that started the sections as seen, so it does not trigger an accent
            // on the next pass as well.
            v.onsetSeen = onsetCount;
        }
        else if (v.sectionsStarted && onsetCount != v.onsetSeen)
        {
            // A new strike on a sounding note restarts only the modulation envelope; the loudness
            // carries on without a gap.
            for (int si = 0; si < 5; ++si)
                if (patch.sections[si].stack.on && patch.sections[si].accentAmount > 0.0f)
                    v.sections[si].modEnv.stage = 1;
            v.onsetSeen = onsetCount;
        }
        v.subHz = (float) midiToHz (v.pitch + pitchOffsetGlobal) * std::exp2 (patch.subSemitones / 12.0f);

        for (int si = 0; si < 5; ++si)
        {
            const auto& ps = patch.sections[si];
            auto& sec = v.sections[si];
            if (! ps.stack.on || sec.ampEnv.stage == 0)
                continue;
            // During a glide the sections go straight to the target pitch; otherwise they follow
            // the slewed one.
            const float base = (v.gliding ? v.targetPitch + v.pitchOffset : v.pitch) + pitchOffsetGlobal;
            sec.age += dt;
            sec.pitch = base + ps.stack.semitones;
            float dist = 0.0f;
            if (sec.pitch < ps.rangeLow)
                dist = ps.rangeLow - sec.pitch;
            else if (sec.pitch > ps.rangeHigh)
                dist = sec.pitch - ps.rangeHigh;
            // Notes outside a section's range fade out over six semitones.
            const float fade = std::clamp (1.0f - dist / 6.0f, 0.0f, 1.0f);
            // A negative gain marks a section that has just started and takes its fade directly,
            // 0.5 at three semitones outside the range. This runs in the same pass as the start,
            // so the marker does not reach sectionTick().
            if (sec.rangeGain < 0.0f)
                sec.rangeGain = fade;
            else
                sec.rangeGain += (fade - sec.rangeGain) * rangeCoef;
            const float hz = (float) midiToHz (sec.pitch);
            float vib = 0.0f;
            if (ps.vibDepthCents > 0.0f)
                vib = std::clamp ((1000.0f * sec.age - ps.vibDelayMs) / std::max (ps.vibFadeMs, 1.0f), 0.0f, 1.0f);
            sec.stack.setFreq (hz, 2 * kControlInterval, 1.0f, vib);
            // With an accent of 0.5 and a burst of 1 the envelope moves the cutoff 1.5 times as
            // far.
            const float burst = ps.accentAmount > 0.0f ? 1.0f + ps.accentAmount * onsetBurst : 1.0f;
            float cutoff = ps.cutoffHz
                           * std::exp2 (ps.cutoffKeytrack * (sec.pitch - 60.0f) / 12.0f + ps.envToCutoffOct * burst * sec.modEnv.level
                                        + ps.dynToCutoffOct * sectionDynamics + ps.lfoBToCutoffOct * lfoB);
            if (ps.cutoffMaxHz > 0.0f)
                cutoff = std::min (cutoff, ps.cutoffMaxHz);
            sec.filter[0].set (cutoff, ps.resonance, ps.drive);
            sec.filter[1].set (cutoff, ps.resonance, ps.drive);
            // The noise band sits on the section's own pitch and is designed for osRate because
            // sectionTick() runs at that rate.
            if (ps.noiseLevel > 0.0f || ps.noiseEnvAmount > 0.0f)
                sec.noise.design (hz, ps.noiseQ, osRate);
        }
    }
}
} // namespace vorn::dsp::voduru
