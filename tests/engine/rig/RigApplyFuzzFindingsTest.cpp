#include "store/RigStore.h"
#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

namespace rig_apply_fuzz_findings_test
{
// Every seed and earlier finding of the rig-apply fuzz target (tests/data/store-fuzz/rig-apply),
// replayed in the ordinary build as the fuzzer runs it: written as the player's rig file, read by
// the store and applied to one prepared processor, after which both chains hold sane parameters
// and files and play finite sound.
TEST (RigApplyFuzzFindings, EachSeedLeavesSaneParametersFilesAndSound)
{
    FuzzReplay replay;
    const auto seeds = juce::File (VORN_TESTDATA_DIR "/store-fuzz/rig-apply").findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (seeds.isEmpty());

    auto& p = *replay.processor;
    const auto rigs = replay.scope.user().getChildFile ("Rigs");
    rigs.createDirectory();
    for (const auto& seed : seeds)
    {
        seed.copyFileTo (rigs.getChildFile ("Input.vornrig"));
        const auto rig = vorn::RigStore::load (rigs, "Input", ".vornrig");
        if (rig.isValid())
            p.loadUserRigTree (rig);
        EXPECT_EQ (vorntest::appliedRigProblem (p), "") << seed.getFileName();
        EXPECT_EQ (vorntest::playedBlockProblem (p, replay.buffer, FuzzReplay::kRate, replay.phase), "") << seed.getFileName();
    }
}
} // namespace rig_apply_fuzz_findings_test
