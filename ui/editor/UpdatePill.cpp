/*
 * Draws the pill and turns a mouse press into either the download page or the menu. mouseDown
 * handles menu clicks at once and leaves a flag that makes the release do nothing more; otherwise
 * mouseUp tells a click from a long press by its length. The menu answers later through choose.
 * Version, link and visibility are set from outside, and the pill hides itself only for "Remind me
 * later".
 */
#include "UpdatePill.h"

#include "platform/OpenExternally.h"
#include "ui/Colours.h"
#include "ui/Juce7Font.h"
#include "ui/UpdateCheck.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

namespace
{
    /** A press held this long opens the menu instead of the download page. */
    constexpr int kLongPressMs = 600;

    /** Each channel moved towards white: c becomes 255 - (255 - c) / divisor, truncated. */
    juce::Colour towardsWhite (juce::Colour c, float divisor)
    {
        // With a divisor of 1.25, a channel of 155 becomes 255 - 100 / 1.25 = 175. A divisor of 1
        // or more keeps the result within a byte.
        auto channel = [divisor] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / divisor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** Each channel times a factor, truncated. */
    juce::Colour scaled (juce::Colour c, float factor)
    {
        // The factor must stay between 0 and 1 for the result to fit a byte: 200 times 0.625 gives
        // 125.
        auto channel = [factor] (juce::uint8 v) { return (juce::uint8) ((float) v * factor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    const juce::Colour kInk { 0xff1a1206 };
} // namespace

UpdatePill::UpdatePill()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setBounds (1052, 70, 88, 28);
}

UpdatePill::~UpdatePill() = default;

juce::Font UpdatePill::textFont()
{
    // Both widthFor and paint use this font, so the measured width matches the drawn text.
    return VornLookAndFeel::uiFont (10.0f, true).withExtraKerningFactor (0.08f);
}

juce::String UpdatePill::pillText() const
{
    return latest.isNotEmpty() ? "UPDATE " + latest : juce::String ("UPDATE");
}

int UpdatePill::widthFor (const juce::String& version)
{
    const auto text = version.isNotEmpty() ? "UPDATE " + version : juce::String ("UPDATE");
    // The text width is rounded up and held to 51 to 85, then 37 px are added for the arrow and
    // margins. Text measuring 60.2 gives 61 + 37 = 98; paint then leaves it 66 px, 5 more than
    // measured.
    const int tw = juce::jlimit (51, 85, (int) std::ceil (juce7::lineWidth (textFont(), text)));
    return tw + 37;
}

//==============================================================================
void UpdatePill::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void UpdatePill::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void UpdatePill::mouseDown (const juce::MouseEvent& e)
{
    // A menu click: the right button, or a click with ctrl held, as on every desktop.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        menuShown = true;
        showMenu();
    }
    else
    {
        // Reset on each ordinary press, or an earlier menu click would swallow this one.
        menuShown = false;
    }
}

void UpdatePill::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the pill cancels the press.
    if (menuShown || ! getLocalBounds().contains (e.getPosition()))
        return;
    // Measured at the release, so a held press shows its menu only when let go. Exactly 600 ms
    // still counts as a click.
    if (e.getLengthOfMousePress() > kLongPressMs)
    {
        showMenu();
        return;
    }
    if (url.isNotEmpty())
        platform::openLink (url);
}

void UpdatePill::showMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("VORN " + latest + " is available");
    menu.addItem (1, "Download VORN " + latest);
    menu.addItem (2, "Skip this version");
    menu.addItem (3, "Remind me later");
    // The call returns at once and the pill may be gone before the player chooses, hence the
    // SafePointer. Closing the menu without a choice gives 0, which choose ignores.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<UpdatePill> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->choose (result);
                        });
}

void UpdatePill::choose (int itemId)
{
    if (itemId == 1)
    {
        if (url.isNotEmpty())
            platform::openLink (url);
    }
    else if (itemId == 2)
    {
        // Nothing on the pill changes here; its visibility comes from the update check's answer
        // through the window's refresh.
        update::skipVersion (latest);
    }
    else if (itemId == 3)
    {
        // Set before the callback, because the window's refresh reads it and would otherwise show
        // the pill again.
        dismissed = true;
        setVisible (false);
        if (onDismissed)
            onDismissed();
    }
}

//==============================================================================
void UpdatePill::paint (juce::Graphics& g)
{
    // The shape is a pixel narrower and 7 px lower than the component, leaving room for the
    // outline and the shadow 1 px below. At 88 by 28 this gives 87 by 21; tiny bounds stop at 0.
    const float w = (float) juce::jmax (getWidth() - 1, 0);
    const float h = (float) juce::jmax (getHeight() - 7, 0);
    const float corner = h / 2.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (0.5f, 4.5f, w, h, corner);

    const auto top = towardsWhite (colours::amber, hover ? 1.25f : 1.1f);
    const auto bottom = scaled (colours::amber, 0.8f);
    g.setGradientFill (juce::ColourGradient (top, 0.5f, 3.5f, bottom, 0.5f, 3.5f + h, false));
    g.fillRoundedRectangle (0.5f, 3.5f, w, h, corner);

    g.setColour (scaled (colours::amber, 0.625f));
    g.drawRoundedRectangle (0.5f, 3.5f, w, h, corner, 1.0f);

    // The download arrow: a stem and a head, left of the text.
    const float m = juce::jmax (w - 18.0f, 0.0f);
    // The arrow gets up to 9 px, less if the pill is too narrow. At 88 px wide, m is 69 and s is
    // 9, so the arrow starts at x 9.5 and the text at 22.5.
    const float s = juce::jmin (m, 9.0f);
    const float ix = (s - 9.0f) / 2.0f + 9.5f, iy = (h - 9.0f) / 2.0f + 3.5f, cx = ix + 4.5f;
    juce::Path arrow;
    arrow.addRectangle (cx - 1.0f, iy, 2.0f, 5.0f);
    arrow.addTriangle (ix, iy + 4.0f, ix + 9.0f, iy + 4.0f, cx, iy + 8.0f);
    g.setColour (kInk);
    g.fillPath (arrow);

    g.setFont (textFont());
    // The last argument lets text too long for its box end in an ellipsis, which matters once
    // widthFor has reached its upper limit.
    g.drawText (pillText(), juce::Rectangle<float> (s + 13.5f, 3.5f, juce::jmax (m - s - 4.0f, 0.0f), h),
                juce::Justification::centred, true);
}

} // namespace vorn::ui
