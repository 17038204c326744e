#pragma once

#include "engine/factory/RigPreset.h"

#include <vector>

namespace vorn
{

/** The 87 factory rigs in rig-number order: 81 written rigs, then the six derived by
    withNov14Rigs(). Built on the first call (thread-safe), read-only afterwards; any thread but
    the audio thread may read it. */
const std::vector<RigPreset>& rigPresets();

/** Appends the six rigs that are voiced from an earlier rig: each copies the first rig named as
    its anchor (targets, preset rows, files, exact list), takes its own name and description,
    replaces the capture and pedal capture it names and adds its own targets after the copied
    ones. A rig whose anchor is missing is left out, so the later ones move up. */
std::vector<RigPreset> withNov14Rigs (std::vector<RigPreset> rigs);

/** The level correction in dB the rig data give the factory rig named `name` (exact name) on
    top of its trim, where its list, extras and trim alone leave it off the loudness of its
    group; 0 for every other rig and for null. */
float rigLevelDb (const char* name) noexcept;

} // namespace vorn
