/*
 * Runs the bass, middle, treble and graphic-band filters in series over a block, in place, and
 * changes their gains and the middle centre without steps. setTargets() only records where the
 * controls should go. process() moves the current values toward those targets at every 32nd
 * sample, redesigns the sections that moved, and walks their coefficients there sample by sample.
 * Since reset() sets the gain targets to 0 dB, setTargets() must follow it before the first
 * process(), or that block starts flat and the gains glide in.
 */
#include "VodoveBxTone.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

void VodoveBxTone::prepare (double rate) noexcept
{
    sampleRate = rate;
    // The exponent counts 32 samples per step, so it must stay equal to kGrid. At 48 kHz this
    // gives 1 - exp(-32 / 720), about 0.043 of the remaining distance per grid point.
    glide = (float) (1.0 - std::exp (-32.0 / (0.015 * rate)));
    reset();
}

void VodoveBxTone::reset() noexcept
{
    const double fs = sampleRate;
    const double top = 0.49 * fs;
    auto& s = sections;

    s[bass].lowShelf (fs, std::min (60.0, top), 0.0, 0.8);
    s[middle].peak (fs, std::max ((double) middleHz, 5.0), 0.9, 0.0);
    s[treble].highShelf (fs, std::min (4000.0, top), 0.0, 0.8);
    s[lowShelf].lowShelf (fs, std::min (40.0, top), 0.0, 0.8);
    s[lowMidPeak].peak (fs, 500.0, 0.7, 0.0);
    s[airShelf].highShelf (fs, std::min (8000.0, top), 0.0, 0.8);
    for (int b = 0; b < numBands; ++b)
        s[firstBand + b].peak (fs, std::min ((double) kQbEqHz[b], 0.4 * fs), 1.4, 0.0);

    for (auto& section : s)
        section.reset();

    std::fill (std::begin (currentDb), std::end (currentDb), 0.0);
    std::fill (std::begin (targetDb), std::end (targetDb), 0.0);
    std::fill (std::begin (rampLeft), std::end (rampLeft), 0);
    std::fill (std::begin (active), std::end (active), false);
    for (auto& in : lastIn)
        in[0] = in[1] = 0.0;
    gridPhase = 0;
    designed = false;
}

namespace
{
// True for 0..2 and 6..14. The sections in between keep a target of 0 dB and process() passes over
// them.
constexpr bool isControl (int s) noexcept
{
    return s < VodoveBxTone::lowShelf || s >= VodoveBxTone::firstBand;
}

// A gain this close to flat is treated as flat, so a knob parked near its middle costs nothing.
double flatOrDb (double dB) noexcept
{
    // Returns an exact 0.0 because process() finds resting sections with ==. A knob at 5.004 asks
    // for 0.0096 dB and so counts as flat.
    return std::abs (dB) < 0.01 ? 0.0 : dB;
}

void coefficients (const Biquad& f, double* c) noexcept
{
    c[0] = f.b0, c[1] = f.b1, c[2] = f.b2, c[3] = f.a1, c[4] = f.a2;
}
} // namespace

// A knob at 7.5 gives +6 dB, and the ends of the travel give -12 and +12 dB. bandDb is read only
// when eqOn is true, and must then hold numBands values.
void VodoveBxTone::setTargets (float bassKnob, float midKnob, float trebleKnob, int freqIndex, bool eqOn,
                               const float* bandDb) noexcept
{
    targetDb[bass] = flatOrDb (((double) bassKnob - 5.0) * 2.4);
    targetDb[middle] = flatOrDb (((double) midKnob - 5.0) * 2.4);
    targetDb[treble] = flatOrDb (((double) trebleKnob - 5.0) * 2.4);
    targetDb[lowShelf] = targetDb[lowMidPeak] = targetDb[airShelf] = 0.0;
    for (int b = 0; b < numBands; ++b)
        targetDb[firstBand + b] = eqOn ? flatOrDb (std::clamp ((double) bandDb[b], -12.0, 12.0)) : 0.0;
    middleTargetHz = kFreqHz[std::clamp (freqIndex, 0, 4)];
}

// Call it only for sections that pass isControl(): the last branch takes any other index as a
// graphic band, and 3..5 would index kQbEqHz below its start.
void VodoveBxTone::design (int s, double gainDb, Biquad& into) const noexcept
{
    const double fs = sampleRate;
    if (s == bass)
        into.lowShelf (fs, std::min (60.0, 0.49 * fs), gainDb, 0.8);
    else if (s == middle)
        into.peak (fs, std::max ((double) middleHz, 5.0), 0.9, gainDb);
    else if (s == treble)
        into.highShelf (fs, std::min (4000.0, 0.49 * fs), gainDb, 0.8);
    else
        into.peak (fs, std::max (5.0, std::min ((double) kQbEqHz[s - firstBand], 0.4 * fs)), 1.4, gainDb);
}

void VodoveBxTone::process (float* block, int numSamples) noexcept
{
    if (! designed)
    {
        middleHz = middleTargetHz;
        for (int s = 0; s < numSections; ++s)
            if (isControl (s))
            {
                currentDb[s] = targetDb[s];
                design (s, currentDb[s], sections[s]);
                rampLeft[s] = 0;
            }
        designed = true;
    }

    for (int i = 0; i < numSamples;)
    {
        // gridPhase carries over between blocks, so the glide keeps its pace whatever the block
        // size.
        if (gridPhase == 0)
        {
            // One glide step per grid point; each section that moved is redesigned and its
            // coefficients walk to the new set over the next grid interval, so nothing jumps.
            bool changed[numSections] {};
            for (int s = 0; s < numSections; ++s)
                if (isControl (s) && currentDb[s] != targetDb[s])
                {
                    currentDb[s] += (targetDb[s] - currentDb[s]) * (double) glide;
                    // The exponential approach is cut off here so that the values become equal and
                    // the redesigns stop. At 48 kHz a move from 0 to 6 dB takes 196 grid points,
                    // about 131 ms.
                    if (std::abs (targetDb[s] - currentDb[s]) < 0.001)
                        currentDb[s] = targetDb[s];
                    changed[s] = true;
                }
            if (middleHz != middleTargetHz)
            {
                // Gliding in octaves makes equal ratios take equal time. From 800 toward 1600 Hz,
                // the first step at 48 kHz lands near 824.5 Hz.
                const double now = std::log2 ((double) middleHz), to = std::log2 ((double) middleTargetHz);
                middleHz = (float) std::exp2 (now + (to - now) * (double) glide);
                if (std::abs (middleHz - middleTargetHz) < 0.05f)
                    middleHz = middleTargetHz;
                changed[middle] = true;
            }
            for (int s = 0; s < numSections; ++s)
            {
                if (! changed[s])
                    continue;
                auto& f = sections[s];
                if (rampLeft[s] > 0)
                    f.b0 = rampTarget[s][0], f.b1 = rampTarget[s][1], f.b2 = rampTarget[s][2],
                    f.a1 = rampTarget[s][3], f.a2 = rampTarget[s][4];
                // Designing into a copy leaves the running filter's coefficients and state alone
                // until the ramp moves them.
                Biquad next = f;
                design (s, currentDb[s], next);
                double from[5];
                coefficients (f, from);
                coefficients (next, rampTarget[s]);
                for (int k = 0; k < 5; ++k)
                    rampStep[s][k] = (rampTarget[s][k] - from[k]) / (double) kGrid;
                rampLeft[s] = kGrid;
            }
        }

        // A piece ends at the next grid point or at the block's end. With gridPhase 20 and 100
        // samples the pieces are 12, 32, 32 and 24, leaving gridPhase at 24.
        const int len = std::min (kGrid - gridPhase, numSamples - i);
        float* x = block + i;
        for (int s = 0; s < numSections; ++s)
        {
            if (! isControl (s))
                continue;
            auto& f = sections[s];
            // Both must be zero: a section gliding down to flat still has to run, and one just
            // leaving flat must start before its first grid step.
            if (currentDb[s] == 0.0 && targetDb[s] == 0.0)
            {
                // Resting flat: not run, but its last inputs are kept for a clean return.
                if (len >= 2)
                    lastIn[s][0] = x[len - 1], lastIn[s][1] = x[len - 2];
                else
                    lastIn[s][1] = lastIn[s][0], lastIn[s][0] = x[0];
                if (f.z1 != 0.0 || f.z2 != 0.0)
                    f.reset();
                // The grid step that reached 0 dB has just started a ramp that will not be run, so
                // the flat coefficients are put in place at once.
                if (rampLeft[s] > 0)
                {
                    f.b0 = rampTarget[s][0], f.b1 = rampTarget[s][1], f.b2 = rampTarget[s][2];
                    f.a1 = rampTarget[s][3], f.a2 = rampTarget[s][4];
                    rampLeft[s] = 0;
                }
                active[s] = false;
                continue;
            }
            if (! active[s])
            {
                // Back from flat: the state a pass-through section would hold after these inputs.
                const double x1 = lastIn[s][0], x2 = lastIn[s][1];
                // These are the two delay terms with the output set equal to the input, x1 being
                // the newer input.
                f.z2 = (f.b2 - f.a2) * x1;
                f.z1 = (f.b1 - f.a1) * x1 + (f.b2 - f.a2) * x2;
                active[s] = true;
            }
            for (int k = 0; k < len; ++k)
            {
                if (rampLeft[s] > 0)
                {
                    // The last of the 32 steps copies the target, so rounding from the additions
                    // does not build up from ramp to ramp.
                    if (--rampLeft[s] == 0)
                        f.b0 = rampTarget[s][0], f.b1 = rampTarget[s][1], f.b2 = rampTarget[s][2],
                        f.a1 = rampTarget[s][3], f.a2 = rampTarget[s][4];
                    else
                        f.b0 += rampStep[s][0], f.b1 += rampStep[s][1], f.b2 += rampStep[s][2],
                        f.a1 += rampStep[s][3], f.a2 += rampStep[s][4];
                }
                // Kept before x[k] is overwritten, because lastIn must hold the section's input,
                // not its output.
                const double in = (double) x[k];
                x[k] = (float) f.process (in);
                lastIn[s][1] = lastIn[s][0];
                lastIn[s][0] = in;
            }
            flushTinyState (f);
        }
        gridPhase = (gridPhase + len) % kGrid;
        i += len;
    }
}

} // namespace vorn::dsp
