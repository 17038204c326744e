// The POST FX page's change stamp and refresh: what makes it redraw and what the state gives its controls.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "ui/Colours.h"
#include "ui/UiClock.h"

#include <cmath>

namespace vorn::ui
{
using namespace postpage;

// Boils the page's state down to one comparable number, and brings the controls into line with
// that state. The stamp hashes the listed parameters in order, then mixes in the engine version,
// shimmer style, shape and tempo. The refresh runs one way: it reads the processor and the
// parameters and sets the controls from them. Controls that are null are skipped, and opacity,
// visibility and text colour are set only where they differ.
juce::int64 PostPage::stateStamp()
{
    static const char* const ids[] = { "tlOn",   "tlPingPong", "slOn",     "vlOn",   "vlKey",  "vlScale", "tlTime",  "tlSync",
                                       "tlNote", "slFreeze",   "slAlgo",   "slShimOn", "dbOn", "dbAmt",   "dbSpread", "dbDrift",
                                       "dbWidth", "dbCenter",  "dbSpr2",   "dbWide", "v1On",   "v2On",    "v3On",    "v4On",
                                       "v1Step", "v2Step",     "v3Step",   "v4Step", "v1Pan",  "v2Pan",   "v3Pan",   "v4Pan",
                                       "v1Level", "v2Level",   "v3Level",  "v4Level" };
    juce::uint64 h = 1469598103934665603ull;
    for (const auto* value : rawValuesOf (ids, std::size (ids)))
    {
        // Values count in thousandths, so 0.5 becomes 500 and a smaller change can leave the stamp
        // as it was. A null value counts as 0.
        const auto k = (juce::int64) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0);
        h = (h ^ (juce::uint64) k) * 1099511628211ull;
    }
    // While frozen the freeze display pulses: a new stamp every 60 ms repaints it.
    if (getParam ("slFreeze") > 0.5f)
        h ^= (juce::uint64) ((juce::uint32) (juce::int64) UiClock::nowMs() / 60u) << 20;   // the 32-bit counter, wrapping
    // Going through 32 bits keeps a negative int from spreading its sign over the upper half of
    // the stamp.
    const auto u32 = [] (int v) { return (juce::uint64) (juce::uint32) v; };
    // Tempo counts in tenths, the precision of its label: 120.5 BPM mixes in 1205. A style below
    // 64 stays clear of the shape's bits at 50.
    h ^= (u32 (processor.binaryVersion.engine.load()) << 56) ^ (u32 (processor.getShimStyle()) << 44)
         ^ (u32 (shapeIndex) << 50) ^ (juce::uint64) std::llround (10.0 * processor.tempoBpm.load());
    return (juce::int64) h;
}

void PostPage::refresh()
{
    // Shimmer style: the lever shows what is stored, never the click itself.
    const int style = processor.getShimStyle();
    const int p = style == 9 ? 0 : style == 6 ? 1 : 2;
    // A negative position forces the first placement even when the value already matches. Places
    // 0, 1 and 2 give positions 1.0, 0.5 and 0.0.
    if (styleSwitch != nullptr && (p != styleSwitch->value || styleSwitch->position < 0.0f))
    {
        styleSwitch->value = p;
        styleSwitch->position = 1.0f - 0.5f * (float) p;
        styleSwitch->repaint();
    }
    const bool labelLit[] = { style == 9, style == 6, p == 2 };
    for (size_t i = 0; i < 3; ++i)
        if (styleLabels[i] != nullptr)
        {
            // JUCE stores opacity in 255 steps, so 115 / 255 reads back exactly and the comparison
            // below settles.
            const float alpha = labelLit[i] ? 1.0f : 115.0f / 255.0f;
            if (styleLabels[i]->getAlpha() != alpha)
                styleLabels[i]->setAlpha (alpha);
        }
    // The reset value depends on the style, so it is set again on each refresh; Alt-click resets
    // as well as a double click.
    if (shimmerKnob != nullptr)
        shimmerKnob->setDoubleClickReturnValue (true, style == 9 ? 0.8 : style == 6 ? 0.45 : 0.5,
                                                juce::ModifierKeys::altModifier);

    // BINARY version: each pair of knobs shares one place.
    const bool stark = processor.binaryVersion.engine.load() == 2;
    const auto show = [] (juce::Component* c, bool visible) {
        if (c != nullptr && c->isVisible() != visible)
            c->setVisible (visible);
    };
    show (dbAmtKnob, ! stark);
    show (dbSpreadKnob, ! stark);
    show (dbCenterKnob, stark);
    show (dbSpr2Knob, stark);
    show (dbWideToggle, stark);
    // Outside this engine the opacity goes back to 1, whatever dbWide holds.
    const float resting = stark && getParam ("dbWide") > 0.5f ? 0.4f : 1.0f;
    for (auto* knob : { dbSpr2Knob, dbDriftKnob })
        if (knob != nullptr && knob->getAlpha() != resting)
            knob->setAlpha (resting);

    const bool sync = getParam ("tlSync") > 0.5f;
    show (timeKnob, ! sync);
    show (noteKnob, sync);

    if (delayMsLabel != nullptr)
    {
        delayMsLabel->setText (juce::String (juce::roundToInt (delayMs())) + " ms", juce::dontSendNotification);
        const auto colour = getParam ("tlOn") > 0.5f ? colours::amber : colours::dim;
        if (delayMsLabel->findColour (juce::Label::textColourId) != colour)
            delayMsLabel->setColour (juce::Label::textColourId, colour);
    }
    if (tempoLabel != nullptr)
        tempoLabel->setText (juce::String (processor.tempoBpm.load(), 1) + " BPM", juce::dontSendNotification);

    if (loadIrButton != nullptr)
    {
        const juce::String text = processor.spaceIrPath.isNotEmpty() ? "IR LOADED" : "LOAD IR";
        if (loadIrButton->getButtonText() != text)
            loadIrButton->setButtonText (text);
    }
}

} // namespace vorn::ui
