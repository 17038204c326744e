// The processor starts and stops the update check with the life of its main instances: the
// first one made re-arms it, the last one gone stops it; chain B and private instances do not
// count.

#include "engine/UpdateWorkerHooks.h"
#include "engine/VornProcessor.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>

namespace update_worker_hooks_test
{
int started = 0, gone = 0;

TEST (UpdateWorkerHooks, FirstMainInstanceStartsAndLastOneStops)
{
    RuntimeDirScope runtime;
    ASSERT_EQ (vorn::liveTopInstances.load(), 0) << "no processor left from another test";
    started = gone = 0;
    vorn::UpdateWorkerHooks::install ([] { ++started; }, [] { ++gone; });

    auto first = std::make_unique<vorn::VornProcessor> (false);   // with its own chain B
    EXPECT_EQ (started, 1);
    auto second = std::make_unique<vorn::VornProcessor> (false);
    vorn::VornProcessor::Options privateOne;
    privateOne.selfDriven = false;
    auto renderer = std::make_unique<vorn::VornProcessor> (privateOne);
    EXPECT_EQ (started, 1) << "only the first live main instance";

    first.reset();
    renderer.reset();
    EXPECT_EQ (gone, 0) << "another main instance still lives";
    second.reset();
    EXPECT_EQ (gone, 1);

    // A later first instance starts the check again.
    auto again = std::make_unique<vorn::VornProcessor> (false);
    EXPECT_EQ (started, 2);
    again.reset();
    EXPECT_EQ (gone, 2);
    vorn::UpdateWorkerHooks::install (nullptr, nullptr);
}
} // namespace update_worker_hooks_test
