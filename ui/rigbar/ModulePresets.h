#pragma once

#include "engine/VornProcessor.h"

#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** User presets of a single effect module (TIME LAB, DUZOZ UDU, RorevIri, the TEN equaliser),
    one ".vornpreset" file each in the module's own presets folder.

    A file is a "VORN_PRESET" element carrying "name", "module", "format" and one attribute per
    stored parameter (its normalised 0..1 value). The module key picks the parameters:
    "TimeLab" the "tl" ones, "SpaceLab" the "sl" ones, "VornTen" the "teq" ones, any other key the
    harmoniser's "vl" ones and its four voices. Message thread only. */
class ModulePresets
{
public:
    ModulePresets() = delete;

    /** Display names of the module's presets, in natural order ("Preset 2" before "Preset 10"). */
    static juce::StringArray list (const juce::String& module);
    /** Stores the module's current parameters under the name; empty on success, else the
        store's message ("Please enter a name", "A preset called \"x\" already exists"...). */
    static juce::String save (VornProcessor& processor, const juce::String& module, const juce::String& name,
                              bool overwrite);
    /** Sets every parameter the preset names, one host gesture each; a TIME LAB preset without
        ping-pong or width puts those to their defaults. False, changing nothing, when there is
        no such preset or it does not parse. */
    static bool apply (VornProcessor& processor, const juce::String& module, const juce::String& name);
    /** Moves the preset to the Trash; empty on success, else the store's message. */
    static juce::String remove (const juce::String& module, const juce::String& name);

    /** True when the parameter belongs to the module's presets. */
    static bool stores (const juce::String& module, const juce::String& parameterId);
};

} // namespace vorn::ui
