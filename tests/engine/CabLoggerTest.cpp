// The in-memory event log and the cab log file: rolling, chain B's prefix, what one tick
// writes, state lines on change only, the measurement guards, the empty-IR flag, rotation, and
// the switch that suppresses the logger.

#include "support/ProcessorTestSupport.h"
#include "engine/CabLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace cab_logger_test
{
using vorn::VornProcessor;
using CabLogger = vorn::VornProcessor::CabLogger;

namespace
{
// Empties the shared processor's queue while holding its lock. The tests use one processor, so
// events left behind by an earlier test would shift the counts and indices checked here.
void clearEvents (VornProcessor& p)
{
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    p.eventLog.clear();
}

// The copy is made before the lock is released, so a test can index it freely while the live queue
// goes on changing.
juce::StringArray eventsOf (VornProcessor& p)
{
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    return p.eventLog;
}

/** A logger of the shared processor writing into a scratch file. */
struct ScratchLogger
{
    // Declared before the logger, so it is destroyed after it: the logger is gone by the time the
    // scratch file is deleted.
    juce::TemporaryFile temp { ".log" };
    CabLogger logger { sharedProcessor() };
    ScratchLogger() { logger.logFile = temp.getFile(); }
    juce::StringArray lines() const
    {
        juce::StringArray l;
        l.addLines (temp.getFile().loadFileAsString());
        l.removeEmptyStrings();
        return l;
    }
};
} // namespace

TEST (EventLog, RollsAndTakesChainBsEventsWithAPrefix)
{
    auto& p = sharedProcessor();
    clearEvents (p);
    // 401 entries are still kept whole. The next event brings the trim: 401 - 100 + 1 = 302, so
    // "event 100" moves to index 0 and the newest entry sits at 301.
    for (int i = 0; i < 401; ++i)
        p.cabLogEvent ("event " + juce::String (i));
    EXPECT_EQ (eventsOf (p).size(), 401);
    // Sent through chain B but found in the main processor's log, where the prefix is what tells
    // the two chains apart.
    p.chainB->cabLogEvent ("amp capture loaded");
    const auto events = eventsOf (p);
    ASSERT_EQ (events.size(), 302);   // the oldest 100 went first
    EXPECT_TRUE (events[0].endsWith ("|EVENT event 100"));
    EXPECT_TRUE (events[301].endsWith ("|EVENT [chain B] amp capture loaded"));
    // "<stamp>|EVENT ...", the stamp with milliseconds: 2026-01-31 09:05:07.042
    EXPECT_EQ (events[301].indexOfChar ('|'), 23);
    // Ten characters of date, a space and eight of time put the dot at index 19; three digits of
    // milliseconds then put the bar at 23.
    EXPECT_EQ (events[301][19], '.');
    clearEvents (p);
}

TEST (CabLogger, FirstTickWritesStartEventsAndStateInOneAppend)
{
    auto& p = sharedProcessor();
    clearEvents (p);
    ScratchLogger s;
    p.cabLogEvent ("rig loaded");
    p.cabLogEvent ("IR loaded");
    // The tick is called by hand, so its lines are in the file before lines() reads it.
    s.logger.timerCallback();
    const auto lines = s.lines();
    // One START line, the two events in the order they were logged, and one STATE line.
    ASSERT_EQ (lines.size(), 4);
    const juce::String tag = " #" + juce::String (s.logger.sequenceNumber) + " ";
    EXPECT_TRUE (lines[0].contains (tag + "START VORN v1.76.51 (LOG BUILD) | host: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" | standalone: no | process: ")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (tag + "EVENT rig loaded")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith (tag + "EVENT IR loaded")) << lines[2];
    EXPECT_TRUE (lines[3].contains (tag + "STATE RIZUVIRUR on=")) << lines[3];
    // The tick takes the events out of the queue, so a later tick cannot write them again.
    EXPECT_TRUE (eventsOf (p).isEmpty());

    // Nothing new: no line, even though the measurements move.
    p.cabDiag.samples += 4800;
    p.cabDiag.outEnergy = p.cabDiag.outEnergy.load() + 48.0;
    s.logger.timerCallback();
    EXPECT_EQ (s.lines().size(), 4);

    // A state change writes one STATE line on the next tick, and only one.
    auto* cab = p.apvts.getParameter ("cabOn");
    // getValue() is normalised to 0..1, so comparing with 0.5 tells on from off and the switch is
    // flipped whichever way it stood.
    const float was = cab->getValue();
    cab->setValueNotifyingHost (was > 0.5f ? 0.0f : 1.0f);
    s.logger.timerCallback();
    s.logger.timerCallback();
    // Put back after the second tick with no tick following, so the restoring change adds no line
    // of its own and the count stays at 4 + 1 = 5.
    cab->setValueNotifyingHost (was);
    const auto after = s.lines();
    ASSERT_EQ (after.size(), 5);
    EXPECT_TRUE (after[4].contains ("STATE ")) << after[4];
    EXPECT_TRUE (after[4].contains (juce::String (" | CAB on=") + (was > 0.5f ? "0" : "1")));
}

TEST (CabLogger, MeasurementsAreGuardedAndAnEmptyHeardIrIsFlagged)
{
    auto& p = sharedProcessor();
    auto& builtIn = p.cabA.toneConv[0];   // mic 1's built-in convolver
    const char* ids[] = { "mic1On", "mic1IrOn", "mic2On" };
    const float wanted[] = { 1.0f, 0.0f, 0.0f };   // mic 1 heard through its built-in IR, mic 2 off
    // Normalised values, kept so that the shared processor can be handed on as it was found.
    float was[3];
    for (int i = 0; i < 3; ++i)
    {
        was[i] = p.apvts.getParameter (ids[i])->getValue();
        p.apvts.getParameter (ids[i])->setValueNotifyingHost (wanted[i]);
    }
    // Clamped because it indexes the pair of sizes below. The test must change the size in the
    // slot the logger takes as heard, or no flag would appear.
    const int active = juce::jlimit (0, 1, builtIn.activeShown.load());
    const int sizeWas = builtIn.irSize[active].load();

    CabLogger logger (p);
    // Without this call the first case would also receive the START line and fail the one-line
    // check.
    logger.collectLines();   // START and the first state; the measurements start from here
    // A size of 1 is flagged just like 0, so a one-sample response counts as empty too.
    const struct { int heardSize; bool flagged; } cases[] = { { 512, false }, { 0, true }, { 1, true } };
    for (const auto& c : cases)
    {
        builtIn.irSize[active] = c.heardSize;
        p.cabDiag.ampRunning = p.cabDiag.ampRunning.load() + 7;   // a state change: a new line
        const auto lines = logger.collectLines();
        ASSERT_EQ (lines.size(), 1);
        // No samples since the last tick: silence, and nothing to correlate.
        EXPECT_TRUE (lines[0].contains (" | in -200.0 dB, cab out -200.0 dB, top tilt 0.0 dB (dry ~0), in/out "
                                        "correlation 0.00 ")) << lines[0];
        // The short flag after playing= and the longer one with the size in brackets must appear
        // together or not at all.
        EXPECT_TRUE (lines[0].contains ("| playing=0" + juce::String (c.flagged ? " !!IR-EMPTY |" : " |"))) << lines[0];
        EXPECT_EQ (lines[0].contains ("!!HEARD-IR-EMPTY(" + juce::String (c.heardSize) + ")"), c.flagged) << lines[0];
    }

    builtIn.irSize[active] = sizeWas;
    // Undoes the three steps of 7 added in the loop, one for each case; a new case needs this
    // number changed as well.
    p.cabDiag.ampRunning = p.cabDiag.ampRunning.load() - 21;
    for (int i = 0; i < 3; ++i)
        p.apvts.getParameter (ids[i])->setValueNotifyingHost (was[i]);
}

TEST (CabLogger, FilesAboveEightMebibytesMoveAside)
{
    // Used for its unique name: the test makes a folder there instead of a file, hence the
    // recursive deletes.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("VORN-cab.log");
    const auto old = folder.getFile().getChildFile ("VORN-cab.old.log");
    // 8 x 1024 x 1024 = 8388608. A file of exactly that size stays; one byte more moves it aside.
    const struct { juce::int64 size; bool rotates; } cases[] = { { 8388609, true }, { 8388608, false } };
    for (const auto& c : cases)
    {
        old.replaceWithText ("older");
        file.deleteFile();
        file.create();
        // resize_file needs an existing file, so create() comes first. It reaches the wanted size
        // without the test writing 8 MiB of text.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) c.size);
        CabLogger::appendLines (file, { "a line" });
        // Rotation replaces the previous old file, so its size becomes 8388609. Without rotation
        // the 5 bytes of "older" remain.
        EXPECT_EQ (old.getSize(), c.rotates ? c.size : 5) << c.size;
        // "a line" and its newline are 7 bytes: the whole new file after a rotation, or 8388608 +
        // 7 = 8388615 when appended.
        EXPECT_EQ (file.getSize(), c.rotates ? 7 : c.size + 7) << c.size;
    }
    folder.getFile().deleteRecursively();

    // A folder that does not exist yet is made.
    const auto nested = folder.getFile().getChildFile ("Logs/VORN-cab.log");
    // The delete just above removed the parent as well, so two levels of folder have to be made
    // here.
    CabLogger::appendLines (nested, { "first" });
    EXPECT_EQ (nested.loadFileAsString(), "first\n");
    folder.getFile().deleteRecursively();
}

TEST (CabLogger, MadeUnlessSuppressedAndOnlyForTheMainInstance)
{
    const char* old = std::getenv ("VORN_NO_CABLOG");
    // Copied at once, because setenv may invalidate the text getenv points to. The old pointer is
    // used later just to tell set from unset.
    const std::string saved = old != nullptr ? old : "";
    RuntimeDirScope scope;
    // The text "0" suppresses the logger: the value is not read as a number meaning off.
    const struct { const char* value; bool logger; } cases[] = { { "", true }, { "0", false } };
    for (const auto& c : cases)
    {
        ::setenv ("VORN_NO_CABLOG", c.value, 1);
        // Built after the variable is set, since the logger's presence is checked straight after
        // construction.
        VornProcessor p (false);
        EXPECT_EQ (p.cabLogger != nullptr, c.logger) << "\"" << c.value << "\"";
        EXPECT_EQ (p.chainB->cabLogger, nullptr);
        if (p.cabLogger != nullptr)
        {
            EXPECT_TRUE (p.cabLogger->isTimerRunning());
            EXPECT_EQ (p.cabLogger->logFile.getFileName(), "VORN-cab.log");
        }
    }
    if (old != nullptr)
        ::setenv ("VORN_NO_CABLOG", saved.c_str(), 1);
    else
        ::unsetenv ("VORN_NO_CABLOG");
}
} // namespace cab_logger_test
