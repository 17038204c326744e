/*
 * Checks how an input setup, made of a mode, a name and a trim in dB, is limited, kept and
 * restored. One setInputSetup call writes ifMode, ifName and ifTrimDb into the state tree and
 * publishes the trim in the atomic interfaceTrimDb; with its last argument true, a standalone
 * processor also saves the setup to the settings file. Mode 0 stands for no setup and drops the
 * name and trim with it. The wrapper type is fixed while a processor is built, so the standalone
 * tests build their own instead of using the shared one.
 */
#include "engine/rig/InputSetup.h"
#include "store/RigStore.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <limits>

namespace input_setup_test
{
using vorn::RigStore;
using vorn::VornProcessor;

namespace
{
/** Makes the processors built while it lives believe they run as the standalone application,
    as the standalone holder does; the type is JUCE's per-thread setting, so it is put back. */
struct StandaloneScope
{
    StandaloneScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
    ~StandaloneScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

std::unique_ptr<VornProcessor> makeStandalone()
{
    // Must be alive while the constructor runs, because the type is picked up there, for the chain
    // B built inside as well. The returned object is complete before the scope ends and resets the
    // type.
    const StandaloneScope standalone;
    return std::make_unique<VornProcessor> (false);
}

// Works the path out at each call, so it follows the rootDir() in force at that moment.
juce::File settingsFile() { return RigStore::rootDir().getChildFile ("ui-settings.json"); }

juce::var inputSetupObject (int mode, const juce::String& name, double trimDb)
{
    // DynamicObject is reference counted: the var returned below takes hold of it, so it needs no
    // delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("mode", mode);
    o->setProperty ("name", name);
    o->setProperty ("trimDb", trimDb);
    return juce::var (o);
}

// The value in the parameter's own units, such as dB for inCal, not the 0 to 1 form that
// setValueNotifyingHost takes.
float plain (VornProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** Counts change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int parameterIndex) : index (parameterIndex) {}
    // This callback and the next are pure virtual in the listener and need a body, though only the
    // gestures count here.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // The comparison adds 1 for the watched parameter and 0 for another one.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index; }
    int index, begins = 0, ends = 0;
};
} // namespace

TEST (InputSetup, ModeNameAndTrimAreLimitedStoredAndPublished)
{
    const UserDirScope user;
    auto& p = sharedProcessor(); // not the standalone application: save leaves the settings file alone

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Modes are held to 0..2 and trims to -18..18 dB: mode 3 becomes 2, and 40 dB becomes 18. A
    // trim that is not finite becomes 0, so plus infinity does not end up at 18 as a bare clamp
    // would have it. Modes 0 and below give an empty name and no trim, whatever was passed.
    const struct
    {
        int mode;
        float trim;
        int storedMode;
        const char* storedName;
        float storedTrim;
    } cases[] = {
        { 3, 5.0f, 2, "Box", 5.0f },
        { 1, 40.0f, 1, "Box", 18.0f },
        { 1, -30.0f, 1, "Box", -18.0f },
        { 2, -18.0f, 2, "Box", -18.0f },
        { 0, 6.0f, 0, "", 0.0f },
        { -4, 6.0f, 0, "", 0.0f },
        { 1, nan, 1, "Box", 0.0f },
        { 2, inf, 2, "Box", 0.0f },
        { 2, -inf, 2, "Box", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " / " + juce::String (c.trim));
        // A value outside the range, put in before the call. Several rows expect the same 0 dB, so
        // without it a call that published nothing could pass on what the row before left behind.
        p.interfaceTrimDb = 99.0f;
        p.setInputSetup (c.mode, "Box", c.trim, true);

        const auto& state = p.apvts.state;
        // The types are checked apart from the values, because a var converts between number types
        // silently and a comparison of values alone would miss a change of type.
        EXPECT_TRUE (state["ifMode"].isInt());
        EXPECT_TRUE (state["ifTrimDb"].isDouble());
        EXPECT_EQ (p.getInputSetupMode(), c.storedMode);
        EXPECT_EQ (state["ifName"].toString(), c.storedName);
        EXPECT_EQ (p.getInputTrimDb(), c.storedTrim);
        EXPECT_EQ (p.interfaceTrimDb.load(), c.storedTrim);

        // The state sync republishes the same trim.
        p.interfaceTrimDb = 99.0f;
        p.syncNonRealtimeState();
        EXPECT_EQ (p.interfaceTrimDb.load(), c.storedTrim);
    }
    // Each row asked for a save, yet none may reach the disk from a processor that is not the
    // standalone.
    EXPECT_FALSE (settingsFile().exists());
}

TEST (InputSetup, ANewSetupUndoesAHandCalibrationInOneGesture)
{
    const UserDirScope user;
    auto& p = sharedProcessor();
    auto* cal = p.apvts.getParameter ("inCal");
    GestureCounter gestures (cal->getParameterIndex());
    p.addListener (&gestures);

    for (bool calibrated : { true, false })
    {
        SCOPED_TRACE (calibrated);
        gestures.begins = gestures.ends = 0;
        cal->setValueNotifyingHost (cal->convertTo0to1 (6.0f));
        // Set after inCal has moved, so setInputSetup meets exactly this flag, whatever the
        // parameter change may have done to it.
        p.apvts.state.setProperty ("calSet", calibrated, nullptr);

        p.setInputSetup (1, "Box", 3.0f, false);

        EXPECT_FALSE (p.isCalibrated());
        // With the flag set, inCal goes from 6 back to 12 dB inside one begin/end pair. Without it
        // the 6 dB stay and no gesture is sent, so the host sees no change.
        EXPECT_NEAR (plain (p, "inCal"), calibrated ? 12.0f : 6.0f, 1e-4);
        EXPECT_EQ (gestures.begins, calibrated ? 1 : 0);
        EXPECT_EQ (gestures.ends, calibrated ? 1 : 0);
    }
    // The counter lives on this stack while the shared processor lives on, so it has to be taken
    // off. The test uses EXPECT and not ASSERT, which would return early and skip this line.
    p.removeListener (&gestures);
}

TEST (InputSetup, TheStandaloneSavesTheStoredSetup)
{
    const UserDirScope user;
    auto p = makeStandalone();

    // What reaches the file is the limited setup, not the arguments: mode 3 with 40 dB is saved as
    // mode 2 with 18 dB, and a NaN trim as 0.
    const struct
    {
        int mode;
        float trim;
        int savedMode;
        const char* savedName;
        double savedTrim;
    } cases[] = {
        { 0, 6.0f, 0, "", 0.0 },
        { 3, 40.0f, 2, "Box", 18.0 },
        { -1, 6.0f, 0, "", 0.0 },
        { 1, std::numeric_limits<float>::quiet_NaN(), 1, "Box", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        p->setInputSetup (c.mode, "Box", c.trim, true);
        const auto saved = RigStore::uiSetting ("inputSetup");
        ASSERT_TRUE (saved.isObject());
        EXPECT_EQ ((int) saved["mode"], c.savedMode);
        EXPECT_EQ (saved["name"].toString(), c.savedName);
        EXPECT_EQ ((double) saved["trimDb"], c.savedTrim);
    }

    // Without save the file keeps the last saved setup.
    p->setInputSetup (1, "Other", 4.0f, false);
    // The last row of the table saved mode 1 under "Box". The unsaved call uses mode 1 too, so it
    // is the name that tells the two apart.
    EXPECT_EQ ((int) RigStore::uiSetting ("inputSetup")["mode"], 1);
    EXPECT_EQ (RigStore::uiSetting ("inputSetup")["name"].toString(), "Box");
}

TEST (InputSetup, ChainBKeepsTheSetupButNeitherTrimsNorSaves)
{
    const UserDirScope user;
    auto p = makeStandalone();
    // Chain B has the standalone type as well, so the missing save below cannot be put down to its
    // wrapper type.
    ASSERT_EQ (p->chainB->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    p->setInputSetup (1, "Box", 5.0f, false);

    auto& b = *p->chainB;
    b.interfaceTrimDb = 99.0f;
    // Asks for a save on purpose. Chain B reports the 6 dB from its own state but publishes 0 in
    // place of the 99, while the main processor's 5 dB stay as they were.
    b.setInputSetup (1, "Chain B", 6.0f, true);

    EXPECT_EQ (b.getInputSetupMode(), 1);
    EXPECT_EQ (b.apvts.state["ifName"].toString(), "Chain B");
    EXPECT_EQ (b.getInputTrimDb(), 6.0f);
    EXPECT_EQ (b.interfaceTrimDb.load(), 0.0f);
    EXPECT_EQ (p->interfaceTrimDb.load(), 5.0f);
    EXPECT_FALSE (settingsFile().exists());
}

TEST (InputSetup, TheStandaloneTakesTheSavedSetupBackAtStartUp)
{
    // Saved values pass through the same limits as a direct call: mode 7 with 40 dB comes back as
    // mode 2 with 18 dB. A saved value that is not an object counts as no setup. The last row
    // saves the same object as the first but builds a plug-in, which must ignore it.
    const struct
    {
        const char* what;
        juce::var saved;
        bool standalone;
        int mode;
        const char* name;
        float trim;
    } cases[] = {
        { "picked interface", inputSetupObject (1, "Box", 6.0), true, 1, "Box", 6.0f },
        { "play test", inputSetupObject (2, "PLAY TEST", -4.5), true, 2, "PLAY TEST", -4.5f },
        { "out of range", inputSetupObject (7, "Box", 40.0), true, 2, "Box", 18.0f },
        { "mode 0", inputSetupObject (0, "Box", 6.0), true, 0, "", 0.0f },
        { "not an object", juce::var (5), true, 0, "", 0.0f },
        { "plug-in host", inputSetupObject (1, "Box", 6.0), false, 0, "", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const UserDirScope user;
        // Has to be saved before the processor is built, because the restore happens during
        // construction. The directory scope belongs to the round and is declared first, so it
        // outlives the processor.
        RigStore::setUiSetting ("inputSetup", c.saved);

        auto p = c.standalone ? makeStandalone() : std::make_unique<VornProcessor> (false);
        EXPECT_EQ (p->getInputSetupMode(), c.mode);
        EXPECT_EQ (p->apvts.state["ifName"].toString(), c.name);
        EXPECT_EQ (p->getInputTrimDb(), c.trim);
        EXPECT_EQ (p->interfaceTrimDb.load(), c.trim);
        // Compared as JSON text because two vars that hold separate objects are not equal, even
        // with the same contents. The out-of-range row must still read 7 and 40 in the file.
        EXPECT_EQ (juce::JSON::toString (RigStore::uiSetting ("inputSetup")), juce::JSON::toString (c.saved)); // restoring does not save
        if (c.mode == 0)
        {
            // The getter gives 0 for a missing property and for a stored 0 alike; only this check
            // shows that start-up wrote nothing into the state.
            EXPECT_FALSE (p->apvts.state.hasProperty ("ifMode"));
        }
    }
}
} // namespace input_setup_test
