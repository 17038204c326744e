// Amp face painting: the face art, jewels and LEDs, knob and lever names, the title line and the RIZUVIRUR face.
#include "AmpPage.h"

#include "AmpFaceArt.h"
#include "AmpUi.h"
#include "LabelScaleScope.h"
#include "engine/Params.h"
#include "ui/ArtGeometry.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{

using namespace ampui;

namespace
{
/** The title line under the controls: centred on the page, and narrow enough that the dark
    backing a label gets when drawn small (the dual view) stays clear of the mode panel. */
const juce::Rectangle<int> kTitleArea { 465, 640, 350, 22 };
const char* const kTitleSuffix[5] { " \xc2\xb7 CLEAN", " \xc2\xb7 CRUNCH", " \xc2\xb7 HIGH GAIN", " \xc2\xb7 NAM", " \xc2\xb7 BASS" };

} // namespace

void AmpPage::paint (juce::Graphics& g)
{
    const auto m = getTransform();
    const LabelScaleScope labelScale ((std::abs (m.mat00) + std::abs (m.mat11)) / 2.0f);

    const int skin = privateSkin();
    const int f = face();
    const bool keys = getParam ("keysOn") > 0.5f;

    drawFaceArt (g, skin, f);
    if (f == 4)
        drawQbPlate (g);
    if (skin == 0 && (f == 2 || f == 3))
        drawKnobNames (g);
    if (skin == 0 && (f == 0 || f == 1))
        drawLeverNames (g, f);
    drawBassPlate (g);
    if (keys)
        drawKeysBanner (g, f);

    if (skin == 4)
        drawRizuvirurFace (g);
    else if (f == 0)
    {
        drawBrightLed (g, { 295.0f, 399.0f }, getParam ("ampBright") > 0.5f, juce::Colour (0x409a8cff), juce::Colour (0xffb1a6ff),
                       juce::Colour (0xff60579f), juce::Colour (0xff403c59), juce::Colour (0xff100d23));
        drawJewel (g, 0);
    }
    else if (f == 1 || f == 2)
        drawJewel (g, f);
    else if (f == 3)
    {
        if (skin == 0)
            drawJewel (g, 3);
        else
            drawSkinOverlays (g, skin);
    }

    if (skin == 0 && (f == 2 || f == 3))
    {
        const juce::Colour red (0xffff5a2a);
        drawBrightLed (g, { 400.0f, 396.0f }, getParam ("ampBright") > 0.5f, juce::Colour (0x40ff5a2a), red.brighter (0.3f),
                       red.darker (0.6f), juce::Colour (0xff3a120c).brighter (0.2f), juce::Colour (0xff240b07));
    }

    drawNameplate (g);

    if (skin != 4)
        drawLabel (g, titleLine(), kTitleArea, 12.0f, juce::Colour (ampAccent[(size_t) f]),
                   juce::Justification::centred, true);
}

juce::String AmpPage::titleLine() const
{
    const int f = face();
    return ampNames()[f] + u8 (kTitleSuffix[f]);
}

void AmpPage::drawFaceArt (juce::Graphics& g, int skin, int faceIndex) const
{
    const auto& pair = skin != 0 ? skinArt : faceArt;
    const int index = skin != 0 ? skin : faceIndex;
    const auto& one = pair[(size_t) index];
    const auto& two = pair[(size_t) index + 5];
    if (! one.isValid())
        return;
    if (physicalScale (g) > 1.01f && two.isValid() && two.getWidth() == 2 * one.getWidth()
        && two.getHeight() == 2 * one.getHeight())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const float w1 = (float) one.getWidth(), h1 = (float) one.getHeight();
        const float w2 = (float) two.getWidth(), h2 = (float) two.getHeight();
        const float s = juce::jmin (w1 / w2, h1 / h2);
        g.drawImageTransformed (two, juce::AffineTransform::scale (s).translated ((w1 - w2 * s) / 2.0f, (h1 - h2 * s) / 2.0f));
        return;
    }
    g.drawImageAt (one, 0, 0);
}

void AmpPage::drawJewel (juce::Graphics& g, int faceIndex) const
{
    drawFaceJewel (g, faceIndex, getParam ("ampOn") > 0.5f);
}

void AmpPage::drawKnobNames (juce::Graphics& g) const
{
    static const char* const kNames[8] { "GAIN", "BRIGHT", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT" };
    static constexpr float kNameX[8] { 280.0f, 378.0f, 476.0f, 574.0f, 671.0f, 769.0f, 867.0f, 965.0f };
    const float s = sLabelScale;
    const bool small = s > 0.05f && s < 0.95f;
    const float size = small ? juce::jmax (7.0f / s, 10.0f) : 10.5f;
    const float Y = small ? 434.0f : 431.0f;
    const float a = getParam ("keysOn") > 0.5f ? 0.45f : 1.0f;
    g.setFont (VornLookAndFeel::uiFont (size, true).withExtraKerningFactor (0.06f));
    for (int i = 0; i < 8; ++i)
    {
        const float x = kNameX[i];
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (153.0f * a))));
        g.drawText (kNames[i], juce::Rectangle<float> (x - 65.0f, Y - 0.6f * size + 0.8f, 130.0f, 1.2f * size),
                    juce::Justification::centred, false);
        g.setColour (juce::Colour (0xffe8e4da).withAlpha (juce::jlimit (0.0f, 1.0f, 0.92f * a)));
        g.drawText (kNames[i], juce::Rectangle<float> (x - 65.0f, Y - 0.6f * size, 130.0f, 1.2f * size),
                    juce::Justification::centred, false);
    }
}

void AmpPage::drawLeverNames (juce::Graphics& g, int faceIndex) const
{
    // The art prints the knob names 22 units below each knob's skirt; the lever names share
    // that line, that ink and that size, and scale with the face as the printed names do.
    static constexpr float kNameY[2] { kVadudaKnobs[0][1] + 23.0f + 22.0f, kDozoKnobs[0][1] + 30.0f + 22.0f };
    static const juce::Colour kInk[2] { juce::Colour (0xffece2c8), juce::Colour (0xff2c2218) };
    const auto& parts = kFaceParts[(size_t) faceIndex];
    const int y = juce::roundToInt (kNameY[faceIndex] - 7.0f);
    g.setColour (kInk[faceIndex]);
    g.setFont (VornLookAndFeel::uiFont (12.0f, true));
    VornLookAndFeel::drawFitted (g, "BRIGHT", { juce::roundToInt (parts.brightX) - 40, y, 80, 14 }, juce::Justification::centred, 1);
    VornLookAndFeel::drawFitted (g, "POWER", { juce::roundToInt (parts.powerX) - 40, y, 80, 14 }, juce::Justification::centred, 1);
}

void AmpPage::drawRizuvirurFace (juce::Graphics& g) const
{
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    drawLever (g, { kRizuvirurLevers[0][0], kRizuvirurLevers[0][1] }, (float) (ch - 1));
    drawLever (g, { kRizuvirurLevers[1][0], kRizuvirurLevers[1][1] }, v > 0 ? 0.85f : -0.85f);

    // Labels of banks that did not come with the program are painted over in the plate's colour.
    const bool covered[5] {
        ! bankAvailable (0) && ! bankAvailable (1),
        ! bankAvailable (2),
        ! bankAvailable (3) && ! bankAvailable (4),
        ch != 1 && ((ch == 0 && ! bankAvailable (0)) || (ch == 2 && ! bankAvailable (3))),
        ch != 1 && ((ch == 0 && ! bankAvailable (1)) || (ch == 2 && ! bankAvailable (4))),
    };
    const auto& plateImage = skinArt[4];
    for (int i = 0; i < 5; ++i)
    {
        if (! covered[i])
            continue;
        juce::Colour colour (0xb8d8c39a);
        if (plateImage.isValid())
            colour = plateImage
                         .getPixelAt (juce::jmin (plateImage.getWidth(), kRizuvirurLabelSample[(size_t) i][0]) - 1,
                                      juce::jmin (plateImage.getHeight(), kRizuvirurLabelSample[(size_t) i][1]) - 1)
                         .withAlpha ((juce::uint8) 0xb8);
        const auto& r = kRizuvirurLabelRect[(size_t) i];
        g.setColour (colour);
        g.fillRoundedRectangle (r[0], r[1], r[2], r[3], 2.0f);
    }

    drawDozoPowerJewel (g, { 1027.0f, 421.0f }, getParam ("ampOn") > 0.5f);
    const auto text = rizuvirurStatusLine();
    drawLabel (g, text, kTitleArea, 12.0f, colours::amber, juce::Justification::centred, true);
}
} // namespace vorn::ui
