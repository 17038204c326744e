/*
 * Checks how files named at launch reach the editor. A command line or a list of arguments is
 * reduced to the full paths of files that can be opened. With no handler set these wait in the
 * pending list; with one set they are posted through the message loop and handed over one by one.
 * The handler and the pending list are shared by the whole process, so the fixture resets both
 * around each test. The last test needs no files, as it asks only whether a command line's text
 * names one.
 */
#include "ui/editor/OpenFiles.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

namespace open_files_test
{
namespace
{
// Runs the message loop for 50 ms so that posted deliveries arrive. Until it is called, nothing
// posted has reached a handler.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace

/** A home folder with files to open in it: a rig in a folder with a space, a shared rig with the
    extension in capitals, a capture and an IR, and the things that must be passed over (a folder
    named like a rig, a text file, a pipe named like an IR). */
class OpenFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a handler, files go to the pending list, which is where most tests look for
        // them.
        vorn::openFileHandler() = nullptr;
        vorn::pendingOpenFiles().clear();
        // `scope` was constructed with the fixture and has already moved HOME, so this is the
        // fresh folder and not the user's own.
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        spaced = make ("My Rigs/Edge Crunch.vornrig");
        clean = make ("rigs/clean.vornrig");
        shout = make ("rigs/Lead.VORNPRESET");
        capture = make ("tone/Clean Amp.nam");
        ir = make ("tone/Room.WAV");
        make ("rigs/notes.txt");
        home.getChildFile ("rigs/folder.vornrig").createDirectory();
        // The name ends in a known extension, so only the kind of file can rule it out. Opening a
        // pipe for reading can block while nobody writes to it.
        ASSERT_EQ (::mkfifo (path ("tone/pipe.wav").toRawUTF8(), 0600), 0);
    }
    void TearDown() override
    {
        // The handler goes before the loop runs. A delivery still posted then finds none, instead
        // of calling a lambda whose captured locals have ended with the test.
        vorn::openFileHandler() = nullptr;
        vorn::pendingOpenFiles().clear();
        pump();
    }

    // Every file gets the same rig text, captures and IRs included, so these tests rest on names
    // and on what exists, not on contents.
    juce::File make (const juce::String& relative)
    {
        const auto f = home.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<VORN_RIG name=\"x\"><PARAMS/></VORN_RIG>");
        return f;
    }
    juce::String path (const juce::String& relative) const { return home.getChildFile (relative).getFullPathName(); }

    UserDirScope scope;   // HOME points at a fresh folder
    juce::File home, spaced, clean, shout, capture, ir;
};

TEST_F (OpenFiles, CommandLinesQueueTheRigFilesTheyName)
{
    const auto q = [] (const juce::String& s) { return s.quoted(); };
    struct Case
    {
        const char* what;
        juce::String commandLine;
        juce::StringArray expected;
    };
    // Words are tried first and the whole line only when no word names a file. "My Rigs/Edge
    // Crunch.vornrig" under the home folder splits into a path ending in "My", then "Rigs/Edge"
    // and "Crunch.vornrig"; the first has no known extension and the others are relative, so alone
    // the line is taken whole. Followed by the clean rig's path, that one word matches and the
    // spaced rig is not found.
    const Case cases[] {
        { "an unquoted absolute path with a space is taken as a whole line",
          spaced.getFullPathName(), juce::StringArray (spaced.getFullPathName()) },
        { "the same line with blanks around it",
          "  " + spaced.getFullPathName() + " \n", juce::StringArray (spaced.getFullPathName()) },
        { "a path below the home folder written with ~",
          "~/rigs/clean.vornrig", juce::StringArray (clean.getFullPathName()) },
        { "a quoted path with a space, then a shared rig whose extension is in capitals",
          q (spaced.getFullPathName()) + " " + shout.getFullPathName(), juce::StringArray (spaced.getFullPathName(), shout.getFullPathName()) },
        { "tabs and line breaks separate words too",
          clean.getFullPathName() + "\t" + shout.getFullPathName() + "\r\n", juce::StringArray (clean.getFullPathName(), shout.getFullPathName()) },
        { "the same path twice is queued once",
          clean.getFullPathName() + " " + q (clean.getFullPathName()), juce::StringArray (clean.getFullPathName()) },
        { "once one word names a file the whole line is not tried",
          spaced.getFullPathName() + " " + clean.getFullPathName(), juce::StringArray (clean.getFullPathName()) },
        { "a capture and an IR, in the order named",
          q (capture.getFullPathName()) + " ~/tone/Room.WAV", juce::StringArray (capture.getFullPathName(), ir.getFullPathName()) },
        { "folders, other extensions, pipes and relative paths are ignored",
          path ("rigs/folder.vornrig") + " " + path ("rigs/notes.txt") + " " + path ("tone/pipe.wav")
              + " rigs/clean.vornrig rigs/gone.vornrig --verbose", {} },
        { "a missing file keeps its place, for the window to say it is missing",
          path ("rigs/gone.vornrig") + " " + clean.getFullPathName() + " ~/gone.nam",
          juce::StringArray (path ("rigs/gone.vornrig"), clean.getFullPathName(), path ("gone.nam")) },
        { "a missing unquoted path with a space is missed as a whole line",
          path ("My Rigs/Gone Crunch.vornrig"), juce::StringArray (path ("My Rigs/Gone Crunch.vornrig")) },
        { "an empty command line", "", {} },
    };

    for (const auto& c : cases)
    {
        // The list grows from call to call, so it is emptied to see this line's files alone.
        vorn::pendingOpenFiles().clear();
        vorn::vornStandaloneOpenFiles (c.commandLine);
        EXPECT_EQ (vorn::pendingOpenFiles(), c.expected) << c.what << "\n  command line: " << c.commandLine;
    }
}

// The program's own arguments are each one path: a line break or blank inside one never makes
// it name other files (here a rig whose name holds a line break, next to the two it would split into).
TEST_F (OpenFiles, EachArgumentIsOnePathWhateverItHolds)
{
    // The inner path is absolute, so this makes a folder called "clean.vornrig" plus a line break,
    // with the home path repeated below it. Split at the break, the text would give the full paths
    // of `clean` and `shout`, which both exist.
    const auto twoLines = make ("rigs/clean.vornrig\n" + path ("rigs/Lead.VORNPRESET"));
    const struct { const char* what; juce::StringArray arguments; juce::StringArray expected; } cases[] = {
        { "a line break inside one argument", juce::StringArray (twoLines.getFullPathName()),
          juce::StringArray (twoLines.getFullPathName()) },
        { "a path with a space, unquoted, and a capture", juce::StringArray (spaced.getFullPathName(), capture.getFullPathName()),
          juce::StringArray (spaced.getFullPathName(), capture.getFullPathName()) },
        { "options and relative paths are passed over; a missing path keeps its place",
          juce::StringArray ("--verbose", "rigs/clean.vornrig", path ("rigs/gone.vornrig")), juce::StringArray (path ("rigs/gone.vornrig")) },
    };
    for (const auto& c : cases)
    {
        vorn::pendingOpenFiles().clear();
        vorn::vornStandaloneOpenArguments (c.arguments);
        EXPECT_EQ (vorn::pendingOpenFiles(), c.expected) << c.what;
    }
    // One matching argument is enough, wherever it stands. The text file in the second check does
    // exist but has no extension that can be opened.
    EXPECT_TRUE (vorn::argumentsNameOpenedFile (juce::StringArray ("--verbose", twoLines.getFullPathName())));
    EXPECT_FALSE (vorn::argumentsNameOpenedFile (juce::StringArray ("--verbose", path ("rigs/notes.txt"))));
}

TEST_F (OpenFiles, PendingListKeepsEachPathOnceAcrossLaunches)
{
    vorn::vornStandaloneOpenFiles (clean.getFullPathName());
    // The ~ form is expanded before it is compared, so it counts as the same path as the first
    // call's. The order is that of first appearance: clean, then shout.
    vorn::vornStandaloneOpenFiles ("~/rigs/clean.vornrig " + shout.getFullPathName());
    vorn::vornStandaloneOpenFiles (clean.getFullPathName());
    EXPECT_EQ (vorn::pendingOpenFiles(), juce::StringArray (clean.getFullPathName(), shout.getFullPathName()));
}

TEST_F (OpenFiles, OpenEditorGetsTheFilesOnTheNextTurnOfTheLoop)
{
    juce::Array<juce::File> received;
    // Captures a local by reference, so the handler must be gone before any later delivery;
    // TearDown sees to that.
    vorn::openFileHandler() = [&] (const juce::File& f) { received.add (f); };

    vorn::vornStandaloneOpenFiles (spaced.getFullPathName().quoted() + " ~/rigs/clean.vornrig");
    EXPECT_TRUE (received.isEmpty()) << "delivered through the message loop, not from inside the call";
    pump();
    // Both files arrive in the order they were named, each in a call of its own.
    EXPECT_EQ (received, juce::Array<juce::File> ({ spaced, clean }));
    EXPECT_TRUE (vorn::pendingOpenFiles().isEmpty()) << "with an editor open nothing waits";
}

TEST_F (OpenFiles, FileIsDroppedWhenTheEditorClosesBeforeItArrives)
{
    int calls = 0;
    vorn::openFileHandler() = [&] (const juce::File&) { ++calls; };
    vorn::vornStandaloneOpenFiles (clean.getFullPathName());
    // The file is already posted here. The handler is looked up when the file is delivered, not
    // when it is posted, so clearing it now is enough to stop the call.
    vorn::openFileHandler() = nullptr;   // the window closed in between
    pump();
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (vorn::pendingOpenFiles().isEmpty()) << "a posted file does not come back as pending";
}

TEST (OpenFilesCommandLine, LaunchesNamingAFileToOpenAreRecognisedInAnyLetterCase)
{
    // The extension has to end the word, or stand before a closing quote. So "x.nam.txt" and
    // "x.names/list" do not count though both contain ".nam", and neither does ".vorn", which only
    // begins a known extension. An option in front of the path does no harm.
    const std::pair<const char*, bool> cases[] {
        { "/home/a/rig.vornrig", true },
        { "\"/home/a/My Rig.VornRig\"", true },
        { "~/x.VORNPRESET", true },
        { "/home/a/Clean Amp.nam", true },
        { "--safe-mode /home/a/room.AIFF", true },
        { "/home/a/song.ogg", true },
        { "/home/a/rig.vorn", false },
        { "/home/a/x.nam.txt", false },
        { "/home/a/x.names/list", false },
        { "--safe-mode", false },
        { "", false },
    };
    for (const auto& [commandLine, expected] : cases)
        EXPECT_EQ (vorn::commandLineNamesOpenedFile (commandLine), expected) << commandLine;
}
} // namespace open_files_test
