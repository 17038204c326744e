// Choosing the amp (with its knob defaults) and the guitar, bass or keys mode, and the bass cab that comes with them.
#include "AmpPage.h"

#include "AmpUi.h"
#include "engine/Params.h"
#include "store/ContentFolders.h"
#include "ui/library/Library.h"

namespace vorn::ui
{

using namespace ampui;

namespace
{
// The factory VODOVE 810 cab: a dynamic microphone for the left, a ribbon for the right.
const char* const kBassCabMic1 = "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav";
const char* const kBassCabMic2 = "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav";
} // namespace

// While switchingMode is set, as setInstrumentMode does around its calls, this returns after
// writing the amp's own parameters; bassOn, keysOn and the cab are then the caller's work.
void AmpPage::selectAmp (int i)
{
    // One row per amp model, its columns in the order of the first six kAmpKnobIds: model 2 gets
    // gain 7.5, bass 6 and mid 4.5. An index outside the table still sets ampModel but leaves
    // these six knobs alone.
    static constexpr float defs[5][6] {
        { 4.0f, 5.0f, 5.0f, 6.0f, 5.0f, 5.5f },
        { 6.0f, 5.5f, 6.0f, 6.5f, 5.0f, 6.0f },
        { 7.5f, 6.0f, 4.5f, 6.5f, 4.5f, 6.5f },
        { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f },
        { 5.0f, 4.5f, 5.5f, 5.0f, 5.0f, 5.0f },
    };
    const bool known = i >= 0 && i < 5;
    processor.cabLogEvent ("USER picked amp " + (known ? ampNames()[i] : juce::String (i)) + " (AMP page)");
    // privateSkin puts anOn ahead of the model, so it has to be off for the picked amp's face to
    // show.
    setParam ("anOn", 0.0f);
    setParam ("ampModel", (float) i);
    if (known)
        for (int k = 0; k < 6; ++k)
            setParam (kAmpKnobIds[k], defs[i][k]);
    setParam ("ampOutput", 5.0f);

    if (i == 4)
    {
        juce::StringArray ids { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel" };
        for (int b = 0; b < 9; ++b)
            ids.add (pid::qbEq (b));
        // getDefaultValue gives a 0 to 1 value while setParam takes plain units, hence the
        // conversion. An id without a parameter is passed over.
        for (const auto& id : ids)
            if (auto* parameter = processor.apvts.getParameter (id))
                setParam (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    if (switchingMode)
        return;
    // Read before bassOn is written below, since the branches depend on the mode being left.
    const bool wasBass = getParam ("bassOn") > 0.5f;
    // Model 3 fits every mode, so picking it keeps bassOn, keysOn and the loaded cab.
    if (i == 3)
        return;
    setParam ("keysOn", 0.0f);
    if (i == 4 && ! wasBass)
    {
        setParam ("bassOn", 1.0f);
        setParam ("bxLink", 1.0f);
        // The stash must come before the load, which replaces the IRs of both mics.
        processor.stashUserIrs();
        loadVodove810();
    }
    else if (wasBass)
    {
        setParam ("bassOn", 0.0f);
        if (! processor.restoreUserIrs())
            processor.loadDefaultCab (false);
    }
}

void AmpPage::loadVodove810()
{
    const auto dir = ContentFolders::factoryDir (Library::irs);
    // loadIr answers with an error text, empty on success.
    const auto first = processor.loadIr (0, dir.getChildFile (kBassCabMic1));
    const auto second = processor.loadIr (1, dir.getChildFile (kBassCabMic2));
    setParam ("cabOn", 1.0f);
    setParam ("cabStereo", 1.0f);
    // A load that failed says why, instead of claiming the cab is in.
    if (first.isNotEmpty() || second.isNotEmpty())
        services.toast (first.isNotEmpty() ? first : second);
    else
        services.toast ("VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
}

void AmpPage::setInstrumentMode (int m)
{
    // The old value is put back rather than false, so a call made while the flag is already set
    // does not clear it early.
    const bool savedSwitching = switchingMode;
    switchingMode = true;
    const juce::ScopeGuard restore { [this, savedSwitching] { switchingMode = savedSwitching; } };

    // Taken before bassOn is overwritten, because both branches below ask which mode is being
    // left.
    const bool wasBass = getParam ("bassOn") > 0.5f;
    setParam ("bassOn", m == 1 ? 1.0f : 0.0f);
    if (m == 1 && ! wasBass)
        setParam ("bxLink", 1.0f);
    setParam ("keysOn", m == 2 ? 1.0f : 0.0f);
    const bool isBassHead = (int) getParam ("ampModel") == 4;
    if (m == 1 && ! isBassHead && ! wasBass)
    {
        // With switchingMode set, selectAmp stops before its own stash and load, so these happen
        // once, here.
        selectAmp (4);
        processor.stashUserIrs();
        loadVodove810();
    }
    else if (isBassHead && m != 1 && wasBass)
    {
        selectAmp (2);
        // Only guitar mode asks for the stashed IRs, with the default cab as the fallback. For
        // keys the test ends at m and the cab in place stays.
        if (m == 0 && ! processor.restoreUserIrs())
            processor.loadDefaultCab (false);
    }
}
} // namespace vorn::ui
