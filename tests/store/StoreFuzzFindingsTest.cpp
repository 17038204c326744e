#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

// Every seed and earlier finding of the store's fuzz targets (tests/data/store-fuzz/<reader>),
// replayed through its reader in the ordinary build: each must be read or refused cleanly.
namespace
{
juce::Array<juce::File> seeds (const char* reader)
{
    return juce::File (VORN_TESTDATA_DIR "/store-fuzz").getChildFile (reader).findChildFiles (juce::File::findFiles, false);
}

juce::String rawText (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return juce::String::fromUTF8 (static_cast<const char*> (m.getData()), (int) m.getSize());
}
} // namespace

TEST (StoreFuzzFindings, EachSeedIsReadOrRefusedCleanly)
{
    UserDirScope scope;
    const vorn::share::FactoryDirs dirs { scope.root.getChildFile ("Captures"), scope.root.getChildFile ("IRs"), {} };

    for (const auto& f : seeds ("text"))
    {
        const auto [doc, status] = vorn::share::fromText (rawText (f));
        EXPECT_NE (doc.isValid(), status.isNotEmpty()) << f.getFileName();
        if (doc.isValid())
            EXPECT_TRUE (vorn::share::rigFromShare (doc, dirs).isValid()) << f.getFileName();
    }

    const auto filesDir = scope.root.getChildFile ("files");
    for (const auto& f : seeds ("files"))
    {
        filesDir.deleteRecursively();
        filesDir.createDirectory();
        const auto copy = filesDir.getChildFile ("Input.vornpreset");
        f.copyFileTo (copy);
        vorn::share::fromFile (copy);
        vorn::share::isShareFile (copy);
        vorn::RigStore::load (filesDir, "Input", ".vornpreset");
        vorn::RigStore::load (filesDir, "not a file name", ".vornpreset");
        EXPECT_EQ (vorn::RigStore::list (filesDir, ".vornpreset").size(), 1) << f.getFileName();
    }

    for (const auto& f : seeds ("extract"))
    {
        const auto out = scope.root.getChildFile ("extract").getChildFile (f.getFileName());
        const auto text = rawText (f);
        juce::ValueTree rig;
        if (text.startsWithChar ('<'))
        {
            if (auto xml = vorn::SafeParse::parseXml (text))
                rig = juce::ValueTree::fromXml (*xml);
        }
        else
        {
            const auto safe = vorn::SafeParse::wellFormed (text);
            rig = juce::ValueTree ("VORN_RIG");
            juce::ValueTree embed ("EMBED"), entry ("FILE");
            entry.setProperty ("path", "/x/amp.nam", nullptr);
            entry.setProperty ("name", safe.upToFirstOccurrenceOf ("\n", false, false), nullptr);
            entry.setProperty ("data", safe.fromFirstOccurrenceOf ("\n", false, false), nullptr);
            embed.appendChild (entry, nullptr);
            rig.appendChild (embed, nullptr);
        }
        if (rig.isValid())
            EXPECT_GE (vorn::RigStore::extractEmbedded (rig, out), 0);
        EXPECT_EQ (scope.root.getChildFile ("extract").findChildFiles (juce::File::findFiles, false).size(), 0)
            << "nothing lands beside the rig's folder";
    }

    const auto settings = scope.user().getChildFile ("ui-settings.json");
    for (const auto& f : seeds ("settings"))
    {
        f.copyFileTo (settings);
        vorn::RigStore::uiSetting ("showTips");
        vorn::RigStore::setUiSetting ("fuzzKey", 42);
        EXPECT_EQ ((int) vorn::RigStore::uiSetting ("fuzzKey"), 42) << f.getFileName();
    }

    for (const auto& f : seeds ("terms"))
    {
        const auto copy = scope.root.getChildFile ("caps/capture.nam");
        copy.getParentDirectory().createDirectory();
        f.copyFileTo (copy);
        vorn::share::isWithheldCapture (copy);
    }
}

TEST (StoreFuzzFindings, BrokenUtf8IsReEncodedBeforeAnythingWalksIt)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "plain", "plain" },
        { "\xc3\xa9", "\xc3\xa9" },
        { "a\xfb", "a\xef\xbf\xbd" },            // a lead byte last: JUCE would step past the end
        { "4\x80.", "4\xef\xbf\xbd." },          // a stray byte JUCE's own byte count stops at
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },   // an overlong "/"
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },   // a surrogate
        { "\xf8\x88\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    };
    for (const auto& c : cases)
    {
        const auto raw = juce::String::fromUTF8 (c.in, (int) std::strlen (c.in));
        EXPECT_EQ (std::string (vorn::SafeParse::wellFormed (raw).toRawUTF8()), std::string (c.out)) << c.in;
    }
}
