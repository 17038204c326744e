// The POST FX page in the real window: reached by its tab, its pads, levers and voice map driven
// through the window's peer, and its looks compared with the references (rack on, all off,
// frozen at a fixed clock, the CLASSIC doubler, and the rack on at display scale 2).

#include "EditorWindowFixture.h"
#include "ui/UiClock.h"
#include "ui/pages/post/PostPage.h"

#include <gtest/gtest.h>

namespace editor_window_test
{
using vorn::ui::PostPage;
using vorn::ui::UiClock;

struct PostPageWindow : EditorWindow
{
    static constexpr float kPageTop = 104.0f;   // the page's place on the canvas

    PostPage& page() { return *dynamic_cast<PostPage*> (editor->pages[4]); }

    void showPost()
    {
        click ({ 236.0f + 4.0f * 112.0f + 53.0f, 84.0f });
        ASSERT_EQ (editor->currentPage, 4);
        ASSERT_NE (dynamic_cast<PostPage*> (editor->pages[4]), nullptr);
    }

    /** The canvas point of a page point. */
    static juce::Point<float> canvas (juce::Point<float> pagePoint) { return pagePoint.translated (0.0f, kPageTop); }

    /** Brings every animation to its end on the stopped clock, then refreshes the page, so a
        picture does not depend on how far a fade or a lever throw had come. */
    void settle()
    {
        for (auto* c : page().controls)
        {
            if (auto* press = dynamic_cast<vorn::ui::PressButton*> (c))
            {
                press->lastMs = UiClock::nowMs() - 1000.0;
                press->holdUntilMs = 0.0;
                press->timerCallback();
            }
            else if (auto* lever = dynamic_cast<vorn::ui::BatToggle*> (c))
            {
                lever->stopTimer();
                lever->position = -1.0f;
            }
            else if (auto* style = dynamic_cast<vorn::ui::ThreeWayChoiceToggle*> (c))
            {
                style->stopTimer();
            }
        }
        page().tick();
        pump();
    }

    void TearDown() override
    {
        // The page's own memory of the last presets and styles lives in the processor's state.
        processor.apvts.state.setProperty ("shimStyle", 0, nullptr);
        processor.slShimStyle = 0;
        processor.apvts.state.setProperty ("dbVer", 2, nullptr);
        processor.binaryVersion.engine = 2;
        processor.airStashShimmer = processor.airStashDecay = processor.airStashMix = processor.classicFbStash = -1.0f;
        UiClock::release();
        EditorWindow::TearDown();
    }
};

TEST_F (PostPageWindow, PadsLeversAndTheVoiceMapAnswerTheMouse)
{
    showPost();
    auto& post = page();

    // The TIME LAB bypass pad flips tlOn; the SYNC pad swaps the TIME knob for the NOTE knob.
    const float tlBefore = raw (processor, "tlOn");
    click (canvas (post.rackPoint (185.6f, 115.7f)));
    EXPECT_NE (raw (processor, "tlOn") > 0.5f, tlBefore > 0.5f);
    click (canvas (post.rackPoint (185.6f, 115.7f)));
    click (canvas (post.rackPoint (1004.0f, 118.9f)));
    EXPECT_EQ (raw (processor, "tlSync"), 1.0f);
    post.tick();
    EXPECT_TRUE (post.noteKnob->isVisible());
    EXPECT_FALSE (post.timeKnob->isVisible());

    // FREEZE: a click latches, the next click releases.
    click (canvas (post.rackPoint (296.4f, 527.4f)));
    EXPECT_EQ (raw (processor, "slFreeze"), 1.0f);
    click (canvas (post.rackPoint (296.4f, 527.4f)));
    EXPECT_EQ (raw (processor, "slFreeze"), 0.0f);

    // The style lever: its upper half asks for one position up (VIOLIN to CLASSIC FB).
    const auto lever = post.styleSwitch->getBounds().toFloat();
    click (canvas ({ lever.getCentreX(), lever.getY() + 8.0f }));
    EXPECT_EQ (processor.getShimStyle(), 6);

    // The next-shape pad, then a voice dot dragged to the top of the map.
    click (canvas (post.rackPoint (1094.2f, 772.0f)));
    EXPECT_EQ (post.shapeIndex, 2);
    setPlain (processor, "v1Step", 0.0f);
    const auto dot = post.voiceDot (0);
    drag (canvas (dot), canvas ({ dot.x, post.voiceMap().getY() - 20.0f }));
    EXPECT_EQ (raw (processor, "v1Step"), 14.0f);
}

TEST_F (PostPageWindow, LooksOfTheRack)
{
    showPost();
    // The pointer rests off the page, so no knob shows its hover value in the pictures.
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1275.0f, 835.0f }, {}, 0.0f, 0.0f,
                             juce::Time::currentTimeMillis());
    UiClock::Stepped clock (250000.0);
    auto& post = page();

    for (const char* id : { "dbOn", "tlOn", "slOn", "vlOn", "slShimOn" })
        setPlain (processor, id, 1.0f);
    post.tlPresetIndex = 2;   // the LCD's preset line, without a toast over the picture
    settle();
    expectLooksLike ("editor-post-rack");
    expectLooksLike ("editor-post-rack-2x", 2.0f);

    for (const char* id : { "dbOn", "tlOn", "slOn", "vlOn" })
        setPlain (processor, id, 0.0f);
    settle();
    expectLooksLike ("editor-post-off");

    setPlain (processor, "slOn", 1.0f);
    setPlain (processor, "slFreeze", 1.0f);
    post.slPresetIndex = 9;
    settle();
    expectLooksLike ("editor-post-frozen");

    setPlain (processor, "slFreeze", 0.0f);
    setPlain (processor, "dbOn", 1.0f);
    post.binaryVersionResult (1);
    settle();
    expectLooksLike ("editor-post-classic");
}
} // namespace editor_window_test
