// The texts of the cabinet page's mic panels and drawer, as pure functions of the values they show.
#pragma once

#include "dsp/cab/MicTone.h"

#include <juce_core/juce_core.h>

namespace vorn::ui::eqmic
{

// The texts of the cabinet page's mic panels and drawer, as pure functions of the values they
// show, so the page only places them.

/** Nearest whole number, a value exactly halfway going to the even neighbour (12.5 -> 12). */
int roundEven (double v);

/** One band of a mic's IR EQ: its parameter fields (nullptr for none) and labels. */
struct BandIds
{
    const char* freq;
    const char* gain;
    const char* q;
    const char* shortLabel;
    const char* longLabel;
};
/** Band 0 low cut, 1 low shelf, 2 mid, 3 high shelf, 4 high cut (clamped). */
const BandIds& bandIds (int band);

/** A frequency: from 1 kHz in kHz with two decimals (one from 10 kHz), below as whole Hz. */
juce::String hzText (float hz);

/** The low cut counts as off at 20.5 Hz or below, the high cut at 19950 Hz or above. */
bool lowCutOff (float hz);
bool highCutOff (float hz);
/** Where a band's handle sits on the frequency axis: an off cut keeps its handle at 30 Hz or
    16 kHz. */
float handleHz (const dsp::MicTone& t, int band);

/** "+3.0 dB", "-1.5 dB", "0.0 dB". */
juce::String signedDb (float db);
/** The IR EQ view's readout values: LOW CUT, LOW, MID, FREQ, HIGH, HIGH CUT. */
juce::StringArray eqReadouts (const dsp::MicTone& t);
/** The info box of a band: its long label with its frequency, then its gain, Q or slope. */
juce::String infoLine1 (const dsp::MicTone& t, int band);
juce::String infoLine2 (const dsp::MicTone& t, int band);

/** An IR's display name and credit line, from its file name with extension. */
struct IrCredit
{
    juce::String name, credit;
};
IrCredit irCredit (const juce::String& fileName);

/** A file name without extension cut before its last " (" (whole when that leaves nothing). */
juce::String irSourceName (const juce::String& nameWithoutExtension);

/** "MONO · 48.0 kHz · 500 ms"; empty for a length of 0. */
juce::String formatText (int numChannels, juce::int64 lengthInSamples, double sampleRate);

/** "C", "L35", "R100". */
juce::String panText (float pan);
/** A mic panel's align: "0", "+0.25", "-1.00". */
juce::String alignText (float ms);
/** A mic panel's angle colour switches to the mic's colour from 0.05 degrees. */
bool angleLit (float degrees);
/** "AUTO-ALIGNED TO MIC 1 · " and the measured offset. */
juce::String autoAlignText (float ms);

/** The side view's air time: "0.07 ms air · aligned" / "· arrives late". */
juce::String airText (float inches, bool timeAligned);
/** Lit squares of the AIR meter (0..10) for a normalised distance. */
int airSquares (float normalisedDistance);

/** Ohms of an impedance index: 0 or less 4, 1 eight, 2 or more 16. */
int ohmsOf (float index);
/** What the amp sees from two cabinets: "32", "3.2", "2.7", "4". */
juce::String combinedOhmsText (int ohmsA, int ohmsB, bool series);
/** The DUAL CAB view's wiring line. */
juce::String wiringText (int ohmsA, int ohmsB, bool series);

/** Cab B's read-outs in the DUAL CAB view. */
juce::String positionText (float pos);
juce::String dualAngleText (float degrees);
juce::String dualLevelText (float db);
juce::String dualAlignText (float ms);
/** "50 / 50": cab A's share first. */
juce::String blendText (float blend);

/** What the DUAL CAB status line reads from the last analysis and the dual settings. */
struct DualStatusIn
{
    bool cabBOn = false, valid = false;
    float levelRatio = 1.0f;
    bool autoLevel = false, autoAlign = false;
    float alignMs = 0.0f;
    float delaySamples = 0.0f;
    double hostRate = 48000.0;
};
juce::String dualStatusText (const DualStatusIn& in);

/** The comb/phase meter's text (cab B on, analysis valid) and whether it warns of a comb. */
bool combWarning (float worstDb);
juce::String meterText (float corr, float worstDb, float worstHz);

} // namespace vorn::ui::eqmic
