#pragma once

#include "store/WriteFailures.h"

#include <mutex>

/** Every failure told to WriteFailures while it lives, from any thread, in the order told. */
struct WriteFailureLog : vorn::WriteFailures::Listener
{
    WriteFailureLog() { vorn::WriteFailures::addListener (this); }
    ~WriteFailureLog() override { vorn::WriteFailures::removeListener (this); }
    WriteFailureLog (const WriteFailureLog&) = delete;
    WriteFailureLog& operator= (const WriteFailureLog&) = delete;

    void writeRefused (const juce::String& failure) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        told.add (failure);
    }
    juce::StringArray failures()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return told;
    }

private:
    std::mutex lock;
    juce::StringArray told;
};
