// Every capture file the loader's fuzz target found to crash, hang or play non-finite audio is
// kept in tests/data/nam-fuzz/ and replayed here through a capture pedal's slot and through the
// amp-capture slot with its level probes: each must be refused with a message in plain words, or
// load and play finite audio in every size.

#include "support/CapturePlaythrough.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace nam_slot_fuzz_findings_test
{
namespace
{
/** Runs one file on its own thread, so that a load that hangs fails the test with the file's
    name instead of stalling the whole run. */
bool playWithin (const juce::File& file, vorn::test::SlotRole role, std::chrono::seconds limit,
                 vorn::test::PlaythroughResult& result)
{
    auto promise = std::make_shared<std::promise<vorn::test::PlaythroughResult>>();
    auto future = promise->get_future();
    std::thread ([file, role, promise] { promise->set_value (vorn::test::loadAndPlay (file, role)); }).detach();
    if (future.wait_for (limit) != std::future_status::ready)
        return false;   // the thread keeps running and owns what it uses; the process ends with the run
    result = future.get();
    return true;
}
} // namespace

TEST (NamSlotFuzzFindings, EachFileIsRefusedOrPlaysFiniteAudio)
{
    const auto dir = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam-fuzz");
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*.nam");
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << dir.getFullPathName();

    for (const auto& file : files)
        for (const auto role : { vorn::test::SlotRole::pedal, vorn::test::SlotRole::ampCapture })
        {
            const auto where = file.getFileName() + (role == vorn::test::SlotRole::pedal ? " (pedal slot)" : " (amp-capture slot)");
            vorn::test::PlaythroughResult r;
            // Far beyond any real load (well under a second): only a hang gets here.
            ASSERT_TRUE (playWithin (file, role, std::chrono::seconds (60), r)) << where << " did not finish loading and playing";
            EXPECT_EQ (r.fault, juce::String()) << where;
        }
}
} // namespace nam_slot_fuzz_findings_test
