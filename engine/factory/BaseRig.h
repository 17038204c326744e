#pragma once

#include "engine/factory/RigPreset.h"

namespace vorn
{

/** The layer written under every factory rig without an exact list: the built-in RIVAVOVORA
    amp, PULSAR as a clean tight boost, the other pre-effects off, the cabinet on in stereo.
    Never listed among the factory rigs and loads no files. Built on first use, read-only after. */
const RigPreset& baseRig();

/** The default CHUGS sound over the first 205 parameters of the layout, as 193 (id, normalised
    0..1 value) pairs in layout order. The CHUGS rigs point their `exact` field at this list;
    the address identifies them. inGain, inCal and oversample are in it but belong to the player,
    not to a rig, so they are never written. Built on first use, read-only after. */
const RigTargets& defaultRigExact();

} // namespace vorn
