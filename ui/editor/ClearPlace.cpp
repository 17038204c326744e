#include "ClearPlace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::ui
{

namespace
{
/** A renderer that draws nothing and writes down where texts and pictures would go, in device
    units (the design units of the root times kScale). The clip still works, so a component
    that paints only what its clip reaches is seen as the screen shows it. */
class FootprintContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FootprintContext (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    std::vector<std::pair<juce::Rectangle<float>, int64_t>> boxes;
    float smallestBackdrop = 0.0f;   // a picture this large (device units squared) or larger is a backdrop

    // Painters that keep what they drew at the screen's scale draw straight through instead:
    // the footprint sees every part, and leaves their caches as they are.
    float getPhysicalPixelScaleFactor() override { return 0.0f; }

    void fillRect (const juce::Rectangle<int>&, bool) override {}
    void fillRect (const juce::Rectangle<float>&) override {}
    void fillRectList (const juce::RectangleList<float>&) override {}
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        const auto box = image.getBounds().toFloat().transformedBy (stack->transform.getTransformWith (t));
        if (box.getWidth() * box.getHeight() < smallestBackdrop)
            keep (box, ClearPlace::kPicture);
    }

    void drawGlyph (int, const juce::AffineTransform& t) override
    {
        // The glyph's cell: as high as the font, about as wide, standing on the baseline.
        const auto toDevice = stack->transform.getTransformWith (t);
        const float h = getFont().getHeight() * std::sqrt (std::abs (toDevice.getDeterminant()));
        const float x = toDevice.getTranslationX(), y = toDevice.getTranslationY();
        keep ({ x, y - 0.85f * h, 0.8f * h, h }, ClearPlace::kText);
    }

private:
    void keep (juce::Rectangle<float> box, int64_t weight)
    {
        if (stack->clip != nullptr)
            box = box.getIntersection (stack->clip->getClipBounds().toFloat());
        if (! box.isEmpty())
            boxes.push_back ({ box, weight });
    }
};

constexpr float kScale = 0.25f;   // the footprint needs no detail finer than a few units

bool isControl (juce::Component& c)
{
    return dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr
           || dynamic_cast<juce::ComboBox*> (&c) != nullptr || dynamic_cast<juce::TextEditor*> (&c) != nullptr
           || c.getProperties().contains ("pid");
}

void controlsUnder (juce::Component& root, juce::Component& c, std::vector<ClearPlace::Taken>& out)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (isControl (*child))
        {
            // Its name and scale, printed on the art or drawn by the page, lie around it.
            const auto box = root.getLocalArea (child, child->getLocalBounds());
            out.push_back ({ box, ClearPlace::kControl });
            out.push_back ({ box.expanded (ClearPlace::kNameRoom), ClearPlace::kText });
        }
        else
            controlsUnder (root, *child, out);
    }
}
} // namespace

std::vector<ClearPlace::Taken> ClearPlace::footprint (juce::Component& root, const juce::Array<juce::Component*>& shown)
{
    std::vector<Taken> taken;
    juce::Image target (juce::Image::SingleChannel, juce::jmax (1, juce::roundToInt ((float) root.getWidth() * kScale)),
                        juce::jmax (1, juce::roundToInt ((float) root.getHeight() * kScale)), false);
    for (auto* c : shown)
    {
        if (c == nullptr || ! c->isVisible())
            continue;
        controlsUnder (root, *c, taken);

        FootprintContext context (target);
        const auto place = root.getLocalArea (c, c->getLocalBounds().toFloat());
        context.smallestBackdrop = 0.5f * place.getWidth() * place.getHeight() * kScale * kScale;
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (kScale));
        const auto toRoot = juce::AffineTransform::translation ((float) c->getX(), (float) c->getY()).followedBy (c->getTransform());
        g.addTransform (toRoot);
        c->paintEntireComponent (g, true);
        for (const auto& [box, weight] : context.boxes)
            taken.push_back ({ (box / kScale).getSmallestIntegerContainer(), weight });
    }
    return taken;
}

juce::Rectangle<int> ClearPlace::find (const std::vector<Shape>& shapes, juce::Point<int> usual, juce::Rectangle<int> area,
                                       const std::vector<Taken>& taken, int gap)
{
    // A grid of cells over the area, each costing what the dearest thing in it costs to cover,
    // summed so that the cost of any box is read at once.
    constexpr int cell = 4;
    const int cols = area.getWidth() / cell, rows = area.getHeight() / cell;
    if (cols <= 0 || rows <= 0)
        return {};
    std::vector<int64_t> sum ((size_t) ((cols + 1) * (rows + 1)), 0);
    const auto at = [&] (int c, int r) -> int64_t& { return sum[(size_t) (r * (cols + 1) + c)]; };
    for (const auto& t : taken)
    {
        const auto b = t.box.expanded (gap).getIntersection (area);
        if (b.isEmpty())
            continue;
        const int c0 = (b.getX() - area.getX()) / cell, c1 = juce::jmin (cols, (b.getRight() - area.getX() + cell - 1) / cell);
        const int r0 = (b.getY() - area.getY()) / cell, r1 = juce::jmin (rows, (b.getBottom() - area.getY() + cell - 1) / cell);
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                at (c + 1, r + 1) = std::max (at (c + 1, r + 1), t.weight);
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            at (c, r) += at (c - 1, r) + at (c, r - 1) - at (c - 1, r - 1);

    // The usual place, when it is clear, stays exactly where it is.
    if (! shapes.empty())
    {
        const auto& s = shapes.front();
        const juce::Rectangle<int> usualBox { usual.x - s.width / 2, usual.y - s.height / 2, s.width, s.height };
        const bool clear = area.contains (usualBox)
                           && std::none_of (taken.begin(), taken.end(), [&] (const Taken& t) { return t.box.expanded (gap).intersects (usualBox); });
        if (clear)
            return usualBox;
    }

    juce::Rectangle<int> best;
    double bestScore = std::numeric_limits<double>::max();
    const int fewest = shapes.empty() ? 1 : shapes.front().lines;
    for (const auto& s : shapes)
    {
        const int w = (s.width + cell - 1) / cell, h = (s.height + cell - 1) / cell;
        // Boxes in step with the usual one, so that a card moved only a little lands where it
        // usually is (the gap covers the part of a cell the step leaves out).
        const int phaseX = ((usual.x - s.width / 2 - area.getX()) % cell + cell) % cell;
        const int phaseY = ((usual.y - s.height / 2 - area.getY()) % cell + cell) % cell;
        for (int r = 0; r + h <= rows; ++r)
            for (int c = 0; c + w <= cols; ++c)
            {
                const int64_t covered = at (c + w, r + h) - at (c, r + h) - at (c + w, r) + at (c, r);
                const juce::Rectangle<int> box { area.getX() + c * cell + phaseX, area.getY() + r * cell + phaseY, s.width, s.height };
                if (! area.contains (box))
                    continue;
                const auto dx = (int64_t) (box.getCentreX() - usual.x), dy = (int64_t) (box.getCentreY() - usual.y);
                // Covering even a picture weighs more than any distance and any number of lines
                // (2^25 against at most 2^21 and 5 x 4,000,000); a line more than a long way.
                const double score = (double) covered * 33554432.0 + (double) ((s.lines - fewest) * 4000000 + dx * dx + dy * dy);
                if (score < bestScore)
                {
                    bestScore = score;
                    best = box;
                }
            }
    }
    return best;
}

} // namespace vorn::ui
