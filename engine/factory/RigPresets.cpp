/*
 * Turns the generated tables into the list of factory rigs and looks up level corrections by name.
 * On the first call rigPresets() copies the written rigs in table order, then passes them through
 * withNov14Rigs(), which appends the derived ones. Position in the result is the rig number, so
 * reordering or inserting table rows renumbers the rigs after them.
 */
#include "engine/factory/RigPresets.h"

#include "engine/factory/BaseRig.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vorn
{
namespace
{
/** A written rig as the generated table holds it: its targets are a run of kWrittenTargets. */
struct WrittenRig
{
    const char* name;
    const char* description;
    int firstTarget, numTargets;
    int tlPreset, slPreset;
    const char* capture;
    const char* pedalCapture;
    bool defaultCab;
    const char* mic1Ir;
    const char* mic2Ir;
    bool exact;
};

/** A rig voiced from an earlier one; null files keep the anchor's. */
struct RigDerivation
{
    // The target run below indexes kDerivedTargets, not the kWrittenTargets that WrittenRig's run
    // uses.
    const char* anchor;
    const char* name;
    const char* description;
    const char* capture;
    const char* pedalCapture;
    int firstTarget, numTargets;
};

/** A rig's own level correction; the table ends with a null name. */
struct RigLevel
{
    const char* name;
    float db;
};

#include "FactoryRigTable.inc"

// Copies the half-open run [first, first + count): first 4 and count 3 give entries 4, 5 and 6.
// Nothing is checked, so the run must lie inside the table.
RigTargets targetRun (const RigTarget* table, int first, int count)
{
    return RigTargets (table + first, table + first + count);
}
} // namespace

std::vector<RigPreset> withNov14Rigs (std::vector<RigPreset> rigs)
{
    for (const auto& d : kDerivations)
    {
        // Searches the growing list, so a derivation may also name an earlier derived rig as its
        // anchor.
        const auto anchor = std::find_if (rigs.begin(), rigs.end(),
                                          [&] (const RigPreset& r) { return std::strcmp (r.name, d.anchor) == 0; });
        if (anchor == rigs.end())
            continue;

        RigPreset rig = *anchor;
        rig.name = d.name;
        rig.description = d.description;
        if (d.capture != nullptr)
            rig.capture = d.capture;
        if (d.pedalCapture != nullptr)
            rig.pedalCapture = d.pedalCapture;
        const auto extra = targetRun (kDerivedTargets, d.firstTarget, d.numTargets);
        rig.targets.insert (rig.targets.end(), extra.begin(), extra.end());
        rigs.push_back (std::move (rig));
    }
    return rigs;
}

float rigLevelDb (const char* name) noexcept
{
    if (name != nullptr)
        for (const auto& level : kRigLevels)
            if (level.name != nullptr && std::strcmp (level.name, name) == 0)
                return level.db;
    return 0.0f;
}

const std::vector<RigPreset>& rigPresets()
{
    static const std::vector<RigPreset> table = [] {
        std::vector<RigPreset> written;
        written.reserve (std::size (kWrittenRigs) + std::size (kDerivations));
        // The exact pointer must be the address of defaultRigExact() itself: writeExact compares
        // addresses to decide whether the default edits follow.
        for (const auto& w : kWrittenRigs)
            written.push_back ({ w.name, w.description, targetRun (kWrittenTargets, w.firstTarget, w.numTargets),
                                 w.tlPreset, w.slPreset, w.capture, w.pedalCapture, w.defaultCab,
                                 w.mic1Ir, w.mic2Ir, nullptr, w.exact ? &defaultRigExact() : nullptr });
        return withNov14Rigs (std::move (written));
    }();
    return table;
}

} // namespace vorn
