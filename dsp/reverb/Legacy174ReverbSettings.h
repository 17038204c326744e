#pragma once

#include "ReverbSettings.h"

namespace vorn::dsp::legacy174
{

/** The older reverb engine's settings for one block: the current engine's record, of which only
    styles 0 (the string tank) and 6 (CLASSIC FB) reach it; it does not read `bloom`. */
struct ReverbSettings : dsp::ReverbSettings
{
};

} // namespace vorn::dsp::legacy174
