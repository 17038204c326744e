#include "store/RigStore.h"
#include "support/AppliedRigChecks.h"
#include "support/ContentDirScope.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

namespace rig_apply_fuzz_findings_test
{
// Every seed and earlier finding of the rig-apply fuzz target (tests/data/store-fuzz/rig-apply),
// replayed in the ordinary build as the fuzzer runs it: written as the player's rig file, read by
// the store and applied to one prepared processor, after which both chains hold sane parameters
// and files and play finite sound.
TEST (RigApplyFuzzFindings, EachSeedLeavesSaneParametersFilesAndSound)
{
    UserDirScope scope;
    ContentDirScope content (scope.root.getChildFile ("content"));
    vorntest::writeRigFiles (scope.root.getChildFile ("home/rig-files"), juce::File (VORN_TESTDATA_DIR));

    const auto seeds = juce::File (VORN_TESTDATA_DIR "/store-fuzz/rig-apply").findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (seeds.isEmpty());

    constexpr double rate = 48000.0;
    constexpr int block = 128;
    auto& p = sharedProcessor();
    p.setPlayConfigDetails (2, 2, rate, block);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    double phase = 0.0;

    const auto rigs = scope.user().getChildFile ("Rigs");
    rigs.createDirectory();
    for (const auto& seed : seeds)
    {
        seed.copyFileTo (rigs.getChildFile ("Input.vornrig"));
        const auto rig = vorn::RigStore::load (rigs, "Input", ".vornrig");
        if (rig.isValid())
            p.loadUserRigTree (rig);
        EXPECT_EQ (vorntest::appliedRigProblem (p), "") << seed.getFileName();
        EXPECT_EQ (vorntest::playedBlockProblem (p, buffer, rate, phase), "") << seed.getFileName();
    }
}
} // namespace rig_apply_fuzz_findings_test
