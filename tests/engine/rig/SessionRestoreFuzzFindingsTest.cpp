#include "engine/rig/SessionRestore.h"
#include "support/FuzzReplay.h"
#include "support/RestoredSessionChecks.h"

#include <gtest/gtest.h>

namespace session_restore_fuzz_findings_test
{
// Every seed and earlier finding of the session fuzz targets (tests/data/store-fuzz/session),
// replayed in the ordinary build as the session-restore fuzzer runs it: one prepared processor
// restores each chunk in turn, after which both chains hold sane parameters, a block plays
// finite, and the processor's own chunk restores into it with the same parameters.
TEST (SessionRestoreFuzzFindings, EachSeedRestoresSaneAndSurvivesItsOwnSave)
{
    FuzzReplay replay;
    auto seeds = juce::File (VORN_TESTDATA_DIR "/store-fuzz/session").findChildFiles (juce::File::findFiles, false);
    seeds.sort();
    ASSERT_FALSE (seeds.isEmpty());

    auto& p = *replay.processor;

    for (const auto& seed : seeds)
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (seed.loadFileAsData (chunk)) << seed.getFileName();
        EXPECT_EQ (vorntest::restoredSessionProblem (p, chunk.getData(), (int) chunk.getSize(), replay.buffer, FuzzReplay::kRate, replay.phase), "")
            << seed.getFileName();
        vorn::SessionRestore::recoveredFilesDir().deleteRecursively();
    }
}
} // namespace session_restore_fuzz_findings_test
