// The capture nameplate: what it says about the loaded capture and its folder, and how it is drawn.
#include "AmpPage.h"

#include "AmpUi.h"
#include "store/NameText.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/Juce7Font.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{

using namespace ampui;

juce::String AmpPage::captureKindLine (const CaptureInfo& info)
{
    auto line = info.archLabel;
    if (info.isA2)
        line << u8 (" \xc2\xb7 FULL/LITE");
    line << u8 (" \xc2\xb7 ") << info.displayKind();
    auto gear = info.gear;
    if (gear.isEmpty())
        gear = (info.gearMake + " " + info.gearModel).trim();
    if (gear.isNotEmpty())
        line << u8 (" \xc2\xb7 ") << NameText::upperCase (gear);
    return line;
}

juce::String AmpPage::captureCategoryLine (const CaptureInfo& info)
{
    if (info.category.isEmpty())
        return {};
    return NameText::upperCase (info.category) + u8 (" \xe2\x80\x94 ") + info.vibe;
}

juce::String AmpPage::fullRigStatusLine (const CaptureInfo& info, bool cabAuto, int choice)
{
    if (info.fullRigDeclared)
        return cabAuto ? u8 ("FULL RIG CAPTURE \xc2\xb7 VORN CAB BYPASSED")
                       : u8 ("FULL RIG CAPTURE \xc2\xb7 CAB STILL ON (SMART BYPASS OFF)");
    if (info.fullRigGuessed && cabAuto && (choice == 0 || choice == 1))
        return choice == 1 ? u8 ("LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB BYPASSED (YOUR CHOICE)")
                           : u8 ("LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB KEPT (YOUR CHOICE)");
    return {};
}

juce::String AmpPage::captureInputLine (double inputDbu, float calibrationDbu, bool calibrated)
{
    // An input nobody calibrated has no level of its own to compare with: the parameter's
    // resting value is not the player's.
    const auto input = "CAPTURE INPUT " + juce::String (inputDbu, 1) + u8 (" dBu \xc2\xb7 ");
    if (! calibrated)
        return input + "YOUR INPUT NOT CALIBRATED";
    return input + "YOUR CAL " + juce::String ((double) calibrationDbu, 1) + " dBu";
}

juce::String AmpPage::folderCounterLine (int index, int count, const juce::String& folderPath)
{
    return juce::String (index + 1) + " / " + juce::String (count) + u8 ("  \xc2\xb7  ")
           + NameText::upperCase (juce::File (folderPath).getFileName());
}

bool AmpPage::fullRigQuestionShown() const
{
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    if (! (getParam ("cabAuto") > 0.5f && getParam ("cabOn") > 0.5f && (int) getParam ("ampModel") == 3 && slot.loaded.load()))
        return false;
    const auto info = slot.getInfo();
    return ! info.fullRigDeclared && info.fullRigGuessed && processor.fullRigAnswer.load() == -1;
}

AmpPage::Nameplate AmpPage::nameplate() const
{
    Nameplate plate;
    const int skin = privateSkin();
    plate.shown = face() == 3 && getParam ("keysOn") <= 0.5f && skin != 4;
    if (! plate.shown)
        return plate;

    const auto R = nameplateArea != nullptr ? nameplateArea->getBounds() : kCaptureNameplate;
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const auto info = slot.getInfo();
    plate.loaded = slot.loaded.load();
    const auto wide = [] (int w) { return juce::jmax (0, w); };
    if (! plate.loaded)
    {
        plate.invite = { "DROP A .NAM CAPTURE HERE", { R.getX(), R.getY(), R.getWidth(), wide (R.getHeight() - 36) } };
        // The button the note names is the one on the page, whatever it reads.
        plate.inviteNote = { u8 ("A1 and A2 (Full / Lite) amp captures \xc2\xb7 or click ")
                                 + (importButton != nullptr ? importButton->getButtonText() : juce::String ("LOAD CAPTURE")),
                             { R.getX(), R.getBottom() - 32, R.getWidth(), 22 } };
    }
    else
    {
        const int n = processor.captureFolderFiles.size();
        const bool folder = n >= 1;
        if (skin == 0)
            plate.name = { NameText::upperCase (info.name),
                           folder ? juce::Rectangle<int> (R.getX() + 110, R.getY(), wide (R.getWidth() - 220), wide (R.getHeight() - 58))
                                  : juce::Rectangle<int> (R.getX() + 16, R.getY(), wide (R.getWidth() - 32), wide (R.getHeight() - 58)) };
        if (folder)
        {
            plate.arrows = true;
            const auto look = [] (const juce::Button* b, float& chevronY, bool& bright, bool& down) {
                down = b != nullptr && b->getState() == juce::Button::buttonDown;
                bright = b != nullptr && b->getState() != juce::Button::buttonNormal;
                chevronY = down ? 287.0f : 286.0f;
            };
            look (prevArrow, plate.previousChevronY, plate.previousBright, plate.previousDown);
            look (nextArrow, plate.nextChevronY, plate.nextBright, plate.nextDown);
            plate.counter = { folderCounterLine (processor.captureFolderIndex, n, processor.captureFolder),
                              { R.getX() + 110, R.getY() + 8, wide (R.getWidth() - 220), 22 } };
        }
        if (skin == 0)
        {
            // Each line's box is as wide as its text (within the plate): drawn small in the dual
            // view a short line grows over a backing as wide as its box, and a box spanning the
            // plate would lay that backing across the grille and past the half's frame.
            const auto fitted = [] (const juce::String& text, juce::Rectangle<int> area) {
                const auto font = VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (12.0f, true), text);
                int w = juce::jmin (area.getWidth(), (int) std::ceil (juce7::lineWidth (font, text)) + 24);
                w += (area.getWidth() - w) & 1;   // the same centre to the pixel: the line does not move
                return area.withSizeKeepingCentre (w, area.getHeight());
            };
            const auto kind = captureKindLine (info), category = captureCategoryLine (info);
            plate.kind = { kind, fitted (kind, { R.getX() + 80, R.getBottom() - 52, wide (R.getWidth() - 160), 16 }) };
            plate.category = { category, fitted (category, { R.getX() + 16, R.getBottom() - 70, wide (R.getWidth() - 32), 16 }) };
        }
        plate.status = { fullRigStatusLine (info, getParam ("cabAuto") > 0.5f, processor.fullRigAnswer.load()),
                         { R.getX(), R.getBottom() - 28, wide (R.getWidth() - 90), 16 } };
        if (fullRigQuestionShown())
            plate.question = { u8 ("Looks like a full-rig capture \xe2\x80\x94 bypass VORN cab?"), { 316, 192, 446, 44 } };
    }
    if (plate.loaded && info.hasInputLevel)
        plate.input = { captureInputLine (info.inputLevel, getParam ("inCal"), processor.isCalibrated()), { 290, 700, 620, 18 } };
    return plate;
}

AmpPage::PlateName AmpPage::nameOnPlate (const juce::String& name, juce::Rectangle<int> area)
{
    // A long name shrinks as every fitted text does, to 0.6 of its height at most; what still does
    // not fit keeps its start and its end, where the captures of one series differ. Names in
    // scripts the interface's face lacks are drawn in a face that has them.
    auto font = VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (32.0f, false).withExtraKerningFactor (0.22f), name);
    const float avail = (float) area.getWidth() - 2.0f;
    const float w = juce7::lineWidth (font, name);
    if (w > avail && w > 0.0f)
        font = font.withHeight (font.getHeight() * juce::jmax (avail / w, 0.6f));
    return { VornLookAndFeel::middleEllipsis (font, name, avail), font };
}

void AmpPage::drawNameplate (juce::Graphics& g) const
{
    const auto plate = nameplate();
    if (! plate.shown)
        return;
    const auto centred = juce::Justification::centred;
    const auto label = [&g, centred] (const PlateText& t, float size, juce::Colour colour) {
        if (t.text.isNotEmpty())
            drawLabel (g, t.text, t.area, size, colour, centred, true);
    };
    const juce::Colour accent (ampAccent[3]), light (0xffcfcfd6);

    label (plate.invite, 22.0f, light);
    label (plate.inviteNote, 13.0f, colours::dim);

    if (plate.name.text.isNotEmpty())
    {
        const auto shown = nameOnPlate (plate.name.text, plate.name.area);
        g.setColour (juce::Colour (0xffe8e8ee));
        g.setFont (shown.font);
        g.drawText (shown.text, plate.name.area, centred, false);
    }
    if (plate.arrows)
    {
        const auto arrow = [&g] (juce::Rectangle<float> box, float tipX, float tailX, float cy, bool bright, bool down) {
            art::drawNine (g, art::img (down ? "btn_down" : "btn_up"), box, 40, 12.0f);
            juce::Path chevron;
            chevron.startNewSubPath (tailX, cy - 9.2f);
            chevron.lineTo (tipX, cy);
            chevron.lineTo (tailX, cy + 9.2f);
            const juce::PathStrokeType stroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
            g.strokePath (chevron, stroke, juce::AffineTransform::translation (0.0f, 1.2f));
            g.setColour (juce::Colour (bright ? 0xffe8e8ee : 0xdbe8e8ee));
            g.strokePath (chevron, stroke);
        };
        arrow ({ 172.0f, 263.0f, 46.0f, 46.0f }, 192.148f, 197.852f, plate.previousChevronY, plate.previousBright,
               plate.previousDown);
        arrow ({ 1062.0f, 263.0f, 46.0f, 46.0f }, 1087.852f, 1082.148f, plate.nextChevronY, plate.nextBright, plate.nextDown);
        label (plate.counter, 13.0f, accent);
    }
    label (plate.kind, 12.0f, accent);
    label (plate.category, 12.0f, light);
    label (plate.status, 11.0f, colours::dim);
    if (plate.question.text.isNotEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd1));
        g.fillRoundedRectangle (300.0f, 192.0f, 684.0f, 44.0f, 9.0f);
        g.setColour (juce::Colour (0xbfffb04a));
        g.drawRoundedRectangle (301.0f, 193.0f, 682.0f, 42.0f, 9.0f, 1.3f);
        drawLabel (g, plate.question.text, plate.question.area, 15.0f, juce::Colour (0xfff2efe8),
                   juce::Justification::centredLeft, true);
    }
    label (plate.input, 11.0f, colours::dim);
}
} // namespace vorn::ui
