/*
 * Draws the interface's knobs, faders, buttons, toggles, combo boxes, menus, tooltips and alert
 * boxes from pictures and vector shapes. JUCE calls the draw methods while painting, and many of
 * them read named properties of the component to pick a look, with a default where a property is
 * absent. Methods that measure and methods that paint have to agree: tooltip bounds with tooltip
 * text, button background with button label, combo label with thumbnail, menu item size with menu
 * item. One pointer, menuItemText, carries the item's text across the framework's painter into
 * getPopupMenuFont. Environment switches are read once and then stay fixed for the process.
 */
#include "VornLookAndFeel.h"

#include "Art.h"
#include "Juce7Font.h"
#include "KnobSprites.h"

#include "VornArt.h"
#include "platform/GlyphFaces.h"

#include <cstdlib>
#include <iostream>

namespace vorn::ui
{

namespace
{
const juce::Colour kBubbleBody { 0xee111114 };   // value bubbles and tooltips

/** The framework's tooltip layout (13 px bold, lines balanced within 400 px), in a face that has
    the tip's glyphs: a capture's whole name may be Chinese or Japanese. */
juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, VornLookAndFeel::withGlyphsFor (juce::Font (13.0f, juce::Font::bold), text), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

/** The text of the menu item being drawn or measured: the framework's item painter asks
    getPopupMenuFont for its font without saying what it will write. Message thread only. */
const juce::String* menuItemText = nullptr;

/** Names the item text for getPopupMenuFont while the framework draws or measures an item. */
struct MenuItemTextScope
{
    // Keeps the address of the caller's string, so the scope must end before that string does. The
    // earlier pointer is put back on exit, which lets scopes nest and leaves null once the
    // outermost one ends.
    explicit MenuItemTextScope (const juce::String& text) : previous (menuItemText) { menuItemText = &text; }
    ~MenuItemTextScope() { menuItemText = previous; }
    MenuItemTextScope (const MenuItemTextScope&) = delete;
    MenuItemTextScope& operator= (const MenuItemTextScope&) = delete;
    const juce::String* previous;
};

bool textFitLogOn()
{
    // The variable is looked up on the first call only. Any non-empty value turns the log on, even
    // "0".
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
    // The cast selects the byte overload of withAlpha, whose range is 0 to 255: 0x40 is about a
    // quarter opaque. The float overload would expect 0 to 1.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::amber.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, colours::text);
    setColour (juce::TextButton::buttonColourId, colours::panelHi);
    setColour (juce::TextButton::buttonOnColourId, colours::amber);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    // Fully transparent, so a slider's text box shows no frame.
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

// Measures with the same tooltipLayout that drawTooltip paints with, so the window fits its lines;
// the colour passed here has no effect on the size. The 14 and 6 units added are the padding
// around the text.
juce::Rectangle<int> VornLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                       juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    // The tip opens towards the roomier half of the parent. In a parent 1000 wide, a pointer at x
    // = 800 with a tip 100 wide puts the left edge at 800 - 112 = 688, so the tip ends 12 units
    // before the pointer; at x = 200 it starts at 224. constrainedWithin then pulls in whatever
    // still sticks out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void VornLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Half a unit in, the one-unit stroke lies wholly inside the window instead of being cut at
    // its edge.
    g.drawRoundedRectangle (bounds.reduced (0.5f, 0.5f), 5.0f, 1.0f);
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

juce::Font VornLookAndFeel::withGlyphsFor (const juce::Font& font, const juce::String& text)
{
    // The face the font resolves to ("<Sans-Serif>" is the look's DejaVu Sans).
    const auto face = font.getTypefacePtr();
    if (platform::GlyphFaces::covers (face != nullptr ? face->getName() : font.getTypefaceName(), text))
        return font;
    // Loaded on the first text that needs it and kept for the life of the process. A missing or
    // unreadable file is remembered as null too, so the disk is not tried again at each paint.
    static const juce::Typeface::Ptr fallback = [] {
        juce::MemoryBlock bytes;
        const auto file = platform::GlyphFaces::eastAsianFace();
        if (file == juce::File() || ! file.loadFileAsData (bytes) || bytes.isEmpty())
            return juce::Typeface::Ptr();
        return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    }();
    // With no fallback face the caller still gets a usable font, though some glyphs of the text
    // may be absent from it.
    if (fallback == nullptr)
        return font;
    // Height and extra kerning are carried over, the style is not: a bold 13-unit font comes back
    // as the fallback face at 13 units in the one weight that was loaded.
    return juce::Font (fallback).withHeight (font.getHeight()).withExtraKerningFactor (font.getExtraKerningFactor());
}

// Keeps both ends of the text, because names often differ only in their last characters. Text that
// fits is returned untouched; otherwise cut builds candidates and a binary search picks the
// longest one that fits.
juce::String VornLookAndFeel::middleEllipsis (const juce::Font& font, const juce::String& text, float width)
{
    if (juce7::lineWidth (font, text) <= width)
        return text;
    const juce::String mark (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const int n = text.length();
    // The front gets the odd character: with ten letters "ABCDEFGHIJ" and kept = 5, head is 3 and
    // the tail takes 2, giving "ABC…IJ". Spaces next to the mark are trimmed, so the result can be
    // shorter than kept + 1.
    const auto cut = [&text, &mark, n] (int kept) {
        const int head = (kept + 1) / 2;
        return text.substring (0, head).trimEnd() + mark + text.substring (n - (kept - head)).trimStart();
    };
    // The most characters that still fit, found by halving: the width grows with what is kept.
    int lo = 0, hi = n - 1;
    while (lo < hi)
    {
        // Rounding up is what ends the loop: with lo = 3 and hi = 4, mid is 4, so either lo rises
        // to 4 or hi falls to 3. Rounding down would give 3 again and never move.
        const int mid = (lo + hi + 1) / 2;
        if (juce7::lineWidth (font, cut (mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When nothing more fits, lo is still 0 and the result is the mark alone, even if the width is
    // too small for that as well.
    return cut (lo);
}

void VornLookAndFeel::writeFitLog (std::ostream& out, const juce::String& text, float textWidth, int areaWidth,
                                   float factor)
{
    // The second width is that of the whole area, while the factor was worked out from two units
    // less. Text 120 wide in an area of 100 logs "120 px > 100 px -> uniform x0.816667", which is
    // 98 / 120.
    out << "[textfit] \"" << text.toStdString() << "\" " << textWidth << " px > " << areaWidth << " px -> uniform x"
        << factor << "\n";
}

// Fits a single line by lowering the font height, so letters keep their proportions. Text allowed
// several lines is not scaled here; it is left to the framework's wrapping. The font of the
// graphics context is the same after the call as before it.
void VornLookAndFeel::drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                  juce::Justification justification, int maxLines)
{
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const bool logging = textFitLogOn();
    const juce::Font original = g.getCurrentFont();

    if (maxLines == 0 || maxLines == 1)
    {
        // Outer spaces are left out of the measurement so they cannot make a text shrink.
        const float w = juce7::lineWidth (original, text.trim());
        const float avail = (float) area.getWidth() - 2.0f;
        // The second test keeps a zero width out of the division below.
        if (w > avail && w > 0.0f)
        {
            // Text 120 wide with 98 available is scaled by 0.82. At 200 wide the ratio would be
            // 0.49, so the floor of 0.6 applies and drawFittedText has to shorten what remains.
            // The floor also covers an area narrower than two units, where avail is negative.
            const float k = juce::jmax (avail / w, 0.6f);
            if (logging)
                writeFitLog (std::cerr, text, w, area.getWidth(), k);
            g.setFont (original.withHeight (original.getHeight() * k));
        }
    }

    // A minimum horizontal scale of 1 forbids the framework's own squeezing, which would undo the
    // uniform scaling above.
    g.drawFittedText (text, area, justification, maxLines, 1.0f);
    g.setFont (original);
}

juce::Font VornLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 high gets 11 units; from about 23 upwards the cap of 12.5 holds.
    return uiFont (juce::jmin (0.55f * (float) buttonHeight, 12.5f), true);
}

// Paints from constants rather than from the colour ids, so a colour set on a single bubble
// changes nothing here. The constructor gives the ids the same two values; change both places
// together.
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

    // During editing the label's text editor shows the text, so drawing it here as well would
    // double it. Only the background and the outline remain.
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
        // A text area 30 high with a font 12 high allows two lines. Once more than one line is
        // allowed, drawFitted does not scale, so a label with spaces wraps at full size where a
        // single word would shrink.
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
// Names of the properties that choose and tune a face. Making the identifiers once spares every
// paint the lookup of each name; the spelling must match what is set on the sliders.
const juce::Identifier idStyle ("style"), idUnlit ("unlit"), idAccent ("accent"), idCOffX ("cOffX"),
    idCOffY ("cOffY"), idSkirt ("skirt"), idBipolar ("bipolar"), idWhiteStrip ("whiteStrip"),
    idDozoStrip ("dozoStrip"), idHw ("hw"), idBetel46 ("betel46"), idCycKnob ("cycKnob"), idBlackKnob ("blackKnob"),
    idSprite ("sprite"), idKnurl ("knurl"), idRingPad ("ringPad"), idRingR ("ringR"), idRingOffX ("ringOffX"),
    idRingOffY ("ringOffY"), idRingTh ("ringTh"), idGlowScale ("glowScale"), idKnobPov ("knobPov"),
    idVoduruMount ("voduruMount"), idPid ("pid");

// Kept as text because the accent property is text too, and both go through Colour::fromString,
// which reads alpha, red, green and blue as hex digits.
const juce::String kAmberText = "ffffae42";

bool crosshairOn()
{
    // Only the exact value "1" turns the marks on, and it is read once, so a change during the run
    // has no effect.
    static const bool on = [] {
        const char* v = std::getenv ("VORN_KNOB_CROSSHAIR");
        return v != nullptr && juce::String (v) == "1";
    }();
    return on;
}

/** A point d from c in direction a (radians, clockwise, 0 straight up). */
juce::Point<float> polar (juce::Point<float> c, float d, float a)
{
    // Screen y grows downwards, hence the minus: an angle of 0 gives the point straight above c,
    // and a quarter turn (π/2) the point d units to its right.
    return { c.x + d * std::sin (a), c.y - d * std::cos (a) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float r, float a0, float a1, float thickness, juce::Colour colour)
{
    juce::Path p;
    // The two angles may come in either order. The value arc of a bipolar knob turned left of its
    // middle has its end before its start, and sorting them here saves the callers from caring.
    p.addCentredArc (c.x, c.y, r, r, 0.0f, juce::jmin (a0, a1), juce::jmax (a0, a1), true);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void veil (juce::Graphics& g, juce::Point<float> c, float diameter, juce::uint8 alpha)
{
    // Darkens a finished face with translucent black. The picture knobs have no accent to turn
    // grey, so this is how they show that they are disabled.
    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
}

/** Eleven scale ticks over the travel, majors at both ends and the middle. */
void drawTicks (juce::Graphics& g, juce::Point<float> c, float a0, float a1, float inner, float outerMajor,
                float outerMinor, float widthMajor, float widthMinor, float haloExtra, juce::Colour halo, juce::Colour tick)
{
    // Eleven ticks leave ten gaps, so tick 5 falls exactly on the middle of the travel and tick 10
    // on its end.
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i == 0 || i == 5 || i == 10;
        const float a = a0 + (float) i * (a1 - a0) / 10.0f;
        const juce::Line<float> line (polar (c, inner, a), polar (c, major ? outerMajor : outerMinor, a));
        const float w = major ? widthMajor : widthMinor;
        g.setColour (halo);
        // The halo goes down first and is wider by haloExtra in total: with 0.9 it shows 0.45 on
        // either side of the tick drawn over it.
        g.drawLine (line, w + haloExtra);
        g.setColour (tick);
        g.drawLine (line, w);
    }
}

juce::Colour withAlphaTimes (juce::Colour c, float f)
{
    // An alpha of 0xbf (191) times 0.18 is 34.4 and becomes 34. The factor should stay within 0 to
    // 1, since a product above 255 would wrap in the byte.
    return c.withAlpha ((juce::uint8) juce::roundToInt ((float) c.getAlpha() * f));
}

juce::uint8 towardsWhite (juce::uint8 c, float keep)
{
    // keep is the share of the distance to white that remains: for c = 100 and keep = 0.8 the
    // result is 255 - 0.8 * 155 = 131. With keep between 0 and 1 the result never leaves the byte
    // range.
    return (juce::uint8) (int) (255.0f - keep * (255.0f - (float) c));
}

/** The seventeen-LED ring of the plain "amp" face. */
void drawLedRing (juce::Graphics& g, juce::Point<float> c, float radius, float a0, float a1, float sliderPos,
                  juce::Colour accent)
{
    // All LED measures below are multiples of u, so the ring scales with the knob; the lit disc is
    // 2u across.
    const float u = 0.05f * radius;
    const auto rgb = [] (juce::uint8 r, juce::uint8 gr, juce::uint8 b, juce::uint8 a) { return juce::Colour (r, gr, b, a); };
    // Three tones of one accent: light for the inner part of the LED, deep for its rim, shine for
    // the translucent highlight. A dimmed knob passes a grey accent, and its LEDs turn grey with
    // no further test.
    const auto light = rgb (towardsWhite (accent.getRed(), 0.8f), towardsWhite (accent.getGreen(), 0.8f),
                            towardsWhite (accent.getBlue(), 0.8f), accent.getAlpha());
    const auto deep = rgb ((juce::uint8) (int) ((float) accent.getRed() * 20.0f / 31.0f),
                           (juce::uint8) (int) ((float) accent.getGreen() * 20.0f / 31.0f),
                           (juce::uint8) (int) ((float) accent.getBlue() * 20.0f / 31.0f), accent.getAlpha());
    const auto shine = rgb (towardsWhite (accent.getRed(), 0.8695652f), towardsWhite (accent.getGreen(), 0.8695652f),
                            towardsWhite (accent.getBlue(), 0.8695652f), 0x8c);

    for (int i = 0; i <= 16; ++i)
    {
        // Seventeen LEDs stand at sixteen equal steps, the first and the last exactly on the ends
        // of the travel.
        const auto p = polar (c, radius, a0 + (float) i * (a1 - a0) / 16.0f);
        const auto q = p - juce::Point<float> (u, u);
        // Offsets count from q, the corner of the LED's 2u box. An ellipse stays centred on the
        // LED as long as inset + diameter / 2 equals 1: -0.3 + 1.3, -1.55 + 2.55, 0.35 + 0.65.
        // Change the two numbers together.
        const auto ellipse = [&g, q, u] (float inset, float diameter) {
            g.fillEllipse (q.x + inset * u, q.y + inset * u, diameter * u, diameter * u);
        };

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xd9161310), q, juce::Colour (0x479b8058),
                                                 q + juce::Point<float> (2.0f * u, 2.0f * u), false));
        ellipse (-0.3f, 2.6f);

        // At position 0.5, LEDs 0 to 8 are lit, nine of them; at 0 the first one still is. The
        // small tolerance keeps an LED from dropping out when the position arrives a rounding
        // error below its step.
        if ((float) i / 16.0f <= sliderPos + 0.001f)
        {
            // The glow fades to nothing at 2.4u, just inside the ellipse of radius 2.55u that is
            // filled with it, so no edge is visible.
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
    // An unknown resource name gives a null image instead of a failure, and the caller has to test
    // for it. The cache spares decoding the same picture at every paint.
    const auto load = [] (const juce::String& name) {
        int size = 0;
        const char* data = VornArt::getNamedResource (name.toRawUTF8(), size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    };
    if (voduruMount)
    {
        static const char* const kMount[] = { "vuduri1510_voduru_", "vuduri1510_voduru_a_", "vuduri1510_voduru_b_",
                                              "vuduri1510_voduru_c_" };
        // The mount has sprites for one view only, so the view argument is not used on this path.
        // The candidate number is clamped before it indexes the table.
        const juce::String stem = kMount[juce::jlimit (0, 3, voduruCandidate())];
        return { load (stem + "base_0_png"), load (stem + "ptr_0_png") };
    }
    static const char* const kFamily[] = { "vuduri1510_", "vuduri1510_gloss_", "vuduri1510_knurl_" };
    static const char* const kViews[] = { "m16", "m8", "0", "p8", "p16" };
    const juce::String stem = kFamily[juce::jlimit (0, 2, vuduriVariant())];
    // The view is not clamped here; the caller must pass 0 to 4. Family 1 with view 0 asks for
    // "vuduri1510_gloss_base_m16_png" and the matching "ptr" picture.
    const juce::String v = kViews[view];
    return { load (stem + "base_" + v + "_png"), load (stem + "ptr_" + v + "_png") };
}
}

// While this is on, unlit and disabled knobs and faders keep their own accent instead of the
// dimmed one. An unset variable counts as off, and the answer is fixed at the first call.
bool VornLookAndFeel::legacyGlow()
{
    static const bool on = [] {
        const char* v = std::getenv ("VORN_LEGACY_GLOW");
        return juce::String (v != nullptr ? v : "0") == "1";
    }();
    return on;
}

// Works out centre, radius, accent and angle once, then paints the first face that matches: "amp"
// with its variants, "bxknob", "arc", and the plain face for any other style. Every branch returns
// when done, so the order of the tests decides which property wins when several are set.
void VornLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const juce::String style = props[idStyle].toString();
    const bool disabled = ! slider.isEnabled();

    // Being unlit and being disabled both dim the accent, but only being disabled adds a veil on
    // the picture faces below.
    const bool dimmed = ! legacyGlow() && ((bool) props.getWithDefault (idUnlit, false) || disabled);
    const juce::Colour accent = dimmed ? juce::Colour (kDimmedAccent)
                                       : juce::Colour::fromString (props.getWithDefault (idAccent, kAmberText).toString());

    juce::Point<float> c;
    float r;
    if (props.contains (idCOffX))
    {
        c = { (float) x + (float) props[idCOffX], (float) y + (float) props[idCOffY] };
        // The factor is divided out again by the faces: skirt 20 gives r = 21.6 for "amp" and
        // knobR = 21.6 / 1.08 = 20, or r = 29 for "arc" and 29 / 1.45 = 20. A knob without offsets
        // goes through the same divisions, starting from half its shorter side. Change a factor
        // here and its divisor together.
        r = (float) props.getWithDefault (idSkirt, 0.0) * (style == "amp" ? 1.08f : 1.45f);
    }
    else
    {
        c = { (float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height };
        r = 0.5f * (float) juce::jmin (width, height);
    }

    const bool bipolar = props.getWithDefault (idBipolar, false);
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // A bipolar knob measures its value from the middle of the travel, any other from the start.
    const float from = bipolar ? 0.5f * (rotaryStartAngle + rotaryEndAngle) : rotaryStartAngle;
    // An arc this short would still show as a dot, because its stroke has rounded ends; so at rest
    // none is drawn.
    const bool valueArc = std::abs (angle - from) > 0.01f;

    if (style == "amp")
    {
        // The strip faces are given the position instead of the angle, and draw neither ticks nor
        // LEDs. Their veils have fixed diameters that do not follow the skirt.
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
            // An hw of 2 selects opaque dark ticks, drawn a quarter wider further down. Any other
            // positive value selects light ticks at 0xbf, about three quarters opaque.
            const bool dark = hw == 2;
            const juce::Colour tick (dark ? 0xff0e0802 : 0xbfd8d6d0);
            if (props.getWithDefault (idBetel46, false))
            {
                // These radii are plain units, not multiples of knobR, so this face keeps its size
                // whatever the skirt says.
                drawTicks (g, c, rotaryStartAngle, rotaryEndAngle, 26.4f, 30.6f, 29.0f, 1.6f, 1.35f, 1.1f,
                           withAlphaTimes (tick, 0.22f), tick);
                drawPhoto46 (g, c, angle);
                if (disabled)
                    veil (g, c, 46.0f, 0x73);
                return;
            }
            const float widen = dark ? 1.25f : 1.0f;
            // The ticks start at 1.06 times the knob radius, outside the sprites drawn below at
            // 0.93 or 0.89, so a gap stays between them.
            drawTicks (g, c, rotaryStartAngle, rotaryEndAngle, 1.06f * knobR, 1.3f * knobR, 1.22f * knobR,
                       1.3f * widen, 1.1f * widen, 0.9f, withAlphaTimes (tick, 0.18f), tick);
            if (props.getWithDefault (idCycKnob, false) || props.getWithDefault (idBlackKnob, false))
            {
                // With both properties set, this sprite wins over the black one.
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

        // The ring goes down first, so where the two meet the knob covers the glow of the LEDs.
        drawLedRing (g, c, knobR, rotaryStartAngle, rotaryEndAngle, sliderPos, accent);
        drawBlackKnobSprite (g, c, 0.89f * knobR, angle);
        return;
    }

    if (style == "bxknob")
    {
        // This face takes its size from the skirt property directly and not from r. The centre is
        // still the one found above.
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
        // By default the ring runs 6 units outside the knob: k = 20 gives a radius of 26.
        float ringRadius = (float) props.getWithDefault (idRingPad, 6.0) + k;
        juce::Point<float> ringCentre = c;

        if (! knurl)
        {
            if (props.contains (idRingR))
            {
                // A ring with its own radius also has its own centre, counted from the slider's
                // corner, so it can follow a circle that is not concentric with the knob. Knurled
                // knobs skip this and take the centre of their sprite.
                ringCentre = { (float) x + (float) props.getWithDefault (idRingOffX, 0.0),
                               (float) y + (float) props.getWithDefault (idRingOffY, 0.0) };
                ringRadius = props[idRingR];
            }
            if (sprite)
                drawBlackKnobSprite (g, c, k, angle);
        }
        else
        {
            // The property runs from -2 to 2 with 0 for the middle view; adding 2 turns it into
            // the index 0 to 4 that both the scale table and the sprite names need.
            const int view = juce::jlimit (0, 4, (int) props.getWithDefault (idKnobPov, 0) + 2);
            const float s = vuduri::scaleFor (slider, vuduri::kView[view]);
            // Without a usable scale or with either picture absent no sprite is drawn, but the
            // ring and the value arc below still are, so the setting stays readable.
            if (s > 0.0f)
            {
                const auto [body, pointer] = vuduriPair (props.getWithDefault (idVoduruMount, false), view);
                if (body.isValid() && pointer.isValid())
                {
                    // The sprite is made at its exact device size and laid on whole device pixels;
                    // its pivot sits at 282 x 282.77 of the 564-pixel frame.
                    constexpr float pivotY = 0.50136524f;
                    // Device pixels per unit, never taken below 1, so on a coarser context the
                    // sprite is still made at one pixel per unit.
                    const float d = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
                    // With s = 0.1 on a display of scale 2, 564 * 0.1 * 2 = 112.8 is rounded to
                    // 113 device pixels, and l below becomes 56.5 units.
                    int n = juce::jmax (1, (int) std::lround (s * 564.0f * d));
                    if (n < 2)
                        n = 1;
                    const auto bodyN = vuduriSized (body, n, n);
                    const auto pointerN = vuduriSized (pointer, n, n);
                    const float l = (float) n / d;
                    // Rounding in device pixels and dividing back puts the corner on a whole
                    // pixel. Off that grid the body would be resampled and blurred, however exact
                    // its size.
                    const juce::Point<float> corner ((float) std::round (d * (c.x - 0.5f * l)) / d,
                                                     (float) std::round (d * (c.y - pivotY * l)) / d);
                    g.setOpacity (1.0f);
                    // The body maps one picture pixel to one device pixel, so smoothing could only
                    // soften it. The pointer is rotated and does need the high quality.
                    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                    g.drawImage (bodyN, { corner.x, corner.y, l, l });
                    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                    const float pw = (float) pointerN.getWidth(), ph = (float) pointerN.getHeight();
                    // The order matters: the pivot is given in the picture's own pixels, so the
                    // rotation has to come before scaling to units and moving to the corner.
                    g.drawImageTransformed (pointerN, juce::AffineTransform::rotation (angle, 0.5f * pw, pivotY * ph)
                                                          .scaled (l / pw, l / ph)
                                                          .translated (corner.x, corner.y));
                    // Snapping moved the sprite by up to half a device pixel. Taking the pivot as
                    // the new centre keeps the ring, set from c further down, concentric with what
                    // was drawn.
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

        // Unless set, the ring is a tenth of the knob radius, kept between 2 and 3.2: k = 20 gives
        // 2, k = 28 gives 2.8 and k = 40 gives 3.2.
        const float th = props.contains (idRingTh) ? (float) props[idRingTh] : juce::jmax (2.0f, juce::jmin (3.2f, 0.1f * k));
        // The dark track under the arc belongs to the default ring; with a ring radius given, only
        // the value arc is drawn.
        if (! props.contains (idRingR))
            strokeArc (g, ringCentre, ringRadius, rotaryStartAngle, rotaryEndAngle, th, juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        if (valueArc)
        {
            // The glow is a wider translucent arc below the real one. A glow scale of 1 makes it
            // 2.4 times as thick (4.8 for th = 2); at 0 it shrinks to the thickness of the arc
            // itself. Dimmed knobs have none.
            if (! dimmed)
                strokeArc (g, ringCentre, ringRadius, from, angle,
                           (1.0f + 1.4f * (float) props.getWithDefault (idGlowScale, 1.0)) * th,
                           accent.withAlpha ((juce::uint8) 0x59));
            strokeArc (g, ringCentre, ringRadius, from, angle, th, accent);
        }
        // Without a sprite nothing shows the direction, so a pointer line is drawn from 0.15 to
        // 0.62 of the radius. Its dark underlay starts half a unit further in and is 0.9 wider on
        // each side, which keeps the pale line visible on a light ground.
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
    // In a 40 x 40 area r is 20: the arc runs at radius 17.2 and the knob takes 10.8, so the two
    // do not touch.
    drawBlackKnobSprite (g, c, 0.54f * r, angle);
}

}

//==============================================================================
// Faders, buttons and toggles

namespace vorn::ui
{

namespace
{
const juce::Identifier idCapScale ("capScale"), idThumbR ("thumbR"), idInvisible ("invisible"), idSolid ("solid"),
    idAmpsel ("ampsel"), idGlow ("glow"), idTri ("tri"), idTint ("tint"), idAmberRing ("amberRing"),
    idMicThumbs ("micThumbs");

juce::Colour accentOf (const juce::Component& c)
{
    return juce::Colour::fromString (c.getProperties().getWithDefault (idAccent, kAmberText).toString());
}

juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    // Insets taken from a very small component can give a negative size: a width of 3 less 5 is -2
    // and becomes 0 here, which leaves nothing to fill.
    return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) };
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float corner)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, corner);
}

void fillDisc (juce::Graphics& g, juce::Point<float> c, float diameter, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (c.x - 0.5f * diameter, c.y - 0.5f * diameter, diameter, diameter);
}

void drawCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> c, float side)
{
    if (! image.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, { c.x - 0.5f * side, c.y - 0.5f * side, side, side });
}

/** The horizontal fader's slot: three slices of "fader_slot" on whole device pixels, the middle
    piece overlapping its neighbours by one device pixel so no seam shows. */
void drawFaderSlot (juce::Graphics& g, float x, float width, float top, float slotH)
{
    const auto& image = art::img ("fader_slot");
    if (! image.isValid() || slotH <= 0.0f)
        return;
    const int iw = image.getWidth(), ih = image.getHeight();
    // The slot runs 8 units past the slider's area at both ends.
    const float x0 = x - 8.0f, x1 = x + width + 8.0f, w = width + 16.0f;
    // The end pieces are 64 picture pixels wide and keep their proportions: for a picture 128
    // high, a slot 16 high makes them 8 wide. On a short fader each is limited to half the width,
    // so they meet but do not cross.
    const float ew = juce::jmin (0.5f * w, slotH * 64.0f / (float) ih);
    const float p = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // At scale 1.5 the value 10.4 is 15.6 device pixels, rounded to 16 and returned as 10.67
    // units.
    const auto snap = [p] (float v) { return (float) juce::roundToInt (v * p) / p; };
    const float leftEnd = snap (x0 + ew), rightStart = snap (x1 - ew);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto piece = [&] (float dx, float dw, int sx, int sw) {
        const int destW = (int) dw;
        if (destW > 0 && (int) slotH > 0)
            g.drawImage (image, (int) dx, (int) top, destW, (int) slotH, sx, 0, sw, ih);
    };
    // Between two ends of 64 pixels at least one column must be left to stretch, hence 129. The
    // middle is drawn first so that the ends paint over its overlap.
    if (iw >= 129)
        piece (leftEnd - 1.0f / p, rightStart - leftEnd + 2.0f / p, 64, iw - 128);
    piece (snap (x0), leftEnd - snap (x0), 0, 64);
    piece (rightStart, snap (x1) - rightStart, iw - 64, 64);
}
}

// Paints horizontal faders, and vertical ones whose style is "bxfader"; any other slider goes to
// the framework. The position arrives as a coordinate in the component, already worked out from
// the value, so the cap is simply centred on it.
void VornLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const bool bxFader = style == juce::Slider::LinearVertical && props[idStyle].toString() == "bxfader";
    if (style != juce::Slider::LinearHorizontal && ! bxFader)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // A fader whose effect is off, or that is disabled, fills grey (the accent is not read).
    const bool unlit = ! legacyGlow() && ((bool) props.getWithDefault (idUnlit, false) || ! slider.isEnabled());
    const juce::Colour accent = unlit ? juce::Colour (kDimmedAccent) : accentOf (slider);

    if (bxFader)
    {
        // Decoded on first use and shared by every fader of this kind. If that fails, the fader
        // paints nothing at all.
        static const juce::Image cap = juce::ImageCache::getFromMemory (VornArt::bx_fader_cap_png, VornArt::bx_fader_cap_pngSize);
        if (! cap.isValid())
            return;
        // A cap scale of 1 shows the picture at half its pixel size, so 60 pixels become 30 units
        // and stay sharp on a display of scale 2.
        const float scale = (float) props.getWithDefault (idCapScale, 1.0) * 0.5f;
        const float cw = (float) cap.getWidth() * scale, ch = (float) cap.getHeight() * scale;
        const juce::Rectangle<float> r ((float) x + 0.5f * (float) width - 0.5f * cw, sliderPos - 0.5f * ch, cw, ch);

        struct Shadow
        {
            float grow, dx, dy, corner;
        };
        // Three faint layers of about ten percent black overlap into a soft shadow, down and to
        // the right. The widest starts 2.8 - 2.4 = 0.4 units right of the cap's left edge and ends
        // 5.2 beyond its right edge.
        for (const auto& s : { Shadow { 2.4f, 2.8f, 4.8f, 6.0f }, Shadow { 1.6f, 2.2f, 3.7f, 5.0f }, Shadow { 0.8f, 1.6f, 2.6f, 4.0f } })
            fillRounded (g, nonNegative (r.getX() - s.grow + s.dx, r.getY() - s.grow + s.dy, cw + 2.0f * s.grow, ch + 2.0f * s.grow),
                         juce::Colours::black.withAlpha ((juce::uint8) 0x1a), s.corner);

        // Pictures are painted with the opacity of the current colour. Without this reset the cap
        // would be as faint as the shadow drawn just before it.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (cap, r);
        if (unlit)
            fillRounded (g, r, juce::Colours::black.withAlpha ((juce::uint8) 0x66), 3.0f);
        return;
    }

    const float cy = (float) y + 0.5f * (float) height;
    const float slotH = (float) juce::jmin (16, height);
    const float slotTop = cy - 0.5f * slotH;
    drawFaderSlot (g, (float) x, (float) width, slotTop, slotH);

    const auto fill = accent.withAlpha ((juce::uint8) 0xcc);
    if (props.getWithDefault (idBipolar, false))
    {
        const float m = (float) x + 0.5f * (float) width;
        // The bar runs between the middle and the cap on whichever side the cap is; taking the
        // smaller coordinate and the absolute distance covers both.
        fillRounded (g, { juce::jmin (sliderPos, m), cy - 1.0f, std::abs (sliderPos - m), 2.0f }, fill, 1.0f);
        g.setColour (colours::dim.withAlpha ((juce::uint8) 0xb2));
        // A short mark above the slot shows where the middle is, also when the bar has no length.
        g.fillRect (juce::Rectangle<float> (m - 0.5f, slotTop - 4.0f, 1.0f, 3.0f));
    }
    else
    {
        // With the cap at or left of the start the width would be zero or negative; nonNegative
        // makes that an empty bar.
        fillRounded (g, nonNegative ((float) x, cy - 1.0f, sliderPos - (float) x, 2.0f), fill, 1.0f);
    }

    const auto& cap = art::img ("fader_cap");
    if (cap.isValid())
    {
        const float ch = (float) juce::jmin (26, height);
        // The width follows from the height by the picture's proportions, so a low slider gets a
        // smaller cap, not a squashed one.
        const float cw = ch * (float) cap.getWidth() / (float) cap.getHeight();
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (cap, { sliderPos - 0.5f * cw, cy - 0.5f * ch, cw, ch });
    }
}

// A "thumbR" property is taken as it stands. Otherwise the radius is half the slider's thickness
// up to 12: a horizontal slider 20 high gives 10, one 40 high gives 12.
int VornLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (slider.getProperties().contains (idThumbR))
        return (int) slider.getProperties()[idThumbR];
    const auto style = slider.getSliderStyle();
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    return juce::jmin (12, horizontal ? slider.getHeight() / 2 : slider.getWidth() / 2);
}

// Tests "invisible", "solid" and "ampsel" in that order and returns at the first match; the button
// picture is the default. drawButtonText tests the same three in the same order, and the two must
// stay in step or a label would land on the wrong background.
void VornLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto& props = button.getProperties();
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto r = nonNegative (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    const bool on = button.getToggleState();

    if (props.getWithDefault (idInvisible, false))
    {
        if (highlighted)
            fillRounded (g, r, juce::Colours::white.withAlpha ((juce::uint8) 0x0f), 6.0f);
        return;
    }

    if (props.getWithDefault (idSolid, false))
    {
        auto c = button.findColour (juce::TextButton::buttonColourId);
        // Pressed wins over hovered, since a pressed button is normally under the pointer as well.
        c = down ? c.darker (0.25f) : highlighted ? c.brighter (0.12f) : c;
        fillRounded (g, r, c, 5.0f);
        return;
    }

    const auto accent = accentOf (button);

    if (props.getWithDefault (idAmpsel, false))
    {
        // The amp-selector key: sits one unit lower while down or on, with an LED bar near its foot.
        fillRounded (g, r, juce::Colour (0xff050506), 7.0f);
        if (on)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x38));
            g.drawRoundedRectangle ({ -0.5f, -0.5f, w + 1.0f, h + 1.0f }, 8.0f, 2.0f);
        }
        const juce::Colour top (on ? 0xff3a3a40 : 0xff2e2e33), middle (on ? 0xff2c2c31 : 0xff232327),
            bottom (on ? 0xff1c1c20 : 0xff17171a);
        // One offset moves the face, its top line and the LED bar together; drawButtonText lowers
        // the label by the same unit.
        const float dy = (down || on) ? 3.5f : 2.5f;
        const auto key = nonNegative (2.5f, dy, w - 5.0f, h - 5.0f);
        juce::ColourGradient face (top, 0.0f, key.getY(), bottom, 0.0f, key.getBottom(), false);
        face.addColour (0.48, middle);
        g.setGradientFill (face);
        g.fillRoundedRectangle (key, 6.0f);
        if (on)
            fillRounded (g, key, accent.withAlpha ((juce::uint8) 0x1a), 6.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x33 : 0x21)));
        g.drawLine (8.5f, dy + 0.8f, w - 8.5f, dy + 0.8f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (key, 6.0f, 1.0f);

        // The key ends at dy + h - 5 and the bar at dy + h - 7, two units above the foot. With h =
        // 40 the bar starts at 33.5, or at 34.5 while the key is down or on.
        const juce::Rectangle<float> bar (14.5f, dy + h - 9.0f, w - 29.0f, 2.0f);
        if (! on)
        {
            fillRounded (g, bar, juce::Colours::black.withAlpha ((juce::uint8) 0x99), 1.0f);
            return;
        }
        // The glow is 6 high around the 2-high bar, with 2 units showing above and below it. It is
        // drawn before the bar so that it lies behind.
        fillRounded (g, nonNegative (11.5f, dy + h - 11.0f, w - 23.0f, 6.0f), accent.withAlpha ((juce::uint8) 0x59), 3.0f);
        fillRounded (g, bar, accent, 1.0f);
        // A bright line over the middle 40 percent of the bar, with 30 percent left free at each
        // end.
        fillRounded (g, nonNegative (14.5f + 0.3f * (w - 29.0f), dy + h - 8.5f, 0.4f * (w - 29.0f), 1.0f),
                     accent.brighter (0.6f).withAlpha ((juce::uint8) 0xe6), 0.5f);
        return;
    }

    // The default look: the pressed or raised button picture, stretched without distorting corners.
    art::drawNine (g, art::img ((down || on) ? "btn_down" : "btn_up"), { 0.0f, 0.0f, w, h }, 40,
                   juce::jlimit (5.0f, 12.0f, 0.32f * h));
    if (on)
    {
        // The tint is inset in proportion to the height: a button 31 high gives 6.6 on each side,
        // which leaves a strip 16.8 high.
        const float i = 0.22f * (h - 1.0f);
        fillRounded (g, nonNegative (i + 0.5f, i + 0.5f, w - 1.0f - 2.0f * i, h - 1.0f - 2.0f * i),
                     accent.withAlpha ((juce::uint8) 0x14), 3.0f);
    }
    if (props.getWithDefault (idGlow, false))
    {
        const juce::Point<float> led (14.5f, 0.5f * h);
        // The lit disc fills 62 of the picture's 128 pixels, so at this side length it comes out
        // exactly 6 units across.
        constexpr float side = 384.0f / 31.0f;
        if (on)
        {
            const float i = 0.18f * (h - 1.0f);
            fillRounded (g, nonNegative (i + 0.5f, i + 0.5f, w - 1.0f - 2.0f * i, h - 1.0f - 2.0f * i),
                         accent.withAlpha ((juce::uint8) 0x2e), 4.0f);
            drawCentred (g, art::img ("led_on_amber"), led, side);
            // Two small bright discs over the LED picture make its centre look hotter than its
            // rim.
            fillDisc (g, led, 4.6f, juce::Colour (0xffffc46a));
            fillDisc (g, led, 2.0f, juce::Colour (0xfffff3d6));
        }
        else
        {
            drawCentred (g, art::img ("led_off_amber"), led, side);
        }
    }
    // The hover sheen is left out while the button is held, so pressing shows as a clear change.
    if (highlighted && ! down)
        fillRounded (g, nonNegative (2.5f, 2.5f, w - 5.0f, h - 5.0f), juce::Colours::white.withAlpha ((juce::uint8) 0x0a), 4.0f);
}

void VornLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                    juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    constexpr int iconColumn = 80;   // the text starts after it, as the framework lays it out
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // Drawn before the clip is narrowed. The background then covers everything from one unit
    // inwards, which leaves the outer unit of this stroke as the frame.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        drawAlertIcon (g, alert.getAlertType(), alertIconArea (bounds));
        iconSpaceUsed = iconColumn;
    }

    // The text position is worked out from the box itself below, to the right of the icon column
    // when there is an icon.
    juce::ignoreUnused (textArea);
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

juce::Rectangle<float> VornLookAndFeel::alertIconArea (juce::Rectangle<int> box)
{
    // The icon keeps 12 units of space above and below: a box 60 high gives 36, one 80 high or
    // more gives the full 56, and the size never falls below 16.
    const int size = juce::jlimit (16, 56, box.getHeight() - 24);
    return { (float) box.getX() + 12.0f, (float) box.getY() + 12.0f, (float) size, (float) size };
}

void VornLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> icon)
{
    if (type == juce::MessageBoxIconType::NoIcon)
        return;
    juce::Path shape;
    char character = '!';
    // The leading 0x66 is 102 of 255, the same 40 percent opacity the other two symbols get from
    // withAlpha (0.4f).
    juce::uint32 colour = 0x66ff2a00;
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
        shape = shape.createPathWithRoundedCorners (5.0f);
    }
    else
    {
        // The warning keeps its exclamation mark; information gets "i" and any remaining type a
        // question mark.
        character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        colour = juce::Colour (0xff00b0b9).withAlpha (0.4f).getARGB();
        shape.addEllipse (icon);
    }
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText ({ icon.getHeight() * 0.9f, juce::Font::bold },
                          juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), icon.getX(), icon.getY(),
                          icon.getWidth(), icon.getHeight(), juce::Justification::centred, false);
    // The character's outline joins the same path as the symbol around it.
    glyphs.createPath (shape);
    // With even-odd filling, an area inside both outlines counts as outside, so the character
    // appears as a hole that shows the box behind. Non-zero winding could fill it in and hide it.
    shape.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (colour));
    g.fillPath (shape);
}

// Draws the label for the look that drawButtonBackground chose. The triangle test comes before
// "solid" and "ampsel", so a button with "tri" set shows an arrow instead of text on either of
// those backgrounds.
void VornLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& props = button.getProperties();
    const int w = button.getWidth(), h = button.getHeight();
    const auto state = button.getState();
    const bool on = button.getToggleState();
    const bool disabled = ! button.isEnabled();

    if (props.getWithDefault (idInvisible, false))
        return;

    if (const int tri = props.getWithDefault (idTri, 0); tri != 0)
    {
        const float cx = 0.5f * (float) w, cy = 0.5f * (float) h + (state == juce::Button::buttonDown ? 1.0f : 0.0f);
        const float s = juce::jmax (0.2f * (float) h, 4.0f);
        // The sign of tri sets the direction: 1 points right, and -1 makes k negative, which
        // mirrors the triangle to point left. For a button 30 high, s is 6 and k is 3.15; a larger
        // number stretches the arrow sideways.
        const float k = 0.5f * s * 1.05f * (float) tri;
        juce::Path p;
        p.addTriangle (cx - k, cy - s, cx + k, cy, cx - k, cy + s);
        g.setColour (disabled ? colours::dim
                              : colours::text.withAlpha ((juce::uint8) (state == juce::Button::buttonNormal ? 0xe0 : 0xff)));
        g.fillPath (p);
        return;
    }

    const auto text = button.getButtonText();

    if (props.getWithDefault (idSolid, false))
    {
        // A button 30 high gets 12.6 units; the cap of 17 is reached at about 41.
        g.setFont (uiFont (juce::jmin (0.42f * (float) h, 17.0f), true));
        g.setColour (button.findColour (juce::TextButton::textColourOffId));
        g.drawFittedText (text, { 6, 1, juce::jmax (w - 12, 0), juce::jmax (h - 2, 0) }, juce::Justification::centred, 1);
        return;
    }

    const auto accent = accentOf (button);

    if (props.getWithDefault (idAmpsel, false))
    {
        g.setFont (getTextButtonFont (button, h));
        // Follows the key face, which sits one unit lower while down or on.
        const int d = (state == juce::Button::buttonDown || on) ? 3 : 2;
        // The inner jmax guarantees at least 4 before 4 is taken off, so the height cannot become
        // negative; a button 30 high leaves 22.
        const juce::Rectangle<int> area (6, d, juce::jmax (w - 12, 0), juce::jmax (h - 4, 4) - 4);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
        // A dark copy one unit lower makes the letters look engraved; the coloured text is then
        // drawn over it.
        g.drawText (text, area.translated (0, 1), juce::Justification::centred, false);
        g.setColour (on ? accent.brighter (0.25f)
                        : juce::Colour (state == juce::Button::buttonNormal ? 0xffb9b5ac : 0xffe6e2d8));
        g.drawText (text, area, juce::Justification::centred, false);
        return;
    }

    // Being on wins over being disabled: a selected choice stays readable as selected.
    const auto tint = props[idTint].toString();
    g.setFont (getTextButtonFont (button, h));
    g.setColour (on ? accent : disabled ? colours::dim : tint.isNotEmpty() ? juce::Colour::fromString (tint) : colours::text);
    juce::Rectangle<int> area (4, 1, juce::jmax (w - 8, 0), juce::jmax (h - 2, 0));
    if (props.getWithDefault (idGlow, false))
        area.removeFromLeft (juce::jmin (16, area.getWidth()));   // room for the LED
    // A label that is too long shrinks as a whole here, while the "ampsel" text above is drawn at
    // its fixed size.
    drawFitted (g, text, area, juce::Justification::centred, 1);
}

void VornLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool highlighted, bool)
{
    const float w = (float) toggle.getWidth(), h = (float) toggle.getHeight();
    const bool on = toggle.getToggleState();
    // The LED is at most 12 units and leaves 2 above and below on low toggles: a height of 20
    // gives 12, a height of 14 gives 10. Everything to its right is placed from this number.
    const float led = juce::jmin (h - 4.0f, 12.0f);
    const juce::Point<float> c (0.5f * led + 2.0f, 0.5f * h);
    float tx;
    juce::Colour textColour;

    if (toggle.getProperties().getWithDefault (idAmberRing, false))
    {
        const float ring = 0.5f * led + 3.0f;
        if (on)
            fillDisc (g, c, 2.0f * ring + 6.0f, colours::amber.withAlpha ((juce::uint8) 0x2e));
        fillDisc (g, c, 2.0f * ring, juce::Colour (0xff0c0c0e));
        // The stroke is centred on its path, so taking its thickness of 1.4 off the diameter keeps
        // the outer edge on the disc: with ring = 9 the path is 16.6 across and the stroke reaches
        // 18.
        const float d = 2.0f * ring - 1.4f;
        g.setColour (colours::amber.withAlpha ((juce::uint8) (on ? 0xf2 : 0x73)));
        g.drawEllipse (c.x - 0.5f * d, c.y - 0.5f * d, d, d, 1.4f);
        // The lit disc of the LED pictures is 62 of their 128 pixels across.
        drawCentred (g, art::img (on ? "led_on_amber" : "led_off_amber"), c, 0.5f * led * 128.0f / 62.0f);
        textColour = highlighted ? colours::text : on ? colours::text.withAlpha ((juce::uint8) 0xeb) : colours::dim;
        tx = led + 10.0f;
    }
    else
    {
        // Sized by the lit disc and not by the picture: for led = 12 the disc comes to 7 units and
        // the whole picture to about 14.5. The ringed form above uses 6, leaving room for its
        // ring.
        drawCentred (g, art::img (on ? "led_on" : "led_off"), c, (0.5f * led + 1.0f) * 128.0f / 62.0f);
        textColour = highlighted ? colours::text : colours::dim;
        tx = led + 8.0f;
    }

    g.setColour (textColour);
    g.setFont (uiFont (11.5f, true));
    // The last argument shortens a label that is too long with an ellipsis instead of cutting it
    // off.
    g.drawText (toggle.getButtonText(), juce::Rectangle<float> (tx, 0.0f, juce::jmax (w - tx, 0.0f), h),
                juce::Justification::centredLeft, true);
}

//==============================================================================
// Combo boxes and popup menus

int VornLookAndFeel::micIndexOf (const juce::String& text)
{
    // The built-in microphone choices, in the order of their thumbnails.
    static const char* const kMics[] = { "DYNAMIC 57", "RIBBON 160", "DYN", "CONDENSER 414", "DYNAMIC 7B",
                                         "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
    // The whole text must match, capitals included, so "DYN" is not mistaken for "DYNAMIC 57". The
    // index is also the thumbnail number: a new name needs its picture at the same place and a
    // higher loop limit.
    for (int i = 0; i < 9; ++i)
        if (text == kMics[i])
            return i;
    return -1;
}

void VornLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;
    art::drawNine (g, art::img ("well"), { 0.0f, 0.0f, w, h }, 22, juce::jmin (0.3f * h, 7.0f));

    // Passing false asks about the box alone, so focus held by one of its children does not draw
    // the ring.
    if (box.hasKeyboardFocus (false))
    {
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (nonNegative (1.5f, 1.5f, w - 3.0f, h - 3.0f), 4.0f, 1.0f);
    }

    const float ax = w - 12.0f, cy = 0.5f * h;
    juce::Path chevron;
    chevron.startNewSubPath (ax - 4.0f, cy - 2.0f);
    chevron.lineTo (ax, cy + 2.0f);
    chevron.lineTo (ax + 4.0f, cy - 2.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // The same chevron one unit lower in dark and slightly thicker serves as a shadow, so the
    // arrow stands out from the well.
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (colours::text.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The thumbnail goes by the position of the selected item, not by its text, so a box with this
    // property must list the microphones in thumbnail order. With nothing selected the index is -1
    // and no picture is drawn.
    if (box.getProperties().contains (idMicThumbs) && box.getSelectedItemIndex() >= 0)
    {
        const juce::Rectangle<float> thumb (3.0f, 1.0f, h - 2.0f, h - 2.0f);
        fillRounded (g, thumb, juce::Colour (0xff0b0b0d), 3.0f);
        art::micThumb (g, thumb, box.getSelectedItemIndex());
    }
}

void VornLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
    if (box.getProperties().contains (idMicThumbs))
    {
        // The label moves right by the box height to clear the square thumbnail: in a box 24 high
        // the picture covers 3 to 25. It loses the same amount of width, so its right edge stays
        // clear of the arrow.
        const int h = box.getHeight();
        label.setBounds (label.getX() + h, label.getY(), juce::jmax (label.getWidth() - h, 0), label.getHeight());
    }
}

// Rows whose text is a known microphone name are painted here with a thumbnail, and everything
// else goes to the framework. The choice depends on the text alone, as it does in
// getIdealPopupMenuItemSize, so a row gets the taller size exactly when it is painted this way.
void VornLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int mic = isSeparator ? -1 : micIndexOf (text);
    if (mic < 0)
    {
        // The framework's painter calls getPopupMenuFont while it works; the scope tells that
        // method which text the font must cover.
        const MenuItemTextScope scope (text);
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int innerW = juce::jmax (w - 4, 0), innerH = juce::jmax (h - 2, 0);
    if (isActive && isHighlighted)
        fillRounded (g, juce::Rectangle<int> (x + 2, y + 1, innerW, innerH).toFloat(),
                     findColour (juce::PopupMenu::highlightedBackgroundColourId), 3.0f);

    // The thumbnail is bounded by the row's height or width, whichever is smaller. In a row 44
    // high s is 42 and the picture is 40 x 40.
    const int s = juce::jmin (innerW, innerH);
    const auto thumb = juce::Rectangle<int> (x + 3, y + 2, juce::jmax (s - 2, 0), juce::jmax (h - 4, 0)).toFloat();
    fillRounded (g, thumb, juce::Colour (0xff0b0b0d), 4.0f);
    art::micThumb (g, thumb, mic);

    // The dot's left edge lies 11 units before the end of the inner width, and the text area below
    // ends 16 before it, so long names cannot run into the dot.
    if (isTicked)
        fillDisc (g, { (float) (x + 2 + innerW - 10), (float) (y + 1 + innerH / 2) }, 6.0f, colours::amber);

    g.setColour (findColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId)
                     .withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    g.setFont (uiFont (12.5f, true));
    g.drawText (text, juce::Rectangle<int> (x + s + 12, y + 1, juce::jmax (innerW - s - 28, 0), innerH),
                juce::Justification::centredLeft, true);
}

void VornLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    {
        // Measuring has to use the same font as drawing. Without the scope, a name that needs the
        // fallback face would be measured in the default one and might not fit its row.
        const MenuItemTextScope scope (text);
        juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                         idealHeight);
    }
    if (! isSeparator && micIndexOf (text) >= 0)
    {
        // A height of 44 leaves room for the 40-unit thumbnail, and the extra 52 units of width
        // make room for it beside the text.
        idealHeight = 44;
        idealWidth += 52;
    }
}

juce::Font VornLookAndFeel::getPopupMenuFont()
{
    const auto font = juce::LookAndFeel_V4::getPopupMenuFont();
    // Outside a draw or measure scope the pointer is null and the framework's font is returned as
    // it is.
    return menuItemText != nullptr ? withGlyphsFor (font, *menuItemText) : font;
}

}
