// Painting the POST FX rack: the art, the BINARY doubler and the TIME LAB with its LCD.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "engine/Params.h"
#include "engine/factory/TimeLabPresets.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{
using namespace postpage;

namespace
{
// Colours of the rack drawing that only the TIME LAB and the page behind it use.
const juce::Colour kPageBg { 0xff0b0b0d };
// For the WIDTH label while ping-pong is off; the same label uses kLabelGrey when it is on.
const juce::Colour kLabelFaint { 0x73d8d6d0 };
const juce::Colour kSyncPlate { 0xff1c1d1c };
const juce::Colour kSyncText { 0xffe6e5e2 };

// Rounds the corner but takes the size in whole pixels, so a label keeps its exact width and
// height wherever it lands.
juce::Rectangle<int> box (juce::Point<float> topLeft, int w, int h)
{
    return { evenRound (topLeft.x), evenRound (topLeft.y), w, h };
}
} // namespace

// The caller owns render and must pass the same one for the same art each time, as it holds the
// resampled copy between repaints. Nothing is drawn for a missing image or an empty clip.
void PostPage::drawArt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Image& render)
{
    if (image.isNull() || g.getClipBounds().isEmpty())
        return;
    // The art is resampled once per physical size; each repaint then copies it about one to one.
    const float P = g.getInternalContext().getPhysicalPixelScaleFactor();
    // P is physical pixels per logical unit: an area 1280 wide at P = 1.5 needs a copy 1920 wide.
    // The minimum of 1 avoids asking for an image of no size.
    const int W = juce::jmax (1, juce::roundToInt (area.getWidth() * P)), H = juce::jmax (1, juce::roundToInt (area.getHeight() * P));
    // Only the size is compared, so whoever swaps the source image must also clear its render, or
    // the old art stays on screen.
    if (render.getWidth() != W || render.getHeight() != H)
        render = image.rescaled (W, H, juce::Graphics::highResamplingQuality);
    // Placed on whole physical pixels, the copy is a plain blit.
    const float X = std::round (area.getX() * P) / P, Y = std::round (area.getY() * P) / P;
    // Undoes the resampling quality set below when the method returns, so later drawing is not
    // affected.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Scaling by 1 / P cancels the context's own scale, leaving one image pixel per screen pixel.
    // With P = 1.5, an x of 10.3 is 15.45 physical pixels, rounds to 15 and is drawn at 10.
    g.drawImageTransformed (render, juce::AffineTransform::scale (1.0f / P).translated (X, Y));
}

// The art has to go down first, because the modules paint their veils, lamps and text over it.
void PostPage::paint (juce::Graphics& g)
{
    g.fillAll (kPageBg);
    drawArt (g, rackImage, rackRect (0.0f, 0.0f, 1280.0f, 1010.0f), rackRender);
    drawArt (g, binaryImage, stripRect (0.0f, 0.0f, 1280.0f, 154.0f), binaryRender);
    paintBinary (g);
    paintTimeLab (g);
    paintSpaceLab (g);
    paintRorevIri (g);
    paintColumns (g);
}

// Engine version 2 shows the CENTER column and the WIDE label; any other version shows DOUBLE and
// the word CLASSIC. The veil is laid before the labels, so they dim by colour and are not covered.
void PostPage::paintBinary (juce::Graphics& g)
{
    const bool on = getParam ("dbOn") > 0.5f;
    const bool current = processor.binaryVersion.engine.load() == 2;
    // WIDE exists only for version 2, so a dbWide left on has no effect on the classic display.
    const bool wide = current && getParam ("dbWide") > 0.5f;
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (stripRect (82.0f, 0.0f, 1130.0f, 154.0f));
    }
    const auto title = box (stripPoint (262.0f, 50.0f), 200, 22);
    drawLabel (g, "BINARY", title, 17.0f, on ? colours::text : colours::dim, juce::Justification::centredLeft, true);
    drawLabel (g, juce::String::fromUTF8 (current ? "DOUBLER \xc2\xb7 WIDENER" : "DOUBLER \xc2\xb7 WIDENER \xc2\xb7 CLASSIC"),
               { title.getX(), evenRound (stripPoint (262.0f, 50.0f).y + 22.0f), 200, 14 }, 10.0f, colours::dim,
               juce::Justification::centredLeft, true);
    lamp (g, stripPoint (215.0f, 30.0f), 3.5f, on, "led_on", "led_off");

    // Expects a number already in percent. dbAmt and dbDrift are therefore multiplied by 100 (0.35
    // becomes "35 %"), while dbCenter and dbWidth are passed unchanged.
    const auto pct = [] (double v) { return juce::String (evenRound (v)) + " %"; };
    const auto ms = [] (double v) { return juce::String (v, 1) + " ms"; };
    struct Column
    {
        float x;
        juce::String label, value;
        bool active;
    };
    // In WIDE mode, SPREAD and DRIFT show the fixed texts 1.0 ms and 0 % in dim colours instead of
    // their parameters. SPREAD also reads a different parameter for each version.
    const Column columns[] = {
        { 560.0f, current ? "CENTER" : "DOUBLE", current ? pct (getParam ("dbCenter")) : pct (100.0 * getParam ("dbAmt")), on },
        { 720.0f, "SPREAD", wide ? juce::String ("1.0 ms") : ms (getParam (current ? "dbSpr2" : "dbSpread")), on && ! wide },
        { 880.0f, "DRIFT", wide ? juce::String ("0 %") : pct (100.0 * getParam ("dbDrift")), on && ! wide },
        { 1040.0f, "WIDTH", pct (getParam ("dbWidth")), on },
    };
    for (const auto& c : columns)
    {
        const auto centre = stripPoint (c.x, 118.0f);
        drawLabel (g, c.label, box ({ centre.x - 40.0f, centre.y - 7.0f }, 80, 14), 10.0f, c.active ? kLabelGrey : colours::dim,
                   juce::Justification::centred, true);
        drawLabel (g, c.value, box ({ stripPoint (c.x + 36.0f, 0.0f).x, stripPoint (0.0f, 66.0f).y - 7.0f }, 56, 14), 10.0f,
                   c.active ? colours::amber : colours::dim, juce::Justification::centredLeft, false);
    }
    if (current)
    {
        const auto centre = stripPoint (468.0f, 118.0f);
        drawLabel (g, "WIDE", box ({ centre.x - 30.0f, centre.y - 7.0f }, 60, 14), 10.0f, on ? kLabelGrey : colours::dim,
                   juce::Justification::centred, true);
    }
}

// The order matters: legends, lamps and the SYNC patch come first, then the veil that darkens them
// when the module is off, and last the LCD and the power lamp, which must stay clear of the veil.
void PostPage::paintTimeLab (juce::Graphics& g)
{
    const bool on = getParam ("tlOn") > 0.5f;
    const bool pp = getParam ("tlPingPong") > 0.5f;
    const bool sync = getParam ("tlSync") > 0.5f;
    const int y235 = evenRound (rackPoint (0.0f, 235.0f).y - 7.0f);

    const int ppW = evenRound (64.0f * rackScale), widthW = evenRound (40.0f * rackScale);
    drawLabel (g, "PING-PONG", { evenRound (rackPoint (1058.0f, 0.0f).x - ppW / 2.0f), y235, ppW, 14 }, 9.5f, kLabelGrey,
               juce::Justification::centred, true);
    // The label fades while ping-pong is off, independently of whether the module is on.
    drawLabel (g, "WIDTH", { evenRound (rackPoint (1138.0f, 0.0f).x - widthW / 2.0f), y235, widthW, 14 }, 9.5f,
               pp ? kLabelGrey : kLabelFaint, juce::Justification::centred, true);

    const auto c = rackPoint (1058.0f, 162.0f);
    const bool ppLit = on && pp;
    if (ppLit)
    {
        // The glow fades out at 14 pixels, with an extra stop at 0.35 of that, about 5 pixels, so
        // that it falls off quickly around the lamp and then slowly.
        juce::ColourGradient glow (juce::Colour (0xb2ffb040), c, juce::Colour (0x00ffb040), c.translated (14.0f, 0.0f), true);
        glow.addColour (0.35, juce::Colour (0x59ffb040));
        g.setGradientFill (glow);
        g.fillEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f);
    }
    lamp (g, c, 5.0f, ppLit, "led_on_amber", "led_off_amber");
    if (ppLit)
    {
        g.setColour (juce::Colour (0xccffb848));
        g.fillEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (0xffffe2a0));
        g.fillEllipse (c.x - 2.0f, c.y - 2.0f, 4.0f, 4.0f);
    }

    // A patch of plain rack face over the art's printed TAP legend, so SYNC can sit there.
    const float sx = rackImage.isValid() ? (float) rackImage.getWidth() / 1280.0f : 1.0f;
    const float sy = rackImage.isValid() ? (float) rackImage.getHeight() / 1010.0f : 1.0f;
    if (rackImage.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto patch = rackRect (973.0f, 93.0f, 64.0f, 50.0f);
        g.reduceClipRegion (patch.toNearestInt());
        // The source is the same size and height on the rack but 93 units further right (1066
        // against 973), so any vertical shading in the art lines up. The clip above stops rounding
        // from spilling past the patch.
        g.drawImage (rackImage, (int) patch.getX(), (int) patch.getY(), evenRound (64.0f * rackScale),
                     evenRound (50.0f * rackScale), evenRound (1066.0f * sx), evenRound (93.0f * sy), evenRound (64.0f * sx),
                     evenRound (50.0f * sy));
    }
    g.setColour (kSyncPlate);
    g.fillRoundedRectangle (rackRect (987.0f, 110.0f, 37.0f, 17.0f), 2.0f * rackScale);
    drawLabel (g, "SYNC", box (rackPoint (978.0f, 110.6f), evenRound (52.0f * rackScale), evenRound (16.0f * rackScale)), 12.0f,
               kSyncText, juce::Justification::centred, true);

    const float syncR = 13.0f * rackScale;
    // When lit, a disc of art from 93 units to the right (1082 against 989) is laid down first and
    // the glow goes over it. The disc is syncR across, while the glow has syncR as its radius and
    // so reaches twice as far.
    if (on && sync)
    {
        if (rackImage.isValid())
        {
            juce::Graphics::ScopedSaveState saved (g);
            const auto centre = rackPoint (1004.0f, 77.0f);
            juce::Path circle;
            circle.addEllipse (centre.x - syncR / 2.0f, centre.y - syncR / 2.0f, syncR, syncR);
            g.reduceClipRegion (circle);
            const auto at = rackPoint (989.0f, 62.0f);
            g.drawImage (rackImage, (int) at.x, (int) at.y, evenRound (30.0f * rackScale), evenRound (30.0f * rackScale),
                         evenRound (1082.0f * sx), evenRound (62.0f * sy), evenRound (30.0f * sx), evenRound (30.0f * sy));
        }
        const auto centre = rackPoint (1004.0f, 78.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x47ffb040), centre, juce::Colour (0x00ffb040),
                                                 centre.translated (syncR, 0.0f), true));
        g.fillEllipse (centre.x - syncR, centre.y - syncR, 2.0f * syncR, 2.0f * syncR);
    }
    else
    {
        // Drawn unlit both when SYNC is off and when the whole module is off.
        lamp (g, rackPoint (1004.0f, 78.0f), 5.0f, false, "led_on_amber", "led_off_amber");
    }

    // Comes after the controls on purpose of order: everything painted so far is darkened, and
    // what follows is not.
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (rackRect (0.0f, 40.0f, 1280.0f, 290.0f));
    }

    // The LCD: the last factory preset applied over the delay time.
    const auto lcd = rackRect (500.0f, 60.0f, 436.0f, 70.0f);
    g.setColour (kLcdFace);
    g.fillRect (lcd);
    g.setColour (on ? colours::amber : colours::amber.withAlpha ((juce::uint8) 0x4c));
    // Without a preset line the time has the whole LCD. With one, the height splits 38 to 62: on
    // an LCD 70 high the name gets 26.6 and the time 43.4, in slightly smaller type.
    auto timeArea = lcd;
    if (tlPresetIndex >= 0)
    {
        g.setFont (lcdFont (14.0f));
        const juce::Rectangle<float> line (lcd.getX() + 10.0f, lcd.getY(), juce::jmax (0.0f, lcd.getWidth() - 20.0f),
                                           0.38f * lcd.getHeight());
        g.drawText (presetLine (tlPresetIndex, timeLabPresets()[(size_t) tlPresetIndex].name), line,
                    juce::Justification::centredLeft, true);
        timeArea = { lcd.getX(), lcd.getY() + 0.38f * lcd.getHeight(), lcd.getWidth(), 0.62f * lcd.getHeight() };
        g.setFont (lcdFont (22.0f));
    }
    else
    {
        g.setFont (lcdFont (24.0f));
    }
    VornLookAndFeel::drawFitted (g, timeText(), timeArea.toNearestInt(), juce::Justification::centred, 1);

    lamp (g, rackPoint (185.6f, 71.5f), 6.0f, on, "led_on_amber", "led_off_amber");
}

// With SYNC on, 60000 / tempo is the length of a beat in milliseconds, multiplied by the note's
// length in beats. At 120 BPM a beat is 500 ms, so 0.75 of a beat gives 375 ms. The tempo must not
// be zero. With SYNC off, the time parameter is returned directly.
double PostPage::delayMs() const
{
    if (getParam ("tlSync") > 0.5f)
    {
        const int note = juce::jlimit (0, 11, (int) getParam ("tlNote"));
        return noteBeats()[(size_t) note] * 60000.0 / processor.tempoBpm.load();
    }
    return getParam ("tlTime");
}

// Rounds to whole milliseconds for display. The note index is clamped as in delayMs, so the name
// shown belongs to the time beside it.
juce::String PostPage::timeText() const
{
    auto text = juce::String (evenRound (delayMs())) + " ms";
    if (getParam ("tlSync") > 0.5f)
        text += juce::String::fromUTF8 (" \xc2\xb7 ") + noteNames()[juce::jlimit (0, 11, (int) getParam ("tlNote"))];
    return text;
}

// The typeface is shared by all calls, and only the height is set anew each time.
juce::Font PostPage::lcdFont (float height)
{
    // Read once from the system's fonts; a machine without the DejaVu fonts gets the
    // framework's default monospaced face instead.
    static const juce::Typeface::Ptr face = [] {
        const juce::File file ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
        juce::MemoryBlock data;
        // The tests run in order, so the file is read only if it exists. A failed or empty read
        // gives a null pointer, which selects the fallback font below on every call until the
        // program restarts.
        if (file.existsAsFile() && file.loadFileAsData (data) && data.getSize() > 0)
            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        return juce::Typeface::Ptr();
    }();
    if (face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
}

} // namespace vorn::ui
