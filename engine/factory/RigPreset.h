#pragma once

#include <utility>
#include <vector>

namespace vorn
{

/** One parameter value a rig sets: the parameter's id and its plain value in the parameter's own
    units (dB, Hz, ms, 0..1 amounts, 0/1 switches, a choice's 0-based index). */
using RigTarget = std::pair<const char*, float>;

/** A rig's values in writing order. An id may repeat; the later entry wins. */
using RigTargets = std::vector<RigTarget>;

/** One factory rig. Its index in rigPresets() is its rig number everywhere in the program.

    Every text is a string literal and `exact` points to a static list, so a copy duplicates only
    `targets` and shares everything else. File names are bare names of factory files, resolved
    by the content library; null means the rig brings no such file. */
struct RigPreset
{
    const char* name = "";          ///< upper case, unique; compared exactly (case-sensitive)
    const char* description = "";   ///< the line shown after the name when the rig loads
    RigTargets targets;             ///< plain values; empty when `exact` is set
    int tlPreset = -1;              ///< Time Lab preset row, -1 for none
    int slPreset = -1;              ///< Duzoz Udu preset row, -1 for none
    const char* capture = nullptr;       ///< amp capture (.nam) for the CAPTURE amp
    const char* pedalCapture = nullptr;  ///< capture loaded into capture pedal 1, which it switches on
    bool defaultCab = false;             ///< load the default stereo cabinet before the IRs
    const char* mic1Ir = nullptr;        ///< cabinet IR of microphone 1
    const char* mic2Ir = nullptr;        ///< cabinet IR of microphone 2
    const void* extra = nullptr;         ///< null in every factory rig
    const RigTargets* exact = nullptr;   ///< the exact default list (normalised values) or null
};

} // namespace vorn
