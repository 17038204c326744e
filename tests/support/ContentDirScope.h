#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

/** Points VORN_CONTENT_DIR at `folder` (with its "captures" and "irs" folders) while it lives, as the
    fuzzers' sandboxes do, and restores it after. */
struct ContentDirScope
{
    explicit ContentDirScope (const juce::File& folder)
    {
        if (const char* old = std::getenv ("VORN_CONTENT_DIR"))
            saved = std::string (old);
        folder.getChildFile ("captures").createDirectory();
        folder.getChildFile ("irs").createDirectory();
        ::setenv ("VORN_CONTENT_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ContentDirScope()
    {
        if (saved)
            ::setenv ("VORN_CONTENT_DIR", saved->c_str(), 1);
        else
            ::unsetenv ("VORN_CONTENT_DIR");
    }
    ContentDirScope (const ContentDirScope&) = delete;
    ContentDirScope& operator= (const ContentDirScope&) = delete;

    std::optional<std::string> saved;
};
