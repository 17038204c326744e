#pragma once

#include "Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace vorn::ui
{

/** The one look of every control: palette colours, the interface's font, text that shrinks
    uniformly to fit, and painters steered by the properties pages set on their components.
    Keeps no members: decoded images and once-read switches are statics of the painters.
    Message thread only. */
class VornLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets the palette colours, makes DejaVu Sans the default sans-serif face and stops the
        framework from ever squeezing fitted text sideways (process-wide). */
    VornLookAndFeel();
    ~VornLookAndFeel() override;

    /** The interface's only font factory: the default sans-serif face, `size` logical pixels,
        plain or bold. */
    static juce::Font uiFont (float size, bool bold);

    /** Draws text into area in g's current colour and font; when one line (maxLines 0 or 1) is
        wider than the area less 2 px, the font shrinks uniformly, to 0.6 of its height at most.
        Glyphs are never squeezed sideways. Leaves g's font as it found it. */
    static void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            juce::Justification justification, int maxLines);

    /** `font` itself, or, when its face lacks glyphs of `text` (Chinese or Japanese capture
        names), an installed face that has them at the same height and kerning, so that the
        name reads instead of drawing as boxes. The face is chosen once (fontconfig's first
        sans-serif face with Han, kana and Hangul) and kept. */
    static juce::Font withGlyphsFor (const juce::Font& font, const juce::String& text);

    /** `text` as it fits `width` px on one line in `font`: whole when it fits, else its start
        and its end around a "…", so that the names of one series, which differ at their ends,
        stay apart. */
    static juce::String middleEllipsis (const juce::Font& font, const juce::String& text, float width);

    /** The developer line that VORN_TEXTFIT_LOG asks for when drawFitted shrinks a text. */
    static void writeFitLog (std::ostream& out, const juce::String& text, float textWidth, int areaWidth,
                             float factor);

    /** Tooltips as the framework lays them out, in a face that has the tip's glyphs. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** Every rotary knob, its face chosen by the slider's properties ("style", "unlit", "accent",
        "skirt", "hw", "sprite", "knurl", ...); never changes the slider. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Faders: the horizontal slot-and-cap fader and the bass fader ("bxfader"); every other
        linear style is the framework's. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    /** Text buttons in four looks, the first set wins: "invisible", "solid", "ampsel", default. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** A toggle: an LED (plain, or in an amber ring with "amberRing") and its text. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    /** Combo boxes: a recessed well with a chevron, a microphone picture with "micThumbs". */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Menu items naming a built-in microphone show its picture; every other item is the
        framework's, in the palette's colours. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    /** The framework's menu font; while an item is drawn or measured, in a face that has the
        item's glyphs (withGlyphsFor), so that Chinese and Japanese capture names read. */
    juce::Font getPopupMenuFont() override;

    /** Message boxes as the framework draws them, but with the icon whole inside the box's
        left column instead of cut by its top-left corner. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    /** Where a message box of that size draws its icon: a square in the 80 px column left of
        the text, 12 px in from the top and left edges, never past the bottom. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> box);
    /** The framework's message-box icon (a ring with "i" or "?", a triangle with "!") filled
        inside area. */
    static void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area);

    /** The thumbnail index 0..8 of a built-in microphone's menu text (exact match), else -1. */
    static int micIndexOf (const juce::String& text);

    /** VORN_LEGACY_GLOW equal to "1", read once: nothing is ever drawn dimmed. */
    static bool legacyGlow();

    /** The accent of a knob or fader whose effect is off or that is disabled. */
    static constexpr juce::uint32 kDimmedAccent = 0xff3a3a3a;
};

}
