// Links and folders leave the application only as an argument list for xdg-open: no shell
// reads them, and only secure web addresses are opened.

#include "platform/OpenExternally.h"
#include "support/FakeOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace open_externally_test
{
using vorn::platform::externalLauncher;

/** Records what would have been started instead of starting it. */
struct Recorder
{
    Recorder()
    {
        // The replacement launcher captures this, so a Recorder must stay where it was built for
        // as long as it is installed. Returning true makes the caller see a successful start.
        externalLauncher() = [this] (const juce::StringArray& arguments)
        {
            // The bar keeps argument boundaries visible: a program with one argument gives one
            // bar, and a split argument would add more.
            calls.add (arguments.joinIntoString ("|"));
            return true;
        };
    }
    // Removes the callback before calls is destroyed, so a later test cannot reach a dead
    // recorder.
    ~Recorder() { externalLauncher() = nullptr; }
    juce::StringArray calls;
};

TEST (OpenExternally, OnlySecureAddressesOpenAsOneArgument)
{
    Recorder recorder;
    struct Case
    {
        const char* url;
        bool opens;
    };
    // The scheme matches in either case and the address is passed on with its spelling unchanged.
    // A bare scheme without a host, and blanks or line breaks inside the address, are refused like
    // the other schemes.
    const Case cases[] = {
        { "https://vorn.app/download", true },
        { "HTTPS://vorn.app/download?v=9.0.0", true },
        { "https://vorn.app/$(touch${IFS}/tmp/pwned)", true },   // one argument: nothing runs it
        { "http://vorn.app/download", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://vorn.app/a b", false },
        { "https://vorn.app/\nrm -rf ~", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // One recorder serves all cases, so the list is emptied first. The comparison below then
        // covers exactly this call, and a second launch would fail it.
        recorder.calls.clear();
        EXPECT_EQ (vorn::platform::openLink (c.url), c.opens) << c.url;
        if (c.opens)
            EXPECT_EQ (recorder.calls, juce::StringArray (juce::String ("xdg-open|") + c.url)) << c.url;
        else
            EXPECT_TRUE (recorder.calls.isEmpty()) << c.url;
    }
}

TEST (OpenExternally, AFileIsShownInItsFolder)
{
    Recorder recorder;
    // createTempFile picks an unused path without creating anything there, so the folder has to be
    // made before a file can go in.
    const auto folder = juce::File::createTempFile ("reveal $(x)");
    folder.createDirectory();
    const auto file = folder.getChildFile ("My Rig.vornrig");
    file.replaceWithText ("x");

    EXPECT_TRUE (vorn::platform::revealInFolder (file));
    EXPECT_TRUE (vorn::platform::revealInFolder (folder));
    // A missing file is refused although its parent folder exists and could have been shown.
    EXPECT_FALSE (vorn::platform::revealInFolder (folder.getChildFile ("missing.vornrig")));
    EXPECT_FALSE (vorn::platform::revealInFolder (juce::File()));
    const auto expected = "xdg-open|" + folder.getFullPathName();
    // Two lines for four calls: the file and the folder itself both lead to the same folder, and
    // the two refusals started nothing.
    EXPECT_EQ (recorder.calls.joinIntoString ("\n"), expected + "\n" + expected);
    folder.deleteRecursively();
}
TEST (OpenExternally, ADocumentOpensItselfButAFolderOrAMissingFileDoesNot)
{
    Recorder recorder;
    const auto folder = juce::File::createTempFile ("manual $(x)");
    folder.createDirectory();
    const auto pdf = folder.getChildFile ("VORN User Manual.pdf");
    pdf.replaceWithText ("%PDF");
    // A folder with a document's ending shows that the decision rests on what is on disk, not on
    // the name.
    const auto fakePdf = folder.getChildFile ("Folder.pdf");
    fakePdf.createDirectory();

    EXPECT_TRUE (vorn::platform::openDocument (pdf));
    EXPECT_FALSE (vorn::platform::openDocument (fakePdf));
    EXPECT_FALSE (vorn::platform::openDocument (folder.getChildFile ("missing.pdf")));
    EXPECT_FALSE (vorn::platform::openDocument (juce::File()));
    // The single entry also proves that the three refused calls never reached the launcher.
    EXPECT_EQ (recorder.calls.joinIntoString ("\n"), "xdg-open|" + pdf.getFullPathName());
    folder.deleteRecursively();
}

// No Recorder is installed here, so the call goes through the default launcher and starts a real
// process found through PATH.
TEST (OpenExternally, TheRealOpenerGetsAnOddFolderNameAsOneUnchangedArgument)
{
    const auto root = juce::File::createTempFile ("reveal");
    const auto odd = root.getChildFile ("it's a $(touch pwned) `folder`; rm -rf ~");
    ASSERT_TRUE (odd.createDirectory());
    const auto file = odd.getChildFile ("My Rig.vornrig");
    file.replaceWithText ("x");

    // A stand-in xdg-open first on the search path records what it was given.
    const auto bin = root.getChildFile ("bin");
    bin.createDirectory();
    const auto fake = bin.getChildFile ("xdg-open");
    // The script writes the argument count and the first argument to a side file, then renames it.
    // The loop below waits for the final name, so it cannot read a half-written result.
    fake.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$REVEAL_TEST_OUT.part\"\n"
                          "mv \"$REVEAL_TEST_OUT.part\" \"$REVEAL_TEST_OUT\"\n",
                          false, false, "\n");
    ::chmod (fake.getFullPathName().toRawUTF8(), 0700);
    const auto out = root.getChildFile ("received");
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    ::setenv ("REVEAL_TEST_OUT", out.getFullPathName().toRawUTF8(), 1);

    const bool started = vorn::platform::revealInFolder (file);
    // The opener runs in its own process and may finish after the call returns, so this waits up
    // to 500 * 10 ms = 5 seconds.
    for (int i = 0; i < 500 && ! out.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::unsetenv ("REVEAL_TEST_OUT");
    EXPECT_TRUE (started);
    // One argument, unchanged: a shell would have split it and run the "$(...)" and the backquotes.
    EXPECT_EQ (out.loadFileAsString(), "1|" + odd.getFullPathName());
    root.deleteRecursively();
}
TEST (OpenExternally, AFailedOpenIsReportedAndItsOpenerReaped)
{
    juce::StringArray told;
    // The reporter holds a reference to told, so it is cleared at the end of the test before told
    // goes away.
    vorn::platform::openFailureReporter() = [&told] (const juce::String& target, const juce::String& reason)
    { told.add (target + " | " + reason); };
    const auto folder = juce::File::createTempFile ("reveal");
    folder.createDirectory();

    struct Case
    {
        int exitCode;          // of the stand-in opener; negative: none on the search path
        const char* reason;    // empty: nothing to tell
    };
    const Case cases[] = {
        { 4, "xdg-open ended with error 4" },
        { -1, "xdg-open is not installed" },
        { 0, "" },
    };
    for (const auto& c : cases)
    {
        FakeOpener opener (c.exitCode);
        told.clear();
        // A true result means just that the attempt was accepted: even the case without an
        // installed opener returns true, and its failure comes later through the reporter. Three
        // clicks show that each one gets its own report.
        for (int click = 0; click < 3; ++click)
            EXPECT_TRUE (vorn::platform::revealInFolder (folder)) << c.exitCode;
        EXPECT_TRUE (told.isEmpty()) << "told later, on the message loop";
        // Running the message loop lets the reports arrive. The zombie count and the list are read
        // after this, since before it openers may still be running.
        EXPECT_TRUE (pumpUntil ([] { return vorn::platform::openersRunning() == 0; })) << c.exitCode;
        EXPECT_EQ (zombieChildren(), 0) << c.exitCode;
        juce::StringArray expected;
        // An empty reason, as for exit code 0, leaves expected empty, so a successful open must
        // report nothing.
        if (*c.reason != 0)
            for (int click = 0; click < 3; ++click)
                expected.add (folder.getFullPathName() + " | " + c.reason);
        EXPECT_EQ (told, expected) << c.exitCode;
    }

    // Refused before any opener starts: said at once.
    told.clear();
    // These return false, and the list is compared without running the message loop in between, so
    // the reports must be made inside the calls.
    EXPECT_FALSE (vorn::platform::openLink ("http://vorn.app"));
    EXPECT_FALSE (vorn::platform::revealInFolder (folder.getChildFile ("gone")));
    EXPECT_EQ (told, juce::StringArray ("http://vorn.app | only https addresses are opened",
                                        folder.getChildFile ("gone").getFullPathName() + " | it is not there"));
    vorn::platform::openFailureReporter() = nullptr;
    folder.deleteRecursively();
}

} // namespace open_externally_test
