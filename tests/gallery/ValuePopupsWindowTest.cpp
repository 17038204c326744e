// The value pop-up of knobs and faders, shown by a press on the control through the window: it
// reads like the parameter, sits above the control's face inside its page and covers no other
// knob or fader.

#include "EditorWindowFixture.h"
#include "ui/ValuePopups.h"

#include <gtest/gtest.h>

namespace value_popups_window_test
{
using namespace editor_window_test;

namespace
{
    /** The page's knob or fader on screen for the parameter (a page may keep hidden ones for
        other amps or views). */
    juce::Slider* sliderFor (juce::Component& page, const juce::String& id)
    {
        for (auto* child : page.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                if (slider->getProperties()["pid"].toString() == id && slider->isShowing())
                    return slider;
        return nullptr;
    }

    /** Where a press lands on the slider's face, in the editor's coordinates. */
    juce::Point<float> faceCentre (VornEditor& editor, juce::Slider& slider)
    {
        const auto face = vorn::ui::ValuePopups::faceOf (slider).getCentre() - slider.getPosition();
        return editor.getLocalPoint (&slider, face).toFloat();
    }
} // namespace

TEST_F (EditorWindow, KnobAndFaderPopupsReadLikeTheirParameterAboveTheControlInsideThePage)
{
    struct Case
    {
        int page, ampModel;   // the bass head (4) shows its faders instead of the amp knobs
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0, "ampGain", 6.727273f, "6.7" },   // a 0..10 amp knob, continuous
        { 0, 0, "ampPresence", 10.0f, "10.0" },
        { 0, 4, "qbEq1", -3.0f, "-3.0 dB" },     // a fader of the bass head's graphic EQ
        { 0, 4, "qbEq9", -0.04f, "0.0 dB" },     // never "-0.0"
        { 1, 0, "puDrive", 0.688f, "0.69" },     // a 0..1 pedal knob
        { 3, 0, "eqHpf", 20.0f, "20 Hz" },
        { 4, 0, "tlTime", 375.4f, "375 ms" },
        { 4, 0, "tlHiCut", 9500.0f, "9500 Hz" },
        { 4, 0, "slDecay", 2.4f, "2.4 s" },
        { 4, 0, "tlMix", 0.25f, "0.25" },
    };
    for (const auto& c : cases)
    {
        setPlain (processor, "ampModel", (float) c.ampModel);
        editor->showPage (c.page);
        auto& page = *editor->pages[c.page];
        page.tick();
        pump();
        auto* slider = sliderFor (page, c.id);
        ASSERT_NE (slider, nullptr) << c.id;
        setPlain (processor, c.id, c.value);
        pump();

        // Pressed without moving: the pop-up shows the value as it is. The display's own pointer
        // goes there too, or a crossing event from it would take the pop-up away again.
        const auto at = faceCentre (*editor, *slider);
        ASSERT_EQ (editor->getComponentAt (at.toInt()), slider) << c.id;
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at.toInt()));
        pump (60);
        const auto t = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, t + 1);
        // Read at once: the slider shows and places its pop-up within the press.
        auto* bubble = slider->getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr) << c.id;
        EXPECT_EQ (slider->getTextFromValue (slider->getValue()), c.text) << c.id;
        // The pop-up is as wide as that text in its font, plus its padding.
        const auto font = slider->getLookAndFeel().getSliderPopupFont (*slider);
        EXPECT_EQ (bubble->getWidth(), font.getStringWidth (c.text) + 18 + 2 * vorn::ui::ValuePopups::kBubbleMargin) << c.id;

        const auto body = bubble->getBounds().reduced (vorn::ui::ValuePopups::kBubbleMargin);
        EXPECT_EQ (bubble->getParentComponent(), &page) << c.id;
        EXPECT_TRUE (page.getLocalBounds().contains (body)) << c.id << " " << body.toString();
        const auto face = vorn::ui::ValuePopups::faceOf (*slider);
        EXPECT_LE (body.getBottom(), face.getY()) << c.id << ": not above its control";
        for (auto* other : page.getChildren())
            if (auto* knob = dynamic_cast<juce::Slider*> (other); knob != nullptr && knob != slider && knob->isShowing())
                EXPECT_FALSE (body.intersects (vorn::ui::ValuePopups::faceOf (*knob)))
                    << c.id << " covers " << knob->getProperties()["pid"].toString();

        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 60);
        pump();
    }
}
} // namespace value_popups_window_test
