#pragma once

#include <juce_core/juce_core.h>

namespace vorn::whatsnew
{

/** The what's-new lines shipped with the application for a version: what the What's new card
    shows until lines for the running version have been fetched. None below 1.56. */
juce::StringArray builtInNotesFor (const juce::String& version);

} // namespace vorn::whatsnew
