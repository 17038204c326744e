#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "support/RigTreeSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace store_fuzz_findings_test
{
// Every seed and earlier finding of the store's fuzz targets (tests/data/store-fuzz/<reader>),
// replayed through its reader in the ordinary build: each must be read or refused cleanly.
namespace
{
juce::Array<juce::File> seeds (const char* reader)
{
    return juce::File (VORN_TESTDATA_DIR "/store-fuzz").getChildFile (reader).findChildFiles (juce::File::findFiles, false);
}

/** Every entry under the folder with its last change, hidden ones and names made only of dots
    included (JUCE lists neither of the latter). A folder's time moves when anything passes
    through it, even a temporary that is moved away again. */
std::map<std::string, std::filesystem::file_time_type> entriesUnder (const juce::File& folder)
{
    std::map<std::string, std::filesystem::file_time_type> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator (folder.getFullPathName().toStdString()))
        entries[e.path().string()] = e.is_symlink() ? std::filesystem::file_time_type() : e.last_write_time();
    return entries;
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
        {
            EXPECT_TRUE (vorn::share::rigFromShare (doc, dirs).isValid()) << f.getFileName();
            const auto again = vorn::share::fromText (vorn::share::toCode (doc)).first;
            EXPECT_EQ (vorn::share::toXmlText (again), vorn::share::toXmlText (doc)) << f.getFileName();
        }
    }

    const auto filesDir = scope.root.getChildFile ("files");
    for (const auto& f : seeds ("files"))
    {
        filesDir.deleteRecursively();
        filesDir.createDirectory();
        const auto copy = filesDir.getChildFile ("Input.vornpreset");
        f.copyFileTo (copy);
        const auto [doc, status] = vorn::share::fromFile (copy);
        EXPECT_NE (doc.isValid(), status.isNotEmpty()) << f.getFileName();
        vorn::share::isShareFile (copy);
        vorn::RigStore::load (filesDir, "Input", ".vornpreset");
        vorn::RigStore::load (filesDir, "not a file name", ".vornpreset");
        EXPECT_EQ (vorn::RigStore::list (filesDir, ".vornpreset").size(), 1) << f.getFileName();
    }

    // Extraction, as the fuzz target runs it: nothing appears anywhere in the sandbox (the home
    // and working folders included) but in the rig's folder, every reference the extraction
    // rewrote names a file there, and a counted copy is a file JUCE lists.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    scope.root.getChildFile ("cwd").createDirectory();
    scope.root.getChildFile ("cwd").setAsCurrentWorkingDirectory();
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
            juce::ValueTree files ("FILES"), embed ("EMBED"), entry ("FILE");
            files.setProperty ("ampCapture", "/x/amp.nam", nullptr);
            entry.setProperty ("path", "/x/amp.nam", nullptr);
            entry.setProperty ("name", safe.upToFirstOccurrenceOf ("\n", false, false), nullptr);
            entry.setProperty ("data", safe.fromFirstOccurrenceOf ("\n", false, false), nullptr);
            embed.appendChild (entry, nullptr);
            rig.appendChild (files, nullptr);
            rig.appendChild (embed, nullptr);
        }
        if (! rig.isValid())
            continue;

        out.createDirectory();
        const auto before = entriesUnder (scope.root);
        const auto references = rig.createCopy();
        const int count = vorn::RigStore::extractEmbedded (rig, out);

        for (const auto& [entry, time] : entriesUnder (scope.root))
            if (const auto was = before.find (entry); was == before.end() || was->second != time)
                EXPECT_TRUE (juce::File (entry) == out || juce::File (entry).isAChildOf (out)) << f.getFileName() << ": " << entry;
        const auto listed = out.getNumberOfChildFiles (juce::File::findFiles);
        EXPECT_EQ (count > 0, listed > 0) << f.getFileName();
        EXPECT_LE (listed, count) << f.getFileName();
        EXPECT_FALSE (rig.getChildWithName ("EMBED").isValid()) << f.getFileName();
        int rewritten = 0;
        vorntest::forEachRewrittenReference (references, rig, [&] (const juce::Identifier& key, const juce::String& path)
        {
            ++rewritten;
            const juce::File target (path);
            EXPECT_TRUE (target.existsAsFile() && target.getParentDirectory() == out) << f.getFileName() << ": " << key.toString();
        });
        EXPECT_TRUE (count > 0 || rewritten == 0) << f.getFileName() << ": a reference rewritten to no copy";
    }
    cwd.setAsCurrentWorkingDirectory();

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
        // Past runs of ASCII longer than the eight bytes taken at once, in a word and at its end.
        { "0123456789abcdef\x80" "tail", "0123456789abcdef\xef\xbf\xbd" "tail" },
        { "0123456\xc3\xa9" "89abcdef\xe2\x82", "0123456\xc3\xa9" "89abcdef\xef\xbf\xbd\xef\xbf\xbd" },
    };
    for (const auto& c : cases)
    {
        const auto raw = juce::String::fromUTF8 (c.in, (int) std::strlen (c.in));
        EXPECT_EQ (std::string (vorn::SafeParse::wellFormed (raw).toRawUTF8()), std::string (c.out)) << c.in;
    }
}
} // namespace store_fuzz_findings_test
