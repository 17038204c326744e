// Showing a file in the file manager: xdg-open gets the folder as one argument, never through a
// shell, so a name with quotes, spaces or "$(...)" is passed on as it is.

#include "platform/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace file_manager_test
{

TEST (RevealInFileManager, TheHoldingFolderIsOneArgumentWhateverItsName)
{
    const auto root = juce::File::createTempFile ("reveal");
    const auto odd = root.getChildFile ("it's a $(touch pwned) `folder`; rm -rf ~");
    ASSERT_TRUE (odd.createDirectory());
    const auto file = odd.getChildFile ("My Rig.vornrig");
    file.replaceWithText ("x");

    EXPECT_EQ (vorn::platform::revealArguments (file), juce::StringArray (juce::String ("xdg-open"), odd.getFullPathName()));
    EXPECT_EQ (vorn::platform::revealArguments (odd), juce::StringArray (juce::String ("xdg-open"), odd.getFullPathName()));
    EXPECT_TRUE (vorn::platform::revealArguments (juce::File()).isEmpty());
    EXPECT_FALSE (vorn::platform::revealInFileManager (juce::File()));

    // A stand-in xdg-open first on the search path records what it was given.
    const auto bin = root.getChildFile ("bin");
    bin.createDirectory();
    const auto fake = bin.getChildFile ("xdg-open");
    fake.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$REVEAL_TEST_OUT.part\"\n"
                          "mv \"$REVEAL_TEST_OUT.part\" \"$REVEAL_TEST_OUT\"\n",
                          false, false, "\n");
    ::chmod (fake.getFullPathName().toRawUTF8(), 0700);
    const auto out = root.getChildFile ("received");
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    ::setenv ("REVEAL_TEST_OUT", out.getFullPathName().toRawUTF8(), 1);

    const bool started = vorn::platform::revealInFileManager (file);
    for (int i = 0; i < 500 && ! out.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::unsetenv ("REVEAL_TEST_OUT");
    EXPECT_TRUE (started);
    // One argument, unchanged: a shell would have split it and run the "$(...)" and the backquotes.
    EXPECT_EQ (out.loadFileAsString(), "1|" + odd.getFullPathName());
    root.deleteRecursively();
}

} // namespace file_manager_test
