#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
/** The changes a session's state tree needs before it becomes any processor's state: they touch
    the tree alone, so the session reader runs them without a processor. Message thread, or any
    thread that owns the tree. */
class SessionTreeMigrations
{
public:
    SessionTreeMigrations() = delete;

    /** On a restored state tree before it becomes the state: the retired cabinet speaker and
        level values, the parameters older sessions lacked, the bright switch of older capture
        rigs, and the version markers that select the older behaviour for a session that predates
        a change (then "brightV" 2). Tolerates anything missing; running it again changes nothing. */
    static void migrateTree (juce::ValueTree& tree);
};

} // namespace vorn
