// The change count behind the rig watch: parameters changed on any thread, the state tree and a
// replaced state all move it; reading moves nothing.

#include "support/ProcessorTestSupport.h"
#include "engine/RigRevision.h"

#include <gtest/gtest.h>

#include <thread>

namespace rig_revision_test
{
TEST (RigRevision, ParametersTheTreeAndAReplacedStateMoveTheCount)
{
    auto& p = sharedProcessor();
    auto* gain = p.apvts.getParameter ("outGain");
    const auto moves = [&p] (auto&& change)
    {
        const auto before = p.revision.count();
        change();
        return p.revision.count() > before;
    };

    EXPECT_FALSE (moves ([&] { (void) gain->getValue(); (void) p.apvts.state.getProperty ("rigName"); }));
    EXPECT_TRUE (moves ([&] { gain->setValueNotifyingHost (0.3f); }));
    // The audio thread sets a MIDI-learnt control itself.
    EXPECT_TRUE (moves ([&] { std::thread ([gain] { gain->setValueNotifyingHost (0.6f); }).join(); }));
    EXPECT_TRUE (moves ([&] { p.apvts.state.setProperty ("rigName", "SOMETHING ELSE", nullptr); }));
    EXPECT_TRUE (moves ([&] { p.apvts.state.getOrCreateChildWithName ("NOTES", nullptr).setProperty ("text", "x", nullptr); }));
    const auto copy = p.apvts.copyState();
    EXPECT_TRUE (moves ([&] { p.apvts.replaceState (copy); }));
    // Still followed after the replacement.
    EXPECT_TRUE (moves ([&] { p.apvts.state.setProperty ("rigName", "AGAIN", nullptr); }));

    // The rig's count covers chain B.
    const auto both = p.rigRevision();
    p.chainB->apvts.getParameter ("outGain")->setValueNotifyingHost (0.1f);
    EXPECT_GT (p.rigRevision(), both);
}
} // namespace rig_revision_test
