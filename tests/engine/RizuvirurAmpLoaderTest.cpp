// The background load of the gain-ladder amp's captures: what it loads, from where, what it reports.

#include "VornArt.h"
#include "engine/RizuvirurLoader.h"
#include "platform/PrivateTemp.h"
#include "support/EnvScope.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <pthread.h>
#include <set>
#include <system_error>
#include <thread>

namespace rizuvirur_amp_loader_test
{
using vorn::RizuvirurAmp;
using vorn::RizuvirurLoader;

namespace
{
// Five banks of five captures make 25. The text stops before " loaded" because the tests append
// that only where the run filled at least one slot itself; a run that finds all of them filled
// reports the bare text.
const juce::String kAllBanks = "RIZUVIRUR: 25 models (CLEAN 1, CLEAN 2, CRUNCH, BLAST 1, BLAST 2)";

/** The embedded bytes of a resource by its recorded file name. */
juce::MemoryBlock embedded (const juce::String& fileName)
{
    // originalFilenames and namedResourceList run in parallel, so the index that matches the file
    // name also gives the resource name to fetch. A name without a match gives an empty block.
    for (int i = 0; i < VornArt::namedResourceListSize; ++i)
        if (fileName == VornArt::originalFilenames[i])
        {
            int size = 0;
            const char* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
            return juce::MemoryBlock (data, (size_t) size);
        }
    return {};
}

/** An amp whose 30 slots build fake models, recording every file they were asked to build. */
struct LoaderFixture
{
    // The slots get their fake builder before the loader exists, and nothing loads until a test
    // calls request(), so a test can still set onBuild, useExtra or files in the folders first.
    LoaderFixture()
    {
        copies = juce::File::createTempFile ("rizuvirur-copies");
        extra = juce::File::createTempFile ("rizuvirur-extra");
        copies.createDirectory();
        for (auto& bank : amp.slots)
            for (auto& slot : bank)
            {
                slot.hissLimit = false;
                // Called on the loader's thread while the test thread may be reading the same
                // records, hence the lock around them.
                slot.modelLoader = [this] (const juce::File& file) -> std::unique_ptr<nam::DSP>
                {
                    {
                        // The lock ends before onBuild runs. Some tests block inside onBuild, and
                        // holding m there would stall the log callback and the test's own reads.
                        const std::lock_guard<std::mutex> g (m);
                        built.push_back (file.getFullPathName());
                        // Linux limits thread names to 16 bytes with the terminator, so the buffer
                        // has room to spare. The set keeps one entry per distinct name, which lets
                        // a test prove that no other thread built a model.
                        char name[32] = {};
                        pthread_getname_np (pthread_self(), name, sizeof (name));
                        threadNames.insert (name);
                    }
                    if (onBuild)
                        return onBuild (file);
                    return std::make_unique<vorn::test::FakeModel> (log, 1.0f);
                };
            }
        amp.prepare (48000.0, 128);
        loader = makeLoader();
    }

    // The loader goes first because its destructor waits for the load to end. Deleting the folders
    // earlier would pull the copies away from a running load, and its callbacks still use this
    // fixture.
    ~LoaderFixture()
    {
        loader.reset();
        copies.deleteRecursively();
        extra.deleteRecursively();
    }

    // Also used for a second loader on the same amp, whose slots then stay filled while the
    // loader's own state starts afresh. Both loaders append to the same events list.
    std::unique_ptr<RizuvirurLoader> makeLoader()
    {
        auto l = std::make_unique<RizuvirurLoader> (amp, [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> g (m);
            events.add (line);
        });
        // useExtra is read when the loader asks for its places, not here, so a test may switch it
        // on after the fixture is built.
        l->findPlaces = [this] { return vorn::RizuvirurLoadPlaces { copies, useExtra ? extra : juce::File() }; };
        return l;
    }

    // Polls for state 2, done, for up to 6000 x 10 ms, about a minute. The result is false on a
    // timeout, so callers assert it before looking at what was loaded.
    bool waitDone (RizuvirurLoader& l)
    {
        for (int i = 0; i < 6000 && l.state() != 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return l.state() == 2;
    }

    juce::StringArray eventsSoFar()
    {
        const std::lock_guard<std::mutex> g (m);
        return events;
    }

    // Counts builds, not captures: a capture with one oversampling twin adds 2. The path test
    // keeps builds from the copies folder apart from those of the extra folder.
    int builtFrom (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> g (m);
        int n = 0;
        for (const auto& path : built)
            n += juce::File (path).isAChildOf (folder) ? 1 : 0;
        return n;
    }

    /** A capture file the fake builder accepts (the slot reads its JSON before building). */
    static void writeCapture (const juce::File& file)
    {
        file.replaceWithText (R"({"version":"0.5.4","architecture":"WaveNet","config":{},"weights":[]})");
    }

    RizuvirurAmp amp;
    std::shared_ptr<vorn::test::ModelLog> log = std::make_shared<vorn::test::ModelLog>();
    juce::File copies, extra;
    bool useExtra = false;
    // Replaces the plain fake when set; returning nullptr plays a capture that fails to build. The
    // loader's thread reads it without the lock, so it is set while no load is running.
    std::function<std::unique_ptr<nam::DSP> (const juce::File&)> onBuild;
    // Guards built, threadNames and events, which the loader's side writes and the test thread
    // reads.
    std::mutex m;
    std::vector<juce::String> built;
    std::set<std::string> threadNames;
    juce::StringArray events;
    std::unique_ptr<RizuvirurLoader> loader;
};
} // namespace

TEST (RizuvirurAmpLoader, LoadsTheEmbeddedCapturesOnceOnItsOwnThread)
{
    LoaderFixture f;
    vorn::test::Latch gate;
    // Only the first build waits at the gate. That holds the load in state 1 long enough to check
    // the status text and the repeated request; the later builds pass straight through.
    std::atomic<bool> first { true };
    f.onBuild = [&] (const juce::File&) -> std::unique_ptr<nam::DSP>
    {
        if (first.exchange (false))
            gate.wait();
        return std::make_unique<vorn::test::FakeModel> (f.log, 1.0f);
    };

    // The states seen here are 0 before a request, 1 while loading and 2 when done.
    EXPECT_EQ (f.loader->state(), 0);
    f.loader->request();
    EXPECT_EQ (f.loader->state(), 1);
    EXPECT_EQ (f.loader->statusText(), "") << "no text before the load is done";
    f.loader->request();
    gate.open();
    ASSERT_TRUE (f.waitDone (*f.loader));

    EXPECT_EQ (f.loader->statusText(), kAllBanks + " loaded");
    juce::StringArray expectedEvents;
    expectedEvents.add ("RIZUVIRUR model load started");
    expectedEvents.add ("RIZUVIRUR models loaded: " + kAllBanks + " loaded");
    EXPECT_EQ (f.eventsSoFar(), expectedEvents)
        << "a request while loading starts nothing and logs nothing";
    EXPECT_EQ (f.amp.loadedCount.load(), 25);
    EXPECT_EQ (f.amp.loadedBanks.load(), RizuvirurAmp::kBanks) << "slots and complete banks are counted apart";
    EXPECT_EQ (f.threadNames, std::set<std::string> { RizuvirurLoader::kThreadName });

    // Every capture came from its private copy holding the embedded bytes; the presets never load.
    for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
    {
        EXPECT_TRUE (f.amp.bankComplete (b));
        EXPECT_FALSE (f.amp.loaded[b][RizuvirurAmp::kPreSlot].load());
    }
    // Bank 2 is CRUNCH and slot 0 its g010 capture, so the path shows both that the slot mapping
    // is right and that the model came from the copy on disk.
    const auto file = juce::File (f.amp.slots[2][0].getInfo().path);
    EXPECT_EQ (file, f.copies.getChildFile ("rizuvirur_crunch_g010.nam"));
    const auto bytes = embedded ("rizuvirur_crunch_g010.nam");
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (file, bytes.getData(), bytes.getSize()));
    EXPECT_EQ (f.builtFrom (f.copies), 25 * 2) << "each capture and its one oversampling twin";

    // The level tables were applied before the captures: loudness in, trim out.
    EXPECT_NEAR (f.amp.levelTrimDb[2][0].load(), -8.69f, 1e-4f);
    EXPECT_NEAR (f.amp.levelTrimDb[0][1].load(), 7.0f, 1e-4f);
    EXPECT_NEAR (f.amp.levelTrimDb[4][5].load(), 1.46f, 1e-4f);

    // Done is done: a later request starts no thread and changes nothing.
    const auto before = f.builtFrom (f.copies);
    f.loader->request();
    EXPECT_EQ (f.loader->state(), 2);
    EXPECT_EQ (f.eventsSoFar().size(), 2);
    EXPECT_EQ (f.builtFrom (f.copies), before);
}

TEST (RizuvirurAmpLoader, StatusCountsEveryLoadedSlot)
{
    struct Case
    {
        const char* what;
        bool preloaded;           // a previous run already filled every slot
        // Matched as a part of the file name: "rizuvirur_" fails every embedded capture,
        // "blast1_g075" just one, and an empty text none.
        const char* failing;      // captures whose model fails to build (file name part)
        juce::String expected;
    };
    // In the second case 25 - 1 = 24 models remain and BLAST 1 drops out of the list, since a bank
    // is named only when complete, although its other four captures still count.
    const Case cases[] = {
        { "nothing builds", false, "rizuvirur_", "RIZUVIRUR: no model files in this build" },
        { "one capture fails", false, "blast1_g075", "RIZUVIRUR: 24 models (CLEAN 1, CLEAN 2, CRUNCH, BLAST 2) loaded" },
        { "all there before", true, "", kAllBanks },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoaderFixture f;
        if (c.preloaded)
        {
            f.loader->request();
            ASSERT_TRUE (f.waitDone (*f.loader));
            f.loader = f.makeLoader();
        }
        const juce::String failing (c.failing);
        // Set after the preloading run, which therefore builds with the plain fakes and fills
        // every slot.
        f.onBuild = [&] (const juce::File& file) -> std::unique_ptr<nam::DSP>
        {
            if (failing.isNotEmpty() && file.getFileName().contains (failing))
                return nullptr;
            return std::make_unique<vorn::test::FakeModel> (f.log, 1.0f);
        };
        f.loader->request();
        ASSERT_TRUE (f.waitDone (*f.loader));
        EXPECT_EQ (f.loader->statusText(), c.expected);
        // The last line is the one to check, because a preloaded case already holds the first
        // loader's lines.
        EXPECT_EQ (f.eventsSoFar().strings.getLast(), "RIZUVIRUR models loaded: " + c.expected);
    }
}

TEST (RizuvirurAmpLoader, CopiesAreReusedOnlyWhenTheirBytesMatch)
{
    LoaderFixture f;
    const auto same = f.copies.getChildFile ("rizuvirur_clean1_g010.nam");
    const auto truncated = f.copies.getChildFile ("rizuvirur_clean1_g025.nam");
    const auto sameSize = f.copies.getChildFile ("rizuvirur_clean1_g050.nam");
    const auto sameBytes = embedded (same.getFileName());
    auto otherBytes = embedded (sameSize.getFileName());
    ASSERT_GT (otherBytes.getSize(), 100u);
    same.replaceWithData (sameBytes.getData(), sameBytes.getSize());
    // An hour back, so that rewriting the file would visibly move its time. The stamp is then read
    // back from the file, as the file system may round what was set.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    same.setLastModificationTime (old);
    const auto stamp = same.getLastModificationTime();
    // The first 100 bytes of another capture: wrong in size as well as content. The one-bit change
    // below keeps the size, so only a comparison of the bytes can find it.
    truncated.replaceWithData (sameBytes.getData(), 100);
    static_cast<char*> (otherBytes.getData())[50] ^= 1; // same size, one bit off
    sameSize.replaceWithData (otherBytes.getData(), otherBytes.getSize());

    f.loader->request();
    ASSERT_TRUE (f.waitDone (*f.loader));
    EXPECT_EQ (same.getLastModificationTime(), stamp) << "an equal copy is kept";
    for (const auto& file : { same, truncated, sameSize })
    {
        const auto bytes = embedded (file.getFileName());
        EXPECT_TRUE (vorn::platform::fileHoldsBytes (file, bytes.getData(), bytes.getSize())) << file.getFileName();
    }
    EXPECT_TRUE (f.amp.bankComplete (0));
}

TEST (RizuvirurAmpLoader, ExtraFolderFillsOnlyTheGaps)
{
    LoaderFixture f;
    f.useExtra = true;
    ASSERT_TRUE (f.extra.createDirectory());
    // Just the first name meets an empty slot. "Clean1 G010.nam" names a slot the embedded capture
    // has already filled, and "Clean1 Pre.nam" is a preset.
    for (auto name : { "blast1_g050.nam", "Clean1 G010.nam", "Clean1 Pre.nam", "blast2.nam", "crunch_sweet.nam",
                       "notes.txt", "unknown_g050.nam" })
        LoaderFixture::writeCapture (f.extra.getChildFile (name));
    f.extra.getChildFile ("level-meta.json").replaceWithText (R"({"g050": 6.0, "g010": 3.0, "gpre": 1.0})");

    // The embedded BLAST 1 g050 fails to build: the extra folder's capture takes its place.
    f.onBuild = [&] (const juce::File& file) -> std::unique_ptr<nam::DSP>
    {
        if (file.getFileName() == "rizuvirur_blast1_g050.nam")
            return nullptr;
        return std::make_unique<vorn::test::FakeModel> (f.log, 1.0f);
    };
    f.loader->request();
    ASSERT_TRUE (f.waitDone (*f.loader));

    EXPECT_EQ (f.loader->statusText(), kAllBanks + " loaded");
    EXPECT_EQ (juce::File (f.amp.slots[3][3].getInfo().path), f.extra.getChildFile ("blast1_g050.nam"));
    // One capture and its oversampling twin make the 2.
    EXPECT_EQ (f.builtFrom (f.extra), 2) << "only the gap is filled: no presets, nothing already loaded";
    for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
        EXPECT_FALSE (f.amp.loaded[b][RizuvirurAmp::kPreSlot].load());

    // The folder's table sets the trim of the capture it supplies, and only that one.
    EXPECT_NEAR (f.amp.levelTrimDb[3][3].load(), -6.0f, 1e-4f);
    // Had the folder's g010 value of 3.0 been used here, the trim would read -3.0, just as its
    // g050 value of 6.0 gives -6.0 above. The embedded table's trim stays.
    EXPECT_NEAR (f.amp.levelTrimDb[3][0].load(), -2.07f, 1e-4f);
    EXPECT_NEAR (f.amp.levelTrimDb[3][1].load(), -0.48f, 1e-4f);
    EXPECT_NEAR (f.amp.levelTrimDb[0][0].load(), 7.19f, 1e-4f);
}

TEST (RizuvirurAmpLoader, AThreadThatCannotStartLeavesTheLoadToALaterRequest)
{
    LoaderFixture f;
    // Stands in for the system refusing a new thread. request() has to catch the exception and go
    // back to state 0, or the later request would be taken for a repeated one and start nothing.
    f.loader->startThread = [] (std::function<void()>) -> std::thread
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    };
    EXPECT_NO_THROW (f.loader->request());
    EXPECT_EQ (f.loader->state(), 0);
    const auto events = f.eventsSoFar();
    // The start line is logged before the thread is tried, so a failed start leaves two lines:
    // started, then could not start.
    ASSERT_EQ (events.size(), 2);
    EXPECT_TRUE (events[1].startsWith ("RIZUVIRUR model load could not start: ")) << events[1];

    f.loader->startThread = [] (std::function<void()> body) { return std::thread (std::move (body)); };
    f.loader->request();
    ASSERT_TRUE (f.waitDone (*f.loader));
    EXPECT_EQ (f.amp.loadedCount.load(), 25);
}

TEST (RizuvirurAmpLoader, DestructionStopsBetweenCaptures)
{
    LoaderFixture f;
    vorn::test::Latch entered;
    std::atomic<int> captures { 0 };
    // A plain pointer, because unique_ptr::reset clears f.loader before it runs the destructor.
    // The build still has to ask stopping() during that time, and the object lives until the
    // destructor has waited for it.
    const auto* loader = f.loader.get();
    f.onBuild = [&, loader] (const juce::File&) -> std::unique_ptr<nam::DSP>
    {
        ++captures;
        entered.open();
        // Keep the capture in hand busy until the owner asks the load to stop.
        while (! loader->stopping())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return std::make_unique<vorn::test::FakeModel> (f.log, 1.0f);
    };
    f.loader->request();
    // Makes sure a build is under way before the loader is destroyed; otherwise the load might be
    // stopped before its first capture and the test would show nothing.
    entered.wait();
    f.loader.reset(); // waits for the capture being loaded, then the load ends

    EXPECT_LE (captures.load(), 2) << "the capture in hand and its twin, nothing after";
    EXPECT_LE (f.amp.loadedCount.load(), 1);
    EXPECT_EQ (f.amp.loadedBanks.load(), 0) << "one capture completes no bank";
    for (const auto& line : f.eventsSoFar())
        EXPECT_FALSE (line.startsWith ("RIZUVIRUR models loaded")) << "a stopped load reports nothing";
}

TEST (RizuvirurAmpLoader, DefaultPlacesArePrivateAndTheExtraFolderMustExist)
{
    auto root = juce::File::createTempFile ("runtime");
    ASSERT_TRUE (root.createDirectory());
    EnvScope runtime ("XDG_RUNTIME_DIR", root.getFullPathName());
    {
        EnvScope models ("VORN_RIZUVIRUR_MODELS", root.getFullPathName());
        const auto places = RizuvirurLoader::defaultPlaces();
        EXPECT_EQ (places.copies, root.getChildFile ("VORN/VORN-builtin/rizuvirur"));
        // The root was created empty just above, so defaultPlaces() itself must have made this
        // folder.
        EXPECT_TRUE (places.copies.isDirectory());
        EXPECT_EQ (places.extraModels, root);
    }
    // Each value must give no extra folder at all: a relative path is not resolved against the
    // working directory, and a missing folder is not created.
    for (auto value : { juce::String(), juce::String ("relative/folder"), root.getChildFile ("missing").getFullPathName() })
    {
        EnvScope models ("VORN_RIZUVIRUR_MODELS", value);
        EXPECT_EQ (RizuvirurLoader::defaultPlaces().extraModels, juce::File()) << value;
    }
    root.deleteRecursively();
}
} // namespace rizuvirur_amp_loader_test
