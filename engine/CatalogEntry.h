#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** The six catalogue texts of one capture, as a factory "catalog.json" describes it. */
struct CatalogEntry
{
    juce::String title;
    juce::String category;
    juce::String vibe;
    juce::String gear;    // rewritten for display
    juce::String credit;  // rewritten for display
    juce::String source;  // rewritten for display
};

} // namespace vorn
