// libFuzzer targets for the readers of the player's data store and of shared rigs. One source,
// built once per reader with VORN_STORE_FUZZ set to the reader's number:
//   1 pasted text   share::fromText, then rigFromShare on what it accepts
//   2 files         share::fromFile, share::isShareFile, RigStore::load (by file name and by the
//                   "name" scan) and RigStore::list on the input written as a file
//   3 extraction    RigStore::extractEmbedded of the input as a rig (XML), or as one "FILE"'s data
//   4 settings      RigStore::uiSetting, removeUiSetting and setUiSetting on the input as
//                   "ui-settings.json"
//   5 terms         the redistribution test of makeRigShare on the input as a ".nam" file
// A crash, a sanitizer report, an input slower than -timeout, an allocation past
// -malloc_limit_mb, a file written outside its folder, or a setting that does not read back
// after it was written is a finding.

#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#ifndef VORN_STORE_FUZZ
 #error "VORN_STORE_FUZZ names the reader to fuzz (1..5)"
#endif

namespace
{
/** A scratch root per fuzzing process (libFuzzer's -fork runs several), holding the user data
    root and the factory folders. */
struct Scratch
{
    Scratch()
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto base = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = base.getChildFile ("vorn-store-fuzz-" + juce::String ((int) ::getpid()));
        root.deleteRecursively();
        root.createDirectory();
        for (const char* sub : { "home", "data", "user", "factory/Captures", "factory/IRs", "builtin" })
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

[[noreturn]] void finding (const char* what)
{
    std::fprintf (stderr, "FINDING: %s\n", what);
    std::abort();
}

juce::File writeInput (const juce::File& f, const std::uint8_t* data, size_t size)
{
    f.getParentDirectory().createDirectory();
    if (! f.replaceWithData (data, size))
        finding ("could not write the input file");
    return f;
}

/** Every file under `folder` (recursively), to check that extraction wrote nowhere else. */
int filesUnder (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true).size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& s = scratch();
    // Text as the program receives it: JUCE keeps the bytes of a file or the clipboard as they are.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto wellFormedText = vorn::SafeParse::wellFormed (text);

#if VORN_STORE_FUZZ == 1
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
#elif VORN_STORE_FUZZ == 2
    const auto dir = s.root.getChildFile ("files");
    dir.deleteRecursively();
    const auto f = writeInput (dir.getChildFile ("Input.vornpreset"), data, size);
    writeInput (dir.getChildFile ("Other.vornpreset"), data, size / 2);
    vorn::share::fromFile (f);
    vorn::share::isShareFile (f);
    vorn::RigStore::load (dir, "Input", ".vornpreset");
    vorn::RigStore::load (dir, "not a file name", ".vornpreset");
    vorn::RigStore::list (dir, ".vornpreset");
#elif VORN_STORE_FUZZ == 3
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
        const int count = vorn::RigStore::extractEmbedded (rig, out);
        if (filesUnder (s.root.getChildFile ("extract")) != filesUnder (out))
            finding ("extraction wrote outside its folder");
        if (count > 0 && filesUnder (out) == 0)
            finding ("a counted copy without a file");
    }
#elif VORN_STORE_FUZZ == 4
    const auto file = s.root.getChildFile ("user/ui-settings.json");
    s.root.getChildFile ("user").deleteRecursively();
    writeInput (file, data, size);
    vorn::RigStore::uiSetting ("showTips");
    vorn::RigStore::removeUiSetting ("inputSetup");
    vorn::RigStore::setUiSetting ("fuzzKey", 42);
    if ((int) vorn::RigStore::uiSetting ("fuzzKey") != 42)
        finding ("a written setting does not read back");
#elif VORN_STORE_FUZZ == 5
    const auto f = writeInput (s.root.getChildFile ("caps/capture.nam"), data, size);
    const bool withheld = vorn::share::isWithheldCapture (f);
    if (size == 0 && ! withheld)
        finding ("an empty capture was not withheld");
#endif
    return 0;
}
