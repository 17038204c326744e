/*
 * Builds the synth's fourteen factory presets in code and hands them out as one constant list.
 * Each preset starts from a common base record, receives its own overrides and is then copied onto
 * the end of the list, so its position is its index and reordering the blocks renumbers the
 * presets. A field that neither the base nor the block writes keeps Patch's own default, so a
 * changed default there changes the sound of presets here. The list is built on the first request
 * and shared, read-only, by later callers.
 */
#include "VoduruPatch.h"

namespace vorn::dsp::voduru
{

namespace
{
/** What every factory patch sets alike: the LFO shapes, the thump's pitch and sweep, and the
    pump, thump and click values that all but the lead patch share. */
Patch sharedStart()
{
    // A value set here holds for a preset only until its block writes the same field, since the
    // block works on the returned copy. Stacks, sections and grain fields are not touched here, so
    // a block that leaves one of those out gets Patch's own default.
    Patch p;
    // In Lfo::step a shape outside 0 to 4 takes the default branch: a smooth curve from one random
    // value to the next, with no repeating pattern. Shape 0 is a sine, which swings evenly between
    // -1 and 1.
    p.lfoBShape = 5;
    p.lfoAShape = 0;
    // The thump and click levels below are 0, so the pitch, sweep and decay values wait for a
    // preset that raises a level. Preset 0 is the one that does.
    p.thumpSemis = 0.0f;
    p.thumpSweepOct = 3.0f;
    p.thumpDropSemis = 12.0f;
    p.pumpHighDepth = 0.0f;
    p.pumpSplitHz = 250.0f;
    // With 0.11, beatStep's target for pulse B peaks at about 0.66 some 3% into the period and is
    // down to exp(-0.5 / 0.11) = 0.01 halfway through it.
    p.pulseBDecay = 0.11f;
    p.thumpLevel = 0.0f;
    p.thumpDecayMs = 90.0f;
    p.clickLevel = 0.0f;
    p.clickHz = 5200.0f;
    p.clickDecayMs = 70.0f;
    p.stereoWidth = 1.0f;
    return p;
}

// Each patch is the shared start plus its own overrides, one line per group of related fields.
std::vector<Patch> buildFactoryPatches()
{
    // The reservation saves regrowth copies but is no limit: a fifteenth preset would still be
    // stored. push_back copies p, so a field written after it would not reach the list.
    std::vector<Patch> list;
    list.reserve (14);
    { // 0
        // In the stack lines s is a reference into p, so writing s edits the preset itself. A
        // plain auto would edit a copy and the overrides would be lost. Within one preset the
        // order of the lines does not matter, except that they must follow sharedStart and come
        // before push_back.
        Patch p = sharedStart();
        p.name = "5-17 ENGINE TEST";
        p.lfoBHz = 0.18f; p.outDrive = 2.2f; p.outSatMix = 0.55f; p.dynamicsDepth = 0.35f; p.outputDb = 0.0f;
        { auto& s = p.synthStacks[0]; s.on = true; s.voices = 7; s.detuneCents = 16.0f; s.driftCents = 3.5f; s.spread = 0.95f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.detuneCents = 9.0f; s.driftCents = 2.5f; s.spread = 0.7f; s.semitones = 12.0f; s.level = 0.5f; }
        { auto& s = p.synthStacks[2]; s.on = true; s.wave = 2; s.voices = 3; s.detuneCents = 6.0f; s.driftCents = 2.0f; s.spread = 0.4f; s.tablePos = 2.0f; s.level = 0.55f; }
        // Twelve semitones are one octave, a factor of two. The transpose of -12 halves the pitch
        // and stack 1's own +12 doubles it, so the two cancel for that stack; changing one of them
        // alone moves its register.
        p.subLevel = 0.6f; p.transpose = -12.0f; p.detuneTrackHz = 330.0f; // voice
        p.chordVoices = 2; p.chordTranspose = 0.0f; p.chordLevel = 0.32f; // chords
        p.bendSmoothMs = 20.0f; p.glideMs = 4.0f; // glide and timing
        // pulseADecay is a fraction of the pulse's period, not a time. At 0.24 beatStep's target
        // has fallen to exp(-0.5 / 0.24) = 0.12 halfway and to 0.016 at the end, so one pulse is
        // nearly spent before the next begins, whatever the tempo. In Ladder::set a resonance of
        // 0.42 gives a feedback k of 1.66, and a drive of 2.8 is pulled back by an output factor
        // of 1 / (0.4 * 2.8 + 0.6) = 0.58.
        p.cutoffHz = 4200.0f; p.resonance = 0.42f; p.drive = 2.8f; p.envToCutoffOct = 1.6f; p.pulseAToCutoffOct = 1.6f; p.pulseADecay = 0.24f; p.lfoBToCutoffOct = 0.3f; p.splitHz = 600.0f; p.filterBOffsetOct = 0.6f; // filter
        p.ampEnv.attackMs = 12.0f; p.ampEnv.decayMs = 400.0f; p.ampEnv.sustain = 0.9f; p.ampEnv.releaseMs = 600.0f; p.modEnv.attackMs = 1.5f; p.modEnv.decayMs = 170.0f; p.modEnv.releaseMs = 250.0f; // envelopes
        // With LFO B at 0.18 Hz, modulationTick lets LFO A move that rate between 0.18 * 0.4 =
        // 0.072 and 0.18 * 1.6 = 0.288 Hz, so one random glide lasts between about 14 and 3.5
        // seconds. The depth of 0.5 scales B's output by 0.5 to 1.5, which means B can go beyond 1
        // here.
        p.lfoAHz = 0.061f; p.lfoAToLfoBRate = 0.6f; p.lfoAToLfoBDepth = 0.5f; // modulation
        p.shelfDb = 3.0f; p.shelfHz = 9000.0f; p.lowpassHz = 13000.0f; // output
        // A longer decay than the base's 0.11 lifts the peak of pulse B from about 0.66 to 0.68,
        // because less has faded by the time the rise is over.
        p.pumpHighDepth = 0.5f; p.pumpSplitHz = 500.0f; p.pulseBDecay = 0.12f; p.thumpLevel = 0.32f; p.thumpDecayMs = 85.0f;
        p.clickLevel = 0.22f; p.clickHz = 4200.0f; p.clickDecayMs = 65.0f; // onset layers
        list.push_back (p);
    }
    { // 1
        // Stack 0 writes no level and stack 2 no voice count, so both depend on Patch's defaults.
        // Stack 1 is the same kind of voice an octave lower.
        Patch p = sharedStart();
        p.name = "STRINGS ENGINE TEST";
        p.lfoBHz = 0.11f; p.outDrive = 1.3f; p.outSatMix = 0.15f; p.dynamicsDepth = 0.8f; p.outputDb = 0.0f;
        { auto& s = p.synthStacks[0]; s.on = true; s.voices = 7; s.detuneCents = 14.0f; s.driftCents = 4.0f; s.spread = 0.9f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.voices = 7; s.detuneCents = 11.0f; s.driftCents = 4.0f; s.spread = 0.7f; s.semitones = -12.0f; s.level = 0.5f; }
        { auto& s = p.synthStacks[2]; s.on = true; s.wave = 1; s.detuneCents = 18.0f; s.driftCents = 5.0f; s.spread = 1.0f; s.pulseWidth = 0.38f; s.level = 0.32f; }
        // A span of 14 semitones is an octave and a whole tone. An offset of -0.2 octave is a
        // factor of 0.87, which places the chord voices slightly darker than the lead.
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.72f; p.chordCutoffOct = -0.2f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; // glide and timing
        // 1.1 octaves above 700 Hz is about 1.5 kHz (700 * 2.14). At the mod envelope's sustain of
        // 0.55 the lift is 0.605 octave, which is about 1065 Hz. Amounts in octaves keep these
        // ratios when cutoffHz is changed.
        p.cutoffHz = 700.0f; p.cutoffKeytrack = 0.65f; p.resonance = 0.12f; p.drive = 1.1f; p.envToCutoffOct = 1.1f; p.lfoBToCutoffOct = 0.06f; // filter
        // The mod envelope's attack of 420 ms outlasts the amp's 320 ms, so the tone goes on
        // brightening for about 100 ms after full loudness. Keep that order when retiming: a
        // shorter mod attack would put the brightest moment before the loudest.
        p.ampEnv.attackMs = 320.0f; p.ampEnv.decayMs = 600.0f; p.ampEnv.sustain = 0.92f; p.ampEnv.releaseMs = 950.0f; p.modEnv.attackMs = 420.0f; p.modEnv.decayMs = 900.0f; p.modEnv.sustain = 0.55f; p.modEnv.releaseMs = 900.0f; // envelopes
        p.vibDepthCents = 11.0f; p.vibRateHz = 5.3f; p.vibJitter = 0.4f; p.vibDelayMs = 220.0f; p.vibFadeMs = 650.0f; // vibrato and onset
        p.resonatorMix = 0.55f; p.breathLevel = 0.0045f; // formants
        // LFO A at -1 and 1 gives B a rate of 0.066 and 0.154 Hz and scales its output by 0.7 and
        // 1.3, so the tremolo amount of 0.05 can act as 0.065.
        p.lfoAHz = 0.05f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; p.lfoBTremolo = 0.05f; // modulation
        p.lowpassHz = 12000.0f; // output
        list.push_back (p);
    }
    { // 2
        // Stacks 0 and 2 write no semitones and stack 1 is an octave below them. The detune of 9,
        // 8 and 13 cents differs from stack to stack, which keeps their beating from lining up.
        Patch p = sharedStart();
        p.name = "CHOIR ENGINE TEST";
        p.lfoBHz = 0.09f; p.outDrive = 1.2f; p.outSatMix = 0.1f; p.dynamicsDepth = 0.8f; p.outputDb = 2.0f;
        { auto& s = p.synthStacks[0]; s.on = true; s.voices = 7; s.detuneCents = 9.0f; s.driftCents = 4.0f; s.spread = 0.9f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.detuneCents = 8.0f; s.driftCents = 4.0f; s.spread = 0.6f; s.semitones = -12.0f; s.level = 0.42f; }
        { auto& s = p.synthStacks[2]; s.on = true; s.detuneCents = 13.0f; s.driftCents = 5.0f; s.spread = 1.0f; s.level = 0.5f; }
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.72f; p.chordCutoffOct = -0.2f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 40.0f; p.glideMinSemis = 0.5f; p.glideMs = 10.0f; // glide and timing
        // 0.8 octave above 1400 Hz is about 2.4 kHz, and the sustain of 0.6 leaves 0.48 octave,
        // about 1.95 kHz. A drive of 1.05 gives an output factor of 0.98 in Ladder::set, so the
        // drive hardly needs levelling.
        p.cutoffHz = 1400.0f; p.cutoffKeytrack = 0.6f; p.resonance = 0.05f; p.drive = 1.05f; p.envToCutoffOct = 0.8f; p.lfoBToCutoffOct = 0.05f; // filter
        p.ampEnv.attackMs = 380.0f; p.ampEnv.decayMs = 700.0f; p.ampEnv.sustain = 0.92f; p.ampEnv.releaseMs = 1100.0f; p.modEnv.attackMs = 500.0f; p.modEnv.decayMs = 1000.0f; p.modEnv.sustain = 0.6f; p.modEnv.releaseMs = 1000.0f; // envelopes
        // Cents are hundredths of a semitone, so a scoop of 12 is a pitch ratio of about 1.007 and
        // the scatter of 3 about 1.002.
        p.vibDepthCents = 15.0f; p.vibRateHz = 5.1f; p.vibJitter = 0.45f; p.vibDelayMs = 260.0f; p.vibFadeMs = 700.0f; p.strumMs = 110.0f; p.scatterCents = 3.0f; p.scoopCents = 12.0f; // vibrato and onset
        // vocalMix is written in this preset alone. The woodwind preset writes formantMix instead,
        // and the others leave both at their defaults.
        p.breathLevel = 0.006f; p.vocalMix = 1.0f; p.vowelOpen = 1.2f; p.vowelLfoA = 0.35f; p.formantBwScale = 1.5f; p.upperFormantDb = 18.0f; p.bodyLevel = 0.2f; p.vocalNoise = 0.005f; // formants
        // At 0.04 Hz LFO A needs 25 seconds for a cycle, and over that time B's rate drifts
        // between 0.054 and 0.126 Hz.
        p.lfoAHz = 0.04f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; p.lfoBTremolo = 0.06f; // modulation
        p.lowpassHz = 11000.0f; // output
        list.push_back (p);
    }
    { // 3
        // The grain fields come on top of a complete synth voice: the two stacks, the filter and
        // the envelopes still matter, because the cloud records the synth's output as well as the
        // input.
        Patch p = sharedStart();
        p.name = "GRANULAR ENGINE TEST";
        // -3 dB is a factor of about 0.71. It belongs with the grain level of 3 below, so raising
        // one usually calls for lowering the other.
        p.lfoBHz = 0.23f; p.outDrive = 1.4f; p.outSatMix = 0.2f; p.dynamicsDepth = 0.6f; p.outputDb = -3.0f;
        { auto& s = p.synthStacks[0]; s.on = true; s.wave = 1; s.driftCents = 4.0f; s.spread = 0.9f; s.pulseWidth = 0.3f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.driftCents = 4.0f; s.semitones = -12.0f; s.level = 0.4f; }
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = -0.2f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 60.0f; // glide and timing
        // An LFO B amount of 0.3 octave takes 900 Hz down to about 731 or up to about 1108 Hz when
        // B is at -1 or 1.
        p.cutoffHz = 900.0f; p.cutoffKeytrack = 0.6f; p.resonance = 0.2f; p.drive = 1.2f; p.envToCutoffOct = 1.0f; p.lfoBToCutoffOct = 0.3f; // filter
        p.ampEnv.attackMs = 250.0f; p.ampEnv.decayMs = 800.0f; p.ampEnv.releaseMs = 1400.0f; p.modEnv.attackMs = 300.0f; p.modEnv.decayMs = 1000.0f; p.modEnv.sustain = 0.5f; p.modEnv.releaseMs = 1200.0f; // envelopes
        p.vibDepthCents = 6.0f; p.vibRateHz = 4.7f; p.vibJitter = 0.5f; p.vibDelayMs = 300.0f; p.vibFadeMs = 800.0f; // vibrato and onset
        // grainStage mixes the dry synth at 0.25 against the cloud at 3, so the grains carry the
        // sound. About 40 * 0.26 = 10.4 grains overlap, and grainControl's norm follows when
        // density or length changes. A density depth of 0.6 takes the 40 grains a second to 16 or
        // 64 with LFO B at -1 or 1. The beat probability of 0.5 adds two grains on about every
        // second sixteenth while melody is present, and an onset strength of 1 spawns ten at once.
        p.grainLevel = 3.0f; p.grainDryLevel = 0.25f; p.grainSynthFeed = 0.3f; p.grainFeedback = 0.5f; p.grainLengthMs = 260.0f; p.grainMinMs = 120.0f; p.grainLengthRand = 0.6f; p.grainDensity = 40.0f; p.grainIntervalRand = 0.8f; p.grainScatterMs = 400.0f; p.grainScanRate = 0.35f; p.grainScanLfoA = 1.2f; p.grainDensityLfoB = 0.6f; p.grainReverseProb = 0.5f; p.grainDetuneCents = 3.0f; p.grainWeightUp12 = 1.0f; p.grainWeightUp24 = 0.7f; p.grainWeightDown12 = 0.3f; p.grainWeightUp7 = 0.6f; p.grainWeightUp19 = 0.3f; p.grainNoteHigh = 96.0f; p.grainBeatProb = 0.5f; p.grainOnsetBurst = 10.0f; p.grainLevelSmoothMs = 1800.0f; p.grainLowCutHz = 300.0f; // grains
        // B's 0.23 Hz runs from 0.092 to 0.368 Hz here. No lfoAToLfoBDepth is written, so that one
        // stays at Patch's default.
        p.lfoAHz = 0.06f; p.lfoAToLfoBRate = 0.6f; // modulation
        p.lowpassHz = 12000.0f; // output
        list.push_back (p);
    }
    { // 4
        // The sound is described in sections here, not in synthStacks, which this block leaves
        // alone. Sections 0 to 3 are switched on; section 4 gets a level but no on flag, so it
        // keeps the default state.
        Patch p = sharedStart();
        p.name = "ORCHESTRA SWELL";
        // 8 dB is a factor of about 2.5. The section levels it goes with are low, from 0.4 down to
        // 0.112.
        p.lfoBHz = 0.1f; p.outDrive = 1.2f; p.outSatMix = 0.1f; p.dynamicsDepth = 0.8f; p.outputDb = 8.0f;
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 60.0f; // glide and timing
        // These envelopes are separate from the sections' own, whose attacks run from 420 to 1000
        // ms against 150 ms here. To retime one section, edit its entry and not this line.
        p.ampEnv.attackMs = 150.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 1500.0f; // envelopes
        p.breathLevel = 0.003f; p.sectionResonatorMix = 0.45f; // formants
        // The cutoff caps in the sections take effect: section 1's 420 Hz raised by 1.3 octaves
        // would be about 1034 Hz against a cutoffMaxHz of 1000, and section 2's 320 Hz raised by
        // 1.2 octaves about 735 Hz against 450. Raising the octave amounts alone therefore does
        // little once a cap is met.
        p.ensembleMode = 1; // sections
        // Presets 4 to 7 share this motion: B moves between 0.06 and 0.14 Hz over LFO A's cycle of
        // about 22 seconds. The values are written out in each block, so a common change has to be
        // made four times.
        p.lfoAHz = 0.045f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; // modulation
        // The staggered section attacks of 420, 650, 1000 and 800 ms make the swell: section 0
        // speaks first and section 2, two octaves down, arrives last. Equal values would bring the
        // sections in together.
        p.lowpassHz = 12000.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 13.0f; s.stack.driftCents = 4.0f; s.stack.spread = 0.95f; s.stack.level = 0.4f; s.cutoffHz = 1100.0f; s.cutoffKeytrack = 0.6f; s.envToCutoffOct = 0.9f; s.dynToCutoffOct = 0.5f; s.lfoBToCutoffOct = 0.06f; s.ampEnv.attackMs = 420.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1000.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.55f; s.modEnv.releaseMs = 1000.0f; s.vibDepthCents = 10.0f; s.vibFadeMs = 650.0f; s.bus = 2; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.voices = 6; s.stack.detuneCents = 9.0f; s.stack.driftCents = 2.5f; s.stack.spread = 0.6f; s.stack.semitones = -12.0f; s.stack.level = 0.24f; s.pan = -0.3f; s.cutoffHz = 420.0f; s.cutoffKeytrack = 0.75f; s.resonance = 0.15f; s.drive = 1.7f; s.envToCutoffOct = 1.3f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 1000.0f; s.ampEnv.attackMs = 650.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 1100.0f; s.modEnv.attackMs = 700.0f; s.modEnv.decayMs = 1200.0f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 8.0f; s.noiseLevel = 0.02f; s.noiseEnvAmount = 0.04f; s.noiseQ = 6.0f; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 12.0f; s.stack.driftCents = 2.5f; s.stack.spread = 0.6f; s.stack.semitones = -24.0f; s.stack.level = 0.18f; s.pan = 0.25f; s.cutoffHz = 320.0f; s.cutoffKeytrack = 1.0f; s.resonance = 0.15f; s.drive = 1.7f; s.envToCutoffOct = 1.2f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 450.0f; s.ampEnv.attackMs = 1000.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 1200.0f; s.modEnv.attackMs = 1100.0f; s.modEnv.decayMs = 1500.0f; s.modEnv.sustain = 0.6f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 6.0f; s.noiseLevel = 0.02f; s.noiseQ = 6.0f; s.chordLevel = 0.45f; }
        { auto& s = p.sections[3]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 9.0f; s.stack.driftCents = 4.0f; s.stack.spread = 0.95f; s.stack.semitones = 12.0f; s.stack.level = 0.112f; s.cutoffHz = 1100.0f; s.cutoffKeytrack = 0.6f; s.envToCutoffOct = 0.9f; s.dynToCutoffOct = 0.5f; s.lfoBToCutoffOct = 0.06f; s.ampEnv.attackMs = 800.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1000.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.55f; s.modEnv.releaseMs = 1000.0f; s.vibDepthCents = 10.0f; s.vibFadeMs = 650.0f; s.chordLevel = 0.6f; s.bus = 2; }
        { auto& s = p.sections[4]; s.stack.level = 0.4f; }
        list.push_back (p);
    }
    { // 5
        // Sections 0, 1 and 2 stand at 0, -12 and -24 semitones, so one note is spread over three
        // octaves, with pitch factors of 1, 0.5 and 0.25. Sections 3 and 4 receive a level and
        // nothing else.
        Patch p = sharedStart();
        p.name = "BRASS SECTION";
        p.lfoBHz = 0.1f; p.outDrive = 1.5f; p.outSatMix = 0.2f; p.dynamicsDepth = 0.8f; p.outputDb = 8.0f;
        // Section 2 overrides its chordLevel with 0, so the chord level here is not meant to reach
        // the lowest octave, where close chord notes would blur.
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 60.0f; // glide and timing
        // The sections' mod envelopes reach their top in 40 to 50 ms, ahead of the 70 ms amp
        // attack, and then fall to 0.35. Brightness leads loudness here, the reverse of the
        // strings preset; a slower mod attack would take that edge away.
        p.ampEnv.attackMs = 60.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 700.0f; // envelopes
        p.breathLevel = 0.0025f; // formants
        // Section 0's 420 Hz plus 1.9 octaves is about 1570 Hz, and the 1.4 octaves of
        // dynToCutoffOct would take it to about 4.1 kHz, above its cap of 2600. Section 1 reaches
        // about 1290 Hz by the envelope alone, just under its 1300, so playing harder has little
        // room left there.
        p.ensembleMode = 1; // sections
        p.lfoAHz = 0.045f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; // modulation
        // Sections 1 and 2 have ranges of 51 to 69 and 38 to 49, which do not overlap, while
        // section 0 writes no range. Shifting one limit can therefore open or close the gap
        // between the lower two.
        p.lowpassHz = 12000.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.voices = 6; s.stack.detuneCents = 9.0f; s.stack.driftCents = 2.5f; s.stack.spread = 0.6f; s.stack.level = 0.4f; s.pan = -0.35f; s.cutoffHz = 420.0f; s.cutoffKeytrack = 0.75f; s.resonance = 0.15f; s.drive = 1.7f; s.envToCutoffOct = 1.9f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 2600.0f; s.ampEnv.attackMs = 70.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 500.0f; s.modEnv.attackMs = 40.0f; s.modEnv.decayMs = 420.0f; s.modEnv.sustain = 0.35f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 18.0f; s.noiseLevel = 0.02f; s.noiseEnvAmount = 0.12f; s.noiseQ = 6.0f; s.accentAmount = 0.8f; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.voices = 7; s.stack.driftCents = 2.5f; s.stack.spread = 0.6f; s.stack.semitones = -12.0f; s.stack.level = 0.32f; s.pan = 0.35f; s.cutoffHz = 300.0f; s.cutoffKeytrack = 0.75f; s.resonance = 0.15f; s.drive = 1.9f; s.envToCutoffOct = 2.1f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 1300.0f; s.ampEnv.attackMs = 70.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 500.0f; s.modEnv.attackMs = 50.0f; s.modEnv.decayMs = 420.0f; s.modEnv.sustain = 0.35f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 22.0f; s.noiseLevel = 0.02f; s.noiseEnvAmount = 0.12f; s.noiseQ = 6.0f; s.accentAmount = 0.8f; s.rangeLow = 51.0f; s.rangeHigh = 69.0f; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 12.0f; s.stack.driftCents = 2.5f; s.stack.spread = 0.6f; s.stack.semitones = -24.0f; s.stack.level = 0.14f; s.pan = 0.1f; s.cutoffHz = 250.0f; s.cutoffKeytrack = 1.0f; s.resonance = 0.15f; s.drive = 1.7f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 450.0f; s.ampEnv.attackMs = 70.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 500.0f; s.modEnv.attackMs = 40.0f; s.modEnv.decayMs = 420.0f; s.modEnv.sustain = 0.35f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 12.0f; s.noiseLevel = 0.02f; s.noiseEnvAmount = 0.12f; s.noiseQ = 6.0f; s.chordLevel = 0.0f; s.accentAmount = 0.8f; s.rangeLow = 38.0f; s.rangeHigh = 49.0f; }
        { auto& s = p.sections[3]; s.stack.level = 0.4f; }
        { auto& s = p.sections[4]; s.stack.level = 0.4f; }
        list.push_back (p);
    }
    { // 6
        Patch p = sharedStart();
        p.name = "WOODWINDS";
        // 10 dB, a factor of about 3.2, is the highest output setting in the list. It goes with
        // section levels of 0.28, 0.3 and 0.14, so judge the two together before changing either.
        p.lfoBHz = 0.1f; p.outDrive = 1.1f; p.outSatMix = 0.05f; p.dynamicsDepth = 0.8f; p.outputDb = 10.0f;
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 60.0f; // glide and timing
        p.ampEnv.attackMs = 150.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 600.0f; // envelopes
        // Sections 1 and 2 name bus 1, while section 0 leaves its bus at the default, so the
        // routing of the three is not the same even though their tone settings are close.
        p.breathLevel = 0.007f; p.vowel = 1.0f; p.vowelOpen = 0.3f; p.vowelLfoA = 0.2f; p.formantBwScale = 1.8f; p.upperFormantDb = 12.0f; p.bodyLevel = 0.5f; p.formantMix = 0.55f; // formants
        // Sections 0, 1 and 2 use wave 2 at table positions 6, 7 and 8. Their resonance is written
        // as 0 and not left out, because leaving it out would bring in Patch's default.
        p.ensembleMode = 1; // sections
        p.lfoAHz = 0.045f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; // modulation
        // In the sections, envelope and dynamics together add 0.8 octave, a factor of 1.74. Even
        // section 0, which starts highest at 2600 Hz, ends near 4.5 kHz, so the 9000 Hz caps leave
        // room for key tracking on top.
        p.lowpassHz = 12000.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 3; s.stack.detuneCents = 5.0f; s.stack.spread = 0.7f; s.stack.tablePos = 6.0f; s.stack.semitones = 12.0f; s.stack.level = 0.28f; s.pan = -0.2f; s.cutoffHz = 2600.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.envToCutoffOct = 0.4f; s.dynToCutoffOct = 0.4f; s.cutoffMaxHz = 9000.0f; s.ampEnv.attackMs = 110.0f; s.ampEnv.decayMs = 400.0f; s.ampEnv.releaseMs = 380.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 300.0f; s.modEnv.sustain = 0.3f; s.modEnv.releaseMs = 400.0f; s.vibDepthCents = 11.0f; s.vibRateHz = 5.1f; s.vibJitter = 0.35f; s.vibDelayMs = 280.0f; s.vibFadeMs = 500.0f; s.strumMs = 25.0f; s.scatterCents = 2.0f; s.noiseLevel = 0.09f; s.noiseEnvAmount = 0.35f; s.noiseQ = 3.0f; s.chordLevel = 0.55f; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 3; s.stack.detuneCents = 5.0f; s.stack.spread = 0.7f; s.stack.tablePos = 7.0f; s.stack.level = 0.3f; s.pan = 0.2f; s.cutoffHz = 1700.0f; s.resonance = 0.0f; s.envToCutoffOct = 0.4f; s.dynToCutoffOct = 0.4f; s.cutoffMaxHz = 9000.0f; s.ampEnv.attackMs = 90.0f; s.ampEnv.decayMs = 400.0f; s.ampEnv.releaseMs = 380.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 300.0f; s.modEnv.sustain = 0.3f; s.modEnv.releaseMs = 400.0f; s.vibDepthCents = 4.0f; s.vibRateHz = 5.1f; s.vibJitter = 0.35f; s.vibDelayMs = 280.0f; s.vibFadeMs = 500.0f; s.strumMs = 25.0f; s.scatterCents = 2.0f; s.noiseLevel = 0.03f; s.noiseEnvAmount = 0.15f; s.bus = 1; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 2; s.stack.detuneCents = 5.0f; s.stack.spread = 0.7f; s.stack.tablePos = 8.0f; s.stack.level = 0.14f; s.cutoffHz = 2000.0f; s.resonance = 0.0f; s.envToCutoffOct = 0.4f; s.dynToCutoffOct = 0.4f; s.cutoffMaxHz = 9000.0f; s.ampEnv.attackMs = 90.0f; s.ampEnv.decayMs = 400.0f; s.ampEnv.releaseMs = 380.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 300.0f; s.modEnv.sustain = 0.3f; s.modEnv.releaseMs = 400.0f; s.vibDepthCents = 7.0f; s.vibRateHz = 5.1f; s.vibJitter = 0.35f; s.vibDelayMs = 280.0f; s.vibFadeMs = 500.0f; s.strumMs = 25.0f; s.scatterCents = 2.0f; s.noiseLevel = 0.03f; s.noiseEnvAmount = 0.15f; s.chordLevel = 0.8f; s.bus = 1; }
        { auto& s = p.sections[3]; s.stack.level = 0.4f; }
        { auto& s = p.sections[4]; s.stack.level = 0.4f; }
        list.push_back (p);
    }
    { // 7
        Patch p = sharedStart();
        p.name = "CINEMATIC";
        p.lfoBHz = 0.1f; p.outDrive = 1.3f; p.outSatMix = 0.12f; p.dynamicsDepth = 0.8f; p.outputDb = 7.0f;
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        // 110 ms is the longest note delay written in the list. The sectionDelayMs of 150 below is
        // a separate field with its own value, so shortening one leaves the other in place.
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 110.0f; // glide and timing
        p.ampEnv.attackMs = 150.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 1600.0f; // envelopes
        p.breathLevel = 0.003f; p.vowelOpen = 1.0f; p.vowelLfoA = 0.3f; p.formantBwScale = 1.5f; p.upperFormantDb = 18.0f; p.bodyLevel = 0.2f; p.sectionResonatorMix = 0.4f; // formants
        // All five sections are switched on here. Their levels of 0.36, 0.152, 0.3, 0.28 and 0.2
        // add up to about 1.29, so raising one without lowering another pushes the sum further
        // into the output drive. Section 2's 420 Hz plus 1.7 octaves is about 1365 Hz, which means
        // its cap of 1000 is met before the envelope reaches its top.
        p.ensembleMode = 1; p.sectionDelayMs = 150.0f; // sections
        p.lfoAHz = 0.045f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; // modulation
        // Section 4 lies two octaves down with a chordLevel of 0 and a range of 38 to 47, which
        // keeps chord notes out of the deepest layer. Section 2 writes neither an amp attack nor a
        // spread and takes both from the defaults.
        p.lowpassHz = 8500.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 13.0f; s.stack.driftCents = 4.0f; s.stack.spread = 0.95f; s.stack.level = 0.36f; s.cutoffHz = 1100.0f; s.cutoffKeytrack = 0.6f; s.envToCutoffOct = 0.9f; s.dynToCutoffOct = 0.5f; s.lfoBToCutoffOct = 0.06f; s.ampEnv.attackMs = 420.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1000.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.55f; s.modEnv.releaseMs = 1000.0f; s.vibDepthCents = 10.0f; s.vibFadeMs = 650.0f; s.bus = 2; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.voices = 7; s.stack.driftCents = 4.0f; s.stack.spread = 0.95f; s.stack.semitones = 12.0f; s.stack.level = 0.152f; s.cutoffHz = 1100.0f; s.cutoffKeytrack = 0.6f; s.envToCutoffOct = 0.9f; s.dynToCutoffOct = 0.5f; s.lfoBToCutoffOct = 0.06f; s.ampEnv.attackMs = 650.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1000.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.55f; s.modEnv.releaseMs = 1000.0f; s.vibDepthCents = 10.0f; s.vibFadeMs = 650.0f; s.chordLevel = 0.6f; s.bus = 2; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 9.0f; s.stack.driftCents = 2.5f; s.stack.semitones = -12.0f; s.stack.level = 0.3f; s.cutoffHz = 420.0f; s.cutoffKeytrack = 0.75f; s.resonance = 0.15f; s.drive = 1.7f; s.envToCutoffOct = 1.7f; s.dynToCutoffOct = 1.4f; s.lfoBToCutoffOct = 0.04f; s.cutoffMaxHz = 1000.0f; s.ampEnv.decayMs = 500.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 1200.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 900.0f; s.modEnv.sustain = 0.45f; s.modEnv.releaseMs = 500.0f; s.vibDepthCents = 5.0f; s.vibRateHz = 5.0f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 35.0f; s.scatterCents = 3.0f; s.scoopCents = 18.0f; s.noiseLevel = 0.02f; s.noiseEnvAmount = 0.12f; s.noiseQ = 6.0f; s.accentAmount = 0.6f; s.rangeLow = 51.0f; s.rangeHigh = 69.0f; }
        { auto& s = p.sections[3]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 9.0f; s.stack.driftCents = 4.0f; s.stack.spread = 0.9f; s.stack.level = 0.28f; s.cutoffHz = 1500.0f; s.cutoffKeytrack = 0.6f; s.resonance = 0.05f; s.envToCutoffOct = 0.6f; s.ampEnv.attackMs = 500.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1300.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.6f; s.modEnv.releaseMs = 1200.0f; s.vibDepthCents = 14.0f; s.vibRateHz = 5.1f; s.vibJitter = 0.45f; s.vibDelayMs = 260.0f; s.vibFadeMs = 700.0f; s.strumMs = 110.0f; s.scatterCents = 3.0f; s.scoopCents = 12.0f; s.bus = 1; }
        { auto& s = p.sections[4]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 13.0f; s.stack.driftCents = 4.0f; s.stack.spread = 0.95f; s.stack.semitones = -24.0f; s.stack.level = 0.2f; s.cutoffHz = 700.0f; s.cutoffKeytrack = 0.6f; s.envToCutoffOct = 0.9f; s.dynToCutoffOct = 0.5f; s.lfoBToCutoffOct = 0.06f; s.ampEnv.attackMs = 600.0f; s.ampEnv.decayMs = 700.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 1000.0f; s.modEnv.attackMs = 500.0f; s.modEnv.decayMs = 1000.0f; s.modEnv.sustain = 0.55f; s.modEnv.releaseMs = 1000.0f; s.vibDepthCents = 6.0f; s.vibFadeMs = 650.0f; s.chordLevel = 0.0f; s.bus = 2; s.rangeLow = 38.0f; s.rangeHigh = 47.0f; }
        list.push_back (p);
    }
    { // 8
        // The two stacks, the output drive and most filter and envelope values equal those of
        // preset 3. What differs is the absence of grain, vibrato and chord fields, a halved
        // lfoBToCutoffOct (0.15 for 0.3) and shorter releases (700 for 1400 ms on the amp). The
        // numbers are copies, so retuning one preset leaves the other as it was.
        Patch p = sharedStart();
        p.name = "PULSAR LEAD";
        p.lfoBHz = 0.23f; p.outDrive = 1.4f; p.outSatMix = 0.2f; p.dynamicsDepth = 0.6f; p.outputDb = -0.5f;
        { auto& s = p.synthStacks[0]; s.on = true; s.wave = 1; s.driftCents = 4.0f; s.spread = 0.9f; s.pulseWidth = 0.3f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.driftCents = 4.0f; s.semitones = -12.0f; s.level = 0.4f; }
        // The 3 ms glide is the shortest in the list. The last three values of this line are
        // repeated in presets 9 and 10, so a change to that timing belongs in all three blocks.
        p.bendSmoothMs = 20.0f; p.glideMinSemis = 0.5f; p.glideMs = 3.0f; p.noteDelayMs = 100.0f; p.glideStartWaitMs = 40.0f; p.snapWindowMs = 40.0f; // glide and timing
        // One octave above 900 Hz is 1800 Hz, and the mod sustain of 0.5 settles half an octave
        // up, at about 1270 Hz.
        p.cutoffHz = 900.0f; p.cutoffKeytrack = 0.6f; p.resonance = 0.2f; p.drive = 1.2f; p.envToCutoffOct = 1.0f; p.lfoBToCutoffOct = 0.15f; // filter
        p.ampEnv.attackMs = 250.0f; p.ampEnv.decayMs = 800.0f; p.ampEnv.releaseMs = 700.0f; p.modEnv.attackMs = 300.0f; p.modEnv.decayMs = 1000.0f; p.modEnv.sustain = 0.5f; p.modEnv.releaseMs = 900.0f; // envelopes
        p.lfoAHz = 0.06f; p.lfoAToLfoBRate = 0.6f; // modulation
        p.lowpassHz = 12000.0f; // output
        list.push_back (p);
    }
    { // 9
        // The stacks sit 12, 19 and 24 semitones up: pitch ratios of 2, about 3 and 4, that is an
        // octave, the fifth above it and the second octave. None of them is at the written pitch.
        // Stacks 1 and 2 get quieter with height (0.45, 0.3) while the detune widens from 10 to 18
        // cents.
        Patch p = sharedStart();
        p.name = "GLASS FIFTHS";
        p.lfoBHz = 0.15f; p.outDrive = 1.0f; p.outSatMix = 0.0f; p.dynamicsDepth = 0.4f; p.outputDb = -1.25f;
        { auto& s = p.synthStacks[0]; s.on = true; s.wave = 2; s.voices = 3; s.detuneCents = 10.0f; s.spread = 0.9f; s.tablePos = 6.0f; s.semitones = 12.0f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.wave = 2; s.voices = 3; s.detuneCents = 14.0f; s.spread = 0.9f; s.tablePos = 6.0f; s.semitones = 19.0f; s.level = 0.45f; }
        { auto& s = p.synthStacks[2]; s.on = true; s.wave = 2; s.voices = 3; s.detuneCents = 18.0f; s.spread = 1.0f; s.tablePos = 5.0f; s.semitones = 24.0f; s.level = 0.3f; }
        p.chordVoices = 2; p.chordTranspose = 0.0f; p.chordLevel = 0.5f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 6.0f; p.noteDelayMs = 100.0f; p.glideStartWaitMs = 40.0f; p.snapWindowMs = 40.0f; // glide and timing
        // Half an octave above 2500 Hz is about 3.5 kHz, and the mod sustain of 0.7 leaves 0.35
        // octave, about 3.2 kHz. The sweep is slight, so the slow attack is heard more as level
        // than as tone.
        p.cutoffHz = 2500.0f; p.cutoffKeytrack = 0.4f; p.resonance = 0.05f; p.drive = 1.05f; p.envToCutoffOct = 0.5f; p.lfoBToCutoffOct = 0.1f; // filter
        // Amp and mod envelopes share attack, decay and release times, so loudness and brightness
        // rise and fall together. Change them in pairs to keep that.
        p.ampEnv.attackMs = 1200.0f; p.ampEnv.decayMs = 2000.0f; p.ampEnv.sustain = 0.9f; p.ampEnv.releaseMs = 2500.0f; p.modEnv.attackMs = 1200.0f; p.modEnv.decayMs = 2000.0f; p.modEnv.sustain = 0.7f; p.modEnv.releaseMs = 2500.0f; // envelopes
        p.lfoAHz = 0.05f; // modulation
        p.shelfDb = 2.0f; p.shelfHz = 7000.0f; p.lowpassHz = 12000.0f; // output
        list.push_back (p);
    }
    { // 10
        // Stack 0 carries the pitch and stack 1 doubles it an octave up at 0.35. Stack 1 writes no
        // voice count or drift, so those follow Patch's defaults.
        Patch p = sharedStart();
        p.name = "TIDE SWELL";
        p.lfoBHz = 0.15f; p.outDrive = 1.3f; p.outSatMix = 0.15f; p.dynamicsDepth = 0.3f; p.outputDb = 1.5f;
        { auto& s = p.synthStacks[0]; s.on = true; s.voices = 7; s.detuneCents = 14.0f; s.driftCents = 4.0f; s.spread = 0.95f; }
        { auto& s = p.synthStacks[1]; s.on = true; s.detuneCents = 10.0f; s.semitones = 12.0f; s.level = 0.35f; }
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = -0.2f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 6.0f; p.noteDelayMs = 100.0f; p.glideStartWaitMs = 40.0f; p.snapWindowMs = 40.0f; // glide and timing
        // The filter sweep makes this sound: 3.2 octaves above 350 Hz is about 3.2 kHz, a factor
        // of 9.2. The mod sustain of 0.2 leaves 0.64 octave, so the filter then closes to about
        // 545 Hz.
        p.cutoffHz = 350.0f; p.cutoffKeytrack = 0.5f; p.resonance = 0.25f; p.drive = 1.4f; p.envToCutoffOct = 3.2f; p.lfoBToCutoffOct = 0.1f; // filter
        // The mod attack of 1700 ms runs 200 ms past the amp's 1500, so the filter is still
        // opening when the level has begun its decay. Both then decay over 500 ms, the level to
        // 0.8 and the brightness to 0.2, which is heard as a wave that breaks and draws back.
        p.ampEnv.attackMs = 1500.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.8f; p.ampEnv.releaseMs = 700.0f; p.modEnv.attackMs = 1700.0f; p.modEnv.decayMs = 500.0f; p.modEnv.sustain = 0.2f; p.modEnv.releaseMs = 700.0f; // envelopes
        p.lfoAHz = 0.05f; // modulation
        p.shelfDb = 3.0f; p.lowpassHz = 12000.0f; // output
        list.push_back (p);
    }
    { // 11
        // This block combines sections with the grain cloud, so its tail depends on both the
        // section releases and the grain level smoothing.
        Patch p = sharedStart();
        p.name = "SPACE VOICE";
        p.lfoBHz = 0.11f; p.outDrive = 1.0f; p.outSatMix = 0.0f; p.dynamicsDepth = 0.8f; p.outputDb = 8.0f;
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; p.noteDelayMs = 40.0f; // glide and timing
        p.ampEnv.attackMs = 200.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 900.0f; // envelopes
        // A vowelLfoA of 1.9 is far above the next largest written in the list, 0.35, so the vowel
        // depends strongly on LFO A, whose cycle at 0.06 Hz takes about 17 seconds.
        p.vowelLfoA = 1.9f; p.formantBwScale = 1.3f; p.upperFormantDb = 16.0f; p.bodyLevel = 0.35f; p.choirMode = 1; p.choirSpread = 0.06f; p.formantLfoB = 0.35f; // formants
        // An input gain of 0 removes the first term of rec in grainStage, so the cloud records
        // just the synth, as 0.5 * (x[0] + x[1]), plus 0.3 of its own output. 12 grains a second
        // of 180 ms overlap about twice: 0.5 * 12 * 0.18 = 1.08 gives a norm of 0.96, close to
        // none. A scan depth of 0.5 moves the rate between 0.25 and 0.75, so the clamp in
        // grainControl is not reached. Once the melody ends the cloud fades with a time constant
        // of 2.5 seconds.
        p.grainLevel = 0.35f; p.grainInputGain = 0.0f; p.grainSynthFeed = 1.0f; p.grainFeedback = 0.3f; p.grainLengthMs = 180.0f; p.grainMinMs = 80.0f; p.grainDensity = 12.0f; p.grainIntervalRand = 0.9f; p.grainScatterMs = 500.0f; p.grainScanRate = 0.5f; p.grainScanLfoA = 0.5f; p.grainReverseProb = 0.6f; p.grainDetuneCents = 6.0f; p.grainWeight0 = 0.3f; p.grainWeightUp12 = 1.0f; p.grainLevelSmoothMs = 2500.0f; p.grainLowCutHz = 900.0f; // grains
        // Sections 0 and 1 are near twins at pans of -0.7 and 0.7. Small differences keep them
        // apart: table position 4.0 and 4.2, detune 7 and 9 cents, attack 380 and 450 ms, vibrato
        // rate 5.2 and 5.8 Hz. Copying one onto the other would make the two sides move alike and
        // narrow the choir.
        p.ensembleMode = 1; p.sectionDelayMs = 100.0f; // sections
        p.lfoAHz = 0.06f; p.lfoAToLfoBRate = 0.3f; p.lfoAToLfoBDepth = 0.2f; // modulation
        // Section 4 starts at 700 Hz, and 0.3 octave of envelope plus 0.4 of dynamics brings it to
        // about 1137 Hz, just inside its cap of 1200. Sections 3 and 4 write a rangeLow but no
        // rangeHigh, so the upper limit is Patch's default.
        p.lowpassHz = 8000.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 7; s.stack.detuneCents = 7.0f; s.stack.spread = 0.9f; s.stack.tablePos = 4.0f; s.stack.level = 0.4f; s.pan = -0.7f; s.cutoffHz = 2600.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.drive = 1.0f; s.envToCutoffOct = 0.3f; s.dynToCutoffOct = 0.4f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 380.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 650.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 600.0f; s.modEnv.sustain = 0.8f; s.modEnv.releaseMs = 600.0f; s.vibDepthCents = 18.0f; s.vibRateHz = 5.2f; s.vibJitter = 0.6f; s.vibDelayMs = 300.0f; s.vibFadeMs = 450.0f; s.strumMs = 70.0f; s.scatterCents = 8.0f; s.scoopCents = 140.0f; s.noiseLevel = 0.006f; s.noiseEnvAmount = 0.05f; s.noiseQ = 4.0f; s.bus = 1; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 7; s.stack.detuneCents = 9.0f; s.stack.spread = 0.9f; s.stack.tablePos = 4.2f; s.stack.level = 0.36f; s.pan = 0.7f; s.cutoffHz = 2600.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.drive = 1.0f; s.envToCutoffOct = 0.3f; s.dynToCutoffOct = 0.4f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 450.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 650.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 600.0f; s.modEnv.sustain = 0.8f; s.modEnv.releaseMs = 600.0f; s.vibDepthCents = 18.0f; s.vibRateHz = 5.8f; s.vibJitter = 0.6f; s.vibDelayMs = 300.0f; s.vibFadeMs = 450.0f; s.strumMs = 70.0f; s.scatterCents = 8.0f; s.scoopCents = 140.0f; s.noiseLevel = 0.006f; s.noiseEnvAmount = 0.05f; s.noiseQ = 4.0f; s.bus = 1; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 7; s.stack.detuneCents = 7.0f; s.stack.spread = 0.9f; s.stack.tablePos = 3.8f; s.stack.level = 0.3f; s.cutoffHz = 2600.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.drive = 1.0f; s.envToCutoffOct = 0.3f; s.dynToCutoffOct = 0.4f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 500.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 650.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 600.0f; s.modEnv.sustain = 0.8f; s.modEnv.releaseMs = 600.0f; s.vibDepthCents = 15.0f; s.vibRateHz = 4.6f; s.vibJitter = 0.6f; s.vibDelayMs = 300.0f; s.vibFadeMs = 450.0f; s.strumMs = 70.0f; s.scatterCents = 8.0f; s.scoopCents = 90.0f; s.noiseLevel = 0.006f; s.noiseEnvAmount = 0.05f; s.noiseQ = 4.0f; s.chordLevel = 0.85f; s.bus = 1; }
        { auto& s = p.sections[3]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 7; s.stack.detuneCents = 7.0f; s.stack.spread = 0.9f; s.stack.tablePos = 4.0f; s.stack.semitones = -12.0f; s.stack.level = 0.2f; s.pan = 0.1f; s.cutoffHz = 1300.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.drive = 1.0f; s.envToCutoffOct = 0.3f; s.dynToCutoffOct = 0.4f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 450.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 650.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 600.0f; s.modEnv.sustain = 0.8f; s.modEnv.releaseMs = 600.0f; s.vibDepthCents = 12.0f; s.vibRateHz = 4.9f; s.vibJitter = 0.6f; s.vibDelayMs = 300.0f; s.vibFadeMs = 450.0f; s.strumMs = 70.0f; s.scatterCents = 8.0f; s.scoopCents = 35.0f; s.noiseLevel = 0.006f; s.noiseEnvAmount = 0.05f; s.noiseQ = 4.0f; s.chordLevel = 0.5f; s.bus = 2; s.rangeLow = 45.0f; }
        { auto& s = p.sections[4]; s.stack.on = true; s.stack.voices = 7; s.stack.detuneCents = 22.0f; s.stack.driftCents = 8.0f; s.stack.spread = 0.9f; s.stack.tablePos = 4.0f; s.stack.semitones = -12.0f; s.stack.level = 0.088f; s.cutoffHz = 700.0f; s.cutoffKeytrack = 0.3f; s.resonance = 0.0f; s.drive = 1.0f; s.envToCutoffOct = 0.3f; s.dynToCutoffOct = 0.4f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 1200.0f; s.ampEnv.attackMs = 380.0f; s.ampEnv.sustain = 0.92f; s.ampEnv.releaseMs = 650.0f; s.modEnv.attackMs = 250.0f; s.modEnv.decayMs = 600.0f; s.modEnv.sustain = 0.8f; s.modEnv.releaseMs = 600.0f; s.vibRateHz = 5.2f; s.vibJitter = 0.6f; s.vibDelayMs = 300.0f; s.vibFadeMs = 450.0f; s.strumMs = 70.0f; s.scatterCents = 8.0f; s.noiseQ = 4.0f; s.chordLevel = 0.0f; s.bus = 2; s.rangeLow = 36.0f; }
        list.push_back (p);
    }
    { // 12
        Patch p = sharedStart();
        p.name = "VOICE OF GOD";
        // This has the highest output drive (2.6) and the slowest LFO B (0.06 Hz) in the list.
        // With LFO A's rate depth of 0.4, B moves between 0.036 and 0.084 Hz, so a random glide
        // takes at least about 12 seconds.
        p.lfoBHz = 0.06f; p.outDrive = 2.6f; p.outSatMix = 0.45f; p.dynamicsDepth = 0.8f; p.outputDb = 8.0f;
        p.chordVoices = 3; p.chordTranspose = 0.0f; p.chordLevel = 0.7f; p.chordCutoffOct = 0.0f; p.chordSpanSemis = 14.0f; // chords
        p.bendSmoothMs = 30.0f; p.glideMinSemis = 0.5f; p.glideMs = 8.0f; // glide and timing
        // The short release is matched in the sections, which use 220 ms for both of their
        // envelopes. Lengthening one without the other would make their tails end apart.
        p.ampEnv.attackMs = 80.0f; p.ampEnv.decayMs = 500.0f; p.ampEnv.sustain = 0.95f; p.ampEnv.releaseMs = 250.0f; // envelopes
        // A formantScale of 0.8 lowers a 500 Hz formant to 400 Hz, while 0.95 for the upper ones
        // would take 2500 Hz to 2375. The two are written separately so that the low formants can
        // drop further than the high ones.
        p.vowel = 0.6f; p.vowelOpen = -1.4f; p.vowelLfoA = 0.15f; p.upperFormantDb = 16.0f; p.bodyLevel = 0.9f; p.choirMode = 2; p.choirSpread = 0.04f; p.formantScale = 0.8f; p.upperFormantScale = 0.95f; // formants
        // Sections 0 and 1 form a pair an octave down that differs in pan, table position, level,
        // vibrato rate and bus. Section 2 lies two octaves down and section 3 at the written
        // pitch, with ranges of 40 to 60 for the pair and 28 to 48 for section 2.
        p.ensembleMode = 1; p.sectionDelayMs = 60.0f; // sections
        p.lfoAHz = 0.05f; p.lfoAToLfoBRate = 0.4f; p.lfoAToLfoBDepth = 0.3f; // modulation
        // In section 0 the envelope's 0.7 octave takes 3500 Hz to about 5.7 kHz, and the 0.8
        // octave of dynamics would go on to about 9.9 kHz, so the cap of 6000 sets the brightness
        // of loud notes.
        p.lowpassHz = 9000.0f; p.flutterDepth = 0.4f; p.lowCutHz = 29.0f; // output
        { auto& s = p.sections[0]; s.stack.on = true; s.stack.wave = 2; s.stack.detuneCents = 6.0f; s.stack.spread = 0.7f; s.stack.tablePos = 4.0f; s.stack.semitones = -12.0f; s.stack.level = 0.4f; s.pan = -0.25f; s.cutoffHz = 3500.0f; s.cutoffKeytrack = 0.2f; s.resonance = 0.0f; s.drive = 1.4f; s.envToCutoffOct = 0.7f; s.dynToCutoffOct = 0.8f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 120.0f; s.ampEnv.decayMs = 900.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 220.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 900.0f; s.modEnv.sustain = 0.65f; s.modEnv.releaseMs = 220.0f; s.vibDepthCents = 8.0f; s.vibRateHz = 4.4f; s.vibJitter = 0.6f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 20.0f; s.scatterCents = 4.0f; s.scoopCents = 90.0f; s.noiseLevel = 0.004f; s.noiseEnvAmount = 0.25f; s.noiseQ = 1.5f; s.bus = 1; s.rangeLow = 40.0f; s.rangeHigh = 60.0f; }
        { auto& s = p.sections[1]; s.stack.on = true; s.stack.wave = 2; s.stack.detuneCents = 6.0f; s.stack.spread = 0.7f; s.stack.tablePos = 3.8f; s.stack.semitones = -12.0f; s.stack.level = 0.36f; s.pan = 0.25f; s.cutoffHz = 3500.0f; s.cutoffKeytrack = 0.2f; s.resonance = 0.0f; s.drive = 1.4f; s.envToCutoffOct = 0.7f; s.dynToCutoffOct = 0.8f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 120.0f; s.ampEnv.decayMs = 900.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 220.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 900.0f; s.modEnv.sustain = 0.65f; s.modEnv.releaseMs = 220.0f; s.vibDepthCents = 8.0f; s.vibRateHz = 4.8f; s.vibJitter = 0.6f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 20.0f; s.scatterCents = 4.0f; s.scoopCents = 90.0f; s.noiseLevel = 0.004f; s.noiseEnvAmount = 0.25f; s.noiseQ = 1.5f; s.bus = 2; s.rangeLow = 40.0f; s.rangeHigh = 60.0f; }
        { auto& s = p.sections[2]; s.stack.on = true; s.stack.wave = 2; s.stack.voices = 3; s.stack.detuneCents = 6.0f; s.stack.spread = 0.7f; s.stack.tablePos = 4.0f; s.stack.semitones = -24.0f; s.stack.level = 0.32f; s.cutoffHz = 1400.0f; s.cutoffKeytrack = 0.2f; s.resonance = 0.0f; s.drive = 1.4f; s.envToCutoffOct = 0.7f; s.dynToCutoffOct = 0.8f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 120.0f; s.ampEnv.decayMs = 900.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 220.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 900.0f; s.modEnv.sustain = 0.65f; s.modEnv.releaseMs = 220.0f; s.vibDepthCents = 3.0f; s.vibRateHz = 4.4f; s.vibJitter = 0.6f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 20.0f; s.scatterCents = 4.0f; s.scoopCents = 140.0f; s.noiseLevel = 0.004f; s.noiseEnvAmount = 0.25f; s.noiseQ = 1.5f; s.chordLevel = 0.0f; s.bus = 2; s.rangeLow = 28.0f; s.rangeHigh = 48.0f; }
        { auto& s = p.sections[3]; s.stack.on = true; s.stack.wave = 2; s.stack.detuneCents = 6.0f; s.stack.spread = 0.7f; s.stack.tablePos = 4.0f; s.stack.level = 0.18f; s.cutoffHz = 3500.0f; s.cutoffKeytrack = 0.2f; s.resonance = 0.0f; s.drive = 1.4f; s.envToCutoffOct = 0.7f; s.dynToCutoffOct = 0.8f; s.lfoBToCutoffOct = 0.0f; s.cutoffMaxHz = 6000.0f; s.ampEnv.attackMs = 120.0f; s.ampEnv.decayMs = 900.0f; s.ampEnv.sustain = 0.85f; s.ampEnv.releaseMs = 220.0f; s.modEnv.attackMs = 60.0f; s.modEnv.decayMs = 900.0f; s.modEnv.sustain = 0.65f; s.modEnv.releaseMs = 220.0f; s.vibDepthCents = 8.0f; s.vibRateHz = 4.4f; s.vibJitter = 0.6f; s.vibDelayMs = 450.0f; s.vibFadeMs = 700.0f; s.strumMs = 20.0f; s.scatterCents = 4.0f; s.scoopCents = 50.0f; s.noiseLevel = 0.004f; s.noiseEnvAmount = 0.25f; s.noiseQ = 1.5f; s.chordLevel = 0.5f; s.bus = 1; }
        { auto& s = p.sections[4]; s.stack.level = 0.4f; }
        list.push_back (p);
    }
    { // 13
        // No line here switches on a stack or a section or sets chord voices, so those stay as
        // Patch defines them. What remains is a filter and output setting that leaves the source
        // largely as it is.
        Patch p = sharedStart();
        p.name = "SOLO VIOLIN";
        p.lfoBHz = 0.2f; p.outDrive = 1.0f; p.outSatMix = 0.0f; p.dynamicsDepth = 1.0f; p.outputDb = 3.0f;
        p.bendSmoothMs = 40.0f; p.glideMs = 10.0f; // glide and timing
        // Key tracking, envelope and LFO B amounts are all 0, so none of them moves the cutoff
        // from 8000 Hz. In Ladder::set a resonance of 0 makes k 0 and a drive of 1 makes the
        // output factor 1; the input still passes through softClip.
        p.cutoffHz = 8000.0f; p.cutoffKeytrack = 0.0f; p.resonance = 0.0f; p.drive = 1.0f; p.envToCutoffOct = 0.0f; p.lfoBToCutoffOct = 0.0f; // filter
        // With a sustain of 1 the 200 ms decay has nowhere to fall, so changing it has no effect
        // until the sustain is lowered.
        p.ampEnv.attackMs = 5.0f; p.ampEnv.decayMs = 200.0f; p.ampEnv.sustain = 1.0f; p.ampEnv.releaseMs = 250.0f; p.modEnv.attackMs = 5.0f; p.modEnv.decayMs = 200.0f; p.modEnv.sustain = 1.0f; p.modEnv.releaseMs = 250.0f; // envelopes
        p.shelfDb = 1.5f; p.shelfHz = 7000.0f; p.lowpassHz = 14000.0f; // output
        p.stereoWidth = 0.15f; // the violin's pan position
        list.push_back (p);
    }
    return list;
}
} // namespace

// Returns the same list on each call, so a reference or index taken from it holds for the life of
// the program. Callers that want to edit a preset have to copy it first.
const std::vector<Patch>& factoryPatches()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // first call pays for building and allocating the whole list, so make it before time-critical
    // audio work starts.
    static const std::vector<Patch> patches = buildFactoryPatches();
    return patches;
}

} // namespace vorn::dsp::voduru
