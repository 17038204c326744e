#pragma once

#include "engine/VornProcessor.h"
#include "support/RuntimeDirScope.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <memory>

/** A suite whose tests share one processor (building one loads its captures), made in scratch
    runtime and user folders before the suite's first test and dropped after its last. */
struct SharedProcessorSuite : ::testing::Test
{
    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<vorn::VornProcessor> shared;

    static void SetUpTestSuite()
    {
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        shared = std::make_unique<vorn::VornProcessor> (false);
    }
    static void TearDownTestSuite()
    {
        shared.reset();
        userDir.reset();
        runtime.reset();
    }
};
