// The top bar's knobs: where they sit and how they are set up, the transpose and width texts
// and their readers, and the way back to each parameter's default by double-click or Alt-click.

#include "support/LayoutStateSupport.h"
#include "engine/Params.h"
#include "ui/editor/DetentKnob.h"
#include "ui/editor/TopBarKnob.h"

#include <gtest/gtest.h>

namespace top_bar_knob_test
{
using vorn::ui::TopBarKnob;

/** A canvas with its knob lists, in the order the editor destroys them: attachments first. */
struct Bar
{
    LayoutProcessor host;   // the parameters alone: no captures to load
    juce::Component canvas;
    // Owns the knobs, while the canvas just has them as children. The pointers returned by make()
    // are valid as long as this list is.
    juce::OwnedArray<juce::Component> owned;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

    juce::Slider* make (const char* id, juce::Rectangle<int> r, bool bipolar = false, bool detent = false)
    {
        return TopBarKnob::make (id, r, bipolar, detent, host.state, canvas, owned, attachments);
    }
    // The host's side of a parameter runs from 0 to 1, so the plain value is converted first.
    // Notifying lets the attachment move the knob along with it. The id must exist, since the
    // parameter is used without a null check.
    void setPlain (const char* id, float plain)
    {
        auto* q = host.state.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // Reads the parameter and not the knob, so a check through it proves that a click on the knob
    // got as far as the state.
    float plain (const char* id) { return host.state.getRawParameterValue (id)->load(); }
};

// JUCE keeps a slider's value box as a child Label, and the first one found is read. The fallback
// text matches no expected value, so a knob without a box fails with a clear message.
juce::String valueBoxText (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return "<no value box>";
}

// The position when pressed and the current one are the same, so the event can't count as a drag.
// The click count stays 1 even for the double-click test, because that test calls the handler
// itself.
juce::MouseEvent clickOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (20.0f, 20.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
}

TEST (TopBarKnob, SitsInTheBarRowWithItsPainterProperties)
{
    Bar bar;
    // The y of 30 and the height of 80 differ from the row's on purpose: the knob must take x and
    // width from here and ignore the other two.
    auto* knob = bar.make ("transpose", { 380, 30, 56, 80 }, true, true);
    ASSERT_NE (knob, nullptr);
    EXPECT_NE (dynamic_cast<vorn::ui::DetentKnob*> (knob), nullptr);
    // This second knob also serves the checks below: it makes the attachments two, and as the last
    // one owned it is the knob without "bipolar".
    EXPECT_EQ (dynamic_cast<vorn::ui::DetentKnob*> (bar.make ("gateThresh", { 208, 12, 42, 51 })), nullptr);

    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (380, 12, 56, 48)) << "y and height are the row's";
    EXPECT_EQ (knob->getParentComponent(), &bar.canvas);
    EXPECT_TRUE (knob->isVisible());
    EXPECT_TRUE (bar.owned.contains (knob));
    EXPECT_EQ (bar.attachments.size(), 2);

    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    const auto rotary = knob->getRotaryParameters();
    // JUCE measures these angles clockwise from the top. The sweep is 5.131199 radians, about 294
    // degrees, and its middle is 6.283186, a full turn, so the middle value points straight up.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.717586f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.848785f);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (knob->isTextBoxEditable());
    EXPECT_EQ (knob->getTextBoxWidth(), 66);
    EXPECT_EQ (knob->getTextBoxHeight(), 14);

    const auto& props = knob->getProperties();
    EXPECT_TRUE ((bool) props["bipolar"]);
    // Half the width of 56. The painter's values travel as component properties, so their names
    // here must match those it reads.
    EXPECT_DOUBLE_EQ ((double) props["cOffX"], 28.0);
    EXPECT_DOUBLE_EQ ((double) props["cOffY"], 20.75);
    EXPECT_DOUBLE_EQ ((double) props["skirt"], 14.551723);
    EXPECT_FALSE ((bool) bar.owned.getLast()->getProperties()["bipolar"]);
}

TEST (TopBarKnob, UnknownParameterGivesAnUnattachedKnob)
{
    Bar bar;
    auto* knob = bar.make ("noSuchParam", { 10, 12, 42, 51 });
    ASSERT_NE (knob, nullptr);
    // The knob is still made and returned, but nothing links it to the state, and without a
    // parameter there is no default for a double-click to return to.
    EXPECT_TRUE (bar.attachments.isEmpty());
    EXPECT_FALSE (knob->isDoubleClickReturnEnabled());
}

TEST (TopBarKnob, TransposeTextsReadLikeAtoi)
{
    Bar bar;
    auto* knob = bar.make ("transpose", { 380, 12, 56, 51 }, true, true);
    TopBarKnob::installTransposeText (*knob);

    // Leading spaces and a sign are accepted, then digits up to the first other character: "7x9"
    // gives 7. In "- 4" the space after the sign ends the number before it begins, which gives 0.
    const std::pair<const char*, double> reads[] = { { "+3 st", 3.0 }, { "  -12", -12.0 }, { "abc", 0.0 },
                                                     { "7x9", 7.0 },   { "", 0.0 },         { "- 4", 0.0 } };
    for (const auto& [text, value] : reads)
        EXPECT_EQ (knob->getValueFromText (text), value) << "\"" << text << "\"";

    // The value is rounded before its sign is chosen, so 0.4 shows as "0 st" without a plus, and
    // 11.6 becomes "+12 st".
    const std::pair<double, const char*> shows[] = { { 3.0, "+3 st" }, { 0.0, "0 st" }, { -5.0, "-5 st" },
                                                     { 0.4, "0 st" },  { 11.6, "+12 st" } };
    for (const auto& [value, text] : shows)
        EXPECT_EQ (knob->getTextFromValue (value), text) << value;

    // Goes through the parameter, so the text passes the attachment and the slider on its way to
    // the box.
    bar.setPlain ("transpose", 4.0f);
    EXPECT_EQ (valueBoxText (*knob), "+4 st");
}

TEST (TopBarKnob, WidthTextsKeepOnlyTheNumber)
{
    Bar bar;
    auto* knob = bar.make ("dbWidth", { 684, 12, 42, 51 });
    TopBarKnob::installWidthText (*knob);
    EXPECT_EQ (valueBoxText (*knob), "100 %") << "the text box shows the new text at once";

    // Unlike the transpose reader, this one skips letters before the number, so "wide 80 %" gives
    // 80. A second point ends the number: "1.2.3" gives 1.2.
    const std::pair<const char*, double> reads[] = { { "150%", 150.0 }, { "1.2.3", 1.2 }, { "abc", 0.0 },
                                                     { "wide 80 %", 80.0 }, { " 12.5 % ", 12.5 } };
    for (const auto& [text, value] : reads)
        EXPECT_DOUBLE_EQ (knob->getValueFromText (text), value) << "\"" << text << "\"";

    EXPECT_EQ (knob->getTextFromValue (149.6), "150 %");
    EXPECT_EQ (knob->getTextFromValue (0.0), "0 %");
}

TEST (TopBarKnob, DoubleClickAndAltClickReturnToTheDefault)
{
    struct Case
    {
        const char* id;
        float moved, byDefault;
        bool detent;
    };
    const Case cases[] = { { "gateThresh", -40.0f, -70.0f, false },
                           { "transpose", 7.0f, 0.0f, true },
                           { "dbWidth", 160.0f, 100.0f, false } };
    for (const auto& c : cases)
    {
        // A new bar for each case, so no parameter starts out moved by the case before.
        Bar bar;
        auto* knob = bar.make (c.id, { 100, 12, 56, 51 }, false, c.detent);

        bar.setPlain (c.id, c.moved);
        // Proves that the knob's parameter really left its default. Otherwise the checks after the
        // clicks would pass even if the clicks did nothing.
        ASSERT_FLOAT_EQ (bar.plain (c.id), c.moved) << c.id;
        knob->mouseDoubleClick (clickOn (*knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        EXPECT_FLOAT_EQ (bar.plain (c.id), c.byDefault) << c.id << " after a double-click";

        // The double-click has just restored the default, so the value is moved again to give the
        // Alt-click something to undo.
        bar.setPlain (c.id, c.moved);
        knob->mouseDown (clickOn (*knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                            | juce::ModifierKeys::altModifier)));
        // The left button is no longer among the modifiers because it has been released, while Alt
        // is still held. The value is checked after the whole press and release.
        knob->mouseUp (clickOn (*knob, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
        EXPECT_FLOAT_EQ (bar.plain (c.id), c.byDefault) << c.id << " after an Alt-click";
    }
}

} // namespace top_bar_knob_test
