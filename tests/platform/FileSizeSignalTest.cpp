#include "platform/FileSizeSignal.h"
#include "store/SafeWrite.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace file_size_signal_test
{

// A write past the file-size limit: without the signal ignored the system kills the program
// (here a child of the test), with it the write fails and says why.
TEST (FileSizeSignal, AWritePastTheLimitFailsInsteadOfEndingTheProgram)
{
    const auto dir = juce::File::createTempFile ("file-size-signal");
    ASSERT_TRUE (dir.createDirectory());
    const auto target = dir.getChildFile ("rig.vornrig");

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        vorn::platform::ignoreFileSizeSignal();
        rlimit small { 16, 16 };
        ::setrlimit (RLIMIT_FSIZE, &small);
        const auto failure = vorn::SafeWrite::replaceWithText (target, juce::String::repeatedString ("x", 1000));
        ::_exit (failure.endsWith ("the file is larger than the disk allows") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no temporary left";
    dir.deleteRecursively();
}

} // namespace file_size_signal_test
