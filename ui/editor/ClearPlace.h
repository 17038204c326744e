#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace vorn::ui
{

/** Where a card the window draws over its pages (a toast, the input prompt) goes so that it
    covers nothing a player reads or touches: no control of the pages on show, no text they
    draw and no picture smaller than the page (a pedal, a cabinet, a rack unit), at the place
    nearest the card's usual one. Message thread only; worked out when a card shows or the
    view changes, never per paint. */
class ClearPlace
{
public:
    ClearPlace() = delete;

    /** Something on screen a card should not cover, and how much covering it costs a cell. */
    struct Taken
    {
        juce::Rectangle<int> box;
        int64_t weight = 1;
    };
    /** Covering a control costs more than covering any amount of text, text more than any
        amount of picture (a card covers fewer than 2^14 cells); another card must not be
        covered at all. */
    static constexpr int64_t kPicture = 1, kText = (int64_t) 1 << 14, kControl = (int64_t) 1 << 29, kCard = (int64_t) 1 << 44;

    /** How far around a control its name and scale reach: text to keep clear of. */
    static constexpr int kNameRoom = 16;

    /** What the `shown` components (and their children) put on screen, in `root`'s
        coordinates: every showing slider, button, combo box and text field, every component
        bound to a parameter (and kNameRoom around it, as text), every text they draw and every picture they draw that covers less
        than half of the component it is drawn in (a backdrop does not count). */
    static std::vector<Taken> footprint (juce::Component& root, const juce::Array<juce::Component*>& shown);

    /** One size a card can take: a text of more lines is narrower. */
    struct Shape
    {
        int width = 0, height = 0;
        int lines = 1;
    };

    /** The card's box: of one of `shapes`, inside `area`, `gap` clear of every box of `taken`,
        nearest the place its first shape has at `usual` (its centre), fewer lines before
        nearer. When no place is clear, the one whose cover costs least. */
    static juce::Rectangle<int> find (const std::vector<Shape>& shapes, juce::Point<int> usual, juce::Rectangle<int> area,
                                      const std::vector<Taken>& taken, int gap = 4);
};

} // namespace vorn::ui
