/*
 * Drives one VornProcessor through the life of an amp capture: scanning a folder, loading a file
 * from it, answering whether it is a full rig, taking and restoring a snapshot, and bringing a
 * saved folder back. Path, folder, file list, index and answer are shared state on the processor,
 * and the tests check that they stay in step after a load, a failure or a clear. Working capture
 * files are written where a load must succeed, empty ones where names are enough. The last tests
 * cover pedal captures and the gain setting that two chains share.
 */
#include "engine/rig/FullRigChoices.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace capture_files_test
{
using vorn::VornProcessor;

namespace
{
/** One processor for the suite (building one takes a second); every test starts it from no
    amp capture, no folder, no answer and none of the properties these tests touch. Each test has
    its own user data root, so the full-rig store starts empty. */
class CaptureFilesTest : public ::testing::Test
{
protected:
    // The scope comes first so that the processor is built while the suite's own user data root is
    // in place; TearDownTestSuite deletes the two in reverse order.
    static void SetUpTestSuite()
    {
        suiteUser = new UserDirScope();
        processor = new VornProcessor (false);
    }
    static void TearDownTestSuite()
    {
        delete processor;
        delete suiteUser;
    }
    // The processor outlives each test, so what the last one left behind is undone here.
    // clearAmpCapture leaves the amp model alone, hence setAmpModel at the end. The taper exists
    // both as a state property and as a value in each of the two chains, so the property is
    // removed and both values are zeroed.
    void SetUp() override
    {
        p.clearAmpCapture();
        p.keepCaptureFolder = false;
        p.lastLoadError = {};
        p.pedalCaptureFiles = {};
        for (const char* id : { "capTaper", "rigEdited", "pcapLite" })
            p.apvts.state.removeProperty (id, nullptr);
        p.capTaper = 0.0f;
        p.chainB->capTaper = 0.0f;
        setAmpModel (0);
    }

    // Host values run from 0 to 1, so the model number is converted through the parameter's own
    // range. ampModel does the reverse and rounds, as the conversion can land just beside a whole
    // number.
    void setAmpModel (int m)
    {
        auto* model = p.apvts.getParameter ("ampModel");
        model->setValueNotifyingHost (model->convertTo0to1 ((float) m));
    }
    int ampModel() const
    {
        auto* model = p.apvts.getParameter ("ampModel");
        return juce::roundToInt (model->convertFrom0to1 (model->getValue()));
    }

    /** A small working capture at `path` below the test folder; gearType null writes no metadata. */
    juce::File capture (const juce::String& path, const char* gearType = nullptr) const
    {
        return writeCapture (dir().getChildFile (path), gearType);
    }
    // Copies the wavenet test model without its metadata, so a capture declares a gear type only
    // when one is passed in. Copies without a gear type all have the same size, which the full-rig
    // test needs, since answers go by name and size. The file is returned so that calls can sit
    // inside tables of cases.
    static juce::File writeCapture (const juce::File& f, const char* gearType = nullptr)
    {
        std::ifstream in (juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam").getFullPathName().toStdString());
        auto json = nlohmann::json::parse (in);
        json.erase ("metadata");
        if (gearType != nullptr)
            json["metadata"] = { { "gear_type", gearType } };
        f.getParentDirectory().createDirectory();
        f.replaceWithText (juce::String::fromUTF8 (json.dump().c_str()));
        return f;
    }
    juce::File dir() const { return user.root.getChildFile ("files"); }
    juce::File home() const { return user.root.getChildFile ("home"); }

    static juce::StringArray relative (const juce::Array<juce::File>& files, const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (folder));
        return names;
    }

    static inline UserDirScope* suiteUser = nullptr;
    static inline VornProcessor* processor = nullptr;
    // Bound anew for each test: gtest constructs the fixture after SetUpTestSuite has run, so
    // processor already points to the object by then.
    VornProcessor& p = *processor;
    UserDirScope user;
};
} // namespace

TEST_F (CaptureFilesTest, ScanListsCapturesByNaturalOrderOfTheirRelativePaths)
{
    const auto folder = dir().getChildFile ("caps");
    // All five files get working capture content, so notes.txt can be left out only because of its
    // name. A plain character order would put b10 before b9; the expected list has b9 first.
    for (const char* name : { "b10.nam", "b9.nam", ".hidden.nam", "sub/a.nam", "notes.txt" })
        capture ("caps/" + juce::String (name));

    EXPECT_EQ (relative (VornProcessor::scanCaptureFolder (folder), folder).joinIntoString ("|"), "b9.nam|b10.nam|sub/a.nam");
    EXPECT_TRUE (VornProcessor::scanCaptureFolder (folder.getChildFile ("b9.nam")).isEmpty());
    EXPECT_TRUE (VornProcessor::scanCaptureFolder (folder.getChildFile ("gone")).isEmpty());
}

TEST_F (CaptureFilesTest, ScanKeepsTheFirstCapturesInOrderWhenAFolderHoldsTooMany)
{
    // A folder one over the bound: the scan still sorts them all, then keeps the first ones.
    const auto folder = dir().getChildFile ("many");
    folder.createDirectory();
    // The numbers count down from one past the bound, so the files are created in the reverse of
    // the expected order. Empty files will do, as the scan lists them too.
    for (int i = VornProcessor::kMaxFolderCaptures + 1; i >= 1; --i)
        folder.getChildFile ("c" + juce::String (i) + ".nam").create();
    bool cut = false;
    const auto files = VornProcessor::scanCaptureFolder (folder, &cut);
    EXPECT_TRUE (cut);
    ASSERT_EQ (files.size(), VornProcessor::kMaxFolderCaptures);
    EXPECT_EQ (files.getFirst().getFileName(), "c1.nam");
    EXPECT_EQ (files.getLast().getFileName(), "c" + juce::String (VornProcessor::kMaxFolderCaptures) + ".nam");

    folder.getChildFile ("c1.nam").deleteFile();
    // Exactly the bound is left now, which is not too many. The flag is still true from the first
    // call, so the scan has to write false itself.
    EXPECT_EQ (VornProcessor::scanCaptureFolder (folder, &cut).size(), VornProcessor::kMaxFolderCaptures);
    EXPECT_FALSE (cut);
}

TEST_F (CaptureFilesTest, FolderIndexFollowsTheLoadedCapture)
{
    const auto folder = dir().getChildFile ("caps");
    for (const char* name : { "b10.nam", "b9.nam", "sub/a.nam" })
        capture ("caps/" + juce::String (name));
    const auto outside = capture ("elsewhere/x.nam");

    // As the amp page sets the folder up: the third file of the list keeps the folder.
    p.captureFolder = folder.getFullPathName();
    p.captureFolderFiles = VornProcessor::scanCaptureFolder (folder);
    ASSERT_EQ (p.captureFolderFiles.size(), 3);
    // An empty string means success. The index is not set by hand: the load looks the file up in
    // the list b9, b10, sub/a and finds it at 2.
    EXPECT_EQ (p.loadAmpCapture (p.captureFolderFiles[2], true), "");
    EXPECT_EQ (p.captureFolderIndex, 2);
    EXPECT_EQ (p.captureFolder, folder.getFullPathName());
    EXPECT_EQ (p.ampCapturePath, folder.getChildFile ("sub/a.nam").getFullPathName());
    EXPECT_EQ (ampModel(), 3);

    // Paths compare ignoring case.
    EXPECT_EQ (p.finishAmpCaptureLoad (juce::File (p.captureFolderFiles[0].getFullPathName().toUpperCase()), "", false), "");
    EXPECT_EQ (p.captureFolderIndex, 0);

    // A failed load changes nothing but the message.
    const auto notCapture = dir().getChildFile ("notes.txt");
    notCapture.replaceWithText ("x");
    const auto path = p.ampCapturePath;
    EXPECT_NE (p.loadAmpCapture (notCapture, true), "");
    EXPECT_EQ (p.lastLoadError, "That isn't a .nam capture file.");
    EXPECT_EQ (p.ampCapturePath, path);
    EXPECT_EQ (p.captureFolderIndex, 0);

    // A capture from elsewhere forgets folder, list and index.
    EXPECT_EQ (p.loadAmpCapture (outside, true), "");
    EXPECT_EQ (p.lastLoadError, "");
    EXPECT_EQ (p.captureFolder, "");
    EXPECT_TRUE (p.captureFolderFiles.isEmpty());
    EXPECT_EQ (p.captureFolderIndex, -1);
    EXPECT_EQ (p.ampCapturePath, outside.getFullPathName());

    // Clearing forgets the capture and its answer but leaves the amp model.
    p.fullRigAnswer = 1;
    p.clearAmpCapture();
    EXPECT_FALSE (p.frontSlots[VornProcessor::captureAmpSlot].loaded);
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (p.fullRigAnswer, -1);
    EXPECT_EQ (ampModel(), 3);
}

TEST_F (CaptureFilesTest, FullRigAnswersBelongToGuessedCapturesByNameAndSize)
{
    // This file carries no metadata, so the full-rig flag checked below is a guess and not
    // something the capture declares.
    const auto guessed = capture ("one/Plexi Amp+Cab.nam");
    ASSERT_EQ (p.loadAmpCapture (guessed, true), "");
    ASSERT_TRUE (p.frontSlots[VornProcessor::captureAmpSlot].fullRigGuessed);
    EXPECT_EQ (p.fullRigAnswer, -1);
    p.setFullRigGuessChoice (true);
    EXPECT_EQ (p.fullRigAnswer, 1);
    EXPECT_EQ (vorn::FullRigChoices::answerFor (VornProcessor::fullRigChoiceKey (guessed)), true);

    const auto declared = capture ("four/Plexi Amp+Cab.nam", "amp_cab");
    // Puts an answer for the declared capture into the store by hand. Loading that capture must
    // still give -1, which shows that a stored answer is ignored when there was nothing to guess.
    vorn::FullRigChoices::store (VornProcessor::fullRigChoiceKey (declared), true);

    const struct { juce::File file; int answer; } cases[] = {
        { capture ("two/Plexi Amp+Cab.nam"), 1 },      // same name and size: the same answer
        { capture ("three/Plexi Amp+Cab 2.nam"), -1 },  // renamed: no answer
        { declared, -1 },                                // declared a full rig: no question to answer
        { guessed, 1 },
    };
    for (const auto& c : cases)
    {
        // Clearing sets the answer to -1, so a 1 after the load must have come from the store and
        // cannot be left over from the previous case.
        p.clearAmpCapture();
        ASSERT_EQ (p.loadAmpCapture (c.file, true), "");
        EXPECT_EQ (p.fullRigAnswer, c.answer) << c.file.getFullPathName();
    }

    // An answer for a declared capture is kept in memory only.
    ASSERT_EQ (p.loadAmpCapture (declared, true), "");
    p.setFullRigGuessChoice (false);
    EXPECT_EQ (p.fullRigAnswer, 0);
    EXPECT_EQ (vorn::FullRigChoices::answerFor (VornProcessor::fullRigChoiceKey (declared)), true);
}

TEST_F (CaptureFilesTest, AnAnswerWithoutACaptureIsNotStored)
{
    // SetUp has cleared the capture, so there is no file to make a key from: the answer stays in
    // memory and no store file is created.
    p.setFullRigGuessChoice (true);
    EXPECT_EQ (p.fullRigAnswer, 1);
    EXPECT_FALSE (vorn::FullRigChoices::file().exists());
}

TEST_F (CaptureFilesTest, AuditionRestoreBringsTheRigsCaptureBack)
{
    const auto folder = dir().getChildFile ("caps");
    for (const char* name : { "b9.nam", "b10.nam", "c.nam" })
        capture ("caps/" + juce::String (name));
    p.captureFolder = folder.getFullPathName();
    p.captureFolderFiles = VornProcessor::scanCaptureFolder (folder);
    ASSERT_EQ (p.loadAmpCapture (folder.getChildFile ("b10.nam"), true), "");
    p.apvts.state.setProperty ("capTaper", 2.0, nullptr);
    p.apvts.state.setProperty ("rigEdited", true, nullptr);
    p.fullRigAnswer = 0;
    const auto snapshot = p.snapshotAmpCaptureState();
    EXPECT_TRUE (snapshot.valid);
    EXPECT_EQ (snapshot.captureFolderIndex, 1);

    // The browser auditions another capture and the player touches the rig meanwhile.
    ASSERT_EQ (p.loadAmpCapture (capture ("browse/other.nam"), true), "");
    p.useModernCaptureGain();
    // The property is removed and the values of both chains are zeroed, so the 2.0 read back later
    // in three places can come only from the snapshot.
    p.apvts.state.removeProperty ("capTaper", nullptr);
    p.capTaper = 0.0f;
    p.chainB->capTaper = 0.0f;
    p.apvts.state.setProperty ("rigEdited", false, nullptr);
    setAmpModel (1);

    // Loading has two steps here: prepareLoad builds a Prepared value from the file, and
    // restoreAmpCaptureState commits it. The value is moved in, so it must not be used again
    // afterwards.
    auto prepared = p.frontSlots[VornProcessor::captureAmpSlot].prepareLoad (folder.getChildFile ("b10.nam"));
    EXPECT_EQ (p.restoreAmpCaptureState (snapshot, std::move (prepared)), "");
    EXPECT_EQ (p.ampCapturePath, folder.getChildFile ("b10.nam").getFullPathName());
    EXPECT_EQ (p.frontSlots[VornProcessor::captureAmpSlot].getInfo().path, p.ampCapturePath);
    EXPECT_EQ (ampModel(), 3);
    EXPECT_EQ ((double) p.apvts.state.getProperty ("capTaper"), 2.0);
    EXPECT_EQ (p.capTaper.load(), 2.0f);
    EXPECT_EQ (p.chainB->capTaper.load(), 2.0f);
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("rigEdited"));
    EXPECT_EQ (p.captureFolder, folder.getFullPathName());
    EXPECT_EQ (p.captureFolderFiles.size(), 3);
    EXPECT_EQ (p.captureFolderIndex, 1);
    EXPECT_EQ (p.fullRigAnswer, 0);
    EXPECT_FALSE (p.keepCaptureFolder);

    // A capture that no longer commits leaves the rig without one, the rest restored.
    setAmpModel (2);
    // A Prepared that carries just an error plays the part of a file gone bad since the snapshot.
    // The error is handed back as the result, and the amp model still returns to 3 although no
    // capture is loaded.
    vorn::NamSlot::Prepared failed;
    failed.error = "This .nam file is damaged (not valid JSON).";
    EXPECT_EQ (p.restoreAmpCaptureState (snapshot, std::move (failed)), "This .nam file is damaged (not valid JSON).");
    EXPECT_FALSE (p.frontSlots[VornProcessor::captureAmpSlot].loaded);
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (ampModel(), 3);
    EXPECT_EQ (p.captureFolder, "");   // nothing loaded is in the folder any more

    // A snapshot that was never taken changes nothing.
    EXPECT_EQ (p.restoreAmpCaptureState ({}, {}), "");
    EXPECT_EQ (ampModel(), 3);
}

TEST_F (CaptureFilesTest, AuditionRestoreWithoutACaptureRemovesWhatWasAbsent)
{
    setAmpModel (1);
    // Taken with no capture and neither property present. The two has flags record that absence,
    // so the restore can remove a property instead of leaving a zero or false behind.
    const auto snapshot = p.snapshotAmpCaptureState();
    EXPECT_EQ (snapshot.capturePath, "");
    EXPECT_FALSE (snapshot.hasCapTaper);
    EXPECT_FALSE (snapshot.hasRigEdited);

    ASSERT_EQ (p.loadAmpCapture (capture ("browse/other.nam"), true), "");
    p.useModernCaptureGain();
    p.apvts.state.setProperty ("rigEdited", true, nullptr);
    p.fullRigAnswer = 1;

    EXPECT_EQ (p.restoreAmpCaptureState (snapshot, {}), "");
    EXPECT_FALSE (p.frontSlots[VornProcessor::captureAmpSlot].loaded);
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (ampModel(), 1);
    EXPECT_FALSE (p.apvts.state.hasProperty ("capTaper"));
    EXPECT_FALSE (p.apvts.state.hasProperty ("rigEdited"));
    EXPECT_EQ (p.capTaper.load(), 0.0f);
    EXPECT_EQ (p.chainB->capTaper.load(), 0.0f);
    EXPECT_EQ (p.fullRigAnswer, -1);
}

TEST_F (CaptureFilesTest, RestoredFolderMustBeAnAbsoluteBoundedFolderHoldingTheCapture)
{
    // HOME is the test's own folder, so "~" paths stay inside it; within its bounds, so only its
    // breadth keeps it from being walked.
    const auto caps = home().getChildFile ("caps");
    for (const char* name : { "caps/b9.nam", "caps/b10.nam", "caps/sub/a.nam", "other/x.nam" })
        writeCapture (home().getChildFile (name));
    const auto deep = capture ("deep/a/b/c/x.nam");
    // Beyond the walk's bounds: a fifth level, and more than 5000 entries.
    const auto deeper = capture ("deeper/x.nam").getParentDirectory();
    // Counting the top folder itself, d is the fifth level. It is empty and x.nam lies at the top,
    // so the refusal comes from the depth alone and not from a capture that cannot be found.
    deeper.getChildFile ("a/b/c/d").createDirectory();
    const auto full = capture ("full/in.nam").getParentDirectory();
    // Files without the .nam ending still count: the limit bounds the entries walked, not the
    // number of captures.
    for (int i = 0; i < 5000; ++i)
        full.getChildFile ("f" + juce::String (i)).create();

    // The scan of caps gives b9, b10, sub/a, hence the indices 1 and 2 below; -1 marks a folder
    // that is refused.
    const struct { juce::File loaded; juce::String folder; int index; } cases[] = {
        { caps.getChildFile ("sub/a.nam"), "~/caps", 2 },             // the index is found again, not taken
        { caps.getChildFile ("sub/a.nam"), caps.getFullPathName(), 2 },
        { caps.getChildFile ("b10.nam"), caps.getFullPathName() + "/", 1 },
        { deep, dir().getChildFile ("deep").getFullPathName(), 0 },   // four levels are walked
        { caps.getChildFile ("sub/a.nam"), "caps", -1 },              // relative
        { caps.getChildFile ("sub/a.nam"), "~/other", -1 },           // no longer holds the capture
        { caps.getChildFile ("sub/a.nam"), "", -1 },
        { caps.getChildFile ("sub/a.nam"), "~/gone", -1 },
        { caps.getChildFile ("sub/a.nam"), "~", -1 },                 // the home folder: too broad
        { caps.getChildFile ("sub/a.nam"), "/", -1 },                 // the whole disk
        { deeper.getChildFile ("x.nam"), deeper.getFullPathName(), -1 },   // a fifth level: cut short
        { full.getChildFile ("in.nam"), full.getFullPathName(), -1 },      // 5001 entries: cut short
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ (p.loadAmpCapture (c.loaded, true), "") << c.loaded.getFullPathName();
        // The 7 lies beyond the end of each accepted folder's list, so the right index can only be
        // found by looking up the loaded capture.
        p.restoreCaptureFolder (c.folder, 7);
        EXPECT_EQ (p.captureFolderIndex, c.index) << c.folder;
        // Folder, list and index go together: a refused folder leaves none of the three behind.
        EXPECT_EQ (p.captureFolder.isEmpty(), c.index < 0) << c.folder;
        EXPECT_EQ (p.captureFolderFiles.isEmpty(), c.index < 0) << c.folder;
        EXPECT_EQ (p.ampCapturePath, c.loaded.getFullPathName()) << c.folder;   // the capture plays on
    }

    // No capture, no folder.
    p.clearAmpCapture();
    p.restoreCaptureFolder (caps.getFullPathName(), 0);
    EXPECT_EQ (p.captureFolder, "");
}

TEST_F (CaptureFilesTest, PedalCaptureServices)
{
    // A slot counts as lite when its digit occurs anywhere in the text: 023 and x2y contain a 2,
    // 013 does not.
    const struct { const char* text; bool lite; } cases[] = { { "2", true }, { "023", true }, { "x2y", true }, { "013", false } };
    for (const auto& c : cases)
    {
        p.apvts.state.setProperty ("pcapLite", c.text, nullptr);
        EXPECT_EQ (p.pedalCaptureLite (2), c.lite) << c.text;
    }
    p.apvts.state.removeProperty ("pcapLite", nullptr);
    EXPECT_FALSE (p.pedalCaptureLite (2));

    const auto folder = dir().getChildFile ("pedals");
    // Siblings come from the capture's own folder, so sub/c.nam stays out. The ending matches in
    // either case, so A.NAM is in.
    for (const char* name : { "b10.nam", "b9.nam", "A.NAM", "sub/c.nam", "notes.txt" })
    {
        folder.getChildFile (name).getParentDirectory().createDirectory();
        folder.getChildFile (name).create();
    }
    EXPECT_TRUE (p.pedalCaptureSiblings (1).isEmpty());
    p.pedalCaptureFiles[1] = folder.getChildFile ("b9.nam");
    EXPECT_EQ (relative (p.pedalCaptureSiblings (1), folder).joinIntoString ("|"), "A.NAM|b9.nam|b10.nam");
    EXPECT_TRUE (p.pedalCaptureSiblings (0).isEmpty());
    EXPECT_TRUE (p.pedalCaptureSiblings (4).isEmpty());
    // A negative index has to be caught before pedalCaptureFiles is read with it.
    EXPECT_TRUE (p.pedalCaptureSiblings (-1).isEmpty());
}

TEST_F (CaptureFilesTest, ModernCaptureGainFromChainBSetsChainA)
{
    // Chain B's own tree gets a different value first. The call on chain B must write 2.0 to chain
    // A's tree and to the value in both chains, while the 1.0 in its own tree stays and chain A is
    // not marked as edited.
    p.chainB->apvts.state.setProperty ("capTaper", 1.0, nullptr);
    p.chainB->useModernCaptureGain();
    EXPECT_EQ ((double) p.apvts.state.getProperty ("capTaper"), 2.0);
    EXPECT_EQ ((double) p.chainB->apvts.state.getProperty ("capTaper"), 1.0);
    EXPECT_EQ (p.capTaper.load(), 2.0f);
    EXPECT_EQ (p.chainB->capTaper.load(), 2.0f);
    EXPECT_FALSE (p.apvts.state.hasProperty ("rigEdited"));
}
} // namespace capture_files_test
