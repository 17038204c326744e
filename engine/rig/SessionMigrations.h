#pragma once

#include "SessionTreeMigrations.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;

/** The changes that bring a state written by an older version up to date once it has become the
    processor's state: the BINARY engine version, the ORBIT shimmer of older rigs moved to the
    reverb, and the bass and keys modes that older versions let run under the multi-capture amp
    (the changes to the tree alone before it becomes the state are SessionTreeMigrations').
    Each one tolerates anything missing and running it again changes nothing. The processor's
    methods of the same names call these. Message thread. */
class SessionMigrations
{
public:
    SessionMigrations() = delete;

    /** Version 1 when `stored` is 1, 2 when it holds anything else; when void, 1 with the
        doubler on (binaryOn) and 2 without. Written to the state's "dbVer" and published to the
        chain. */
    static void adoptBinaryVersion (VornProcessor& p, const juce::var& stored, bool binaryOn);

    /** For a rig or session of format fmtV (2 or less): the ORBIT pedal's shimmer becomes the
        reverb's shimmer (format 2), or the retired shimmer algorithm without an IR becomes the hall
        with shimmer (format 1). */
    static void migrateLegacyShimmer (VornProcessor& p, int fmtV);

    /** Main processor with the multi-capture amp on: bass mode, keys mode and the DIVEZI DO amp
        under it are taken back to guitar on RIVAVOVORA, the cabinet the bass mode replaced brought
        back, and the event logged. */
    static void migrateRizuvirurBassLeak (VornProcessor& p);

    /** SessionTreeMigrations::migrateTree, under the name the restore and its tests call. */
    static void migrateTree (juce::ValueTree& tree) { SessionTreeMigrations::migrateTree (tree); }

    /** A factory rig's session keeps only its own capture files: an unedited one loses captures
        of other factory rigs (and its chain B returns to the rig's), an edited one only the
        pedal captures that belong to other factory rigs. Nothing for a user rig. */
    static void checkFactoryRigFiles (VornProcessor& p);
};

} // namespace vorn
