#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** Points XDG_STATE_HOME (the root of the diagnostic log folder) at a fresh folder while it
    lives and restores the old value afterwards, so a test reads only the logs it wrote. */
struct StateDirScope
{
    StateDirScope()
    {
        if (const char* old = std::getenv ("XDG_STATE_HOME"))
            saved = old, hadOld = true;
        root = juce::File::createTempFile ("state");
        root.createDirectory();
        point (root);
    }
    ~StateDirScope()
    {
        root.deleteRecursively (false);
        if (hadOld)
            ::setenv ("XDG_STATE_HOME", saved.c_str(), 1);
        else
            ::unsetenv ("XDG_STATE_HOME");
    }
    StateDirScope (const StateDirScope&) = delete;
    StateDirScope& operator= (const StateDirScope&) = delete;

    /** Moves the variable to another folder (for instance one that cannot be created). */
    static void point (const juce::File& folder)
    {
        ::setenv ("XDG_STATE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    juce::File root;
    std::string saved;
    bool hadOld = false;
};
