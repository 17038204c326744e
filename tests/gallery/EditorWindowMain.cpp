// The window test program: JUCE's GUI, a scratch user folder and the one processor every window
// test file drives.

#include "EditorWindowFixture.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Windows on the desktop behave as in the application: JUCE keeps its X error handlers (a
    // virtual screen without a window manager lacks some of the atoms it asks about) only for a
    // standalone application, which it recognises by this factory being set.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The window's automatic update check stays off the network.
    ::setenv ("VORN_OFFLINE", "1", 1);
    editor_window_test::userDir = std::make_unique<UserDirScope>();
    auto scratch = gallery::Host::makeScratch();
    editor_window_test::sharedProcessor = std::make_unique<vorn::VornProcessor> (false);
    editor_window_test::takeStartValues (*editor_window_test::sharedProcessor);
    const int result = RUN_ALL_TESTS();
    editor_window_test::sharedProcessor.reset();
    scratch.deleteRecursively();
    editor_window_test::userDir.reset();
    return result;
}
