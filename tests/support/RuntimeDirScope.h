#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** Points XDG_RUNTIME_DIR (the root of the private per-user folder) at a fresh folder while it
    lives and restores the old value afterwards. */
struct RuntimeDirScope
{
    RuntimeDirScope()
    {
        if (const char* old = std::getenv ("XDG_RUNTIME_DIR"))
            saved = old, hadOld = true;
        root = juce::File::createTempFile ("runtime");
        root.createDirectory();
        ::setenv ("XDG_RUNTIME_DIR", root.getFullPathName().toRawUTF8(), 1);
    }
    ~RuntimeDirScope()
    {
        root.deleteRecursively (false);
        if (hadOld)
            ::setenv ("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }
    RuntimeDirScope (const RuntimeDirScope&) = delete;
    RuntimeDirScope& operator= (const RuntimeDirScope&) = delete;

    juce::File root;
    std::string saved;
    bool hadOld = false;
};
