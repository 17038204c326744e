#include "SessionMigrations.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigPresets.h"

#include <cmath>

namespace vorn
{
namespace
{
float plain (const VornProcessor& p, const char* id)
{
    const auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

void setPlain (VornProcessor& p, const char* id, float value)
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id)))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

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
    const double v = param.getProperty ("value");
    return std::isfinite (v) ? v : missing;
}

int rounded (double v)
{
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

void SessionMigrations::adoptBinaryVersion (VornProcessor& p, const juce::var& stored, bool binaryOn)
{
    int version = 2;
    if (! stored.isVoid())
        version = (int) stored == 1 ? 1 : 2;
    else if (binaryOn)
        version = 1;
    p.apvts.state.setProperty ("dbVer", version, nullptr);
    p.binaryVersion.engine.exchange (version);
}

void SessionMigrations::migrateLegacyShimmer (VornProcessor& p, int fmtV)
{
    if (fmtV >= 2)
    {
        if (plain (p, "orShimOn") <= 0.5f)
            return;
        if (plain (p, "orOn") > 0.5f)
        {
            setPlain (p, "slShimmer", plain (p, "orShim"));
            setPlain (p, "slShimOn", 1.0f);
            if (plain (p, "slOn") <= 0.5f)
                setPlain (p, "slOn", 1.0f);
            if (plain (p, "orMix") < 0.01f)
                setPlain (p, "orOn", 0.0f);
        }
        setPlain (p, "orShimOn", 0.0f);
        return;
    }

    // The shimmer was once the fifth reverb algorithm; it now needs an IR, so a rig without one
    // gets the hall with the shimmer switched on.
    if ((int) plain (p, "slAlgo") == 4 && p.spaceIrPath.isEmpty())
    {
        setPlain (p, "slAlgo", 0.0f);
        setPlain (p, "slShimOn", 1.0f);
    }
}

void SessionMigrations::migrateRizuvirurBassLeak (VornProcessor& p)
{
    if (p.isChainB || plain (p, "anOn") < 0.5f)
        return;
    const bool bass = plain (p, "bassOn") > 0.5f;
    const bool keys = plain (p, "keysOn") > 0.5f;
    const bool diveziDo = (int) std::lround (plain (p, "ampModel")) == 4;
    if (! (bass || keys || diveziDo))
        return;

    setPlain (p, "bassOn", 0.0f);
    setPlain (p, "keysOn", 0.0f);
    if (diveziDo)
        setPlain (p, "ampModel", 2.0f); // RIVAVOVORA
    if (diveziDo || bass)
        if (! p.restoreUserIrs())
            p.loadDefaultCab (false);

    juce::String text ("1.76.42 migrate: RIZUVIRUR session/rig had");
    if (bass)
        text << " BASS";
    if (keys)
        text << " KEYS";
    if (diveziDo)
        text << " DIVEZI DO";
    text << " -> GUITAR / RIVAVOVORA underneath";
    p.cabLogEvent (text);
}

void SessionMigrations::migrateTree (juce::ValueTree& tree)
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
        const int m = r >= 1 && r <= 14 ? table[r] : 0;
        if (! paramChild (tree, "cabSpk2").isValid())
            appendParam (tree, "cabSpk2", m);
        tree.removeChild (speaker, nullptr);
    }
    if (auto speaker = paramChild (tree, "cabSpk"); speaker.isValid())
    {
        const int r = rounded (paramValue (speaker, 0.0));
        const int m = r == 7 ? 0 : r == 8 ? 7 : juce::jlimit (0, 6, r);
        if (! paramChild (tree, "cabSpk2").isValid())
            appendParam (tree, "cabSpk2", m);
        tree.removeChild (speaker, nullptr);
    }

    if (! paramChild (tree, "transpose").isValid())
        appendParam (tree, "transpose", 0);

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
        if (! tree.hasProperty ("harmWarmth") && ! (tree.hasProperty ("brightV") && paramChild (tree, "anOn").isValid()))
            tree.setProperty ("harmWarmth", false, nullptr);
        if (! tree.hasProperty ("anTrimV"))
            tree.setProperty ("anTrimV", 1, nullptr);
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

void SessionMigrations::checkFactoryRigFiles (VornProcessor& p)
{
    const auto& state = p.apvts.state;
    if (state.getProperty ("rigKind").toString() == "user")
        return;
    auto name = state.getProperty ("rigName").toString();
    if (name == "RIVAVOVORA DEFAULT" || name == "DEFAULT (PALM CHUG)")
        name = "CHUGS";

    const auto& rigs = rigPresets();
    int index = -1;
    for (size_t i = 0; i < rigs.size() && index < 0; ++i)
        if (name == juce::String::fromUTF8 (rigs[i].name))
            index = (int) i;
    if (index < 0)
        return;

    const auto& rig = rigs[(size_t) index];
    const juce::String expected = rig.pedalCapture != nullptr ? juce::String::fromUTF8 (rig.pedalCapture) : juce::String();
    juce::StringArray others;
    for (const auto& row : rigs)
        if (row.pedalCapture != nullptr && juce::String::fromUTF8 (row.pedalCapture) != expected)
            others.add (juce::String::fromUTF8 (row.pedalCapture).fromLastOccurrenceOf ("/", false, false));
    const bool edited = (bool) state.getProperty ("rigEdited", false);
    const auto isOthers = [&others] (const juce::File& file) { return others.contains (file.getFileName()); };

    const auto first = p.pedalCaptureFiles[0];
    const auto expectedName = expected.fromLastOccurrenceOf ("/", false, false);
    if ((expected.isEmpty() || first.getFileName() != expectedName) && (! edited || isOthers (first)))
        p.clearPedalCapture (0);
    for (int n = 1; n < 4; ++n)
        if (! edited || isOthers (p.pedalCaptureFiles[(size_t) n]))
            p.clearPedalCapture (n);

    if (! edited && p.ampCapturePath.isNotEmpty()
        && (rig.capture == nullptr || juce::File (p.ampCapturePath).getFileName() != juce::String::fromUTF8 (rig.capture)))
        p.clearAmpCapture();

    if (p.chainB == nullptr)
        return;
    if (! edited)
    {
        p.resetChainBToFactory (index);
        return;
    }
    for (int n = 0; n < 4; ++n)
        if (p.chainB->pedalCaptureFiles[(size_t) n] != juce::File() && isOthers (p.chainB->pedalCaptureFiles[(size_t) n]))
            p.chainB->clearPedalCapture (n);
}

} // namespace vorn
