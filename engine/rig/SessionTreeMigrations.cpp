/*
 * Edits a session's state tree in place so that an older session holds the children and markers
 * later code reads. Parameters are PARAM children with an "id" and a "value"; flags and version
 * markers are properties of the tree itself. Steps that test "brightV" come before the last line,
 * which writes it.
 */
#include "SessionTreeMigrations.h"
#include "VarNumber.h"

#include <cmath>

namespace vorn
{
namespace
{
// The result is a handle on the same node, so setting a property on it edits the session; invalid
// when no child matches.
juce::ValueTree paramChild (const juce::ValueTree& tree, const char* id)
{
    return tree.getChildWithProperty ("id", id);
}

/** A PARAM child's value as a number; `missing` when it has none, and not-a-number reads as
    `missing` too (a rounded NaN has no value). */
double paramValue (const juce::ValueTree& param, double missing)
{
    if (! param.hasProperty ("value"))
        return missing;
    return doubleOr (param.getProperty ("value"), missing);
}

int rounded (double v)
{
    // Clamped first so the result fits an int; halves go away from zero: 2.5 gives 3.
    return (int) std::lround (juce::jlimit (-1.0e9, 1.0e9, v));
}

void appendParam (juce::ValueTree& tree, const char* id, const juce::var& value)
{
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", id, nullptr);
    param.setProperty ("value", value, nullptr);
    tree.appendChild (param, nullptr);
}
} // namespace

void SessionTreeMigrations::migrateTree (juce::ValueTree& tree)
{
    if (! tree.hasProperty ("quClassic"))
        tree.setProperty ("quClassic", tree.getProperty ("rigKind").toString() != "user"
                                           && tree.getProperty ("rigName").toString() == "OCTAVE DOOM",
                          nullptr);

    if (auto level = paramChild (tree, "auLevel"); level.isValid() && paramValue (level, 50.0) < 0.0)
        level.setProperty ("value", 50.0, nullptr);

    // The retired speaker choices map onto today's speaker list (0 STOCK .. 7 LEGEND V12).
    if (auto speaker = paramChild (tree, "cabSpeaker"); speaker.isValid())
    {
        static constexpr int table[15] = { 0, 5, 1, 0, 4, 0, 3, 0, 2, 0, 0, 0, 6, 0, 7 };
        const int r = rounded (paramValue (speaker, 0.0));
        // Choice 12 gives 6 and 14 gives 7; the range test keeps a value such as 20 from indexing
        // past the table.
        const int m = r >= 1 && r <= 14 ? table[r] : 0;
        // A cabSpk2 already there wins, including over cabSpk below; the retired child goes either
        // way.
        if (! paramChild (tree, "cabSpk2").isValid())
            appendParam (tree, "cabSpk2", m);
        tree.removeChild (speaker, nullptr);
    }
    if (auto speaker = paramChild (tree, "cabSpk"); speaker.isValid())
    {
        const int r = rounded (paramValue (speaker, 0.0));
        // 0 to 6 keep their number, 7 becomes 0, 8 becomes 7, 9 and up give 6.
        const int m = r == 7 ? 0 : r == 8 ? 7 : juce::jlimit (0, 6, r);
        if (! paramChild (tree, "cabSpk2").isValid())
            appendParam (tree, "cabSpk2", m);
        tree.removeChild (speaker, nullptr);
    }

    if (! paramChild (tree, "transpose").isValid())
        appendParam (tree, "transpose", 0);

    // Without the marker test, a bright switch turned on later would be reset on the next pass.
    if (auto bright = paramChild (tree, "ampBright"); bright.isValid() && ! tree.hasProperty ("brightV"))
    {
        const auto model = paramChild (tree, "ampModel");
        const auto an = paramChild (tree, "anOn");
        if ((model.isValid() && rounded (paramValue (model, 0.0)) == 3) || (an.isValid() && paramValue (an, 0.0) > 0.5))
            bright.setProperty ("value", 0.0, nullptr);
    }

    if (tree.hasProperty ("soundV"))
    {
        if (! tree.hasProperty ("anTrimV"))
            tree.setProperty ("anTrimV", 2, nullptr);
    }
    else
    {
        // With both brightV and anOn present the property stays absent, which StateSync reads as
        // true.
        if (! tree.hasProperty ("harmWarmth") && ! (tree.hasProperty ("brightV") && paramChild (tree, "anOn").isValid()))
            tree.setProperty ("harmWarmth", false, nullptr);
        if (! tree.hasProperty ("anTrimV"))
            tree.setProperty ("anTrimV", 1, nullptr);
        // At 1, fxV selects the legacy effects in StateSync; at 2 it does not.
        const int wah = paramChild (tree, "wmMode").isValid() ? 2 : 1;
        for (const auto* key : { "cabMatchV", "fxV", "wmV" })
            if (! tree.hasProperty (key))
                tree.setProperty (key, wah, nullptr);
        if (! tree.hasProperty ("fuzzV"))
            tree.setProperty ("fuzzV", paramChild (tree, "teqOn").isValid() ? 2 : 1, nullptr);
        tree.setProperty ("soundV", 0, nullptr);
    }

    tree.setProperty ("brightV", 2, nullptr);
}

} // namespace vorn
