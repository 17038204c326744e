// Module presets: which parameters a module's file holds, how applying treats missing ones,
// the store's messages and the list's order.

#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "ui/rigbar/ModulePresets.h"

#include <gtest/gtest.h>

namespace module_presets_test
{
using vorn::ui::ModulePresets;

// Runs presets through a full round trip: save writes a module's parameters as attributes of an
// XML file, the tests read, edit or rename that file directly, and apply loads it back into the
// processor. Between save and apply the live parameters are moved to other values, so a restored
// value can only have come from the file or from a default. Every test creates its UserDirScope
// before touching the store. Presets are addressed by module and stored name, and the helpers here
// translate between parameters, IDs and files.
juce::StringArray idsStartingWith (vorn::VornProcessor& processor, const juce::StringArray& prefixes)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            for (const auto& prefix : prefixes)
                if (withId->paramID.startsWith (prefix))
                {
                    ids.add (withId->paramID);
                    // Stop at the first matching prefix, so that a parameter is listed once even
                    // if several prefixes fit it.
                    break;
                }
    return ids;
}

/** The parameter attributes of a stored preset file, in file order. */
juce::StringArray storedIds (const juce::String& module, const juce::String& name)
{
    // A missing or malformed file parses to null and gives an empty list, which the caller's
    // comparison with a non-empty list then reports.
    auto xml = juce::parseXML (vorn::RigStore::fileFor (vorn::RigStore::presetsDir (module), name, ".vornpreset"));
    juce::StringArray ids;
    if (xml == nullptr)
        return ids;
    EXPECT_EQ (xml->getTagName(), "VORN_PRESET");
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        ids.add (xml->getAttributeName (i));
    // Cuts the joined list at its first comma to check that "name" is the first attribute.
    EXPECT_EQ (ids.joinIntoString (",").upToFirstOccurrenceOf (",", false, false), "name");
    // Drop the three descriptive attributes, so that only parameter IDs remain.
    ids.removeString ("name");
    ids.removeString ("module");
    ids.removeString ("format");
    return ids;
}

float plain (vorn::VornProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Takes a value in the parameter's own units. The host call expects 0 to 1, hence the conversion,
// which may also snap the value to the parameter's step.
void setPlain (vorn::VornProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (ModulePresets, EachModuleStoresExactlyItsOwnParameters)
{
    UserDirScope userDir;
    auto& processor = sharedProcessor();
    struct Case { const char* module; juce::StringArray prefixes; };
    // The last module spreads its parameters over five prefixes, one shared and one for each of
    // "v1" to "v4".
    const Case cases[] = { { "TimeLab", { "tl" } },
                           { "SpaceLab", { "sl" } },
                           { "VornTen", { "teq" } },
                           { "RorevIri", { "vl", "v1", "v2", "v3", "v4" } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.module);
        // The padded name is looked up as "Mine" below, so save has to trim it.
        ASSERT_EQ (ModulePresets::save (processor, c.module, "  Mine  ", false), "");
        const auto expected = idsStartingWith (processor, c.prefixes);
        // Two empty lists would compare equal, so make sure the prefixes matched something.
        ASSERT_FALSE (expected.isEmpty());
        // Comparing joined strings checks the order as well as the set: a missing, extra or moved
        // ID fails.
        EXPECT_EQ (storedIds (c.module, "Mine").joinIntoString (","), expected.joinIntoString (","));
    }
    const auto timeLab = storedIds ("TimeLab", "Mine");
    EXPECT_TRUE (timeLab.contains ("tlOn"));
    EXPECT_FALSE (timeLab.contains ("teqOn"));
    // These IDs are written out because the list above is built from the processor's own
    // parameters and would not notice a renamed one.
    for (const auto* id : { "vlOn", "vlKey", "vlScale", "vlMix", "v1Step", "v4Pan", "v3Level", "v2On" })
        EXPECT_TRUE (storedIds ("RorevIri", "Mine").contains (id)) << id;
    auto xml = juce::parseXML (vorn::RigStore::fileFor (vorn::RigStore::presetsDir ("TimeLab"), "Mine", ".vornpreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Mine");
    EXPECT_EQ (xml->getStringAttribute ("module"), "TimeLab");
    EXPECT_EQ (xml->getIntAttribute ("format"), 1);
}

TEST (ModulePresets, ApplyRestoresValuesAndDefaultsOnlyTimeLabsNewerSettings)
{
    UserDirScope userDir;
    auto& processor = sharedProcessor();
    auto* pingPong = processor.apvts.getParameter ("tlPingPong");
    auto* width = processor.apvts.getParameter ("tlWidth");

    setPlain (processor, "tlTime", 420.0f);
    ASSERT_EQ (ModulePresets::save (processor, "TimeLab", "Old Delay", false), "");
    ASSERT_EQ (ModulePresets::save (processor, "SpaceLab", "Old Room", false), "");

    // Take ping-pong and width out of the Time Lab file and sl's mix out of the Duzoz Udu one,
    // as a preset from before those settings existed would be.
    const auto strip = [] (const char* module, const char* name, juce::StringArray ids) {
        // An ASSERT in here leaves only the lambda, not the test, and needs it to return void.
        auto file = vorn::RigStore::fileFor (vorn::RigStore::presetsDir (module), name, ".vornpreset");
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        for (const auto& id : ids)
        {
            // If the ID were absent already, removing it would change nothing and the test would
            // prove nothing about missing settings.
            ASSERT_TRUE (xml->hasAttribute (id)) << id;
            xml->removeAttribute (id);
        }
        ASSERT_TRUE (xml->writeTo (file));
    };
    strip ("TimeLab", "Old Delay", { "tlPingPong", "tlWidth" });
    strip ("SpaceLab", "Old Room", { "slMix" });

    setPlain (processor, "tlTime", 150.0f);
    pingPong->setValueNotifyingHost (1.0f - pingPong->getDefaultValue());
    // Picks the side away from the default, at least 0.4 off: a default of 0.5 gives 0.9, a
    // default of 1.0 gives 0.1.
    width->setValueNotifyingHost (width->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    setPlain (processor, "slMix", 0.77f);

    ASSERT_TRUE (ModulePresets::apply (processor, "TimeLab", "Old Delay"));
    EXPECT_NEAR (plain (processor, "tlTime"), 420.0f, 0.5f);
    EXPECT_FLOAT_EQ (pingPong->getValue(), pingPong->getDefaultValue());
    EXPECT_FLOAT_EQ (width->getValue(), width->getDefaultValue());

    ASSERT_TRUE (ModulePresets::apply (processor, "SpaceLab", "Old Room"));
    EXPECT_NEAR (plain (processor, "slMix"), 0.77f, 1e-4f);   // left as it was
}

TEST (ModulePresets, ApplyFindsByStoredNameAndRefusesWhatIsMissingOrBroken)
{
    UserDirScope userDir;
    auto& processor = sharedProcessor();
    setPlain (processor, "tlTime", 333.0f);
    ASSERT_EQ (ModulePresets::save (processor, "TimeLab", "Stored", false), "");
    const auto dir = vorn::RigStore::presetsDir ("TimeLab");
    // Only the file name changes; the name attribute inside still says "Stored", and apply must
    // find the preset by that.
    ASSERT_TRUE (vorn::RigStore::fileFor (dir, "Stored", ".vornpreset").moveFileTo (dir.getChildFile ("renamed.vornpreset")));
    // The text breaks off inside an attribute, so it cannot be parsed as XML.
    ASSERT_TRUE (dir.getChildFile ("Broken.vornpreset").replaceWithText ("<VORN_PRESET name=\"Broken\" tlTime="));
    setPlain (processor, "tlTime", 100.0f);

    EXPECT_FALSE (ModulePresets::apply (processor, "TimeLab", "Nowhere"));
    EXPECT_FALSE (ModulePresets::apply (processor, "TimeLab", "Broken"));
    // A refused apply must leave the live value alone, neither loading part of a file nor falling
    // back to defaults.
    EXPECT_NEAR (plain (processor, "tlTime"), 100.0f, 0.5f);
    EXPECT_TRUE (ModulePresets::apply (processor, "TimeLab", "Stored"));
    EXPECT_NEAR (plain (processor, "tlTime"), 333.0f, 0.5f);

    // A hand-edited value out of range or not a number cannot push a parameter outside its range.
    ASSERT_TRUE (dir.getChildFile ("Wild.vornpreset").replaceWithText ("<VORN_PRESET name=\"Wild\" tlTime=\"7.5\" tlMix=\"loud\" tlFb=\"nan\"/>"));
    processor.apvts.getParameter ("tlMix")->setValueNotifyingHost (0.4f);
    processor.apvts.getParameter ("tlFb")->setValueNotifyingHost (0.4f);
    // Read the values back instead of assuming 0.4, since a parameter may snap what it is given.
    const float mixBefore = processor.apvts.getParameter ("tlMix")->getValue();
    const float fbBefore = processor.apvts.getParameter ("tlFb")->getValue();
    EXPECT_TRUE (ModulePresets::apply (processor, "TimeLab", "Wild"));
    // The file holds normalised values, so 7.5 is limited to 1.0, the top of the range. The two
    // unusable texts leave their parameters unchanged, yet apply still succeeds.
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("tlTime")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("tlMix")->getValue(), mixBefore);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("tlFb")->getValue(), fbBefore);
}

TEST (ModulePresets, SaveMessagesOverwriteAndNaturalOrder)
{
    UserDirScope userDir;
    auto& processor = sharedProcessor();
    // Save reports by text: an empty string means success, and a name of blanks counts as no name.
    EXPECT_EQ (ModulePresets::save (processor, "VornTen", "   ", false), "Please enter a name");

    setPlain (processor, "teqG1", 3.0f);
    ASSERT_EQ (ModulePresets::save (processor, "VornTen", "Preset 10", false), "");
    // Differs from the saved 3.0, so a refused save that wrote anyway would show up as -4.0 after
    // the apply.
    setPlain (processor, "teqG1", -4.0f);
    EXPECT_EQ (ModulePresets::save (processor, "VornTen", "Preset 10", false), "A preset called \"Preset 10\" already exists");
    ASSERT_TRUE (ModulePresets::apply (processor, "VornTen", "Preset 10"));
    EXPECT_NEAR (plain (processor, "teqG1"), 3.0f, 0.05f);     // the refused save left the file alone
    // The apply above brought back 3.0, so the new value must be set again before overwriting.
    setPlain (processor, "teqG1", -4.0f);
    EXPECT_EQ (ModulePresets::save (processor, "VornTen", "Preset 10", true), "");
    // Move away from -4.0, or the check after the apply would pass without the file being read.
    setPlain (processor, "teqG1", 0.0f);
    ASSERT_TRUE (ModulePresets::apply (processor, "VornTen", "Preset 10"));
    EXPECT_NEAR (plain (processor, "teqG1"), -4.0f, 0.05f);

    // The list shows stored names, whatever the files are called.
    ASSERT_EQ (ModulePresets::save (processor, "VornTen", "Preset 2", false), "");
    const auto dir = vorn::RigStore::presetsDir ("VornTen");
    ASSERT_TRUE (vorn::RigStore::fileFor (dir, "Preset 2", ".vornpreset").moveFileTo (dir.getChildFile ("zz.vornpreset")));
    ASSERT_EQ (ModulePresets::save (processor, "VornTen", "preset 1", false), "");
    // Numbers compare by value and case is ignored; plain character order would put "Preset 10"
    // before "Preset 2" and "preset 1" last. The exact match also needs the module to have no
    // other presets.
    EXPECT_EQ (ModulePresets::list ("VornTen").joinIntoString ("|"), "preset 1|Preset 2|Preset 10");

    // The file is now zz.vornpreset, so remove too must go by the stored name.
    EXPECT_EQ (ModulePresets::remove ("VornTen", "Preset 2"), "");
    EXPECT_EQ (ModulePresets::remove ("VornTen", "Preset 2"), "\"Preset 2\" not found");
    EXPECT_EQ (ModulePresets::list ("VornTen").joinIntoString ("|"), "preset 1|Preset 10");
}

} // namespace module_presets_test
