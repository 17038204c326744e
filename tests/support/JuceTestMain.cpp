// The entry point of the test programs that build processors: JUCE's message manager made on
// this thread (the message thread), and the processors' cab logs, settings and default rig kept
// in a scratch folder rather than the user's.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto logScratch = juce::File::createTempFile ("vorn-test-logs");
    logScratch.createDirectory();
    ::setenv ("XDG_STATE_HOME", logScratch.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", logScratch.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("VORN_USER_DIR", logScratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    logScratch.deleteRecursively();
    return result;
}
