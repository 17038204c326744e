#include "engine/rig/SessionRestore.h"
#include "support/ContentDirScope.h"
#include "support/ProcessorTestSupport.h"
#include "support/RestoredSessionChecks.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

namespace session_restore_fuzz_findings_test
{
// Every seed and earlier finding of the session fuzz targets (tests/data/store-fuzz/session),
// replayed in the ordinary build as the session-restore fuzzer runs it: one prepared processor
// restores each chunk in turn, after which both chains hold sane parameters, a block plays
// finite, and the processor's own chunk restores into it with the same parameters.
TEST (SessionRestoreFuzzFindings, EachSeedRestoresSaneAndSurvivesItsOwnSave)
{
    UserDirScope scope;
    ContentDirScope content (scope.root.getChildFile ("content"));
    vorntest::writeRigFiles (scope.root.getChildFile ("home/rig-files"), juce::File (VORN_TESTDATA_DIR));

    auto seeds = juce::File (VORN_TESTDATA_DIR "/store-fuzz/session").findChildFiles (juce::File::findFiles, false);
    seeds.sort();
    ASSERT_FALSE (seeds.isEmpty());

    constexpr double rate = 48000.0;
    constexpr int block = 128;
    auto& p = sharedProcessor();
    p.setPlayConfigDetails (2, 2, rate, block);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    double phase = 0.0;

    for (const auto& seed : seeds)
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (seed.loadFileAsData (chunk)) << seed.getFileName();
        EXPECT_EQ (vorntest::restoredSessionProblem (p, chunk.getData(), (int) chunk.getSize(), buffer, rate, phase), "")
            << seed.getFileName();
        vorn::SessionRestore::recoveredFilesDir().deleteRecursively();
    }
}
} // namespace session_restore_fuzz_findings_test
