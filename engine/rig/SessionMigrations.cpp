/*
 * Corrects a processor that has just taken over an older state, writing to its live parameters,
 * state properties and loaded files. The restore calls adoptBinaryVersion straight after replacing
 * the state; the shimmer, factory file and bass mode steps come once the session's files are
 * loaded, since they test or replace the captures and IRs then in place. Parameter changes go
 * through setPlain, so they notify the host like any other change.
 */
#include "SessionMigrations.h"
#include "PlainValue.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigPresets.h"

#include <cmath>

namespace vorn
{
namespace
{
// `value` is in the parameter's own units and is converted to 0..1 here. An id the processor does
// not have is skipped.
void setPlain (VornProcessor& p, const char* id, float value)
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id)))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

// `stored` has to be the value read before the tree was migrated, and `binaryOn` the doubler
// switch after the parameters are in place.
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
        // With orOn off nothing moves to the reverb; only the orShimOn switch below is cleared.
        if (plain (p, "orOn") > 0.5f)
        {
            setPlain (p, "slShimmer", plain (p, "orShim"));
            setPlain (p, "slShimOn", 1.0f);
            if (plain (p, "slOn") <= 0.5f)
                setPlain (p, "slOn", 1.0f);
            // An orMix of 0.005 switches the pedal off once its shimmer has moved; from 0.01 up it
            // stays on.
            if (plain (p, "orMix") < 0.01f)
                setPlain (p, "orOn", 0.0f);
        }
        // Clearing the switch is what makes a second run return at the first test.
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
    // Read before anything is reset: the cabinet choice and the log text below still need the old
    // modes.
    const bool bass = plain (p, "bassOn") > 0.5f;
    const bool keys = plain (p, "keysOn") > 0.5f;
    // Rounded, not truncated, so a value that comes back as 3.9999 still counts as 4.
    const bool diveziDo = (int) std::lround (plain (p, "ampModel")) == 4;
    if (! (bass || keys || diveziDo))
        return;

    setPlain (p, "bassOn", 0.0f);
    setPlain (p, "keysOn", 0.0f);
    if (diveziDo)
        setPlain (p, "ampModel", 2.0f); // RIVAVOVORA
    // Keys mode alone leaves the cabinet as it is. The default one is loaded only when
    // restoreUserIrs reports false.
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
    // An empty name or one no factory rig bears leaves every file alone.
    if (index < 0)
        return;

    const auto& rig = rigs[(size_t) index];
    const juce::String expected = rig.pedalCapture != nullptr ? juce::String::fromUTF8 (rig.pedalCapture) : juce::String();
    // Rows are excluded by their full preset path but kept by file name only, the form in which
    // loaded files are compared: a rebuilt copy sits in another folder under the same name.
    juce::StringArray others;
    for (const auto& row : rigs)
        if (row.pedalCapture != nullptr && juce::String::fromUTF8 (row.pedalCapture) != expected)
            others.add (juce::String::fromUTF8 (row.pedalCapture).fromLastOccurrenceOf ("/", false, false));
    const bool edited = (bool) state.getProperty ("rigEdited", false);
    const auto isOthers = [&others] (const juce::File& file) { return others.contains (file.getFileName()); };

    const auto first = p.pedalCaptureFiles[0];
    const auto expectedName = expected.fromLastOccurrenceOf ("/", false, false);
    // The first slot is the only one a factory rig fills. An edited rig keeps a capture the player
    // chose here, unless it bears the name of another rig's.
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
    // Resetting all of chain B covers its pedal slots too, so the loop below is for edited rigs
    // only.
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
