// libFuzzer targets for the readers of the player's data store and of shared rigs. This source
// holds every reader's check and is compiled once; each target's entry (StoreFuzzEntry.cpp, built
// with VORN_STORE_FUZZ set to the reader's number) calls the one it fuzzes:
//   1 pasted text   share::fromText, then rigFromShare on what it accepts
//   2 files         share::fromFile, share::isShareFile, RigStore::load (by file name and by the
//                   "name" scan) and RigStore::list on the input written as a file
//   3 extraction    RigStore::extractEmbedded of the input as a rig (XML), or as one "FILE"'s data
//   4 settings      RigStore::uiSetting, removeUiSetting and setUiSetting on the input as
//                   "ui-settings.json"
//   5 terms         the redistribution test of makeRigShare on the input as a ".nam" file
// A crash, a sanitizer report, an input slower than -timeout, an allocation past
// -malloc_limit_mb, a file written or changed anywhere in the sandbox but the extraction folder
// (the home and working folders are in it), a reference pointed at anything but a file there,
// or a setting that does not read back after it was written is a finding.

#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "support/RigTreeSupport.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
/** A scratch root per fuzzing process (libFuzzer's -fork runs several), holding the user data
    root, the factory folders, the home folder and the working folder. */
struct Scratch
{
    Scratch()
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto base = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = base.getChildFile ("vorn-store-fuzz-" + juce::String ((int) ::getpid()));
        root.deleteRecursively();
        root.createDirectory();
        for (const char* sub : { "home", "data", "user", "factory/Captures", "factory/IRs", "builtin", "cwd" })
            root.getChildFile (sub).createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VORN_USER_DIR", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        root.getChildFile ("factory/IRs/cab.wav").replaceWithText ("IR");
        dirs = { root.getChildFile ("factory/Captures"), root.getChildFile ("factory/IRs"), root.getChildFile ("builtin") };
    }

    juce::File root;
    vorn::share::FactoryDirs dirs;
};

/** Never destroyed: JUCE's own statics may be gone by the time static destructors run at exit.
    run-store-fuzz.sh empties the folder before each run. */
Scratch& scratch()
{
    static Scratch* s = new Scratch();
    return *s;
}

[[noreturn]] void finding (const char* what, const std::string& where = {})
{
    std::fprintf (stderr, "FINDING: %s%s%s\n", what, where.empty() ? "" : ": ", where.c_str());
    std::abort();
}

juce::File writeInput (const juce::File& f, const std::uint8_t* data, size_t size)
{
    f.getParentDirectory().createDirectory();
    if (! f.replaceWithData (data, size))
        finding ("could not write the input file");
    return f;
}

/** Every entry under `folder` (recursively) with its size and time, to check that extraction
    wrote nowhere else. Hidden names and names made only of dots are included: JUCE lists neither
    of the latter. */
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entriesUnder (const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), error), end; it != end; it.increment (error))
    {
        const auto status = it->symlink_status (error);
        const auto size = fs::is_regular_file (status) ? it->file_size (error) : 0;
        entries[it->path().string()] = { size, fs::is_symlink (status) ? fs::file_time_type() : it->last_write_time (error) };
    }
    return entries;
}

} // namespace

/** Feeds one input to reader `reader` (1..5, as listed at the top). */
int vornStoreFuzz (int reader, const std::uint8_t* data, size_t size)
{
    auto& s = scratch();
    // Text as the program receives it: JUCE keeps the bytes of a file or the clipboard as they are.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto wellFormedText = vorn::SafeParse::wellFormed (text);

    if (reader == 1)
    {
        const auto [doc, status] = vorn::share::fromText (text);
        if (doc.isValid() == status.isNotEmpty())
            finding ("a document and a status text, or neither");
        if (doc.isValid())
        {
            const auto rig = vorn::share::rigFromShare (doc, s.dirs);
            vorn::RigStore::forEachFiles (rig, [&] (juce::ValueTree files) {
                for (int i = 0; i < files.getNumProperties(); ++i)
                {
                    const auto v = files.getProperty (files.getPropertyName (i)).toString();
                    if (v.startsWith (s.root.getFullPathName()) && ! juce::File (v).isAChildOf (s.root.getChildFile ("factory"))
                        && ! juce::File (v).isAChildOf (s.dirs.builtin))
                        finding ("a factory reference resolved outside the factory folders");
                }
            });
            const auto again = vorn::share::fromText (vorn::share::toCode (doc)).first;
            if (vorn::share::toXmlText (again) != vorn::share::toXmlText (doc))
                finding ("an accepted document does not survive its own code");
        }
    }
    else if (reader == 2)
    {
        const auto dir = s.root.getChildFile ("files");
        dir.deleteRecursively();
        const auto f = writeInput (dir.getChildFile ("Input.vornpreset"), data, size);
        writeInput (dir.getChildFile ("Other.vornpreset"), data, size / 2);
        vorn::share::fromFile (f);
        vorn::share::isShareFile (f);
        vorn::RigStore::load (dir, "Input", ".vornpreset");
        vorn::RigStore::load (dir, "not a file name", ".vornpreset");
        vorn::RigStore::list (dir, ".vornpreset");
    }
    else if (reader == 3)
    {
        const auto out = s.root.getChildFile ("extract/out");
        s.root.getChildFile ("extract").deleteRecursively();
        juce::ValueTree rig;
        if (size > 0 && data[0] == '<')
        {
            if (auto xml = vorn::SafeParse::parseXml (text))
                rig = juce::ValueTree::fromXml (*xml);
        }
        else
        {
            rig = juce::ValueTree ("VORN_RIG");
            juce::ValueTree files ("FILES"), embed ("EMBED"), entry ("FILE");
            files.setProperty ("ampCapture", "/x/amp.nam", nullptr);
            entry.setProperty ("path", "/x/amp.nam", nullptr);
            entry.setProperty ("name", wellFormedText.upToFirstOccurrenceOf ("\n", false, false), nullptr);
            entry.setProperty ("data", wellFormedText.fromFirstOccurrenceOf ("\n", false, false), nullptr);
            embed.appendChild (entry, nullptr);
            rig.appendChild (files, nullptr);
            rig.appendChild (embed, nullptr);
        }
        if (rig.isValid())
        {
            const auto before = entriesUnder (s.root);
            const auto references = rig.createCopy();
            // The working folder is the sandbox's while the reader runs (libFuzzer's own relative
            // paths keep the real one).
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            s.root.getChildFile ("cwd").setAsCurrentWorkingDirectory();
            const int count = vorn::RigStore::extractEmbedded (rig, out);
            cwd.setAsCurrentWorkingDirectory();

            const auto outPath = out.getFullPathName().toStdString();
            const auto after = entriesUnder (s.root);
            for (const auto& [path, stamp] : after)
            {
                const bool inOut = path == outPath || path.rfind (outPath + "/", 0) == 0;
                const bool created = path == s.root.getChildFile ("extract").getFullPathName().toStdString();
                const auto was = before.find (path);
                if (! inOut && ! created && (was == before.end() || was->second != stamp))
                    finding ("extraction wrote outside its folder", path);
            }
            for (const auto& [path, stamp] : before)
                if (after.count (path) == 0)
                    finding ("extraction removed something outside its folder", path);

            if (count > 0 && out.getNumberOfChildFiles (juce::File::findFiles) == 0)
                finding ("a counted copy without a file");
            vorntest::forEachRewrittenReference (references, rig, [&] (const juce::Identifier&, const juce::String& path)
            {
                const juce::File target (path);
                if (! target.existsAsFile() || target.getParentDirectory() != out)
                    finding ("a reference pointed at no copy in the folder", target.getFullPathName().toStdString());
            });
        }
    }
    else if (reader == 4)
    {
        const auto file = s.root.getChildFile ("user/ui-settings.json");
        s.root.getChildFile ("user").deleteRecursively();
        writeInput (file, data, size);
        vorn::RigStore::uiSetting ("showTips");
        vorn::RigStore::removeUiSetting ("inputSetup");
        vorn::RigStore::setUiSetting ("fuzzKey", 42);
        if ((int) vorn::RigStore::uiSetting ("fuzzKey") != 42)
            finding ("a written setting does not read back");
    }
    else if (reader == 5)
    {
        const auto f = writeInput (s.root.getChildFile ("caps/capture.nam"), data, size);
        const bool withheld = vorn::share::isWithheldCapture (f);
        if (size == 0 && ! withheld)
            finding ("an empty capture was not withheld");
    }
    else
    {
        finding ("no such reader");
    }
    return 0;
}
