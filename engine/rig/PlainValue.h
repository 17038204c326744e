#pragma once

#include "engine/VornProcessor.h"

namespace vorn
{
/** A parameter's current value in its own units; 0 for an id the layout does not have. */
inline float plain (const VornProcessor& p, const char* id)
{
    const auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}
} // namespace vorn
