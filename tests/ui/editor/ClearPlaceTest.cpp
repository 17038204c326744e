// Where a card over the pages goes: its usual place while that is clear, else the nearest clear
// one, a control never covered while a picture or text can be, another card never, and a text
// broken into more lines only when fewer do not fit; the footprint sees what a page draws.

#include "ui/editor/ClearPlace.h"

#include <gtest/gtest.h>

namespace clear_place_test
{
namespace
{
using vorn::ui::ClearPlace;

// The middle is (200, 100), but the table below aims its cards at (201, 101), so a card centred on
// the area does not pass for one centred on the requested point.
const juce::Rectangle<int> area { 0, 0, 400, 200 };
// Width, height and number of text lines. With a single layout to choose from, a case turns on
// position alone.
const std::vector<ClearPlace::Shape> oneCard { { 100, 40, 1 } };

TEST (ClearPlace, TheCardTakesItsUsualPlaceOrTheNearestClearOneAndCoversAControlLast)
{
    struct Case
    {
        const char* what;
        std::vector<ClearPlace::Shape> shapes;
        std::vector<ClearPlace::Taken> taken;
        juce::Rectangle<int> expected;
    };
    // A card is centred on the point, so 201 - 50 = 151 and 101 - 20 = 81 give the usual place. A
    // moved card also keeps a few pixels of distance: the control in the second case ends at x =
    // 170 and the card starts at 179. In the last case 300 px cannot fit between 120 and 290, so
    // the two-line layout goes from 125 to 285, 4 px right of its centred place.
    const Case cases[] {
        { "nothing in the way: exactly its usual place", oneCard, {}, { 151, 81, 100, 40 } },
        { "a control under the usual place: the nearest clear place beside it", oneCard,
          { { { 150, 80, 20, 40 }, ClearPlace::kControl } }, { 179, 81, 100, 40 } },
        { "controls everywhere but a picture: over the picture", oneCard,
          { { { 0, 0, 400, 100 }, ClearPlace::kControl }, { { 0, 100, 400, 100 }, ClearPlace::kPicture } }, { 151, 105, 100, 40 } },
        { "text beside a picture: over the picture", oneCard,
          { { { 0, 0, 200, 200 }, ClearPlace::kText }, { { 200, 0, 200, 200 }, ClearPlace::kPicture } }, { 207, 81, 100, 40 } },
        { "a wide text with a narrow gap: more lines", { { 300, 40, 1 }, { 160, 60, 2 } },
          { { { 0, 0, 120, 200 }, ClearPlace::kControl }, { { 290, 0, 110, 200 }, ClearPlace::kControl } }, { 125, 71, 160, 60 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ClearPlace::find (c.shapes, { 201, 101 }, area, c.taken), c.expected) << c.what;
}

TEST (ClearPlace, AnotherCardIsNeverCoveredEvenWhereOnlyControlsAreLeft)
{
    // The controls fill the whole area, so every place costs at least a control, and the usual
    // place lies on the other card. The strips around that card are just big enough: 50 px above
    // and below, 100 px left and right. The exact choice is left open.
    const std::vector<ClearPlace::Taken> taken { { { 0, 0, 400, 200 }, ClearPlace::kControl },
                                                 { { 100, 50, 200, 100 }, ClearPlace::kCard } };
    const auto box = ClearPlace::find (oneCard, { 200, 100 }, area, taken);
    EXPECT_FALSE (box.intersects (juce::Rectangle<int> (100, 50, 200, 100))) << box.toString();
    EXPECT_TRUE (area.contains (box));
}

TEST (ClearPlace, TheFootprintHasTheControlsTextsAndPicturesButNoBackdrop)
{
    struct Panel : juce::Component
    {
        // The backdrop is as large as the panel and the picture is small; both reach the page
        // through the same draw call, so size is what sets them apart here.
        juce::Image backdrop { juce::Image::RGB, 300, 200, true }, picture { juce::Image::RGB, 40, 30, true };
        void paint (juce::Graphics& g) override
        {
            g.drawImageAt (backdrop, 0, 0);
            g.drawImageAt (picture, 200, 100);
            g.setFont (20.0f);
            g.drawText ("NAME", 10, 150, 100, 20, juce::Justification::left);
        }
    };
    juce::Component root;
    root.setBounds (0, 0, 600, 400);
    Panel panel;
    root.addAndMakeVisible (panel);
    panel.setBounds (50, 40, 300, 200);
    juce::Slider knob;
    panel.addAndMakeVisible (knob);
    knob.setBounds (20, 20, 60, 60);
    juce::TextButton hidden;
    // Added without being made visible, so it has bounds but does not show.
    panel.addChildComponent (hidden);
    hidden.setBounds (150, 20, 60, 30);

    const auto taken = ClearPlace::footprint (root, { &panel });
    // An entry counts when it lies wholly inside the given box, so the boxes below are upper
    // limits in root coordinates: the panel's offset of (50, 40) is added to each position.
    const auto has = [&] (int64_t weight, juce::Rectangle<int> within) {
        return std::any_of (taken.begin(), taken.end(), [&] (const auto& t) { return t.weight == weight && within.contains (t.box); });
    };
    EXPECT_TRUE (has (ClearPlace::kControl, { 70, 60, 60, 60 })) << "the knob";
    // The knob's box grown by 16 px on each side: 70 - 16 = 54, 60 - 16 = 44 and 60 + 32 = 92.
    EXPECT_TRUE (has (ClearPlace::kText, { 54, 44, 92, 92 })) << "the room for the knob's name";
    // The text is drawn into a box 100 px wide from x = 60, but must be reported within 55 to 135,
    // so the footprint has to follow the letters and not the box.
    EXPECT_TRUE (has (ClearPlace::kText, { 55, 185, 80, 30 })) << "the drawn name";
    EXPECT_TRUE (has (ClearPlace::kPicture, { 249, 139, 42, 32 })) << "the small picture";
    for (const auto& t : taken)
        EXPECT_FALSE (t.weight == ClearPlace::kPicture && t.box.getWidth() > 100) << "the backdrop counts: " << t.box.toString();
    EXPECT_FALSE (has (ClearPlace::kControl, { 195, 55, 70, 40 })) << "the hidden button";
}
} // namespace
} // namespace clear_place_test
