#pragma once

#include "CatalogEntry.h"

namespace vorn
{

/** Finds the capture's entry in a "catalog.json" in its folder or up to three folders above.
    On success writes all six fields of out and returns true; otherwise leaves out untouched. */
bool lookupCatalog (const juce::File& capture, CatalogEntry& out);

/** The parsed catalogue, cached per path and modification time; void when missing or invalid.
    Any thread but the audio thread. */
juce::var loadCatalog (const juce::File& catalogFile);

/** Rewrites stored credit and gear texts for display. */
juce::String publicText (juce::String text);

/** Guesses from a capture's name whether it includes a cabinet ("Plexi (Amp+Cab)"). */
bool nameLooksLikeFullRig (const juce::String& name);

} // namespace vorn
