#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

/** What writing a factory rig produces: parameter values collected by id, and state properties in
    the order they are to be set. */
namespace vorn
{

/** Plain parameter values by id; a later write to an id replaces the earlier one. */
using TargetMap = std::map<juce::String, float>;

/** State properties in order of writing; a void value removes the property. Applied in order, so
    a later pair for the same property wins. */
using RigExtras = std::vector<std::pair<juce::Identifier, juce::var>>;

/** Where a rig writer reports each parameter value (id, plain value). */
using TargetSetter = std::function<void (const juce::String& id, float plainValue)>;

} // namespace vorn
