/*
 * Wraps the included constant tables in function-local statics, so each is built once, even with
 * concurrent first calls, and callers share it by reference.
 */
#include "engine/factory/BaseRig.h"

#include <iterator>

namespace vorn
{
namespace
{
#include "DefaultRigTable.inc"
} // namespace

const RigPreset& baseRig()
{
    // Values bind by position, so this order, nullptr entries included, must follow RigPreset's.
    static const RigPreset rig {
        kBaseRigName,
        kBaseRigDescription,
        RigTargets (std::begin (kBaseRigTargets), std::end (kBaseRigTargets)),
        kBaseRigTlPreset,
        kBaseRigSlPreset,
        nullptr,
        nullptr,
        kBaseRigDefaultCab,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return rig;
}

const RigTargets& defaultRigExact()
{
    static const RigTargets list (std::begin (kDefaultRigExact), std::end (kDefaultRigExact));
    return list;
}

} // namespace vorn
