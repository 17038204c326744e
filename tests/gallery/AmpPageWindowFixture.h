// The AMP page shown in the editor's window, for the amp page's window tests: the page, its tick,
// and points on it in the editor's coordinates.

#pragma once

#include "EditorWindowFixture.h"
#include "ui/UiClock.h"
#include "ui/pages/amp/AmpPage.h"

namespace amp_page_window_fixture
{
struct AmpPageWindowBase : editor_window_test::EditorWindow
{
    static constexpr float kPageY = 104.0f;   // the AMP page's top on the canvas

    void SetUp() override
    {
        // The RIZUVIRUR pick asks for the background load of its captures: not needed here.
        if (processor.rizuvirurLoader.state() == 0)
            processor.rizuvirurLoader.startThread = [] (std::function<void()>) { return std::thread ([] {}); };
        EditorWindow::SetUp();
        editor->showPage (0);
        editor_window_test::pump();
    }
    void TearDown() override
    {
        vorn::ui::UiClock::release();
        EditorWindow::TearDown();
    }

    vorn::ui::AmpPage& page() { return *dynamic_cast<vorn::ui::AmpPage*> (editor->pages[0]); }

    /** The page brought in line with the parameters, as the editor's tick does. */
    void tick()
    {
        page().tick();
        editor_window_test::pump();
    }
    juce::Point<float> onPage (float x, float y) const { return { x, y + kPageY }; }
    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); }
};
} // namespace amp_page_window_fixture
