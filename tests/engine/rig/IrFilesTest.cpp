/*
 * Loads impulse responses from real files into a processor: two mics on cabinet A, two on cabinet
 * B, and the reverb. A load returns an error text that is empty on success and is also left in
 * lastLoadError; a refused file leaves the stored path and the IR in use alone. Other tests follow
 * the user's IRs into a stash and back while a built-in cabinet stands in. Pipes with a .wav name
 * check that no load hangs on something that is not a regular file. The tests share one processor,
 * so each sets up the paths, flags and switches it depends on.
 */
#include "engine/rig/IrFiles.h"
#include "platform/PrivateTemp.h"
#include "store/ContentFolders.h"
#include "support/CabSimTestSupport.h"
#include "support/FifoFile.h"
#include "support/ProcessorTestSupport.h"
#include "support/SignalSupport.h"

#include "VornArt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace ir_files_test
{
using cabtest::TempDir;
using vorn::IrFiles;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;

/** The text of the newest event in the processor's in-memory log. */
juce::String lastEvent (VornProcessor& p)
{
    // The log is shared under this lock, and the text is copied out before the lock is released.
    // An empty log, or an entry without the "|EVENT " mark, gives an empty string.
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    return p.eventLog.isEmpty() ? juce::String() : p.eventLog[p.eventLog.size() - 1].fromFirstOccurrenceOf ("|EVENT ", false, false);
}

float normalised (VornProcessor& p, const char* id) { return p.apvts.getParameter (id)->getValue(); }
void setNormalised (VornProcessor& p, const char* id, float v) { p.apvts.getParameter (id)->setValueNotifyingHost (v); }
// The parameter's own value, where slAlgo reads as 4.0; normalised() above gives the same setting
// on the 0 to 1 scale.
float plain (VornProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// setSwitches and switches both go by position in this list. Its length must match the five values
// of their arrays, since the loops run over the array and index this list without a check.
const char* const kStashedIds[] = { "cabStereo", "mic1On", "mic2On", "mic1IrOn", "mic2IrOn" };

/** Sets the five stashed switches to a pattern (0 or 1 each). */
void setSwitches (VornProcessor& p, const std::array<float, 5>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        setNormalised (p, kStashedIds[i], values[i]);
}

std::array<float, 5> switches (VornProcessor& p)
{
    // A switch reads back as exactly 0 or 1, which lets the tests compare whole arrays with ==.
    std::array<float, 5> v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = normalised (p, kStashedIds[i]);
    return v;
}
} // namespace

TEST (IrFiles, CabALoadsAndClearsAreLoggedAndAFailedLoadKeepsThePath)
{
    TempDir tmp;
    const auto first = tmp.wav ("first.wav", cabtest::shortIr (480, 1), kRate);
    const auto second = tmp.wav ("second.wav", cabtest::shortIr (480, 2), kRate);
    const auto text = tmp.dir.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    // Named .wav so that it passes the name check and has to be refused for not being a regular
    // file.
    FifoFile pipe (tmp.dir.getChildFile ("pipe.wav"));
    ASSERT_TRUE (pipe.made);

    auto& p = sharedProcessor();
    keepEventsInMemory (p);

    // Both mics load a good file first; the three refusals after that then have a path and an IR
    // to leave alone. The mic index counts from 0 and the log text from 1.
    const struct
    {
        int mic;
        juce::File file;
        const char* event;
        const char* message;
    } cases[] = {
        { 1, second, "IR load mic 2: second.wav ok", "" },
        { 0, first, "IR load mic 1: first.wav ok", "" },
        { 1, text, "IR load mic 2: notes.txt ERROR IRs must be .wav files.", "IRs must be .wav files." },
        { 0, pipe.file, "IR load mic 1: pipe.wav ERROR IR file not found.", "IR file not found." },
        { 1, tmp.dir.getChildFile ("gone.wav"), "IR load mic 2: gone.wav ERROR IR file not found.", "IR file not found." },
    };
    // Starts empty for both mics and is compared as a whole from the first row on, so that row
    // also needs mic 1 to have no path yet.
    std::array<juce::String, 2> expectedPaths;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.event);
        // Lowered before each load so that the checks below show this load raised them. A refused
        // file raises them too, on both chains.
        p.reprepareRequest = false;
        p.chainB->reprepareRequest = false;
        p.matchReset = false;

        EXPECT_EQ (p.loadIr (c.mic, c.file), c.message);
        if (juce::String (c.message).isEmpty())
            expectedPaths[(size_t) c.mic] = c.file.getFullPathName();

        EXPECT_EQ (lastEvent (p), c.event);
        EXPECT_EQ (p.lastLoadError, c.message);
        EXPECT_EQ (p.irPaths, expectedPaths);
        EXPECT_TRUE (p.cabA.hasUserIr[(size_t) c.mic].load()); // the cabinet keeps playing its last good IR
        EXPECT_TRUE (p.reprepareRequest.load());
        EXPECT_TRUE (p.chainB->reprepareRequest.load());
        EXPECT_TRUE (p.matchReset.load());
    }
    // A reader that opened the pipe would wait for a writer that never comes; nobody may be left
    // waiting there.
    EXPECT_FALSE (pipe.someoneBlocked());

    // Only mic 1 goes back to the built-in cabinet; the path of mic 2 must survive.
    p.clearIr (0);
    EXPECT_EQ (lastEvent (p), "IR clear mic 1 (built-in cab)");
    EXPECT_TRUE (p.irPaths[0].isEmpty());
    EXPECT_FALSE (p.cabA.hasUserIr[0].load());
    EXPECT_EQ (p.irPaths[1], second.getFullPathName());
}

TEST (IrFiles, CabBLoadsPickTheirMicFromTheIndex)
{
    TempDir tmp;
    const auto ir = tmp.wav ("b.wav", cabtest::shortIr (480, 3), kRate);
    const auto text = tmp.dir.getChildFile ("b.txt");
    text.replaceWithText ("not audio");

    auto& p = sharedProcessor();
    keepEventsInMemory (p);

    // The index is held to the two mics there are: 5 lands on the second and -1 on the first. The
    // log names the mic that was really used.
    const struct
    {
        int mic;
        int cabMic;
    } cases[] = { { 5, 1 }, { -1, 0 }, { 0, 0 }, { 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mic);
        // Both mics are emptied so that the checks on the other mic mean something; the row before
        // may have used it.
        p.clearIrB (0);
        p.clearIrB (1);
        const auto number = juce::String (c.cabMic + 1);
        // Cabinet B keeps its two paths in separate strings. These are references to the
        // processor's own members, so they show what each later call does to them.
        auto& path = c.cabMic == 0 ? p.irBPath : p.irB2Path;
        const auto& other = c.cabMic == 0 ? p.irB2Path : p.irBPath;

        p.matchReset = false;
        EXPECT_EQ (p.loadIrB (ir, c.mic), "");
        EXPECT_EQ (lastEvent (p), "CAB B IR load mic " + number + ": b.wav ok");
        EXPECT_EQ (path, ir.getFullPathName());
        EXPECT_TRUE (other.isEmpty());
        EXPECT_TRUE (p.cabB.cab.hasUserIr[(size_t) c.cabMic].load());
        EXPECT_FALSE (p.cabB.cab.hasUserIr[(size_t) (1 - c.cabMic)].load());
        EXPECT_TRUE (p.matchReset.load());

        // A refused file through the same index: the error is logged for the same mic, and the
        // path of the good file stays.
        EXPECT_EQ (p.loadIrB (text, c.mic), "IRs must be .wav files.");
        EXPECT_EQ (lastEvent (p), "CAB B IR load mic " + number + ": b.txt ERROR IRs must be .wav files.");
        EXPECT_EQ (p.lastLoadError, "IRs must be .wav files.");
        EXPECT_EQ (path, ir.getFullPathName());

        // Given the raw index again, so clearing must limit it just as loading does; with 5 it has
        // to reach the second mic.
        p.clearIrB (c.mic);
        EXPECT_TRUE (path.isEmpty());
        EXPECT_FALSE (p.cabB.cab.hasUserIr[(size_t) c.cabMic].load());
    }
}

TEST (IrFiles, BuiltInAndFactoryIrsAreToldFromTheUsersOwn)
{
    // Only the text of the path counts. It is built in when the folder directly around the file is
    // named VORN-builtin, or when the file's own name starts with VORN Bass 8x10, both with exact
    // case. A folder one level further up, a longer folder name or a folder called VORN Bass 8x10
    // is not enough. An empty path means no user IR and counts as built in.
    const struct
    {
        const char* path;
        bool builtIn;
    } paths[] = {
        { "", true },
        { "/somewhere/deep/VORN-builtin/anything.wav", true },
        { "/VORN-builtin/x.wav", true },
        { "/home/me/IRs/VORN Bass 8x10 Closed.wav", true },
        { "VORN Bass 8x10 Open.wav", true },
        { "/tmp/vorn-builtin/Other.wav", false },
        { "/tmp/VORN-builtin-old/Other.wav", false },
        { "/tmp/VORN-builtin/sub/Other.wav", false },
        { "/home/me/IRs/vorn bass 8x10 Closed.wav", false },
        { "/home/me/VORN Bass 8x10/Other.wav", false },
    };
    for (const auto& c : paths)
        EXPECT_EQ (VornProcessor::isBuiltInCabIr (c.path), c.builtIn) << c.path;

    // The default cabinet's own folder and the tests' stand-in factory folder count as factory.
    TempDir fallback;
    // A global that other tests read too, put back on the last line. The only ASSERT comes before
    // the first change, so an early return cannot leave it altered.
    const auto saved = vorn::ContentFolders::fallbackForTests;
    const auto builtIn = vorn::platform::privateTempSubDir ("VORN-builtin");
    ASSERT_NE (builtIn, juce::File());

    vorn::ContentFolders::fallbackForTests = juce::File();
    EXPECT_TRUE (IrFiles::isFactoryIrFile (builtIn.getChildFile ("cab.wav")));
    EXPECT_FALSE (IrFiles::isFactoryIrFile (fallback.dir.getChildFile ("irs").getChildFile ("a.wav")));

    vorn::ContentFolders::fallbackForTests = fallback.dir;
    // Files deeper inside "irs" count as well; its neighbour "captures" in the same factory folder
    // does not.
    EXPECT_TRUE (IrFiles::isFactoryIrFile (fallback.dir.getChildFile ("irs").getChildFile ("sub").getChildFile ("a.wav")));
    EXPECT_FALSE (IrFiles::isFactoryIrFile (fallback.dir.getChildFile ("captures").getChildFile ("a.wav")));
    EXPECT_FALSE (IrFiles::isFactoryIrFile (juce::File ("/home/me/a.wav")));
    vorn::ContentFolders::fallbackForTests = saved;
}

TEST (IrFiles, StashKeepsTheUserIrsAndRestorePutsThemBack)
{
    TempDir tmp;
    const auto user = tmp.wav ("mine.wav", cabtest::shortIr (480, 4), kRate);
    // A temporary file like the user's, but its name makes it count as a built-in cabinet.
    const auto standIn = tmp.wav ("VORN Bass 8x10 Closed.wav", cabtest::shortIr (480, 5), kRate);

    auto& p = sharedProcessor();
    const std::array<float, 5> userSwitches { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f };

    // Built-in cabinet on both mics: nothing to keep.
    p.stashUserIrs();
    EXPECT_FALSE (p.restoreUserIrs());

    ASSERT_EQ (p.loadIr (1, user), "");
    setSwitches (p, userSwitches);
    p.stashUserIrs();
    // Mic 1 had no user IR, so its entry stays empty, which on restore means clearing that mic.
    EXPECT_EQ (p.stashedIrPaths[0], "");
    EXPECT_EQ (p.stashedIrPaths[1], user.getFullPathName());

    // A built-in cabinet stands in: another stash finds only built-in IRs and keeps the first.
    ASSERT_EQ (p.loadIr (0, standIn), "");
    p.clearIr (1);
    setSwitches (p, { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f });
    // If this call overwrote the stash with what is loaded now, the path to the user's IR would be
    // lost while the built-in cabinet plays.
    p.stashUserIrs();
    EXPECT_EQ (p.stashedIrPaths[1], user.getFullPathName());

    EXPECT_TRUE (p.restoreUserIrs());
    EXPECT_EQ (p.irPaths[0], "");
    EXPECT_FALSE (p.cabA.hasUserIr[0].load());
    EXPECT_EQ (p.irPaths[1], user.getFullPathName());
    EXPECT_TRUE (p.cabA.hasUserIr[1].load());
    EXPECT_EQ (switches (p), userSwitches);
    EXPECT_EQ (p.stashedIrPaths[0], "");
    EXPECT_EQ (p.stashedIrPaths[1], "");
    EXPECT_FALSE (p.restoreUserIrs()); // the stash went back once
}

TEST (IrFiles, DefaultCabIsWrittenPrivatelyLoadedAndSwitchedOn)
{
    TempDir tmp;
    const auto user = tmp.wav ("mine.wav", cabtest::shortIr (480, 4), kRate);
    auto& p = sharedProcessor();
    keepEventsInMemory (p);
    ASSERT_EQ (p.loadIr (0, user), "");
    // All off, so the five ones expected after the load can only come from the load itself.
    setSwitches (p, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });

    // A copy left with other bytes of the right size is written again.
    const auto folder = vorn::platform::privateTempSubDir ("VORN-builtin");
    const auto left = folder.getChildFile ("VORN 4x12 Left.wav");
    const auto right = folder.getChildFile ("Emerald 4x12 06 - Kill Dill (Harrowick, CC0).wav");
    juce::MemoryBlock same (VornArt::defcab_left_wav, (size_t) VornArt::defcab_left_wavSize);
    // The xor is sure to change the byte and leaves the length alone, so a check of the size would
    // take this copy for a good one. Only comparing the contents finds it.
    static_cast<char*> (same.getData())[100] ^= 0x55;
    ASSERT_TRUE (left.replaceWithData (same.getData(), same.getSize()));

    EXPECT_TRUE (p.loadDefaultCab (true));
    EXPECT_EQ (p.irPaths[0], left.getFullPathName());
    EXPECT_EQ (p.irPaths[1], right.getFullPathName());
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (left, VornArt::defcab_left_wav, (size_t) VornArt::defcab_left_wavSize));
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (right, VornArt::defcab_right_wav, (size_t) VornArt::defcab_right_wavSize));
    // The default cabinet's path must count as built in, or a later stash would keep it as if it
    // were the user's own.
    EXPECT_TRUE (VornProcessor::isBuiltInCabIr (p.irPaths[0]));
    EXPECT_EQ (switches (p), (std::array<float, 5> { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }));
    EXPECT_EQ (p.stashedIrPaths[0], user.getFullPathName()); // kept for a later restore
    EXPECT_TRUE (p.reprepareRequest.load());

    // Copies that hold the right bytes are used as they are, not written again.
    const auto leftId = left.getFileIdentifier(), rightId = right.getFileIdentifier();
    EXPECT_TRUE (p.loadDefaultCab (false));
    EXPECT_EQ (left.getFileIdentifier(), leftId);
    EXPECT_EQ (right.getFileIdentifier(), rightId);
}

TEST (IrFiles, RestoreClearsAMicWhoseStashedFileIsNoLongerAFile)
{
    TempDir tmp;
    auto& p = sharedProcessor();
    const std::array<float, 5> userSwitches { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };

    // What can take the place of the stashed file on mic 1 before the restore.
    enum Replacement { deleted, folder, pipe };
    // Each round loads two good files, stashes them, puts something else in the place of the first
    // and restores. The second mic shows that one lost file does not cost the user the other IR or
    // the switches.
    for (auto replacement : { deleted, folder, pipe })
    {
        SCOPED_TRACE ((int) replacement);
        const auto vanishing = tmp.wav ("vanishing.wav", cabtest::shortIr (480, 6), kRate);
        const auto staying = tmp.wav ("staying.wav", cabtest::shortIr (480, 7), kRate);
        ASSERT_EQ (p.loadIr (0, vanishing), "");
        ASSERT_EQ (p.loadIr (1, staying), "");
        setSwitches (p, userSwitches);
        p.stashUserIrs();
        // The exact opposite of userSwitches, so that each of the five has to be put back.
        setSwitches (p, { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f });

        // The name must be free first: neither a folder nor a pipe can be made where the WAV still
        // stands.
        ASSERT_TRUE (vanishing.deleteFile());
        std::unique_ptr<FifoFile> fifo;
        if (replacement == folder)
        {
            ASSERT_TRUE (vanishing.createDirectory());
        }
        if (replacement == pipe)
        {
            fifo = std::make_unique<FifoFile> (vanishing);
            ASSERT_TRUE (fifo->made);
        }

        // Still true with one file gone, because there was a stash and the rest of it went back.
        EXPECT_TRUE (p.restoreUserIrs());
        EXPECT_EQ (p.irPaths[0], "");
        EXPECT_FALSE (p.cabA.hasUserIr[0].load());
        EXPECT_EQ (p.irPaths[1], staying.getFullPathName());
        EXPECT_EQ (switches (p), userSwitches);
        if (fifo != nullptr)
        {
            EXPECT_FALSE (fifo->someoneBlocked());
        }

        // The pipe's owner goes before its path is removed. The recursive delete copes with a
        // folder as well as a pipe and frees the name for the next round's WAV.
        fifo.reset();
        vanishing.deleteRecursively();
    }
}

TEST (IrFiles, ReverbIrChecksTheFileBeforeEitherEngineGetsIt)
{
    TempDir tmp;
    // 960000 samples at 48 kHz are exactly 20 seconds, the longest IR accepted. The file with one
    // sample more is refused.
    const auto ok = tmp.wav ("hall.wav", cabtest::shortIr (960000, 8), kRate);
    const auto stereo = tmp.wav ("wide.wav", { cabtest::shortIr (4800, 9), cabtest::shortIr (4800, 10) }, kRate);
    // Seven samples are too few and are reported as an empty IR, although the file does hold
    // audio.
    const auto seven = tmp.wav ("seven.wav", cabtest::shortIr (7, 11), kRate);
    const auto tooLong = tmp.wav ("long.wav", cabtest::shortIr (960001, 12), kRate);
    const auto mp3 = tmp.wav ("song.mp3", cabtest::shortIr (480, 13), kRate); // a real WAV, wrong name
    const auto garbage = tmp.dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF nonsense that no reader accepts");
    // Absurd header rates: 16 samples "at 1 Hz" and 100000 "at 10 MHz" would both pass a length
    // test measured in the file's own seconds.
    const auto slow = tmp.wav ("slow.wav", cabtest::shortIr (16, 14), kRate);
    // By its header this one lasts 16 seconds, which is under the limit of 20.
    cabtest::patchWavRate (slow, 1);
    const auto fast = tmp.wav ("fast.wav", cabtest::shortIr (100000, 15), kRate);
    // 100000 samples at this rate come to a hundredth of a second, so neither file can be caught
    // by its length in seconds; the rate itself has to be refused.
    cabtest::patchWavRate (fast, 10000000);
    FifoFile pipe (tmp.dir.getChildFile ("pipe.wav"));
    ASSERT_TRUE (pipe.made);
    // One sample that is not a number, in a mono IR and in the right channel of a stereo one.
    auto poisoned = cabtest::shortIr (4800, 16);
    poisoned[2400] = std::numeric_limits<float>::quiet_NaN();
    const auto nan = tmp.wav ("nan.wav", poisoned, kRate);
    auto infinite = cabtest::shortIr (4800, 17);
    // The very last sample of the second channel: a check that stops early or looks at the left
    // channel alone would let it through.
    infinite[4799] = -std::numeric_limits<float>::infinity();
    const auto inf = tmp.wav ("inf.wav", { cabtest::shortIr (4800, 18), infinite }, kRate);

    const juce::String notFound = "Reverb IR file not found.";
    const juce::String notAudio = "Reverb IRs must be .wav, .aiff or .flac files.";
    const juce::String unreadable = "That file couldn't be read (damaged or unsupported format).";

    auto& p = sharedProcessor();
    auto* algo = p.apvts.getParameter ("slAlgo");
    // Starts away from 4, the value a successful load selects, so the switch made by the first
    // good file can be seen.
    algo->setValueNotifyingHost (algo->convertTo0to1 (1.0f));

    // The order matters. The refusals before "hall.wav" must leave the reverb without an IR, and
    // those after it must keep the last good one. The too short and too long files come on both
    // sides for that reason.
    const std::pair<juce::File, juce::String> cases[] = {
        { juce::File(), notFound },
        { tmp.dir.getChildFile ("missing.wav"), notFound },
        { tmp.dir, notFound },
        { pipe.file, notFound },
        { mp3, notAudio },
        { garbage, unreadable },
        { slow, unreadable },
        { fast, unreadable },
        { seven, "That IR is empty." },
        { tooLong, "That IR is longer than 20 seconds." },
        { ok, "" },
        { seven, "That IR is empty." },
        { stereo, "" },
        { tooLong, "That IR is longer than 20 seconds." },
        { nan, unreadable },
        { inf, unreadable },
    };
    juce::String path;
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        // Read before the load, because a good file changes path further down. From the first
        // success on, the loaded flag must stay up in both engines, even after a refusal.
        const bool loadedBefore = ! path.isEmpty();
        EXPECT_EQ (p.loadSpaceIr (file), message);
        EXPECT_EQ (p.lastLoadError, message);
        if (message.isEmpty())
            path = file.getFullPathName();
        EXPECT_EQ (p.spaceIrPath, path);
        // slAlgo stays at 1 until a file is accepted, then moves to 4; later refusals do not move
        // it back.
        EXPECT_EQ (plain (p, "slAlgo"), path.isEmpty() ? 1.0f : 4.0f);
        EXPECT_EQ (p.spaceLab.irLoaded.load(), loadedBefore || message.isEmpty());
        EXPECT_EQ (p.legacySpaceLab.irLoaded.load(), loadedBefore || message.isEmpty());
    }
    EXPECT_FALSE (pipe.someoneBlocked());

    // The refused IRs never reached the convolution: the stereo IR before them still rings.
    p.spaceLab.prepare (kRate, 128);
    vorn::dsp::ReverbSettings settings;
    // The same value that a good load puts in slAlgo. The full mix is there so that dry noise does
    // not pass for a ringing IR.
    settings.algo = 4;
    settings.mix = 1.0f;
    const auto noise = vorntest::whiteNoise (128, 19, 0.5f);
    std::vector<float> left (128), right (128);
    double energy = 0.0;
    bool finite = true;
    // The first 500 blocks sleep a millisecond each to give the background loader real time, the
    // next 500 run without that wait, and only the last 500 are measured. Those are 64000 samples,
    // about 1.3 seconds at 48 kHz.
    for (int b = 0; b < 1500; ++b)
    {
        // process works in place and leaves its output in these buffers, so the noise is copied in
        // again for each block.
        std::copy (noise.begin(), noise.end(), left.begin());
        std::copy (noise.begin(), noise.end(), right.begin());
        float* ch[2] { left.data(), right.data() };
        p.spaceLab.process (ch, 2, 128, settings);
        if (b < 1000)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (b < 500 ? 1000 : 0));   // the loader's turn
            continue;
        }
        for (int i = 0; i < 128; ++i)
        {
            // Once a sample is not finite the flag stays false, so a single bad value anywhere in
            // the measured blocks fails the test.
            finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
            energy += (double) left[(size_t) i] * left[(size_t) i];
        }
    }
    EXPECT_TRUE (finite);
    // Silence would be finite too, so the output must also carry energy. The left channel is
    // enough for that, while both channels are checked for bad values.
    EXPECT_GT (energy, 1.0e-3);
}
} // namespace ir_files_test
