#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

/** Sets (or, given null, unsets) an environment variable for the life of the scope, then puts
    back what was there before. */
struct EnvScope
{
    EnvScope (const char* variable, const char* value) : name (variable)
    {
        if (const char* v = std::getenv (name))
            saved = std::string (v);
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    EnvScope (const char* variable, const juce::String& value) : EnvScope (variable, value.toRawUTF8()) {}
    ~EnvScope()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }
    EnvScope (const EnvScope&) = delete;
    EnvScope& operator= (const EnvScope&) = delete;

    const char* name;
    std::optional<std::string> saved;
};
