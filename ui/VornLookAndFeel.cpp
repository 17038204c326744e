#include "ui/VornLookAndFeel.h"

#include "ui/Juce7Font.h"
#include "ui/KnobSprites.h"

#include "VornArt.h"

#include <cstdlib>
#include <iostream>

namespace vorn::ui
{

namespace
{
const juce::Colour kBubbleBody { 0xee111114 };   // value bubbles and tooltips

bool textFitLogOn()
{
    static const bool on = [] {
        const char* v = std::getenv ("VORN_TEXTFIT_LOG");
        return v != nullptr && *v != 0;
    }();
    return on;
}
}

VornLookAndFeel::VornLookAndFeel()
{
    // Text that must fit shrinks uniformly (drawFitted); nothing in the process squeezes glyphs.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

    // DejaVu Sans has every symbol the interface writes (· Ω … × → ± ✕ Ø ◀ ▶ ♭ ...); the other
    // faces JUCE would pick on Linux lack some of them.
    setDefaultSansSerifTypefaceName ("DejaVu Sans");

    setColour (juce::ResizableWindow::backgroundColourId, colours::bg);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::ComboBox::backgroundColourId, colours::panelHi);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::outlineColourId, colours::line);
    setColour (juce::ComboBox::arrowColourId, colours::dim);
    setColour (juce::PopupMenu::backgroundColourId, colours::panel);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::amber.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, colours::text);
    setColour (juce::TextButton::buttonColourId, colours::panelHi);
    setColour (juce::TextButton::buttonOnColourId, colours::amber);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::BubbleComponent::backgroundColourId, kBubbleBody);
    setColour (juce::BubbleComponent::outlineColourId, colours::amber.withAlpha ((juce::uint8) 0x99));
    setColour (juce::TooltipWindow::backgroundColourId, kBubbleBody);
}

VornLookAndFeel::~VornLookAndFeel() = default;

juce::Font VornLookAndFeel::uiFont (float size, bool bold)
{
    return juce7::font (size, bold ? juce::Font::bold : juce::Font::plain);
}

void VornLookAndFeel::writeFitLog (std::ostream& out, const juce::String& text, float textWidth, int areaWidth,
                                   float factor)
{
    out << "[textfit] \"" << text.toStdString() << "\" " << textWidth << " px > " << areaWidth << " px -> uniform x"
        << factor << "\n";
}

void VornLookAndFeel::drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                  juce::Justification justification, int maxLines)
{
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const bool logging = textFitLogOn();
    const juce::Font original = g.getCurrentFont();

    if (maxLines == 0 || maxLines == 1)
    {
        const float w = juce7::lineWidth (original, text.trim());
        const float avail = (float) area.getWidth() - 2.0f;
        if (w > avail && w > 0.0f)
        {
            const float k = juce::jmax (avail / w, 0.6f);
            if (logging)
                writeFitLog (std::cerr, text, w, area.getWidth(), k);
            g.setFont (original.withHeight (original.getHeight() * k));
        }
    }

    g.drawFittedText (text, area, justification, maxLines, 1.0f);
    g.setFont (original);
}

juce::Font VornLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return uiFont (juce::jmin (0.55f * (float) buttonHeight, 12.5f), true);
}

void VornLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                  const juce::Rectangle<float>& body)
{
    // No arrow: the bubble floats beside the knob it reports.
    g.setColour (kBubbleBody);
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);
}

juce::Font VornLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (12.0f, true);
}

void VornLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;

    if (! label.isBeingEdited())
    {
        const juce::Font font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto& text = label.getText();
        // A single word stays on one line and shrinks; words may wrap as far as the height allows.
        const int maxLines = text.containsChar (' ')
                                 ? juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()))
                                 : 1;
        drawFitted (g, text, textArea, label.getJustificationType(), maxLines);
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

juce::Font VornLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

juce::Font VornLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return uiFont (13.0f, true);
}

}

//==============================================================================
// Rotary knobs

namespace vorn::ui
{

namespace
{
const juce::Identifier idStyle ("style"), idUnlit ("unlit"), idAccent ("accent"), idCOffX ("cOffX"),
    idCOffY ("cOffY"), idSkirt ("skirt"), idBipolar ("bipolar"), idWhiteStrip ("whiteStrip"),
    idDozoStrip ("dozoStrip"), idHw ("hw"), idBetel46 ("betel46"), idCycKnob ("cycKnob"), idBlackKnob ("blackKnob"),
    idSprite ("sprite"), idKnurl ("knurl"), idRingPad ("ringPad"), idRingR ("ringR"), idRingOffX ("ringOffX"),
    idRingOffY ("ringOffY"), idRingTh ("ringTh"), idGlowScale ("glowScale"), idKnobPov ("knobPov"),
    idVoduruMount ("voduruMount"), idPid ("pid");

const juce::String kAmberText = "ffffae42";

bool crosshairOn()
{
    static const bool on = [] {
        const char* v = std::getenv ("VORN_KNOB_CROSSHAIR");
        return v != nullptr && juce::String (v) == "1";
    }();
    return on;
}

/** A point d from c in direction a (radians, clockwise, 0 straight up). */
juce::Point<float> polar (juce::Point<float> c, float d, float a)
{
    return { c.x + d * std::sin (a), c.y - d * std::cos (a) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float r, float a0, float a1, float thickness, juce::Colour colour)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, r, r, 0.0f, juce::jmin (a0, a1), juce::jmax (a0, a1), true);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void veil (juce::Graphics& g, juce::Point<float> c, float diameter, juce::uint8 alpha)
{
    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
}

/** Eleven scale ticks over the travel, majors at both ends and the middle. */
void drawTicks (juce::Graphics& g, juce::Point<float> c, float a0, float a1, float inner, float outerMajor,
                float outerMinor, float widthMajor, float widthMinor, float haloExtra, juce::Colour halo, juce::Colour tick)
{
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i == 0 || i == 5 || i == 10;
        const float a = a0 + (float) i * (a1 - a0) / 10.0f;
        const juce::Line<float> line (polar (c, inner, a), polar (c, major ? outerMajor : outerMinor, a));
        const float w = major ? widthMajor : widthMinor;
        g.setColour (halo);
        g.drawLine (line, w + haloExtra);
        g.setColour (tick);
        g.drawLine (line, w);
    }
}

juce::Colour withAlphaTimes (juce::Colour c, float f)
{
    return c.withAlpha ((juce::uint8) juce::roundToInt ((float) c.getAlpha() * f));
}

juce::uint8 towardsWhite (juce::uint8 c, float keep)
{
    return (juce::uint8) (int) (255.0f - keep * (255.0f - (float) c));
}

/** The seventeen-LED ring of the plain "amp" face. */
void drawLedRing (juce::Graphics& g, juce::Point<float> c, float radius, float a0, float a1, float sliderPos,
                  juce::Colour accent)
{
    const float u = 0.05f * radius;
    const auto rgb = [] (juce::uint8 r, juce::uint8 gr, juce::uint8 b, juce::uint8 a) { return juce::Colour (r, gr, b, a); };
    const auto light = rgb (towardsWhite (accent.getRed(), 0.8f), towardsWhite (accent.getGreen(), 0.8f),
                            towardsWhite (accent.getBlue(), 0.8f), accent.getAlpha());
    const auto deep = rgb ((juce::uint8) (int) ((float) accent.getRed() * 20.0f / 31.0f),
                           (juce::uint8) (int) ((float) accent.getGreen() * 20.0f / 31.0f),
                           (juce::uint8) (int) ((float) accent.getBlue() * 20.0f / 31.0f), accent.getAlpha());
    const auto shine = rgb (towardsWhite (accent.getRed(), 0.8695652f), towardsWhite (accent.getGreen(), 0.8695652f),
                            towardsWhite (accent.getBlue(), 0.8695652f), 0x8c);

    for (int i = 0; i <= 16; ++i)
    {
        const auto p = polar (c, radius, a0 + (float) i * (a1 - a0) / 16.0f);
        const auto q = p - juce::Point<float> (u, u);
        const auto ellipse = [&g, q, u] (float inset, float diameter) {
            g.fillEllipse (q.x + inset * u, q.y + inset * u, diameter * u, diameter * u);
        };

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xd9161310), q, juce::Colour (0x479b8058),
                                                 q + juce::Point<float> (2.0f * u, 2.0f * u), false));
        ellipse (-0.3f, 2.6f);

        if ((float) i / 16.0f <= sliderPos + 0.001f)
        {
            g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x8c), p, accent.withAlpha ((juce::uint8) 0),
                                                     p + juce::Point<float> (2.4f * u, 0.0f), true));
            ellipse (-1.55f, 5.1f);
            g.setGradientFill (juce::ColourGradient (light, p - juce::Point<float> (0.15f * u, 0.15f * u), deep,
                                                     p + juce::Point<float> (0.85f * u, 0.85f * u), true));
            ellipse (0.0f, 2.0f);
            g.setColour (shine);
            ellipse (0.35f, 1.3f);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1a18), p - juce::Point<float> (0.7f * u, 0.7f * u),
                                                     juce::Colour (0xff38322a), p + juce::Point<float> (0.7f * u, 0.7f * u), false));
            ellipse (0.1f, 1.8f);
            g.setColour (juce::Colour (0x389b8058));
            g.drawEllipse (q.x + 0.18f * u, q.y + 0.18f * u, 1.64f * u, 1.64f * u, 0.18f * u);
        }
    }
}

/** The Vuduri-style sprite pair for this knob's view, or two null images. */
std::pair<juce::Image, juce::Image> vuduriPair (bool voduruMount, int view)
{
    const auto load = [] (const juce::String& name) {
        int size = 0;
        const char* data = VornArt::getNamedResource (name.toRawUTF8(), size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    };
    if (voduruMount)
    {
        static const char* const kMount[] = { "vuduri1510_voduru_", "vuduri1510_voduru_a_", "vuduri1510_voduru_b_",
                                              "vuduri1510_voduru_c_" };
        const juce::String stem = kMount[juce::jlimit (0, 3, voduruCandidate())];
        return { load (stem + "base_0_png"), load (stem + "ptr_0_png") };
    }
    static const char* const kFamily[] = { "vuduri1510_", "vuduri1510_gloss_", "vuduri1510_knurl_" };
    static const char* const kViews[] = { "m16", "m8", "0", "p8", "p16" };
    const juce::String stem = kFamily[juce::jlimit (0, 2, vuduriVariant())];
    const juce::String v = kViews[view];
    return { load (stem + "base_" + v + "_png"), load (stem + "ptr_" + v + "_png") };
}
}

bool VornLookAndFeel::legacyGlow()
{
    static const bool on = [] {
        const char* v = std::getenv ("VORN_LEGACY_GLOW");
        return juce::String (v != nullptr ? v : "0") == "1";
    }();
    return on;
}

void VornLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const juce::String style = props[idStyle].toString();
    const bool disabled = ! slider.isEnabled();

    const bool dimmed = ! legacyGlow() && ((bool) props.getWithDefault (idUnlit, false) || disabled);
    const juce::Colour accent = dimmed ? juce::Colour (kDimmedAccent)
                                       : juce::Colour::fromString (props.getWithDefault (idAccent, kAmberText).toString());

    juce::Point<float> c;
    float r;
    if (props.contains (idCOffX))
    {
        c = { (float) x + (float) props[idCOffX], (float) y + (float) props[idCOffY] };
        r = (float) props.getWithDefault (idSkirt, 0.0) * (style == "amp" ? 1.08f : 1.45f);
    }
    else
    {
        c = { (float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height };
        r = 0.5f * (float) juce::jmin (width, height);
    }

    const bool bipolar = props.getWithDefault (idBipolar, false);
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float from = bipolar ? 0.5f * (rotaryStartAngle + rotaryEndAngle) : rotaryStartAngle;
    const bool valueArc = std::abs (angle - from) > 0.01f;

    if (style == "amp")
    {
        if (props.getWithDefault (idWhiteStrip, false))
        {
            drawVadudaKnobStrip (g, c, sliderPos);
            if (disabled)
                veil (g, c, 46.0f, 0x47);
            return;
        }
        if (props.getWithDefault (idDozoStrip, false))
        {
            drawDozoKnobStrip (g, c, sliderPos);
            if (disabled)
                veil (g, c, 60.0f, 0x47);
            return;
        }

        const float knobR = r / 1.08f;
        const int hw = props.getWithDefault (idHw, 0);
        if (hw > 0)
        {
            const bool dark = hw == 2;
            const juce::Colour tick (dark ? 0xff0e0802 : 0xbfd8d6d0);
            if (props.getWithDefault (idBetel46, false))
            {
                drawTicks (g, c, rotaryStartAngle, rotaryEndAngle, 26.4f, 30.6f, 29.0f, 1.6f, 1.35f, 1.1f,
                           withAlphaTimes (tick, 0.22f), tick);
                drawPhoto46 (g, c, angle);
                if (disabled)
                    veil (g, c, 46.0f, 0x73);
                return;
            }
            const float widen = dark ? 1.25f : 1.0f;
            drawTicks (g, c, rotaryStartAngle, rotaryEndAngle, 1.06f * knobR, 1.3f * knobR, 1.22f * knobR,
                       1.3f * widen, 1.1f * widen, 0.9f, withAlphaTimes (tick, 0.18f), tick);
            if (props.getWithDefault (idCycKnob, false) || props.getWithDefault (idBlackKnob, false))
            {
                if (props.getWithDefault (idCycKnob, false))
                    drawCycKnobSprite (g, c, 0.93f * knobR, angle);
                else
                    drawBlackKnobSprite (g, c, 0.93f * knobR, angle);
                if (disabled)
                    veil (g, c, 1.86f * knobR, 0x73);
            }
            else
            {
                drawBlackKnobSprite (g, c, 0.89f * knobR, angle);
            }
            return;
        }

        drawLedRing (g, c, knobR, rotaryStartAngle, rotaryEndAngle, sliderPos, accent);
        drawBlackKnobSprite (g, c, 0.89f * knobR, angle);
        return;
    }

    if (style == "bxknob")
    {
        const float skirt = props.getWithDefault (idSkirt, 0.0);
        if ((int) props.getWithDefault (idHw, 0) > 0)
            drawTicks (g, c, rotaryStartAngle, rotaryEndAngle, 1.14f * skirt, 1.4f * skirt, 1.3f * skirt, 1.3f, 1.1f,
                       0.9f, juce::Colour (0x24d8d6d0), juce::Colour (0xbfd8d6d0));
        drawCycKnobSprite (g, c, skirt, angle);
        if (disabled)
            veil (g, c, 2.0f * skirt, 0x73);
        return;
    }

    if (style == "arc")
    {
        const float k = props.contains (idSkirt) ? (float) props[idSkirt] : r / 1.45f;
        const bool sprite = props.getWithDefault (idSprite, false);
        const bool knurl = sprite && (bool) props.getWithDefault (idKnurl, false);
        float ringRadius = (float) props.getWithDefault (idRingPad, 6.0) + k;
        juce::Point<float> ringCentre = c;

        if (! knurl)
        {
            if (props.contains (idRingR))
            {
                ringCentre = { (float) x + (float) props.getWithDefault (idRingOffX, 0.0),
                               (float) y + (float) props.getWithDefault (idRingOffY, 0.0) };
                ringRadius = props[idRingR];
            }
            if (sprite)
                drawBlackKnobSprite (g, c, k, angle);
        }
        else
        {
            const int view = juce::jlimit (0, 4, (int) props.getWithDefault (idKnobPov, 0) + 2);
            const float s = vuduri::scaleFor (slider, vuduri::kView[view]);
            if (s > 0.0f)
            {
                const auto [body, pointer] = vuduriPair (props.getWithDefault (idVoduruMount, false), view);
                if (body.isValid() && pointer.isValid())
                {
                    // The sprite is made at its exact device size and laid on whole device pixels;
                    // its pivot sits at 282 x 282.77 of the 564-pixel frame.
                    constexpr float pivotY = 0.50136524f;
                    const float d = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
                    int n = juce::jmax (1, (int) std::lround (s * 564.0f * d));
                    if (n < 2)
                        n = 1;
                    const auto bodyN = vuduriSized (body, n, n);
                    const auto pointerN = vuduriSized (pointer, n, n);
                    const float l = (float) n / d;
                    const juce::Point<float> corner ((float) std::round (d * (c.x - 0.5f * l)) / d,
                                                     (float) std::round (d * (c.y - pivotY * l)) / d);
                    g.setOpacity (1.0f);
                    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                    g.drawImage (bodyN, { corner.x, corner.y, l, l });
                    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                    const float pw = (float) pointerN.getWidth(), ph = (float) pointerN.getHeight();
                    g.drawImageTransformed (pointerN, juce::AffineTransform::rotation (angle, 0.5f * pw, pivotY * ph)
                                                          .scaled (l / pw, l / ph)
                                                          .translated (corner.x, corner.y));
                    c = corner + juce::Point<float> (0.5f * l, pivotY * l);

                    if (crosshairOn())
                    {
                        g.setColour (juce::Colour (0xffff00ff));
                        g.drawLine (c.x - 16.0f, c.y, c.x + 16.0f, c.y, 1.0f);
                        g.drawLine (c.x, c.y - 16.0f, c.x, c.y + 16.0f, 1.0f);
                        g.setColour (juce::Colour (0xff00ffff));
                        g.drawEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f, 1.0f);
                        std::cerr << "KNOB pid=" << props[idPid].toString().toStdString() << " pos=(" << slider.getX()
                                  << "," << slider.getY() << ") r=" << k << " ringR=" << ringRadius << " view=" << view
                                  << "\n";
                    }
                }
            }
            ringCentre = c;
        }

        const float th = props.contains (idRingTh) ? (float) props[idRingTh] : juce::jmax (2.0f, juce::jmin (3.2f, 0.1f * k));
        if (! props.contains (idRingR))
            strokeArc (g, ringCentre, ringRadius, rotaryStartAngle, rotaryEndAngle, th, juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        if (valueArc)
        {
            if (! dimmed)
                strokeArc (g, ringCentre, ringRadius, from, angle,
                           (1.0f + 1.4f * (float) props.getWithDefault (idGlowScale, 1.0)) * th,
                           accent.withAlpha ((juce::uint8) 0x59));
            strokeArc (g, ringCentre, ringRadius, from, angle, th, accent);
        }
        if (! sprite)
        {
            const auto p1 = polar (c, 0.15f * k, angle);
            const auto p2 = polar (c, 0.62f * k, angle);
            const float w = juce::jmax (0.09f * k, 2.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
            g.drawLine ({ polar (c, 0.15f * k - 0.5f, angle), p2 }, w + 1.8f);
            g.setColour (juce::Colour (0xffeeeef0));
            g.drawLine ({ p1, p2 }, w);
        }
        return;
    }

    // The default face: a thin track, the value arc and the black sprite knob.
    strokeArc (g, c, 0.86f * r, rotaryStartAngle, rotaryEndAngle, 3.0f, colours::line);
    if (valueArc)
        strokeArc (g, c, 0.86f * r, from, angle, 3.0f, accent);
    drawBlackKnobSprite (g, c, 0.54f * r, angle);
}

}
