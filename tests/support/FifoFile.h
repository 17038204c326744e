#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/** A named pipe at a path that looks like an audio file. Opening it for reading blocks until a
    writer comes, so code that mistakes it for a file would hang the test; after `graceMs` a
    watchdog plays the writer once (open and close: the reader sees an empty file) and notes that
    it had to, so such a fault fails the test instead of stalling the run. */
struct FifoFile
{
    explicit FifoFile (const juce::File& where, int graceMs = 5000) : file (where)
    {
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            watchdog = std::thread ([this, graceMs] { watch (graceMs); });
    }

    ~FifoFile()
    {
        done = true;
        if (watchdog.joinable())
            watchdog.join();
        file.deleteFile();
    }

    FifoFile (const FifoFile&) = delete;
    FifoFile& operator= (const FifoFile&) = delete;

    /** True when something opened the pipe for reading and waited on it. */
    bool someoneBlocked() const { return blocked.load(); }

    juce::File file;
    bool made = false;

private:
    void watch (int graceMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (graceMs);
        while (! done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Past the grace time, free any reader stuck in open() until the test ends.
        while (! done)
        {
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                blocked = true;
                ::close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    std::atomic<bool> done { false }, blocked { false };
    std::thread watchdog;
};
