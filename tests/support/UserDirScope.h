#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

/** Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and VORN_USER_DIR at a fresh folder while it lives
    (the user data root is root/"user", the trash root/"data"/"Trash"), and restores them after:
    a test never touches the real player's settings, rigs or trash. */
struct UserDirScope
{
    UserDirScope()
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (const char* v = std::getenv (names[i]))
                saved[i] = std::string (v);
        root = juce::File::createTempFile ("userdir");
        root.createDirectory();
        set ("HOME", root.getChildFile ("home"));
        set ("XDG_CONFIG_HOME", root.getChildFile ("config"));
        set ("XDG_DATA_HOME", root.getChildFile ("data"));
        set ("VORN_USER_DIR", root.getChildFile ("user"));
    }
    ~UserDirScope()
    {
        root.deleteRecursively (false);
        for (size_t i = 0; i < names.size(); ++i)
            if (saved[i])
                ::setenv (names[i], saved[i]->c_str(), 1);
            else
                ::unsetenv (names[i]);
    }
    UserDirScope (const UserDirScope&) = delete;
    UserDirScope& operator= (const UserDirScope&) = delete;

    juce::File user() const { return root.getChildFile ("user"); }
    juce::File trash() const { return root.getChildFile ("data").getChildFile ("Trash"); }

    juce::File root;

private:
    static void set (const char* name, const juce::File& f)
    {
        f.createDirectory();
        ::setenv (name, f.getFullPathName().toRawUTF8(), 1);
    }
    static constexpr std::array<const char*, 4> names { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "VORN_USER_DIR" };
    std::array<std::optional<std::string>, 4> saved;
};
