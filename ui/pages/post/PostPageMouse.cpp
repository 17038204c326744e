// The POST FX page's mouse: dragging the harmoniser's voices on the voice map, and the hover help.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "engine/Params.h"

#include <cmath>

namespace vorn::ui
{
using namespace postpage;

// Clears dragVoice before anything else, so a press that grabs no dot leaves mouseDrag and mouseUp
// with nothing to do. The title is tested first and returns early; only then is the voice map
// searched.
void PostPage::mouseDown (const juce::MouseEvent& event)
{
    dragVoice = -1;
    const auto at = event.position;

    // Starts at strip point (262, 50), where paintBinary puts its title. The 40 pixels of height
    // cover the 22 pixel title and the 14 pixel line under it.
    const juce::Rectangle<float> title (rackX + 262.0f * rackScale, binaryY + 50.0f * rackScale, 200.0f, 40.0f);
    if (title.contains (at))
    {
        const auto area = localAreaToGlobal (title.toNearestInt());
        // The menu answers later, when the page may already be gone; the SafePointer is then null
        // and the answer is dropped.
        binaryVersionMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area),
                                           [safe = juce::Component::SafePointer<PostPage> (this)] (int r) {
                                               if (safe != nullptr)
                                                   safe->binaryVersionResult (r);
                                           });
        return;
    }

    if (! voiceMap().contains (at))
        return;
    // A dot must be closer than 24 pixels to be grabbed. The nearest one wins, and on a tie the
    // lower voice keeps it because the test is a strict less-than.
    float best = 24.0f;
    for (int i = 0; i < 4; ++i)
    {
        if (getParam (pid::voice (i, "On")) < 0.5f)
            continue;
        const float d = voiceDot (i).getDistanceFrom (at);
        if (d < best)
        {
            best = d;
            dragVoice = i;
        }
    }
    if (dragVoice < 0)
        return;
    // A drag writes both parameters, so both gestures open here and mouseUp closes the same two.
    for (const char* field : { "Pan", "Step" })
        if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, field)))
            q->beginChangeGesture();
}

void PostPage::mouseDrag (const juce::MouseEvent& event)
{
    if (dragVoice < 0)
        return;
    const auto& e = event;
    const auto M = voiceMap();
    // Full pan lies 0.45 of the width from the centre: on a map 200 wide, 45 pixels to the right
    // give 45 / 90 = 0.5. Dragging beyond the map pins the value at its limit.
    const float pan = juce::jlimit (-1.0f, 1.0f, (e.position.x - M.getCentreX()) / (0.45f * M.getWidth()));
    // The subtraction is reversed because y grows downwards. On a map 100 high, 10 pixels up give
    // 10 / 45 * 14 = 3.1, rounded to step 3.
    const float step = juce::jlimit (-14.0f, 14.0f,
                                     (float) std::round ((M.getCentreY() - e.position.y) / (0.45f * M.getHeight()) * 14.0f));
    if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, "Pan")))
        q->setValueNotifyingHost (q->convertTo0to1 (pan));
    if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, "Step")))
        q->setValueNotifyingHost (q->convertTo0to1 (step));
}

void PostPage::mouseUp (const juce::MouseEvent&)
{
    if (dragVoice >= 0)
        for (const char* field : { "Pan", "Step" })
            if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, field)))
                q->endChangeGesture();
    dragVoice = -1;
}

void PostPage::mouseMove (const juce::MouseEvent& event)
{
    const auto at = event.position;
    juce::String tip;
    // The height in rack units, so the module bounds below hold at any scale. It is negative over
    // the BINARY strip, which has its own test in pixels.
    const float r = (at.y - rackY) / rackScale;
    if (at.x < rackX || at.x > rackX + 1280.0f * rackScale)
        tip = {};
    else if (at.y >= binaryY && at.y < rackY)
        tip = "BINARY (doubler / widener): makes one guitar sound like two takes panned left and right, for a wide "
              "stereo sound.";
    else if (r >= 10.0f && r < 345.0f)
        tip = kTimeLabHelp;
    else if (r >= 345.0f && r < 670.0f)
        tip = kSpaceLabHelp;
    else if (r >= 670.0f && r < 1000.0f)
        tip = kRorevIriHelp;
    if (getTooltip() != tip)
        setTooltip (tip);
}

} // namespace vorn::ui
