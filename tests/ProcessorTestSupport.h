#pragma once

#include "RuntimeDirScope.h"
#include "engine/VornProcessor.h"

#include <gtest/gtest.h>

#include <memory>

struct SharedProcessorEnvironment : ::testing::Environment
{
    std::unique_ptr<RuntimeDirScope> runtime;
    std::unique_ptr<vorn::VornProcessor> processor;
    void TearDown() override
    {
        processor.reset();
        runtime.reset();
    }
};

// Registered before the tests start, so that its TearDown runs before JUCE shuts down.
inline SharedProcessorEnvironment* const sharedProcessorEnvironment =
    static_cast<SharedProcessorEnvironment*> (::testing::AddGlobalTestEnvironment (new SharedProcessorEnvironment));

/** One main processor (with its chain B) shared by the tests of a run: building one loads eight
    captures. Made on first use with the private folder pointed at a scratch folder. Tests that
    change its parameters put them back. */
inline vorn::VornProcessor& sharedProcessor()
{
    auto* shared = sharedProcessorEnvironment;
    if (shared->processor == nullptr)
    {
        shared->runtime = std::make_unique<RuntimeDirScope>();
        shared->processor = std::make_unique<vorn::VornProcessor> (false);
    }
    return *shared->processor;
}

/** Runs the message loop for a while, so that timers and asynchronous updates are delivered. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
