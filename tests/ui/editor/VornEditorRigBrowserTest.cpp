// The window's rig browser: the rig bar's host operation opens it over the whole canvas under
// the bar's name well, in front of the overlays, hides the toast while open, and closes it again.

#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/editor/VornEditor.h"

#include <gtest/gtest.h>

namespace vorn_editor_rig_browser_test
{
TEST (VornEditorRigBrowser, HostOperationTogglesTheBrowserOverTheCanvas)
{
    UserDirScope userDir;
    vorn::ui::UiClock::Stepped clock;
    auto& processor = sharedProcessor();
    vorn::VornEditor editor (processor);
    auto& menu = *editor.presetMenu;
    ASSERT_FALSE (menu.isVisible());

    editor.toast ("Saved");
    EXPECT_TRUE (editor.openPresetMenu());
    ASSERT_TRUE (menu.isVisible());
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 1280, 840));
    EXPECT_EQ (menu.anchor, juce::Rectangle<int> (740, 25, 380, 30));
    EXPECT_EQ (menu.bar, editor.rigBar.get());
    EXPECT_EQ (menu.root.children.front().tag, "87");
    const auto& kids = editor.root->getChildren();
    EXPECT_EQ (kids.getLast(), &menu);
    EXPECT_TRUE (editor.headerValues().presetMenuVisible);

    menu.hoverAt (0, 0);
    EXPECT_EQ (menu.cols.size(), 2u);
    EXPECT_TRUE (editor.openPresetMenu());
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (menu.openPath.empty());
    EXPECT_TRUE (menu.scrollOf.empty());
}
} // namespace vorn_editor_rig_browser_test
