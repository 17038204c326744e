// The audio interface table: its fixed facts, the comparison form of texts, detection of the open
// device, the search filter, and where the open device's name comes from.

#include "support/FakeAudioDevice.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/panels/InterfaceTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <clocale>

namespace interface_table_test
{
namespace is = vorn::inputsetup;

juce::String nameOf (int index) { return is::displayName (is::interfaces()[(size_t) index]); }

TEST (InterfaceTable, EntriesKeepTheirOrderLevelsAndIdentities)
{
    const auto& table = is::interfaces();
    ASSERT_EQ (table.size(), 54u);

    struct Row { int index; const char* name; float dbu; };
    const Row rows[] = {
        { 0, "Modeler as interface (Fractal, Helix, Quad Cortex, Kemper, etc.)", 14.0f },
        { 2, "Focusrite Scarlett 2i2 (4th Gen)", 12.0f },
        { 5, "Focusrite Scarlett 2i2 (3rd Gen)", 12.5f },
        { 14, "Universal Audio Apollo Twin X", 12.2f },
        { 20, "MOTU M2", 16.0f },
        { 33, "Steinberg UR22C", 11.2f },
        { 42, "SSL SSL 2 (MKII)", 15.0f },
        { 45, "Behringer UMC202HD", -3.0f },
        { 51, "Antelope Zen Go Synergy Core", 20.0f },
        { 53, "Other / not listed", -999.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.index);
        EXPECT_EQ (nameOf (r.index), juce::String (r.name));
        EXPECT_EQ (table[(size_t) r.index].maxInputDbu, r.dbu);
    }

    // Every display name leads back to its own entry, so the stored name is a sound identity.
    for (size_t e = 0; e < table.size(); ++e)
    {
        EXPECT_EQ (is::findByName (is::displayName (table[e])), (int) e) << e;
        EXPECT_EQ (is::isModeler (table[e]), e == 0) << e;
        EXPECT_EQ (*table[e].brand == 0, e == 0 || e == 53) << e;
    }
    EXPECT_EQ (is::findByName (nameOf (1).toLowerCase()), -1);   // case matters
    EXPECT_EQ (is::findByName ({}), -1);
    EXPECT_EQ (is::findByName ("Focusrite Scarlett 2i2"), -1);   // an older or edited name
}

TEST (InterfaceTable, NormaliseKeepsOnlyPlainLettersAndDigits)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "Scarlett 2i2 (4th Gen)", "scarlett 2i2 4th gen" },
        { "SSL 2+ (MKII)", "ssl 2 mkii" },
        { "UltraLite-mk5", "ultralite mk5" },
        { " - -  --  ", "" },
        { "", "" },
        { "=m2|motu m2", "m2 motu m2" },
        { "  Volt\t2 .. Gen/2  ", "volt 2 gen 2" },
        { "Caf\xc3\xa9 Mk\xe2\x85\xa1", "caf mk" },   // accented letter and a Roman-numeral sign
    };
    for (const auto& c : cases)
        EXPECT_EQ (is::normalise (juce::String::fromUTF8 (c.in)), juce::String (c.out)) << c.in;
}

TEST (InterfaceTable, NormaliseIgnoresTheProcessLocale)
{
    // A host that sets a UTF-8 locale must not make accented device names match differently.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    const bool changed = std::setlocale (LC_ALL, "C.UTF-8") != nullptr;
    const auto n = is::normalise (juce::String::fromUTF8 ("R\xc3\xb8" "de \xc3\x89volution"));
    std::setlocale (LC_ALL, previous.c_str());
    if (! changed)
        GTEST_SKIP() << "no C.UTF-8 locale here";
    EXPECT_EQ (n, "r de volution");
}

TEST (InterfaceTable, DetectionPicksTheLongestWholeWordAlias)
{
    struct Case { const char* device; int entry; };
    const Case cases[] = {
        { "Scarlett 2i2 USB", 5 },        // 16-character alias beats "scarlett 2i2"
        { "Scarlett 2i2 4th Gen", 2 },
        { "SSL 2+", 44 },
        { "SSL 2 MKII", 42 },             // same alias as entry 43: the earlier entry wins
        { "M2", 20 },                     // exact alias
        { "Studio M2 Monitor", -1 },      // an exact alias needs the whole name
        { "Quantum ES2", 32 },
        { "Line 6 Helix", 0 },
        { "Helixon", -1 },                // whole words only
        { "MOTU M4 (USB)", 21 },
        { "Focusrite USB Audio", -1 },
        { "", -1 },
        { " -- ", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (is::detect (c.device), c.entry) << c.device;
}

TEST (InterfaceTable, SearchListsEntriesWhoseWordsStartWithEverySearchWord)
{
    std::vector<int> all;
    for (int e = 0; e < 54; ++e)
        all.push_back (e);

    struct Case { const char* text; std::vector<int> entries; };
    const Case cases[] = {
        { "scar 2i", { 2, 5, 53 } },
        { "motu", { 20, 21, 22, 23, 53 } },
        { "zzz", { 53 } },
        { "2i2 (4th", { 2, 53 } },
        { "", all },
        { "carlett", { 53 } },            // a word must start a word, not sit inside one
        { "FOCUSRITE  clarett", { 7, 53 } },
        { "m2", { 20, 53 } },             // the exact alias still counts as a word in a search
    };
    for (const auto& c : cases)
    {
        juce::StringArray expected;
        for (auto e : c.entries)
            expected.add (nameOf (e));
        EXPECT_EQ (is::filterNames (c.text), expected) << c.text;
    }
}

/** The least processor that carries a wrapper type. */
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

std::unique_ptr<BareProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<BareProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

TEST (InterfaceTable, DeviceNameComesFromTheStandaloneHolderOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    const auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    // No holder: nothing open, nothing to detect.
    vorn::ui::DeviceAccess::set (nullptr, nullptr);
    EXPECT_EQ (is::openDeviceName (*standalone), juce::String());

    {
        // The holder's device manager with one open device.
        auto state = std::make_shared<testui::FakeDeviceState>();
        state->name = "Scarlett 2i2 USB";
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<testui::FakeAudioDeviceType> (
            std::vector<std::shared_ptr<testui::FakeDeviceState>> { state }));
        manager.initialise (2, 2, nullptr, false);
        vorn::ui::DeviceAccess::set (&manager, nullptr);

        EXPECT_EQ (is::openDeviceName (*standalone), "Scarlett 2i2 USB");
        EXPECT_EQ (is::detect (is::openDeviceName (*standalone)), 5);
        EXPECT_EQ (is::openDeviceName (*plugin), juce::String());   // a plug-in's host owns the device

        manager.closeAudioDevice();
        EXPECT_EQ (is::openDeviceName (*standalone), juce::String());
        vorn::ui::DeviceAccess::set (nullptr, nullptr);
    }

    // An installed source replaces the holder until it is removed.
    is::setDeviceNameSource ([] { return juce::String ("MOTU M2"); });
    EXPECT_EQ (is::openDeviceName (*standalone), "MOTU M2");
    EXPECT_EQ (is::openDeviceName (*plugin), juce::String());
    is::setDeviceNameSource ({});
    EXPECT_EQ (is::openDeviceName (*standalone), juce::String());
}

} // namespace interface_table_test
