// The EQ page's construction, its two views, the graphic EQ view's presets and painting, and the change stamp.
#include "EqPage.h"

#include "EqUi.h"
#include "TenPresetBar.h"
#include "TenPresetMenu.h"
#include "TenUi.h"
#include "VornArt.h"
#include "engine/Params.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

using dsp::TenEq;
using namespace tenui;
using namespace equi;

namespace
{
    // Builds the EQ page, switches it between its graphic and TEN views, and paints the graphic
    // one. The parameters are the shared state: controls and presets write them, while paint and
    // stateStamp read them back, so the drawing holds no gain of its own. The constructor seeds
    // tenWasOn, adds the TEN controls and then sets the view, in that order. From then on
    // stateStamp both hashes what is on show and brings the TEN view forward when its EQ is
    // switched on. setTenView is the one place here that changes visibility on a switch.
    struct GraphicPreset
    {
        const char* name;
        // Decibels, in the band order of pid::eqBand.
        float gains[9];
        float h, l;   // eqHpf = 20 * 15^h, eqLpf = min (20000, 2000 * 10^l)
    };
    // The position in this table is the combo's item index. The count of 6 is repeated in the
    // constructor's loop and in applyGraphicPreset, so a new preset has to change all three.
    const GraphicPreset kGraphicPresets[6] = {
        { "FLAT", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f, 1.0f },
        { "TIGHT METAL", { -3, -1.5f, 0, -2.5f, -1, 1.5f, 2.5f, 1, -1 }, 0.42f, 0.82f },
        { "SCOOP", { 3, 2, 0, -4, -5, -3, 1, 3, 2 }, 0.0f, 1.0f },
        { "MID PUSH", { -2, -1, 1, 3.5f, 4, 2, 0, -1, -2 }, 0.25f, 0.9f },
        { "BRIGHT CLEAN", { 0, -1, -1, 0, 1, 2, 3, 3.5f, 2.5f }, 0.18f, 1.0f },
        { "DARK JAZZ", { 1.5f, 2, 1, 0, -1, -2.5f, -4, -6, -8 }, 0.0f, 0.55f },
    };

    // An unknown resource name gives a null image, which drawPageArt skips. The image cache lets a
    // reopened page reuse a picture that is still cached instead of decoding it again.
    juce::Image jpg (const char* name)
    {
        int size = 0;
        if (const char* data = VornArt::getNamedResource (name, size))
            return juce::ImageCache::getFromMemory (data, size);
        return {};
    }
} // namespace

//==============================================================================
EqPage::EqPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    faceArt = jpg ("eqf_art_jpg");
    capOn = art::img ("eqf_cap");
    capOff = art::img ("eqf_cap_off");

    if (auto* knob = addKnob ("eqHpf", { 163.5f, 325.0f }, 49.0f, "arc", colours::amber, false))
        knob->setTooltip ("HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to tighten "
                          "a boomy, flubby low end (great for high gain). All the way left = off.");
    if (auto* knob = addKnob ("eqLpf", { 1032.0f, 325.0f }, 49.0f, "arc", colours::amber, false))
        knob->setTooltip ("LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to tame "
                          "fizz and harsh highs. All the way right = off.");

    auto* onSwitch = new PressButton (nullptr, 4.0f);
    // The lambda holds a bare pointer to the button that stores it, so the pointer is valid for as
    // long as the lambda exists.
    onSwitch->isLit = [onSwitch] { return onSwitch->getToggleState(); };
    onSwitch->setTooltip ("EQ on / bypass (pushed in = on). Off runs the amp with the graphic EQ out.");
    // These bounds surround the housing that paint draws at 980, 450 (74 by 48) by 2 units on each
    // side; move the two together.
    onSwitch->setBounds (978, 448, 78, 52);
    onSwitch->setWantsKeyboardFocus (true);
    addToggle ("eqOn", onSwitch);

    presetCombo = new PresetCombo();
    // Ids start at 1 because a combo box reserves 0 for no selection.
    for (int i = 0; i < 6; ++i)
        presetCombo->addItem (kGraphicPresets[i].name, i + 1);
    presetCombo->setTextWhenNothingSelected ("EQ PRESETS");
    presetCombo->setBounds (1080, 16, 180, 28);
    // The index is -1 when nothing is selected, which applyGraphicPreset ignores.
    presetCombo->onChange = [this] { applyGraphicPreset (presetCombo->getSelectedItemIndex()); };
    controls.add (presetCombo);
    addAndMakeVisible (presetCombo);

    tenPlate = jpg ("ten_plate_jpg");
    uiEq.prepare (48000.0);

    graphicBtn = addButton ("9-BAND EQ", { 16, 16, 124, 28 }, [this] { setTenView (false); });
    graphicBtn->setTooltip ("The 9-band graphic EQ");
    tenBtn = addButton ("VORN TEN", { 144, 16, 124, 28 }, [this] { setTenView (true); });
    tenBtn->setTooltip ("VORN TEN: 10-band GRAPHIC / PARAMETRIC guitar EQ (runs after the 9-band EQ)");
    // The toggle state shows which view is open and is set by setTenView, not by the click itself.
    graphicBtn->setClickingTogglesState (false);
    tenBtn->setClickingTogglesState (false);

    // Seeded before the first stateStamp call, so a TEN EQ that was already on does not count as
    // just switched on.
    tenWasOn = getParam ("teqOn") > 0.5f;
    initTenChrome();
    // Comes after initTenChrome, which adds the preset bar visible. In the other order the bar
    // would stay over the graphic view, covering the preset combo.
    setTenView (tenWasOn);
}

EqPage::~EqPage()
{
    // The field may still hold the focus: losing it while the page goes must not commit.
    if (typeIn != nullptr)
        typeIn->onFocusLost = nullptr;
    // A page closed in the middle of a press leaves no gesture open.
    endTenGestures();
    // The graphic fader's gesture is not listed in gestureIds, so endTenGestures does not reach it
    // and it is ended here.
    if (faderDrag >= 0)
        if (auto* q = processor.apvts.getParameter (pid::eqBand (faderDrag)))
            q->endChangeGesture();
}

void EqPage::initTenChrome()
{
    presetBar = new TenPresetBar (*this);
    presetBar->setBounds (700, 16, 564, 28);
    presetBar->setTooltip ("VORN TEN presets");
    controls.add (presetBar);
    addAndMakeVisible (presetBar);

    auto* menu = new TenPresetMenu (*this);
    controls.add (menu);
    addChildComponent (menu);
    presetMenu = menu;

    typeIn = new juce::TextEditor();
    typeIn->setFont (VornLookAndFeel::uiFont (11.0f, true));
    typeIn->setJustification (juce::Justification::centred);
    typeIn->setIndents (2, 1);
    typeIn->setInputRestrictions (16);
    typeIn->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0c0d0fu));
    typeIn->setColour (juce::TextEditor::textColourId, kInk);
    typeIn->setColour (juce::TextEditor::outlineColourId, kAmb);
    typeIn->setColour (juce::TextEditor::focusedOutlineColourId, kAmb);
    typeIn->setColour (juce::TextEditor::highlightColourId, kAmb.withAlpha ((juce::uint8) 0x59));
    typeIn->setColour (juce::CaretComponent::caretColourId, kAmb);
    typeIn->onReturnKey = [this] { tenApplyTypeIn(); };
    typeIn->onEscapeKey = [this] {
        // Hidden before the focus goes: the focus-loss handler commits only a visible field, so
        // Escape discards the text.
        typeIn->setVisible (false);
        typeIn->giveAwayKeyboardFocus();
        typeInPart = 0;
        typeInBand = -1;
    };
    typeIn->onFocusLost = [this] {
        if (typeIn->isVisible())
            tenApplyTypeIn();
    };
    controls.add (typeIn);
    addChildComponent (typeIn);
}

//==============================================================================
void EqPage::setTenView (bool ten)
{
    tenView = ten;
    // Children not named here count as graphic-view controls. A new control that belongs to the
    // TEN view has to be added to this test, or it shows in the wrong view.
    for (auto* child : getChildren())
        if (child != graphicBtn && child != tenBtn && child != presetBar && child != presetMenu && child != typeIn)
            child->setVisible (! ten);
    if (presetBar != nullptr)
        presetBar->setVisible (ten);
    if (! ten)
    {
        if (presetMenu != nullptr)
            presetMenu->setVisible (false);
        if (typeIn != nullptr)
        {
            typeIn->setVisible (false);
            typeIn->giveAwayKeyboardFocus();
        }
        // With no band to edit, a late tenApplyTypeIn writes nothing.
        typeInPart = 0;
        typeInBand = -1;
    }
    // A notifying change would run the buttons' onClick and enter this method again.
    graphicBtn->setToggleState (! ten, juce::dontSendNotification);
    tenBtn->setToggleState (ten, juce::dontSendNotification);
    // A one-finger drag still under way finds no band and stops writing.
    tenEditBand = -1;
    repaint();
}

// Folds the parameters behind the view on show into one number. In the graphic view, changes to
// TEN band values therefore leave the stamp alone.
juce::int64 EqPage::stateStamp()
{
    const bool on = getParam ("teqOn") > 0.5f;
    // Acts on the change from off to on, not on the state, so the user can go back to the 9-band
    // view while the TEN EQ stays on.
    if (on && ! tenWasOn && ! tenView)
        setTenView (true);   // turning the TEN EQ on from anywhere brings its view forward, once
    tenWasOn = on;

    juce::uint64 h = kHashStart;
    if (tenView)
    {
        for (const auto& id : kFingerprintHead)
            h = stepHash (h, getParam (id));
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            // Each band is hashed by itself and then folded in by position, so swapping the values
            // of two bands changes the stamp.
            juce::uint64 c = kHashStart;
            for (auto* field : kBandFields)
                c = stepHash (c, getParam (teqId (field, b)));
            h = h * 1000003ull + c;
        }
        // The arithmetic stays unsigned, where overflow wraps by definition, and is converted to
        // signed at the end.
        return (juce::int64) (h * 31ull + 7ull);
    }
    h = stepHash (h, getParam ("eqOn"));
    for (int k = 0; k < 9; ++k)
        h = stepHash (h, getParam (pid::eqBand (k)));
    h = stepHash (h, getParam ("eqHpf"));
    h = stepHash (h, getParam ("eqLpf"));
    return (juce::int64) h;
}

// Hit tests and hover texts read uiEq rather than the parameters, so the pointer handlers call
// this before they use it. tenDotAt does not sync by itself.
void EqPage::syncUiEq()
{
    uiEq.setParametric (getParam ("teqMode") > 0.5f);
    for (int b = 0; b < TenEq::kBands; ++b)
        uiEq.setBand (b, getParam (teqId ("F", b)), getParam (teqId ("G", b)), getParam (teqId ("Q", b)),
                      getParam (teqId ("Dyn", b)) > 0.5f, getParam (teqId ("Thr", b)));
    uiEq.setShelves (getParam ("teqShelfLo") > 0.5f, getParam ("teqShelfHi") > 0.5f);
    uiEq.setHighPass (getParam ("teqHpfOn") > 0.5f, getParam ("teqHpf"));
    uiEq.setLowPass (getParam ("teqLpfOn") > 0.5f, getParam ("teqLpf"));
    uiEq.setOutputDb (getParam ("teqOut"));
}

void EqPage::applyGraphicPreset (int index)
{
    if (index < 0 || index >= 6)
        return;
    const auto& p = kGraphicPresets[index];
    for (int k = 0; k < 9; ++k)
        setParam (pid::eqBand (k), p.gains[k]);
    // The table stores positions on logarithmic scales. TIGHT METAL has h 0.42 and l 0.82, giving
    // about 62 Hz and 13.2 kHz; h 0 and l 1 give 20 Hz and 20 kHz, which the response sketch
    // treats as both cuts off.
    setParam ("eqHpf", 20.0f * std::pow (15.0f, p.h));
    setParam ("eqLpf", juce::jmin (20000.0f, 2000.0f * std::pow (10.0f, p.l)));
}

//==============================================================================
void EqPage::paint (juce::Graphics& g)
{
    if (tenView)
    {
        paintTen (g);
        return;
    }
    drawPageArt (g, faceArt, faceArtScaled);
    const bool on = getParam ("eqOn") > 0.5f;

    // The on switch's housing.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    // The shadow is the housing's own shape 3 units lower, so it has to be drawn first.
    g.fillRoundedRectangle (980.0f, 453.0f, 74.0f, 48.0f, 5.0f);
    juce::ColourGradient housing (juce::Colour (0xff4a4c50u), 980.0f, 450.0f, juce::Colour (0xff1c1e22u), 980.0f, 498.0f, false);
    housing.addColour (0.45, juce::Colour (0xff2e3034u));
    g.setGradientFill (housing);
    g.fillRoundedRectangle (980.0f, 450.0f, 74.0f, 48.0f, 5.0f);
    g.setColour (juce::Colour (0xff6a6c70u));
    g.drawRoundedRectangle (980.0f, 450.0f, 74.0f, 48.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.drawLine (986.0f, 451.2f, 1048.0f, 451.2f, 0.8f);
    if (on)
    {
        g.setColour (juce::Colour (0xe6ffb347u));
        g.fillEllipse (990.5f, 470.5f, 7.0f, 7.0f);
    }
    g.setColour (juce::Colour (on ? 0xfff2f3f4u : 0xff9a9ca0u));
    g.setFont (tenui::font (11.0f, 0.12f));
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<float> (996.0f, 450.0f, 58.0f, 48.0f), juce::Justification::centred, true);

    // The response sketch in the face's display window.
    float gains[9];
    for (int k = 0; k < 9; ++k)
        gains[k] = getParam (pid::eqBand (k));
    const float hp = getParam ("eqHpf"), lp = getParam ("eqLpf");
    juce::Path sketch;
    // Samples the curve every 4 units from x 350 to 910, 141 points in all.
    for (int i = 0; i <= 560; i += 4)
    {
        const float f = sketchHzAt (350.0f + (float) i);
        float db = 0.0f;
        for (int k = 0; k < 9; ++k)
        {
            const float o = std::log2 (f / kEqFreqs[k]);
            // Each band adds a bell that depends on the distance in octaves. One octave off centre
            // the factor is exp (-1.6), about 0.2, so a 10 dB boost still adds 2 dB there.
            db += gains[k] * std::exp (-1.6f * o * o);
        }
        // Near 20 Hz the low cut counts as off. Otherwise the curve is 3 dB down at the cutoff and
        // falls 24 dB per octave below it. An octave above, the dip is about 0.05 dB, so stopping
        // there leaves no visible step.
        if (hp > 21.0f && f < 2.0f * hp)
        {
            const float o = std::log2 (f / hp);
            db -= 24.0f * juce::jmax (0.0f, std::log2 (hp / f)) + 3.0f * std::exp (-4.0f * o * o);
        }
        // The mirror image for the high cut, which counts as off from 19.9 kHz.
        if (lp < 19900.0f && f > lp / 2.0f)
        {
            const float o = std::log2 (f / lp);
            db -= 24.0f * juce::jmax (0.0f, std::log2 (f / lp)) + 3.0f * std::exp (-4.0f * o * o);
        }
        const float x = 350.0f + (float) i;
        // 0 dB lies at y 190 and 14 dB spans 22 units, so +14 dB reaches 168 and -14 dB reaches
        // 212; values beyond are held at those heights.
        const float y = db < -14.0f ? 212.0f : 190.0f - juce::jmin (14.0f, db) * 44.0f / 28.0f;
        if (i == 0)
            sketch.startNewSubPath (x, y);
        else
            sketch.lineTo (x, y);
    }
    const auto c = on ? colours::amber : colours::dim;
    g.setColour (c.withAlpha ((juce::uint8) 0x40));
    // The wide faint stroke goes under the thin one as a glow.
    g.strokePath (sketch, juce::PathStrokeType (5.0f));
    g.setColour (c);
    g.strokePath (sketch, juce::PathStrokeType (1.6f));

    // The fader caps, each with its read-out while dragged.
    const auto& capImage = on ? capOn : capOff;
    for (int k = 0; k < 9; ++k)
    {
        const float x = kEqX[k], y = faderCapY (gains[k]);
        if (capImage.isValid())
            g.drawImageAt (capImage, (int) std::round (x - 15.0f), (int) std::round (y - 34.6f));
        // Gains within 0.05 dB of zero show no label, as they would read 0.0. The number brings
        // its own minus sign, so only the plus is added.
        if (k == faderDrag && std::abs (gains[k]) > 0.05f)
            drawLabel (g, (gains[k] > 0.0f ? "+" : "") + juce::String (gains[k], 1) + " dB",
                       { (int) std::round (x - 40.0f), (int) std::round (y - 58.0f), 80, 18 }, 12.0f, colours::amber,
                       juce::Justification::centred, true);
    }
}

float EqPage::sketchHzAt (float x)
{
    // The segment of neighbouring faders that holds x (the outer ones carry on past the ends).
    int k = 0;
    // k stops at 7 because k + 1 must remain a valid index into nine faders. Halfway between
    // faders at 100 and 200 Hz the result would be about 141 Hz.
    while (k < 7 && x > kEqX[k + 1])
        ++k;
    const float octaves = std::log2 (kEqFreqs[k + 1] / kEqFreqs[k]);
    return kEqFreqs[k] * std::exp2 (octaves * (x - kEqX[k]) / (kEqX[k + 1] - kEqX[k]));
}

void EqPage::drawPageArt (juce::Graphics& g, const juce::Image& art, juce::Image& scaled)
{
    if (! art.isValid())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) art.getWidth() * scale), h = juce::roundToInt ((float) art.getHeight() * scale);
    if (std::abs (scale - 1.0f) < 1.0e-3f || w <= 0 || h <= 0)
    {
        g.drawImageAt (art, 0, 0);
        return;
    }
    // The cached copy is recognised by its size alone, so each picture needs its own `scaled`
    // image. At scale 1.5 a picture 1000 units wide gets a 1500-pixel copy.
    if (scaled.getWidth() != w || scaled.getHeight() != h)
        scaled = art.rescaled (w, h, juce::Graphics::highResamplingQuality);
    // The factors come from the rounded pixel sizes, not from 1 / scale, so the copy covers the
    // page size exactly.
    g.drawImageTransformed (scaled, juce::AffineTransform::scale ((float) art.getWidth() / (float) w,
                                                                  (float) art.getHeight() / (float) h));
}
} // namespace vorn::ui
