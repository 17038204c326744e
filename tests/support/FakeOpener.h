#pragma once

#include "support/EnvScope.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

/** A search path holding only a stand-in `xdg-open` that ends with `exitCode`, or, with a
    negative code, no `xdg-open` at all; the real one is out of reach for the scope's life. */
struct FakeOpener
{
    explicit FakeOpener (int exitCode)
        : bin (makeBin (exitCode)), path ("PATH", bin.getFullPathName())
    {
    }
    ~FakeOpener() { bin.getParentDirectory().deleteRecursively(); }
    FakeOpener (const FakeOpener&) = delete;
    FakeOpener& operator= (const FakeOpener&) = delete;

    static juce::File makeBin (int exitCode)
    {
        const auto bin = juce::File::createTempFile ("opener").getChildFile ("bin");
        bin.createDirectory();
        if (exitCode >= 0)
        {
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nexit " + juce::String (exitCode) + "\n", false, false, "\n");
            ::chmod (script.getFullPathName().toRawUTF8(), 0700);
        }
        return bin;
    }

    juce::File bin;
    EnvScope path;
};

/** Children of this process that ended and were never reaped. */
inline int zombieChildren()
{
    int n = 0;
    const auto self = juce::String ((int) ::getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold blanks, so read after its last ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ++n;
    }
    return n;
}

/** Runs the message loop until `done` holds or about three seconds have passed. */
inline bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 150 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}
