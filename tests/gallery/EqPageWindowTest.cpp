// The EQ page in the editor's window: the EQ tab brings it, and its graphic faders, view buttons
// and TEN keys take clicks and drags through the window's peer.

#include "EditorWindowFixture.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/eq/TenPresetBar.h"

#include <gtest/gtest.h>

namespace editor_window_test
{

TEST_F (EditorWindow, TheEqTabShowsTheEqPageWhoseControlsAnswerThePointer)
{
    click ({ 236 + 3 * 112 + 53, 84 });   // EQ
    auto* page = dynamic_cast<vorn::ui::EqPage*> (editor->pages[3]);
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->isShowing());
    ASSERT_FALSE (page->tenView) << "the start rig leaves the TEN EQ off";

    // The second graphic fader, dragged 31 units up from its cap: +4 dB (page top at 104).
    const float start = raw (processor, "eq2");
    const juce::Point<float> cap (431.0f, 104.0f + vorn::ui::EqPage::faderCapY (start));
    drag (cap, cap.translated (0.0f, -31.0f));
    EXPECT_NEAR (raw (processor, "eq2"), juce::jmin (12.0f, start + 4.0f), 0.05f);

    click ({ 144 + 62, 104 + 30 });   // VORN TEN
    EXPECT_TRUE (page->tenView);
    EXPECT_TRUE (page->presetBar->isShowing());
    click ({ 137, 104 + 196 });       // POWER
    EXPECT_EQ (raw (processor, "teqOn"), 1.0f);
    click ({ 711, 104 + 196 });       // PARAMETRIC
    EXPECT_EQ (raw (processor, "teqMode"), 1.0f);

    // The preset bar's next arrow applies the first factory preset after FLAT.
    click ({ 700 + 328, 16 + 104 + 14 });
    EXPECT_EQ (page->tenPresetName(), "METAL TIGHTEN");
    EXPECT_EQ (raw (processor, "teqHpfOn"), 1.0f);
    expectLooksLike ("editor-eq-ten");
}

} // namespace editor_window_test
