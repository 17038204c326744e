/*
 * Lays out a mixing strip at fixed pixel positions and paints the plate, wells and captions
 * beneath its controls. The constructor places the knobs from one table, then the polarity key and
 * the link lever, so a control that moves needs its caption in paint moved as well. The link state
 * is not cached: painting reads dualLink afresh, and the stamp derived from the same parameter
 * changes with it. The two amp names are plain strings, shown as they stand at the next paint.
 */
#include "DualMixer.h"

#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
    const juce::Colour kChainBBlue { 0xff8fc8ff };

    /** The label colour: the dim text brought 30 % nearer to white, so it reads on the plate. */
    juce::Colour mixerLabelColour()
    {
        // Divides each channel's distance to 255 by 1.3 and drops the fraction: 155 becomes 178, 0
        // becomes 58 and 255 stays 255. The result stays within 58 to 255, so the cast back to a
        // byte cannot overflow.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (float) (255 - c) / 1.3f); };
        const auto d = colours::dim;
        return juce::Colour (lift (d.getRed()), lift (d.getGreen()), lift (d.getBlue()), d.getAlpha());
    }

    // Draws with whatever font and colour were last set on g, so callers set both first. Text too
    // wide for the area, such as a long amp name, is cut with an ellipsis.
    void mixerText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
    {
        g.drawText (text, area, juce::Justification::centred, true);
    }

    struct MixerKnob
    {
        // A plain pointer keeps the table constexpr, which a juce::String member would prevent.
        const char* id;
        // Horizontal centre of the knob; its caption in paint is a 100 px box around the same x,
        // so 280 goes with 230 to 330.
        float x;
    };
    constexpr MixerKnob kMixerKnobs[] = { { "aLevel", 280.0f }, { "aPan", 380.0f }, { "bLevel", 680.0f },
                                     { "bPan", 780.0f }, { "bDelay", 880.0f } };
} // namespace

//==============================================================================
DualMixer::PhaseButton::PhaseButton() : juce::Button ("PHASE B") {}

// Paints from back to front: shadow, body, glow, face, shine, hover veil, sign, caption. At the
// 116 x 38 size set by the constructor, w is 114, h is 36 and the face is 108 x 30. The jmax calls
// keep sizes from going negative when the button is very small.
void DualMixer::PhaseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = juce::jmax ((float) getWidth() - 2.0f, 0.0f), h = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    const bool on = getToggleState();

    // The cast picks the byte overload of withAlpha; a bare int would be ambiguous between the
    // byte and float versions.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (1.0f, 3.0f, w, h, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4b50), 1.0f, 1.0f, juce::Colour (0xff151518), 1.0f,
                                             h + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 6.0f);

    // The face drops one pixel while the key is held.
    const float y0 = down ? 5.0f : 4.0f;
    const juce::Rectangle<float> face (4.0f, y0, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f));
    juce::uint8 shineAlpha = 0x1a;
    if (on)
    {
        g.setColour (juce::Colour (0x38ffa526));
        // Drawn before the face, which then covers its middle and leaves a 2 px rim of glow.
        g.fillRoundedRectangle (face.expanded (2.0f), 5.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc35a), face.getCentreX(), face.getY(),
                                                 juce::Colour (0xffc8620c), face.getCentreX(), face.getBottom(), false));
        shineAlpha = 0x59;
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2d31), face.getCentreX(), face.getY(),
                                                 juce::Colour (0xff18191c), face.getCentreX(), face.getBottom(), false));
    }
    g.fillRoundedRectangle (face, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (shineAlpha));
    // The guard keeps the line's width positive. With a 108 px face it runs from x 8 to 108, 4 px
    // in from either side.
    if (face.getWidth() > 8.0f)
        g.fillRect (juce::Rectangle<float> (8.0f, std::trunc (y0) + 1.0f, face.getWidth() - 8.0f, 1.0f));
    if (highlighted && ! on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (face, 4.0f);
    }

    // The polarity sign: a circle struck through at 45 degrees, 21 px long through its centre.
    g.setColour (juce::Colour (on ? 0xff1a0d02 : 0xfff2efe8));
    // Follows y0, so the sign moves down with the face while the key is held.
    const float cy = y0 + face.getHeight() / 2.0f;
    g.drawEllipse (12.0f, cy - 8.0f, 16.0f, 16.0f, 2.2f);
    g.drawLine (12.575451f, cy + 7.4245496f, 27.424549f, cy - 7.4245496f, 2.2f);

    g.setFont (VornLookAndFeel::uiFont (13.0f, true).withExtraKerningFactor (0.08f));
    // Leaves 30 px for the sign and 4 px at the right: a 108 px face gives the caption 74 px, from
    // x 34 to 108.
    const float labelW = juce::jmax (juce::jmax (face.getWidth() - 30.0f, 0.0f) - 4.0f, 0.0f);
    g.drawText (getButtonText(), juce::Rectangle<float> (34.0f, y0, labelW, face.getHeight()),
                juce::Justification::centred, false);
}

//==============================================================================
DualMixer::DualMixer (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    for (const auto& knob : kMixerKnobs)
    {
        const juce::String id (knob.id);
        // The last argument is true for aPan and bPan alone; the match is case-sensitive, so it
        // depends on how the ids are spelt.
        addKnob (id, { knob.x, 186.0f }, 24.0f, "arc", colours::amber, id.contains ("Pan"));
    }

    auto* phase = new PhaseButton();
    // The attachment below writes the button's toggle state to bPhase on a click, so the click
    // itself must flip that state; otherwise the old value would be written back.
    phase->setClickingTogglesState (true);
    phase->setBounds (930, 164, 116, 38);
    phase->setTooltip (juce::String (juce::CharPointer_UTF8 ("\xc3\x98"))
                       + " PHASE B: push to flip chain B's polarity (lit = inverted). Try it when A+B sounds thin "
                         "or hollow: the fuller setting is right");
    phase->getProperties().set ("glow", true);
    controls.add (phase);
    addAndMakeVisible (phase);
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (processor.apvts, "bPhase", *phase));

    // The lever shows its state itself; an LED beside it would only repeat it.
    addBatToggle ("dualLink", { 490, 124, 80, 100 }, { 530.0f, 178.0f }, 1.9f, true, 0.0f,
                  "LINK A+B: on (lit) = the levels and amp knobs move together on A and B (each keeps its offset) "
                  "and the pre FX pedals match. Off = independent");

    // Runs after addBatToggle because it finds only children already added; those of another type
    // fail the cast and are skipped.
    for (auto* child : getChildren())
        if (auto* lever = dynamic_cast<BatToggle*> (child))
            lever->ortho = true;
}

DualMixer::~DualMixer() = default;

juce::int64 DualMixer::stateStamp()
{
    // Rounds to thousandths, so 0 and 1 enter the mix as 0 and 1000. The arithmetic is unsigned
    // because its overflow wraps by definition, and the odd multiplier keeps different rounded
    // values on different stamps. The amp names play no part in it.
    const auto v = (double) getParam ("dualLink");
    const auto stamp = ((juce::uint64) (juce::int64) std::llround (v * 1000.0) ^ 0x14650fb0739d0383ull) * 0x100000001b3ull;
    return (juce::int64) stamp;
}

void DualMixer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0b0d));

    auto& well = art::img ("well");
    g.setFont (VornLookAndFeel::uiFont (13.0f, false).withExtraKerningFactor (0.18f));
    art::drawNine (g, well, { 220.0f, 8.0f, 200.0f, 30.0f }, 22, 7.0f);
    g.setColour (colours::amber);
    mixerText (g, "A  " + nameA, { 220, 8, 200, 30 });
    art::drawNine (g, well, { 860.0f, 8.0f, 200.0f, 30.0f }, 22, 7.0f);
    g.setColour (kChainBBlue);
    mixerText (g, "B  " + nameB, { 860, 8, 200, 30 });

    art::drawNine (g, art::img ("plate"), { 220.0f, 90.0f, 840.0f, 200.0f }, 48, 22.0f);

    g.setFont (VornLookAndFeel::uiFont (12.0f, false).withExtraKerningFactor (0.2f));
    g.setColour (colours::text);
    mixerText (g, "DUAL MIX", { 220, 102, 840, 40 });

    const auto labelFont = VornLookAndFeel::uiFont (11.0f, false).withExtraKerningFactor (0.1f);
    const auto label = mixerLabelColour();
    g.setFont (labelFont);
    g.setColour (label);
    mixerText (g, "A LEVEL", { 230, 228, 100, 16 });
    mixerText (g, "A PAN", { 330, 228, 100, 16 });
    mixerText (g, "LINK A+B", { 480, 228, 100, 16 });

    // The same parameter feeds stateStamp, so a switch that changes this caption also changes the
    // stamp.
    const bool linked = getParam ("dualLink") > 0.5f;
    g.setFont (VornLookAndFeel::uiFont (10.0f, false).withExtraKerningFactor (0.1f));
    g.setColour (linked ? colours::amber : colours::dim);
    mixerText (g, linked ? "LINKED" : "INDEPENDENT", { 480, 246, 100, 14 });

    // The link caption switched to a smaller font and its own colour, so both are set back before
    // the B captions. The polarity key needs none here, as it draws its own text.
    g.setFont (labelFont);
    g.setColour (label);
    mixerText (g, "B LEVEL", { 630, 228, 100, 16 });
    mixerText (g, "B PAN", { 730, 228, 100, 16 });
    mixerText (g, "B DELAY", { 830, 228, 100, 16 });
}

} // namespace vorn::ui
