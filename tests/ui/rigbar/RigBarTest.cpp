// The rig bar's first form: what the window's interface leaves optional, and importing a rig file
// (stored as a user rig under a free name, then loaded; a shared rig handed to the window; any
// other file refused with a toast).

#include "tests/support/RecordingRigHost.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

namespace rig_bar_test
{
using vorn::ui::RigBar;

/** A window that records what the rig bar asks of it; only the pure operations are written. */
using RecordingHost = vorntest::RecordingRigHost;

TEST (RigBarHost, OptionalOperationsDoNothing)
{
    RecordingHost host;
    EXPECT_FALSE (host.openPresetMenu());
    host.shareRigFile();
    host.openShare();
    host.importShareRigFile (juce::File ("/nonexistent/shared.vornpreset"));
    EXPECT_TRUE (host.toasts.isEmpty());
}

TEST (RigBar, ImportStoresLoadsAndRefuses)
{
    UserDirScope userDir;
    auto& processor = sharedProcessor();
    RecordingHost host;
    RigBar bar (processor, host);

    auto* outGain = processor.apvts.getParameter ("outGain");
    outGain->setValueNotifyingHost (outGain->convertTo0to1 (-7.5f));
    const auto rig = processor.makeRigTree ("Handover");
    outGain->setValueNotifyingHost (outGain->convertTo0to1 (0.0f));
    const auto file = userDir.user().getChildFile ("in/Handover.vornrig");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (rig.toXmlString()));

    bar.importFile (file);
    EXPECT_EQ (host.toasts.joinIntoString ("|"), "RIG: Handover");
    EXPECT_TRUE (vorn::RigStore::exists (vorn::RigStore::rigsDir(), "Handover", ".vornrig"));
    EXPECT_EQ (bar.identityName, "Handover");
    EXPECT_EQ (bar.identityKind, 2);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("outGain")->load(), -7.5f, 1e-4f);

    // The name is taken now: the second copy is kept beside the first.
    bar.importFile (file);
    EXPECT_TRUE (vorn::RigStore::exists (vorn::RigStore::rigsDir(), "Handover (imported)", ".vornrig"));
    EXPECT_TRUE (vorn::RigStore::exists (vorn::RigStore::rigsDir(), "Handover", ".vornrig"));

    const auto text = userDir.user().getChildFile ("in/notes.vornrig");
    ASSERT_TRUE (text.replaceWithText ("<NOTES/>"));
    bar.importFile (text);
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Not a VORN rig file: notes.vornrig");
}

TEST (RigBar, IdentityComesBackAndAnInvalidOneChangesNothing)
{
    RecordingHost host;
    RigBar bar (sharedProcessor(), host);
    bar.identityName = "TWIN CLEAN";
    bar.identityKind = 1;
    const auto kept = bar.identity();

    bar.identityName = "Mine";
    bar.identityKind = 2;
    bar.restoreIdentity (kept);
    EXPECT_EQ (bar.identityName, "TWIN CLEAN");
    EXPECT_EQ (bar.identityKind, 1);

    bar.restoreIdentity ({});
    bar.restoreIdentity (juce::ValueTree ("VORN_RIG"));
    EXPECT_EQ (bar.identityName, "TWIN CLEAN");
    EXPECT_EQ (bar.identityKind, 1);
}
} // namespace rig_bar_test
