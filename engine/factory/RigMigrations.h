#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Stored rigs, sessions and settings brought up to date when they are read: the retired
    COUNTRY browse group, the retired "artist" rig kind and older names of factory rigs. Running
    any of them again changes nothing. Message thread (and the loudness match's pool thread, on
    the private copy of a rig tree it owns). */
namespace vorn
{

/** The six group properties of a rig tree or the processor's state that hold the retired group
    become the rig's current group as an int, or go when the rig is no factory rig. */
void migrateRetiredFactoryGroup (juce::ValueTree tree);

/** Removes the same six keys from the settings file when they hold the retired group. */
void migrateRetiredFactoryGroupSettings();

/** Older names of factory rigs become current ones; an artist rig becomes the factory rig it
    stood in for (or a nameless factory rig) and loses its artist properties. */
void migrateLegacyArtistRig (juce::ValueTree state);

/** Whether a stored group value is the retired COUNTRY group: the text "COUNTRY" (trimmed, any
    case) or "4", or a number that truncates to 4. */
bool isRetiredCountryGroupValue (const juce::var& value);

} // namespace vorn
