#pragma once

#include "dsp/pitch/ScaleIntervals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vorn
{

/** Builds the engine's one flat layout of 420 parameters, in binding order.
    Every processor calls it once, in its constructor. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Text of the transpose parameter: "+5 st", "0 st", "-12 st". The length limit is ignored. */
juce::String semitoneText (int value, int maximumLength);

/** Reads transpose text back the way atoi does: leading blanks, one sign, digits; 0 without digits. */
int semitoneValue (const juce::String& text);

// Shared choice lists: one copy per process, built thread-safely on first use, read-only after.
const juce::StringArray& ampNames();
const juce::StringArray& cabTypes();
const juce::StringArray& noteNames();
const juce::StringArray& reverbAlgos();
const juce::StringArray& keyNames();
const juce::StringArray& scaleNames();
const juce::StringArray& qbFreqNames();
const juce::StringArray& qbChannelNames();
const juce::StringArray& speakerNames();

/** Length of each noteNames() entry in quarter-note beats. */
const std::vector<double>& noteBeats();

/** Microphone models of both cabinets; the choice value indexes this table. */
extern const char* const micModelNames[9];

/** Graphic EQ band centres in Hz (bands 1 to 9). */
extern const float kEqFreqs[9];

/** Bass-amp EQ band centres in Hz (bands 1 to 9). */
extern const float kQbEqHz[9];

/** Builders for the identifiers of numbered slots and bands. Indexes are zero-based;
    the identifier carries index + 1. The index is not checked against the family size. */
namespace pid
{
    juce::String pcap (int index, const char* field);
    juce::String mic (int index, const char* field);
    juce::String micB (int index, const char* field);
    juce::String micS (int cab, int index, const char* field);
    juce::String eqBand (int band);
    juce::String voice (int index, const char* field);
    juce::String qbEq (int band);
    juce::String teq (const char* field, int band);

    /** IR-speaker choice of cab A's microphone 1 and 2. */
    extern const char* const cabSpkSrc[2];
} // namespace pid

} // namespace vorn
