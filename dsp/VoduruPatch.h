#pragma once

#include <vector>

namespace vorn::dsp::voduru
{

/** One complete sound description of the VODURU synth. Plain record, copied by value. */
struct Patch
{
    const char* name = "INIT"; // display name
};

/** The synth's factory patches, built once on first use; the index is the value of `auVoice`. */
const std::vector<Patch>& factoryPatches();

} // namespace vorn::dsp::voduru
