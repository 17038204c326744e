// Building and destroying the engine object many times in a row: LeakSanitizer (linked into this
// executable) fails the run at exit if anything was left unreachable, and the private folder must
// hold no capture file afterwards (only the default cabinet's two IRs may stay there, reused).

#include "support/RuntimeDirScope.h"
#include "engine/VornProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

TEST (ProcessorLeak, FiftyProcessorsInARowLeaveNothingBehind)
{
    RuntimeDirScope scope;
    const auto builtin = scope.root.getChildFile ("VORN").getChildFile ("VORN-builtin");
    for (int i = 0; i < 50; ++i)
    {
        {
            auto processor = std::make_unique<vorn::VornProcessor> (false);
            ASSERT_NE (processor->chainB, nullptr);
            ASSERT_TRUE (processor->frontSlots[vorn::VornProcessor::dozoSlot].loaded.load());
            if (i % 10 == 0)
            {
                // Let the timer and the deferred update run, and a preload start, now and then.
                processor->requestRizuvirurLoad();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
            }
        }
        // The built-in amp captures are written, loaded and removed; the multi-capture amp's
        // loader keeps its byte-checked copies in a folder of its own, reused from run to run.
        ASSERT_TRUE (builtin.findChildFiles (juce::File::findFiles, false, "*.nam").isEmpty()) << "round " << i;
        // Besides, at most the default cabinet's two IRs, written once a rig keeps that cabinet.
        const auto left = builtin.findChildFiles (juce::File::findFiles, false, "*");
        ASSERT_LE (left.size(), 2) << "round " << i;
        for (const auto& file : left)
            ASSERT_TRUE (file.getFileName().startsWith ("VORN 4x12 ") && file.hasFileExtension ("wav"))
                << file.getFileName() << " round " << i;
        for (const auto& folder : builtin.findChildFiles (juce::File::findDirectories, false, "*"))
            ASSERT_EQ (folder.getFileName(), "rizuvirur") << "round " << i;
    }
    EXPECT_EQ (vorn::liveTopInstances.load(), 0);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The player's settings and default rig are never read: a scratch user folder instead.
    const auto scratch = juce::File::createTempFile ("vorn-leak-user");
    ::setenv ("VORN_USER_DIR", scratch.getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    scratch.deleteRecursively();
    return result;
}
