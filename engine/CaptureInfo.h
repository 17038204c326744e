#pragma once

#include "CatalogEntry.h"

namespace vorn
{

/** What the interface shows of one loaded capture. A plain value; the catalogue texts come first
    so that the catalogue lookup can fill them in place. */
struct CaptureInfo : CatalogEntry
{
    juce::String path;          // full path of the capture file
    juce::String name;          // display name
    juce::String gearMake;      // metadata "gear_make"
    juce::String gearModel;     // metadata "gear_model"
    juce::String gearType;      // metadata "gear_type"
    juce::String toneType;      // metadata "tone_type"
    juce::String architecture;  // the file's "architecture"
    juce::String version;       // the file's "version"
    juce::String modeledBy;     // metadata "modeled_by"
    juce::String archLabel;     // "A1" or "A2"

    bool isA2 = false;             // the model is slimmable
    bool fullRigDeclared = false;  // gear type says the capture includes a cabinet
    bool fullRigGuessed = false;   // no gear type, and the name looks like a full rig
    bool hasInputLevel = false;
    double inputLevel = 0.0;       // dBu
    bool hasLoudness = false;
    double loudness = 0.0;         // dB
    double sampleRate = 48000.0;   // expected rate; 48000 when the file states none

    /** The label of the capture's gear type: "AMP", "FULL RIG", "CAPTURE" when none, ... */
    juce::String displayKind() const;

    /** Presence corner (Hz) of the tone stack after this capture on the capture amp: 2200 for
        the "SIRIUS Deluxe" captures (any letter case), whose top end sits lower; else 5000. */
    float toneCornerHz() const;
};

} // namespace vorn
