/*
 * Draws and edits two equalisers on one page: a nine-fader graphic EQ, and the ten-band VORN TEN
 * with its graphic and parametric modes. The flag tenView decides which one paint and the mouse
 * handlers serve. The processor's parameters hold the settings; syncUiEq copies the TEN ones into
 * uiEq, which supplies the curve, the dot positions and the hit tests, so it has to run before
 * uiEq is read. A TEN press goes through tenDown, tenDragTo and tenUp, which share tenEditBand and
 * tenEditPart. Preset code remembers a fingerprint of the loaded settings to tell whether they
 * were edited since.
 */
#include "EqPage.h"

#include "TenPresetBar.h"
#include "TenPresetMenu.h"
#include "TenUi.h"
#include "VornArt.h"
#include "dsp/eq/TenEqFactory.h"
#include "engine/Params.h"
#include "store/RigStore.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/FxTips.h"
#include "ui/VornLookAndFeel.h"
#include "ui/rigbar/ModulePresets.h"

#include <cmath>
#include <limits>

namespace vorn::ui
{

using dsp::TenEq;
using namespace tenui;

namespace
{
    // The key under which ModulePresets and RigStore list, save, rename and delete the user
    // presets of the TEN EQ.
    constexpr const char* kModule = "VornTen";
    constexpr float kLn1000 = 6.907755279f;   // ln (1000): three decades across a display
    // Centre x of each fader of the 9-band view. Painting, hit testing and the sketch's frequency
    // scale all read it, and index k pairs with kEqFreqs[k] and pid::eqBand (k), so the order must
    // not change.
    constexpr float kEqX[9] = { 366.5f, 431.0f, 495.5f, 559.5f, 623.5f, 687.0f, 751.5f, 815.0f, 879.5f };

    // One row of the 9-band view's preset list. The gains are in dB, in fader order; h and l are
    // positions on logarithmic scales, not frequencies, and applyGraphicPreset turns them into Hz.
    struct GraphicPreset
    {
        const char* name;
        float gains[9];
        float h, l;   // eqHpf = 20 * 15^h, eqLpf = min (20000, 2000 * 10^l)
    };
    // The count 6 is also written out in the constructor's loop and in applyGraphicPreset's range
    // check, so a new row needs all three changed. The row's index plus one is its item id in the
    // combo, since id 0 means no selection there.
    const GraphicPreset kGraphicPresets[6] = {
        { "FLAT", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f, 1.0f },
        { "TIGHT METAL", { -3, -1.5f, 0, -2.5f, -1, 1.5f, 2.5f, 1, -1 }, 0.42f, 0.82f },
        { "SCOOP", { 3, 2, 0, -4, -5, -3, 1, 3, 2 }, 0.0f, 1.0f },
        { "MID PUSH", { -2, -1, 1, 3.5f, 4, 2, 0, -1, -2 }, 0.25f, 0.9f },
        { "BRIGHT CLEAN", { 0, -1, -1, 0, 1, 2, 3, 3.5f, 2.5f }, 0.18f, 1.0f },
        { "DARK JAZZ", { 1.5f, 2, 1, 0, -1, -2.5f, -4, -6, -8 }, 0.0f, 0.55f },
    };

    // Indexed by fader like kEqX. The texts are tied to the fader, not looked up by frequency as
    // tenBandTip does.
    const char* const kGraphicBandText[9] = {
        "deep lows (thump): the chest-thump of palm mutes. Cut it to tighten a boomy high-gain tone; a small boost makes it heavier.",
        "bass (boom): body and weight. Cut 1-3 dB if the low end sounds flabby or fights the bass player.",
        "low mids (mud): warmth, but too much sounds muddy. A small cut cleans up thick, dark tones.",
        "mids (box): the woody, boxy middle. Cut it for a scooped metal sound; boost it to sound fuller.",
        "mids (honk / punch): helps the guitar cut through a band. Boost to stand out; cut if it sounds nasal.",
        "upper mids (cut): pick attack and note clarity. Boost for definition; cut if it gets hard on the ears.",
        "presence (harsh): brightness and edge. Cut a little to smooth a harsh or piercing tone.",
        "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.",
        "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.",
    };

    /** The tooltip of a TEN band: its name, frequency, the region's description and the hint
        for a dot or a fader. The description follows the frequency, not the band. */
    juce::String tenBandTip (const juce::String& name, float hz, bool dot)
    {
        struct Region
        {
            float below;
            const char* text;
        };
        // Ordered by rising upper limit, because the search stops at the first row whose limit
        // lies above the frequency. A limit belongs to the next row: 330 Hz is not below 330, so
        // it gets the "mids (box)" text.
        static const Region regions[] = {
            { 95.0f, "deep lows (thump): the chest-thump of palm mutes. Cut it to tighten a boomy high-gain tone; a small boost makes it heavier." },
            { 180.0f, "bass (boom): body and weight. Cut 1-3 dB if the low end sounds flabby or fights the bass player." },
            { 330.0f, "low mids (mud): warmth, but too much sounds muddy. A small cut cleans up thick, dark tones." },
            { 600.0f, "mids (box): the woody, boxy middle. Cut it for a scooped metal sound; boost it to sound fuller." },
            { 1200.0f, "mids (honk / punch): helps the guitar cut through a band. Boost to stand out; cut if it sounds nasal." },
            { 2200.0f, "upper mids (cut): pick attack and note clarity. Boost for definition; cut if it gets hard on the ears." },
            { 3000.0f, "upper mids (bite): crunch and edge. A little boost brings riffs forward; too much gets harsh." },
            { 4800.0f, "presence (harsh): brightness and edge. Cut a little to smooth a harsh or piercing tone." },
            { 8000.0f, "treble (fizz): the buzzy top end of high gain. Cut here to tame fizz." },
        };
        // Stays in place when no row matches, so it covers 8000 Hz and everything above.
        juce::String description = "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.";
        for (const auto& r : regions)
            if (hz < r.below)
            {
                description = r.text;
                break;
            }
        return name + " " + fxtips::hzLabel (hz) + ": " + description + "\n"
             + (dot ? "Drag the dot: left / right = frequency, up / down = gain. Scroll or pinch = width (Q)."
                    : "Drag the fader up to boost, down to cut. Double-click = 0 dB.");
    }

    juce::String teqId (const char* field, int band) { return pid::teq (field, band); }

    /** "+2.5 dB", "-3.0 dB", "0.0 dB": the sign only beyond 0.04. */
    juce::String signedDb (float g, bool unit)
    {
        // The sign is made here and the number printed from its absolute value, so a tiny negative
        // gain such as -0.02 reads "0.0" and not "-0.0".
        const juce::String sign = g > 0.04f ? "+" : (g < -0.04f ? "-" : "");
        return sign + juce::String (std::abs (g), 1) + (unit ? " dB" : "");
    }

    // Two decimals below 10 and one from there on: 0.7 reads "0.70" and 12 reads "12.0".
    juce::String qText (float q) { return juce::String (q, q < 10.0f ? 2 : 1); }

    // Display mapping of the TEN view.
    float xOf (float f, juce::Rectangle<float> d)
    {
        // Logarithmic axis from 20 Hz to 20 kHz, clamped at both ends. 200 Hz gives ln (10) / ln
        // (1000), a third of the width. Testing for f below 20 first also keeps zero and negative
        // values away from the logarithm.
        const float l = f < 20.0f ? 0.0f : std::log (juce::jmin (f, 20000.0f) / 20.0f);
        return d.getX() + l * d.getWidth() / kLn1000;
    }
    float yOf (float db, juce::Rectangle<float> d, float range)
    {
        // 0 dB sits at mid-height, and a gain of plus or minus range lands 6 px inside the top or
        // bottom edge. The drag code in tenDragTo inverts this formula, so the 6 px margin has to
        // change in both places.
        const float y0 = d.getY() + d.getHeight() / 2.0f, half = d.getHeight() / 2.0f - 6.0f;
        return y0 - db * half / range;
    }

    bool inside (juce::Rectangle<float> r, juce::Point<float> p)
    {
        // Left and top edges count as inside, right and bottom do not, so two rectangles that
        // share an edge never both claim a point.
        return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
    }

    // Cells are 104 px wide at a pitch of 108.8 px, which leaves a gap of 4.8 px that belongs to
    // no band. Band index 3 starts at 98.4 + 326.4 = 424.8. The cell's middle is 150.4 + 108.8 *
    // b, the centre that the faders and the type-in field use.
    float cellLeft (int b) { return 98.4f + 108.8f * (float) b; }
    /** The PARAMETRIC band cell under the point, -1 none. */
    int cellAt (juce::Point<float> p)
    {
        if (p.y < 474.0f || p.y >= 538.0f)
            return -1;
        for (int b = 0; b < TenEq::kBands; ++b)
            if (p.x >= cellLeft (b) && p.x < cellLeft (b) + 104.0f)
                return b;
        return -1;
    }
    // The three row tests look at y alone, so callers pair them with cellAt. This row and the gain
    // row overlap from 508 to 509; where both are tested the frequency row comes first and wins
    // that pixel.
    bool inFreqRow (juce::Point<float> p) { return p.y >= 495.0f && p.y < 509.0f; }
    bool inGainRow (juce::Point<float> p) { return p.y >= 508.0f && p.y < 522.0f; }
    bool inQRow (juce::Point<float> p) { return p.y >= 522.0f && p.y < 535.0f; }

    /** The GRAPHIC-mode fader column under the point, -1 none. */
    int columnAt (juce::Point<float> p)
    {
        // The strip spans the fader and its labels. A column is 92 px wide around the fader's
        // centre, narrower than a PARAMETRIC cell.
        if (p.y < 318.0f || p.y >= 528.0f)
            return -1;
        for (int b = 0; b < TenEq::kBands; ++b)
            if (p.x >= 104.4f + 108.8f * (float) b && p.x < 196.4f + 108.8f * (float) b)
                return b;
        return -1;
    }

    // Holding Shift cuts a movement to a quarter, for fine setting.
    float fineOf (juce::ModifierKeys mods) { return mods.isShiftDown() ? 0.25f : 1.0f; }

    /** 64-bit change hash step of a parameter value (wrap-around arithmetic). */
    juce::uint64 stepHash (juce::uint64 h, float v)
    {
        // Values are compared in thousandths: 2.5 enters the hash as 2500, and a change too small
        // to alter the rounded thousandth leaves the hash alone. Unsigned arithmetic is needed
        // because the product is meant to overflow, which is undefined for signed integers.
        const auto r = (juce::int64) std::llround ((double) v * 1000.0);
        return (h ^ (juce::uint64) r) * 1099511628211ull;
    }
    constexpr juce::uint64 kHashStart = 1469598103934665603ull;

    // Decodes an embedded picture through JUCE's image cache, so asking again for the same data
    // can reuse the decoded image. An unknown name gives an invalid image, which drawPageArt
    // skips.
    juce::Image jpg (const char* name)
    {
        int size = 0;
        if (const char* data = VornArt::getNamedResource (name, size))
            return juce::ImageCache::getFromMemory (data, size);
        return {};
    }

    void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, juce::Colour c, float size,
               float kerning, juce::Justification j = juce::Justification::centred)
    {
        g.setColour (c);
        g.setFont (tenui::font (size, kerning));
        g.drawText (s, r, j, true);
    }

    // The TEN parameters that belong to no band. stateStamp uses the list to notice changes and
    // tenFingerprint to recognise a preset, so a parameter added here affects both. As teqOn and
    // teqMode are in it, switching the power or the mode also marks a loaded preset as edited.
    const juce::StringArray kFingerprintHead { "teqOn", "teqMode", "teqShelfLo", "teqShelfHi", "teqHpfOn",
                                               "teqHpf", "teqLpfOn", "teqLpf", "teqOut" };
    // The fields of one band: teqId joins each with a band index to form the parameter's id.
    const char* const kBandFields[5] = { "G", "F", "Q", "Dyn", "Thr" };

    /** The value typed into the TEN field: the number read from the start of the text. A "k"
        between two digits is the decimal point of a kHz value ("1k2" is 1.2 kHz); any other
        "k" multiplies by 1000. */
    double readFrequency (juce::String t)
    {
        // Expects lower-case text, which tenApplyTypeIn provides; a capital "K" or "Hz" would not
        // be recognised here.
        t = t.replace ("hz", "").trim();
        if (! t.containsChar ('k'))
            return t.getDoubleValue();
        const int k = t.indexOfChar ('k');
        // "1k2" has digits on both sides of the k and no point, so it becomes "1.2" and then 1200.
        // "1.5k" fails the test, loses its k and gives 1500. Text that already holds a point never
        // gets a second one.
        const bool decimalPoint = k > 0 && k + 1 < t.length() && juce::CharacterFunctions::isDigit (t[k - 1])
                               && juce::CharacterFunctions::isDigit (t[k + 1]) && ! t.containsChar ('.');
        if (decimalPoint)
            t = t.substring (0, k) + "." + t.substring (k + 1);
        return t.removeCharacters ("k").getDoubleValue() * 1000.0;
    }
} // namespace

//==============================================================================
void EqPage::PresetCombo::showPopup()
{
    // The combo's own menu, answered here so that the item on show can be chosen again.
    juce::PopupMenu menu;
    // The item ids become the menu's result codes, so chosen gets an id straight back. The last
    // argument ticks the current item.
    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == getSelectedId());
    // Each failed cast sets label back to null, so after the loop it is either the combo's text
    // label or null. The look-and-feel needs that label to place the menu; without one the menu
    // simply opens at the combo.
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    auto options = label != nullptr ? lf.getOptionsForComboBoxPopupMenu (*this, *label)
                                    : juce::PopupMenu::Options().withTargetComponent (this);
    // The menu answers later, when the page may already be closed. The safe pointer turns null in
    // that case and the answer is dropped.
    juce::Component::SafePointer<PresetCombo> safe (this);
    menu.showMenuAsync (options, [safe] (int result) {
        if (safe != nullptr)
            safe->chosen (result);
    });
}

void EqPage::PresetCombo::chosen (int itemId)
{
    // Tells the combo that its menu is gone. ComboBox keeps a flag for an open menu, and because
    // this class shows its own menu, nothing else here clears it; with the flag still set, a later
    // click would not open the menu.
    hidePopup();
    if (itemId <= 0)
        return;
    // ComboBox sends no change message when the same id is set again. Calling onChange directly
    // lets the user pick the preset on show once more, for example to restore it after moving some
    // faders.
    if (itemId == getSelectedId())
    {
        if (onChange != nullptr)
            onChange();
        return;
    }
    setSelectedId (itemId, juce::sendNotificationSync);
}

//==============================================================================
EqPage::EqPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    // A picture that can't be found stays invalid and is left out when drawing; the page still
    // works without it.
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
    // The lamp follows the button's toggle state, so it needs no update of its own.
    onSwitch->isLit = [onSwitch] { return onSwitch->getToggleState(); };
    onSwitch->setTooltip ("EQ on / bypass (pushed in = on). Off runs the amp with the graphic EQ out.");
    onSwitch->setBounds (978, 448, 78, 52);
    onSwitch->setWantsKeyboardFocus (true);
    addToggle ("eqOn", onSwitch);

    presetCombo = new PresetCombo();
    for (int i = 0; i < 6; ++i)
        presetCombo->addItem (kGraphicPresets[i].name, i + 1);
    presetCombo->setTextWhenNothingSelected ("EQ PRESETS");
    presetCombo->setBounds (1080, 16, 180, 28);
    // getSelectedItemIndex gives -1 when nothing is selected, which applyGraphicPreset ignores.
    presetCombo->onChange = [this] { applyGraphicPreset (presetCombo->getSelectedItemIndex()); };
    controls.add (presetCombo);
    addAndMakeVisible (presetCombo);

    tenPlate = jpg ("ten_plate_jpg");
    // uiEq only does sums for the display here: it holds a copy of the settings and computes the
    // response curve. It is prepared at a fixed 48 kHz, so the curve is drawn for that rate.
    uiEq.prepare (48000.0);

    graphicBtn = addButton ("9-BAND EQ", { 16, 16, 124, 28 }, [this] { setTenView (false); });
    graphicBtn->setTooltip ("The 9-band graphic EQ");
    tenBtn = addButton ("VORN TEN", { 144, 16, 124, 28 }, [this] { setTenView (true); });
    tenBtn->setTooltip ("VORN TEN: 10-band GRAPHIC / PARAMETRIC guitar EQ (runs after the 9-band EQ)");
    // setTenView alone decides which of the two buttons is lit. If a click toggled them as well,
    // pressing the view already on show could change its lamp.
    graphicBtn->setClickingTogglesState (false);
    tenBtn->setClickingTogglesState (false);

    // Has to be read before the first stateStamp call: with the TEN EQ already on, a false value
    // here would look like a switch-on and pull its view forward again. The page opens on the TEN
    // view when that EQ is on.
    tenWasOn = getParam ("teqOn") > 0.5f;
    initTenChrome();
    setTenView (tenWasOn);
}

EqPage::~EqPage()
{
    // The field may still hold the focus: losing it while the page goes must not commit.
    if (typeIn != nullptr)
        typeIn->onFocusLost = nullptr;
    // A page closed in the middle of a press leaves no gesture open.
    endTenGestures();
    // The 9-band faders do not use gestureIds. A faderDrag of 0 or more is the only record that a
    // fader's gesture is open.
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

    // The menu and the type-in field are added as hidden children, unlike the preset bar;
    // tenShowMenu and tenOpenTypeIn bring them up.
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
    // The cast selects the overload that takes alpha from 0 to 255; a plain number could be read
    // as a float from 0 to 1. 0x59 is 89 of 255, about 35 %.
    typeIn->setColour (juce::TextEditor::highlightColourId, kAmb.withAlpha ((juce::uint8) 0x59));
    typeIn->setColour (juce::CaretComponent::caretColourId, kAmb);
    typeIn->onReturnKey = [this] { tenApplyTypeIn(); };
    // Escape drops the typed text. The field is hidden before it gives up the focus, because
    // onFocusLost commits whenever the field is still visible.
    typeIn->onEscapeKey = [this] {
        typeIn->setVisible (false);
        typeIn->giveAwayKeyboardFocus();
        typeInPart = 0;
        typeInBand = -1;
    };
    // Clicking elsewhere therefore commits the text just as Return does.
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
    // Switches between the two views. Children outside the exception list are shown or hidden as a
    // group, so a child that should stay hidden in the 9-band view has to be added to that list,
    // or returning to the view will show it.
    tenView = ten;
    for (auto* child : getChildren())
        if (child != graphicBtn && child != tenBtn && child != presetBar && child != presetMenu && child != typeIn)
            child->setVisible (! ten);
    if (presetBar != nullptr)
        presetBar->setVisible (ten);
    if (! ten)
    {
        // The menu and the field work on TEN settings only, so they close with the view. Hiding
        // the field before releasing the focus discards unfinished text, as Escape does.
        if (presetMenu != nullptr)
            presetMenu->setVisible (false);
        if (typeIn != nullptr)
        {
            typeIn->setVisible (false);
            typeIn->giveAwayKeyboardFocus();
        }
        typeInPart = 0;
        typeInBand = -1;
    }
    graphicBtn->setToggleState (! ten, juce::dontSendNotification);
    tenBtn->setToggleState (ten, juce::dontSendNotification);
    // Stops a band or knob drag that is under way: tenDragTo returns at once for an ordinary drag
    // while this is -1.
    tenEditBand = -1;
    repaint();
}

// Returns a number that changes when a parameter shown in the current view changes. It hashes just
// that view's parameters, so anything new that the view draws must be added here too. It also has
// a side effect: it notices when the TEN EQ has been switched on.
juce::int64 EqPage::stateStamp()
{
    const bool on = getParam ("teqOn") > 0.5f;
    if (on && ! tenWasOn && ! tenView)
        setTenView (true);   // turning the TEN EQ on from anywhere brings its view forward, once
    // Remembering the last state makes this react to the change from off to on and not to the
    // state. A user who goes back to the 9-band view while the TEN EQ runs is left there.
    tenWasOn = on;

    juce::uint64 h = kHashStart;
    if (tenView)
    {
        for (const auto& id : kFingerprintHead)
            h = stepHash (h, getParam (id));
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            // Each band is hashed on its own and then folded into the total with a multiplication,
            // so the band's position matters and swapping the settings of two bands changes the
            // result.
            juce::uint64 c = kHashStart;
            for (auto* field : kBandFields)
                c = stepHash (c, getParam (teqId (field, b)));
            h = h * 1000003ull + c;
        }
        return (juce::int64) (h * 31ull + 7ull);
    }
    h = stepHash (h, getParam ("eqOn"));
    for (int k = 0; k < 9; ++k)
        h = stepHash (h, getParam (pid::eqBand (k)));
    h = stepHash (h, getParam ("eqHpf"));
    h = stepHash (h, getParam ("eqLpf"));
    return (juce::int64) h;
}

// Copies the TEN parameters from the processor into uiEq. Painting, tooltips and the mouse code
// call it before they ask uiEq for values, since a host or a preset may have moved the parameters
// in the meantime. Switches are stored as numbers and count as on above 0.5.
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
    // TIGHT METAL has h = 0.42, so 15^0.42 is about 3.12 and the high-pass lands near 62 Hz; its l
    // = 0.82 gives 2000 * 6.61, about 13.2 kHz. The end positions h = 0 and l = 1 give 20 Hz and
    // 20 kHz, where the sketch draws no cut at all.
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
    // 141 points, 4 px apart, from x = 350 to 910. The curve is put together from simple bell and
    // slope formulas, not taken from a filter's computed response.
    for (int i = 0; i <= 560; i += 4)
    {
        const float f = sketchHzAt (350.0f + (float) i);
        float db = 0.0f;
        for (int k = 0; k < 9; ++k)
        {
            // Each fader adds a bell around its own frequency, measured in octaves. One octave
            // away exp (-1.6) leaves about 20 % of the gain, so neighbouring faders blend into
            // each other.
            const float o = std::log2 (f / kEqFreqs[k]);
            db += gains[k] * std::exp (-1.6f * o * o);
        }
        // Drawn only when the filter is clearly above its 20 Hz end. The slope is 24 dB per octave
        // below the corner, plus a rounding term worth 3 dB at the corner itself. At 2 * hp that
        // term is down to about 0.05 dB, so stopping there leaves no visible step.
        if (hp > 21.0f && f < 2.0f * hp)
        {
            const float o = std::log2 (f / hp);
            db -= 24.0f * juce::jmax (0.0f, std::log2 (hp / f)) + 3.0f * std::exp (-4.0f * o * o);
        }
        // The mirror image of the high-pass: nothing near the 20 kHz end, 3 dB at the corner and
        // 24 dB per octave above it.
        if (lp < 19900.0f && f > lp / 2.0f)
        {
            const float o = std::log2 (f / lp);
            db -= 24.0f * juce::jmax (0.0f, std::log2 (f / lp)) + 3.0f * std::exp (-4.0f * o * o);
        }
        const float x = 350.0f + (float) i;
        // 28 dB take up 44 px around the 0 dB line at y = 190. -14 dB gives 190 + 22 = 212, the
        // same value as the floor, so the curve meets the floor without a jump. Boosts stop at 14
        // dB, which is y = 168.
        const float y = db < -14.0f ? 212.0f : 190.0f - juce::jmin (14.0f, db) * 44.0f / 28.0f;
        if (i == 0)
            sketch.startNewSubPath (x, y);
        else
            sketch.lineTo (x, y);
    }
    const auto c = on ? colours::amber : colours::dim;
    g.setColour (c.withAlpha ((juce::uint8) 0x40));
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
        // The read-out belongs to the fader being held. Near 0 dB it is left out, which avoids
        // showing "+0.0 dB".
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
    // Stops at k = 7 so that k + 1 is at most 8, the last fader. Points left of the first fader or
    // right of the last use the nearest segment and carry its slope on.
    while (k < 7 && x > kEqX[k + 1])
        ++k;
    const float octaves = std::log2 (kEqFreqs[k + 1] / kEqFreqs[k]);
    // Moves evenly in octaves between two faders, so each fader's x gives exactly its own
    // frequency. x = 398.75, halfway between the first two, gives the geometric mean of their
    // frequencies.
    return kEqFreqs[k] * std::exp2 (octaves * (x - kEqX[k]) / (kEqX[k + 1] - kEqX[k]));
}

void EqPage::paintTen (juce::Graphics& g)
{
    // The plate goes down first and covers the page. syncUiEq follows because nearly all values
    // drawn below come from uiEq.
    drawPageArt (g, tenPlate, tenPlateScaled);
    syncUiEq();
    const bool on = getParam ("teqOn") > 0.5f;
    const float dim = on ? 1.0f : 0.45f;
    const bool p = uiEq.isParametric();
    // With the EQ off, accents are drawn at 45 %: 255 * 0.45 rounds to an alpha of 115. The
    // settings stay readable and can still be changed.
    const auto strength = (juce::uint8) juce::jmin (255, juce::roundToInt (255.0f * dim));
    const auto accent = [] (int b) { return TenEq::kOffender[b] ? kRed : kAmb; };
    // A band lights up while it is selected or being dragged. Knob drags put 100 or more in
    // tenEditBand, so they light no band.
    const auto hot = [this] (int b) { return b == tenSelBand || b == tenEditBand; };

    // Caption row.
    cap (g, kPower, {}, "POWER", on, on ? 1 : 0, true);
    text (g, "VORN TEN", { 196.0f, 172.0f, 240.0f, 28.0f }, kInk.withAlpha ((juce::uint8) 0xeb), 21.0f, 0.22f,
          juce::Justification::centredLeft);
    text (g, "10-BAND GUITAR EQ", { 197.0f, 198.0f, 240.0f, 16.0f }, kInkDim, 9.5f, 0.2f, juce::Justification::centredLeft);
    cap (g, kModeG, {}, "GRAPHIC", ! p, p ? 0 : 1, false);
    cap (g, kModeP, {}, "PARAMETRIC", p, p ? 1 : 0, false);
    cap (g, kHpf, "HPF", hzText (uiEq.highPassHz()), uiEq.highPassOn(), uiEq.highPassOn() ? 1 : 0, false);
    cap (g, kLpf, "LPF", hzText (uiEq.lowPassHz()), uiEq.lowPassOn(), uiEq.lowPassOn() ? 1 : 0, false);
    cap (g, kOut, "OUT", signedDb (uiEq.outputGainDb(), true), false, -1, false);

    // Display frame.
    const auto d = p ? kDispP : kDispG;
    const float x = d.getX(), y = d.getY(), w = d.getWidth(), h = d.getHeight();
    // PARAMETRIC shows 18 dB each way and GRAPHIC 15. Band gains stop at 15 dB, so PARAMETRIC dots
    // keep clear of the display's edges.
    const float range = p ? 18.0f : 15.0f;
    const float y0 = y + h / 2.0f;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (x - 3.0f, y - 3.0f, w + 6.0f, h + 6.0f, 7.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.drawLine (x + 6.0f, y + h + 3.0f, x + w - 6.0f, y + h + 3.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050607u), x, y, juce::Colour (0xff0b0d0eu), x, y + h, false));
    g.fillRoundedRectangle (d, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), x, y,
                                             juce::Colours::transparentBlack, x, y + 12.0f, false));
    g.fillRoundedRectangle (d, 5.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The curve, its glow and the dot halos may run past the display, and the clip holds them
        // inside the frame. The inner scope restores the old clip before the glass and rim are
        // drawn.
        g.reduceClipRegion (juce::roundToInt (x + 1.0f), juce::roundToInt (y + 1.0f), juce::roundToInt (w - 2.0f),
                            juce::roundToInt (h - 2.0f));

        for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        {
            const bool major = f == 100.0f || f == 1000.0f || f == 10000.0f;
            // The cast puts the line on a whole pixel, which keeps a 1 px line sharp.
            const int gx = (int) xOf (f, d);
            g.setColour (juce::Colour (0xff1b1d1fu).withAlpha ((juce::uint8) (major ? 0xff : 0x99)));
            g.fillRect ((float) gx, y + 4.0f, 1.0f, h - 8.0f);
            if (p)
                text (g, hzText (f), { (float) gx + 3.0f, y + h - 15.0f, 40.0f, 12.0f }, juce::Colour (0xff4a4c50u), 9.0f, 0.0f,
                      juce::Justification::centredLeft);
        }
        for (float gdb : { -12.0f, -6.0f, 6.0f, 12.0f, 0.0f })
        {
            const int gy = (int) yOf (gdb, d, range);
            g.setColour (juce::Colour (gdb == 0.0f ? 0xff2a2c2fu : 0xff17191bu));
            g.fillRect (x + 4.0f, (float) gy, w - 8.0f, 1.0f);
            if (p && gdb != 0.0f)
                text (g, (gdb > 0.0f ? "+" : "") + juce::String ((int) gdb), { x + 6.0f, yOf (gdb, d, range) - 12.0f, 30.0f, 11.0f },
                      juce::Colour (0xff4a4c50u), 9.0f, 0.0f, juce::Justification::centredLeft);
        }

        // The response curve and its fill.
        juce::Path stroke, fill;
        for (int i = 0; i <= 272; ++i)
        {
            const float xi = x + w * (float) i / 272.0f;
            const float t = (xi - x) / w;
            // The inverse of xOf: t runs from 0 to 1 across the display, and t = 1/3 gives 20 * 10
            // = 200 Hz. The 273 points are therefore spaced evenly in octaves.
            const float fi = t < 0.0f ? 20.0f : 20.0f * std::pow (1000.0f, juce::jmin (1.0f, t));
            // A curve that leaves the range is held 4 px outside the display. The widest stroke
            // reaches 3 px to each side, so the clip hides it there and no false line runs along
            // the edge.
            const float yi = juce::jlimit (y - 4.0f, y + h + 4.0f, yOf (uiEq.responseDb (fi), d, range));
            if (i == 0)
            {
                stroke.startNewSubPath (xi, yi);
                fill.startNewSubPath (xi, y0);
            }
            else
                stroke.lineTo (xi, yi);
            fill.lineTo (xi, yi);
        }
        fill.lineTo (x + w, y0);
        fill.closeSubPath();
        const juce::Colour grey (0xff6d6a64u);
        g.setColour (on ? kAmb.withAlpha ((juce::uint8) 0x12) : juce::Colour (0x0a6d6a64u));
        g.fillPath (fill);
        const auto base = on ? kAmb : grey;
        g.setColour (base.withAlpha ((juce::uint8) (on ? 0x29 : 0x14)));
        g.strokePath (stroke, juce::PathStrokeType (6.0f));
        g.setColour (base.withAlpha ((juce::uint8) (on ? 0x59 : 0x33)));
        g.strokePath (stroke, juce::PathStrokeType (3.0f));
        g.setColour (on ? juce::Colour (0xffffbf6eu) : grey);
        g.strokePath (stroke, juce::PathStrokeType (1.5f));

        // Band marks.
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const auto cb = accent (b);
            const float xb = xOf (p ? uiEq.bandHz (b) : TenEq::kGraphicHz[b], d);
            if (p)
            {
                // The dot marks the band's own frequency and gain, not a point on the summed
                // curve. The 18 dB range must match the one in tenDotAt and in the dot drag of
                // tenDragTo, or clicks would miss the dots.
                const float yb = yOf (uiEq.bandGainDb (b), d, 18.0f);
                const juce::Point<float> c (xb, yb);
                const auto circle = [c] (float dia, float dy = 0.0f) { return juce::Rectangle<float> (dia, dia).withCentre (c.translated (0.0f, dy)); };
                if (hot (b))
                {
                    g.setColour (cb.withAlpha ((juce::uint8) 0x2e));
                    g.fillEllipse (circle (34.0f));
                }
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
                g.fillEllipse (circle (21.0f, 1.5f));
                g.setColour (juce::Colour (0xff0d0e10u));
                g.fillEllipse (circle (19.0f));
                g.setColour (cb.withAlpha (strength));
                g.drawEllipse (circle (17.0f), hot (b) ? 2.2f : 1.5f);
                // An outer ring marks a band whose dynamic switch is on.
                if (uiEq.bandDynamic (b))
                {
                    g.setColour (cb.withAlpha ((juce::uint8) 0xcc));
                    g.drawEllipse (circle (25.0f), 1.0f);
                }
                text (g, juce::String (b + 1), { xb - 9.5f, yb - 9.0f, 19.0f, 19.0f }, cb.withAlpha (strength), 10.0f, 0.0f);
            }
            else
            {
                g.setColour (cb.withAlpha ((juce::uint8) juce::roundToInt (0.55f * dim * 255.0f)));
                g.fillRect (xb - 0.75f, y + h - 9.0f, 1.5f, 6.0f);
            }
        }

        // The Q tag of the selected band while its dot or Q row is held.
        if (tenSelBand >= 0 && tenSelBand < TenEq::kBands && (tenEditPart == 3 || tenEditPart == 6))
        {
            const float qx = xOf (uiEq.bandHz (tenSelBand), d), qy = yOf (uiEq.bandGainDb (tenSelBand), d, 18.0f);
            juce::Rectangle<float> tag (qx + 16.0f, qy - 10.0f, 54.0f, 18.0f);
            // The tag ends 70 px right of the dot (16 px gap and 54 px width). If that comes too
            // close to the right edge, it moves to the mirrored place on the left.
            if (qx + 70.0f > x + w - 4.0f)
                tag.setX (qx - 70.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));
            g.fillRoundedRectangle (tag, 3.0f);
            text (g, "Q " + qText (uiEq.bandQ (tenSelBand)), tag, kAmb, 11.0f, 0.0f);
        }
    }

    // Glass and rim.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), x, y,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), x + 0.45f * w, y + h, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
    g.setColour (juce::Colour (0xff2c2e31u));
    g.drawRoundedRectangle (d, 5.0f, 1.0f);

    if (p)
    {
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const float l = cellLeft (b);
            const auto cb = accent (b);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
            g.fillRoundedRectangle (l + 2.0f, 477.0f, 100.0f, 60.0f, 4.0f);
            g.setColour (juce::Colour (hot (b) ? 0xff15171au : 0xff0c0d0fu));
            g.fillRoundedRectangle (l + 2.0f, 476.0f, 100.0f, 60.0f, 4.0f);
            g.setColour (hot (b) ? cb.withAlpha ((juce::uint8) 0xcc) : juce::Colour (0xff26282bu));
            g.drawRoundedRectangle (l + 2.0f, 476.0f, 100.0f, 60.0f, 4.0f, hot (b) ? 1.4f : 1.0f);

            text (g, juce::String (b + 1) + " " + TenEq::kName[b], { l, 478.0f, 104.0f, 17.0f }, cb.withAlpha (strength), 10.5f, 0.12f);
            text (g, hzText (uiEq.bandHz (b)) + " Hz", { l, 495.0f, 104.0f, 14.0f },
                  kInk.withAlpha ((juce::uint8) juce::roundToInt ((0.9f * dim + 0.05f) * 255.0f)), 11.0f, 0.0f);
            const float gain = uiEq.bandGainDb (b);
            text (g, signedDb (gain, true), { l, 508.0f, 104.0f, 14.0f },
                  std::abs (gain) > 0.04f ? cb.withAlpha (strength) : kInkDim, 11.0f, 0.0f);
            juce::String last;
            auto lastColour = kInkDim;
            // The lowest row shows what matters most for the band: the threshold if it is dynamic,
            // then the shelf on the two outer bands, then Q. tenDown gives a dynamic band the same
            // priority when the row is pressed.
            if (uiEq.bandDynamic (b))
            {
                last = "DYN " + juce::String (juce::roundToInt (uiEq.bandThresholdDb (b)));
                lastColour = cb.withAlpha (strength);
            }
            else if (b == 0 && uiEq.bandShelf (b))
                last = "LO SHELF";
            else if (b == TenEq::kBands - 1 && uiEq.bandShelf (b))
                last = "HI SHELF";
            else
                last = "Q " + qText (uiEq.bandQ (b));
            text (g, last, { l, 522.0f, 104.0f, 13.0f }, lastColour, 9.5f, 0.0f);
        }
        // What follows draws the faders of GRAPHIC mode, which take the place of the cells.
        return;
    }

    text (g, "+15", { 96.0f, 359.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    text (g, "0", { 96.0f, 410.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    text (g, "-15", { 96.0f, 461.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    const auto& capImage = on ? capOn : capOff;
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        const float cx = 150.4f + 108.8f * (float) b;
        const float gain = uiEq.bandGainDb (b);
        const auto cb = accent (b);
        text (g, TenEq::kName[b], { cx - 50.0f, 322.0f, 100.0f, 16.0f }, cb.withAlpha (strength), 11.0f, 0.14f);
        g.setColour (juce::Colour (0x669a9ca0u));
        // The short ticks stand 17 px apart, which at 3.4 px per dB is 5 dB; the outermost are 51
        // px from the centre line, the full 15 dB.
        for (float ty : { 466.5f, 449.5f, 432.5f, 398.5f, 381.5f, 364.5f })
        {
            g.fillRect (cx - 19.0f, ty, 6.0f, 1.0f);
            g.fillRect (cx + 13.0f, ty, 6.0f, 1.0f);
        }
        g.setColour (juce::Colour (0xb29a9ca0u));
        g.fillRect (cx - 22.0f, 415.5f, 9.0f, 1.0f);
        g.fillRect (cx + 13.0f, 415.5f, 9.0f, 1.0f);
        g.setColour (juce::Colour (0xff030304u));
        g.fillRoundedRectangle (cx - 4.0f, 344.0f, 8.0f, 144.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.drawLine (cx - 3.0f, 488.8f, cx + 3.0f, 488.8f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (cx - 4.8f, 343.2f, 9.6f, 145.6f, 3.5f, 1.0f);
        if (capImage.isValid())
        {
            const float cw = 0.72f * (float) capImage.getWidth(), ch = 0.72f * (float) capImage.getHeight();
            // The cap is drawn at 72 % of its size and centred on cx. Its rest position is y =
            // 416, and each dB moves it 3.4 px, the same figure tenDragTo divides by, so it stays
            // under the pointer. 24.912 is the 34.6 px offset of the 9-band view times 0.72.
            g.drawImage (capImage, { cx - 0.36f * (float) capImage.getWidth(), 416.0f - 3.4f * juce::jlimit (-15.0f, 15.0f, gain) - 24.912f, cw, ch });
        }
        text (g, signedDb (gain, false), { cx - 40.0f, 493.0f, 80.0f, 15.0f },
              std::abs (gain) > 0.04f ? cb.withAlpha (strength) : kInkDim, 11.0f, 0.0f);
        text (g, hzText (TenEq::kGraphicHz[b]), { cx - 40.0f, 509.0f, 80.0f, 15.0f },
              kInk.withAlpha ((juce::uint8) juce::roundToInt ((0.75f * dim + 0.1f) * 255.0f)), 10.5f, 0.0f);
    }
}

void EqPage::drawPageArt (juce::Graphics& g, const juce::Image& art, juce::Image& scaled)
{
    if (! art.isValid())
        return;
    // The picture is resampled once to the screen's real pixels and kept in scaled, since
    // high-quality scaling on every repaint would be slow. At a scale of 1, or with an empty
    // target size, it is drawn as it is.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) art.getWidth() * scale), h = juce::roundToInt ((float) art.getHeight() * scale);
    if (std::abs (scale - 1.0f) < 1.0e-3f || w <= 0 || h <= 0)
    {
        g.drawImageAt (art, 0, 0);
        return;
    }
    // Only the size is compared, so each picture needs a cache image of its own; two pictures of
    // equal size sharing one would both show the first.
    if (scaled.getWidth() != w || scaled.getHeight() != h)
        scaled = art.rescaled (w, h, juce::Graphics::highResamplingQuality);
    // The transform undoes the enlargement: at a scale of 2 the cached copy has twice the width
    // and is drawn at one half, so each of its pixels meets one screen pixel.
    g.drawImageTransformed (scaled, juce::AffineTransform::scale ((float) art.getWidth() / (float) w,
                                                                  (float) art.getHeight() / (float) h));
}

//==============================================================================
int EqPage::graphicFaderAt (juce::Point<float> p) const
{
    // Covers the travel of the faders. Their centres are about 64 px apart and the reach is 24 px
    // to each side, so at most one fader can match.
    if (p.y <= 211.6f || p.y >= 457.6f)
        return -1;
    for (int k = 0; k < 9; ++k)
        if (std::abs (p.x - kEqX[k]) < 24.0f)
            return k;
    return -1;
}

void EqPage::mouseMove (const juce::MouseEvent& e)
{
    // The faders, dots and cells are painted and are not components, so the page has to change its
    // own tooltip as the pointer moves.
    setTooltip (tooltipAt (e.position));
}

juce::String EqPage::tooltipAt (juce::Point<float> p)
{
    if (! tenView)
    {
        const int k = graphicFaderAt (p);
        if (k < 0)
            return {};
        return fxtips::hzLabel (kEqFreqs[k]) + ": " + kGraphicBandText[k] + "\n"
             + "Drag up to boost, down to cut (+/-12 dB). Double-click = 0 dB.";
    }

    syncUiEq();
    const bool parametric = uiEq.isParametric();
    if (parametric)
    {
        const int b = cellAt (p);
        if (b >= 0)
        {
            const bool shelfRow = (b == 0 || b == TenEq::kBands - 1) && uiEq.bandShelf (b);
            // The Q hint appears only where the row really shows Q; a row that shows a threshold
            // or a shelf gets none.
            if (inQRow (p) && ! uiEq.bandDynamic (b) && ! shelfRow)
                return "Drag to set Q. Or scroll / pinch on the band dot.";
            if (inFreqRow (p))
                return "Drag to set frequency. Click to type.";
            if (inGainRow (p))
                return "Drag to set gain. Click to type.";
        }
    }
    const juce::String clickHint = "Click: on / off. Drag up / down: frequency.";
    if (inside (kHpf, p))
        return "HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to tighten a boomy, "
               "flubby low end (great for high gain). " + clickHint;
    if (inside (kLpf, p))
        return "LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to tame fizz and "
               "harsh highs. " + clickHint;
    if (inside (kOut, p))
        return "OUT: the EQ's output level (drag up / down). If your boosts made it louder, turn this down to compare fairly.";
    if (inside (kModeG, p))
        return "GRAPHIC: ten fixed bands with faders, the quick way to shape your tone.";
    if (inside (kModeP, p))
        return "PARAMETRIC: every band's frequency, gain and width (Q) can move. For precise fixes, like one harsh spot.";
    if (inside (kPower, p))
        return "POWER: VORN TEN on / off.";
    if (parametric)
    {
        const int b = tenDotAt (p);
        if (b >= 0)
            return tenBandTip (TenEq::kName[b], uiEq.bandHz (b), true);
        return {};
    }
    const int b = columnAt (p);
    return b >= 0 ? tenBandTip (TenEq::kName[b], TenEq::kGraphicHz[b], false) : juce::String();
}

void EqPage::mouseDown (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDown (e.position, e.source.getIndex(), e.mods);
        return;
    }
    faderDrag = graphicFaderAt (e.position);
    if (faderDrag < 0)
        return;
    const auto id = pid::eqBand (faderDrag);
    // The gain at the press is kept because mouseDrag works from the whole distance since then.
    // Steps do not add up rounding errors, and a fader pushed past its end returns as soon as the
    // pointer does.
    faderDragStartDb = getParam (id);
    if (auto* q = processor.apvts.getParameter (id))
        q->beginChangeGesture();
}

void EqPage::mouseDrag (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDragTo (e.position, e.source.getIndex(), e.mods);
        return;
    }
    if (faderDrag < 0)
        return;
    const float dy = std::round (e.position.y - e.mouseDownPosition.y);
    // 7.75 px make 1 dB and upward is negative y: a drag of 31 px up gives -31 / -7.75 = +4 dB, or
    // +1 dB with Shift held.
    const float gain = juce::jlimit (-12.0f, 12.0f, faderDragStartDb + fineOf (e.mods) * dy / -7.75f);
    if (auto* q = processor.apvts.getParameter (pid::eqBand (faderDrag)))
        q->setValueNotifyingHost (q->convertTo0to1 (gain));
    repaint();
}

void EqPage::mouseUp (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenUp (e.position, e.source.getIndex());
        return;
    }
    // Closes the gesture opened in mouseDown, so the host sees the whole drag as one change.
    // faderDrag is cleared only afterwards, because it names the parameter.
    if (faderDrag >= 0)
        if (auto* q = processor.apvts.getParameter (pid::eqBand (faderDrag)))
            q->endChangeGesture();
    faderDrag = -1;
    repaint();
}

void EqPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDoubleClick (e.position);
        return;
    }
    const int k = graphicFaderAt (e.position);
    if (k >= 0)
        setParam (pid::eqBand (k), 0.0f);
}

void EqPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! tenView)
    {
        // The 9-band view has no use for the wheel; the base class passes the event on to the
        // parent.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    tenWheel (e.position, wheel.deltaY, e.mods);
}

void EqPage::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (! tenView)
    {
        juce::Component::mouseMagnify (e, scaleFactor);
        return;
    }
    tenMagnify (e.position, scaleFactor);
}

//==============================================================================
void EqPage::endTenGestures()
{
    for (const auto& id : gestureIds)
        if (auto* q = processor.apvts.getParameter (id))
            q->endChangeGesture();
    gestureIds.clear();
}

void EqPage::tenBegin (const juce::String& id)
{
    // A parameter's gesture must not be opened twice. This check lets the knob drag call tenBegin
    // on every mouse move.
    if (gestureIds.contains (id))
        return;
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        gestureIds.add (id);
    }
}

// Writes a value in its own unit (dB, Hz or Q) while a drag is under way and opens no gesture
// itself. NaN is dropped, as it would otherwise reach the parameter.
void EqPage::tenWrite (const juce::String& id, float value)
{
    if (std::isnan (value))
        return;
    if (auto* q = processor.apvts.getParameter (id))
        q->setValueNotifyingHost (q->convertTo0to1 (value));
}

// A complete change in one call, for edits that are not drags, such as the wheel, a typed value or
// a mode click. The host gets the begin and end around it.
void EqPage::tenWriteOnce (const juce::String& id, float value)
{
    if (std::isnan (value))
        return;
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        q->setValueNotifyingHost (q->convertTo0to1 (value));
        q->endChangeGesture();
    }
}

void EqPage::tenToggle (const juce::String& id)
{
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        q->setValueNotifyingHost (q->getValue() > 0.5f ? 0.0f : 1.0f);
        q->endChangeGesture();
    }
}

int EqPage::tenDotAt (juce::Point<float> p) const
{
    int best = -1;
    // A dot can be caught from up to 26 px away, more than its drawn radius. uiEq must be up to
    // date, since the positions come from it.
    float bestDistance = 26.0f;
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        const juce::Point<float> dot (xOf (uiEq.bandHz (b), kDispP), yOf (uiEq.bandGainDb (b), kDispP, 18.0f));
        const float distance = dot.getDistanceFrom (p);
        if (distance < bestDistance)   // strictly nearer: the lower band keeps a tie
        {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

// Decides what a press takes hold of and records it. tenEditBand is a band index, or 100 to 102
// for HPF, LPF and OUT. tenEditPart is 1 for a fader, 2 for the GRAPHIC display, 3 for a dot, and
// 4 to 7 for gain, threshold, Q and frequency in a cell; a knob has 10 to 12 until it moves, then
// 20 to 22.
void EqPage::tenDown (juce::Point<float> p, int source, juce::ModifierKeys mods)
{
    syncUiEq();
    const bool parametric = uiEq.isParametric();

    // A second finger that lands while the first holds a band starts a pinch on that band's Q. The
    // first finger's drag stays as it is, so this returns before the reset below.
    if (parametric && pinchSource < 0 && source > 0 && tenEditBand >= 0 && tenEditBand < TenEq::kBands)
    {
        pinchSource = source;
        pinchStartQ = getParam (teqId ("Q", tenEditBand));
        // Zero means not measured yet; the second finger's first movement in tenDragTo fills it
        // in.
        pinchStartDist = 0.0f;
        tenSelBand = tenEditBand;
        return;
    }

    // A fresh press. Gestures a press left open (its release never came) end here rather than
    // staying open for ever.
    endTenGestures();
    tenEditBand = -1;
    tenEditPart = 0;
    pressPos = lastPos = p;
    dragMoved = false;

    if (inside (kPower, p))
    {
        tenToggle ("teqOn");
        repaint();
        return;
    }
    if (inside (kModeG, p) || inside (kModeP, p))
    {
        tenWriteOnce ("teqMode", inside (kModeP, p) ? 1.0f : 0.0f);
        tenSelBand = -1;
        repaint();
        return;
    }
    const juce::Rectangle<float> knobs[3] = { kHpf, kLpf, kOut };
    const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
    for (int k = 0; k < 3; ++k)
        if (inside (knobs[k], p))
        {
            // No gesture opens yet, because the press may turn out to be a click that switches the
            // filter. For knobs dragStartValue holds the normalised 0 to 1 value, while for bands
            // it holds dB, Hz or Q.
            tenEditPart = 10 + k;
            tenEditBand = 100 + k;
            if (auto* q = processor.apvts.getParameter (knobIds[k]))
                dragStartValue = q->getValue();
            return;
        }

    if (parametric && inside (kDispP, p))
    {
        const int b = tenDotAt (p);
        // Pressing an empty spot of the display gives -1 and so clears the selection.
        tenSelBand = b;
        if (b >= 0)
        {
            // Alt-click only switches the band's dynamic mode. tenEditBand stays -1, so moving the
            // mouse afterwards changes nothing.
            if (mods.isAltDown())
                tenToggle (teqId ("Dyn", b));
            else
            {
                tenEditBand = b;
                tenEditPart = 3;
                dragStartValue = getParam (teqId ("G", b));
                dragStartFreq = getParam (teqId ("F", b));
                // A dot moves gain and frequency together, so both gestures open at the press and
                // tenUp closes both.
                tenBegin (teqId ("G", b));
                tenBegin (teqId ("F", b));
            }
        }
        repaint();
        return;
    }
    if (parametric)
    {
        const int b = cellAt (p);
        if (b < 0)
            return;
        tenSelBand = b;
        if (mods.isAltDown())
        {
            tenToggle (teqId ("Dyn", b));
            repaint();
            return;
        }
        const bool dyn = getParam (teqId ("Dyn", b)) > 0.5f;
        const char* field = "G";
        // On the first and last band this row is a shelf switch, unless the band is dynamic and
        // the row shows its threshold. It acts at the press and starts no drag.
        if (inQRow (p) && (b == 0 || b == TenEq::kBands - 1) && ! dyn)
        {
            tenToggle (b == 0 ? "teqShelfLo" : "teqShelfHi");
            repaint();
            return;
        }
        if (inQRow (p))
        {
            tenEditPart = dyn ? 5 : 6;
            field = dyn ? "Thr" : "Q";
        }
        else if (inFreqRow (p))
        {
            tenEditPart = 7;
            field = "F";
        }
        else
            tenEditPart = 4;
        tenEditBand = b;
        dragStartValue = getParam (teqId (field, b));
        tenBegin (teqId (field, b));
        repaint();
        return;
    }

    if (const int b = columnAt (p); b >= 0)
    {
        tenEditBand = b;
        tenEditPart = 1;
        dragStartValue = getParam (teqId ("G", b));
        tenBegin (teqId ("G", b));
        repaint();
        return;
    }
    if (inside (kDispG, p))
    {
        // A press in the GRAPHIC display takes the band whose frequency lies nearest in x, and on
        // a tie the lower one. The gesture is opened first, then tenDragTo runs at once so the
        // gain jumps to the pointer without waiting for a movement.
        int nearest = 0;
        float nearestDistance = std::numeric_limits<float>::max();
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const float distance = std::abs (xOf (TenEq::kGraphicHz[b], kDispG) - p.x);
            if (distance < nearestDistance)
            {
                nearest = b;
                nearestDistance = distance;
            }
        }
        tenEditBand = nearest;
        tenEditPart = 2;
        tenBegin (teqId ("G", nearest));
        tenDragTo (p, source, mods);
        repaint();
    }
}

void EqPage::tenDragTo (juce::Point<float> p, int source, juce::ModifierKeys mods)
{
    const float fine = fineOf (mods);
    const float dy = p.y - pressPos.y, dx = p.x - pressPos.x;

    // The pinch measures from the point where the first finger went down. Spreading lowers Q and
    // widens the band: Q 2 at 100 px becomes Q 1 at 200 px. The lower limits of 20 and 10 px
    // prevent a division by zero and wild jumps when the fingers are close.
    if (pinchSource >= 0 && source == pinchSource)
    {
        if (tenSelBand < 0)
            return;
        const float d = p.getDistanceFrom (pressPos);
        if (pinchStartDist <= 0.0f)
            pinchStartDist = juce::jmax (d, 20.0f);
        tenWrite (teqId ("Q", tenSelBand), juce::jlimit (0.3f, 12.0f, pinchStartQ * pinchStartDist / juce::jmax (d, 10.0f)));
        repaint();
        return;
    }
    if (tenEditBand < 0)
        return;

    if (tenEditBand >= 100)
    {
        // Below 3 px the press still counts as a click and leaves the value alone.
        if (std::abs (dy) < 3.0f)
            return;
        const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
        const juce::String id = knobIds[tenEditBand - 100];
        tenBegin (id);
        // 100 to 102 become 20 to 22. As tenUp switches a filter only for parts 10 and 11, this
        // change is what keeps a drag from toggling it on release.
        tenEditPart = tenEditBand - 80;
        if (auto* q = processor.apvts.getParameter (id))
            q->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + fine * dy / -180.0f));
        repaint();
        return;
    }

    const int b = tenEditBand;
    switch (tenEditPart)
    {
        // Fader: 3.4 px per dB, so 34 px up adds 10 dB.
        case 1:
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, dragStartValue - fine * dy / 3.4f));
            break;
        case 2:
        {
            // The gain follows the pointer's height directly, by the inverse of yOf at a range of
            // 15 dB. The start value and Shift play no part here.
            const float yg = kDispG.getY(), hg = kDispG.getHeight();
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, (yg + hg / 2.0f - p.y) * 15.0f / (hg / 2.0f - 6.0f)));
            break;
        }
        case 3:
        {
            const float yp = kDispP.getY(), hp = kDispP.getHeight(), xp = kDispP.getX(), wp = kDispP.getWidth();
            // Works out where the dot stood at the press, adds the movement, and converts back to
            // dB. The dot keeps its offset from the pointer and does not jump when it is grabbed
            // off-centre.
            const float y0 = yp + hp / 2.0f - (hp / 2.0f - 6.0f) * dragStartValue / 18.0f;
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, (yp + hp / 2.0f - (y0 + fine * dy)) * 18.0f / (hp / 2.0f - 6.0f)));
            const float x0 = xOf (dragStartFreq, kDispP);
            // u is the new place as a fraction of the width: 0 is 20 Hz, 1 is 20 kHz, and anything
            // outside is held at the nearer end.
            const float u = (x0 + fine * dx - xp) / wp;
            tenWrite (teqId ("F", b), u < 0.0f ? 20.0f : juce::jlimit (20.0f, 20000.0f, 20.0f * std::pow (1000.0f, juce::jmin (u, 1.0f))));
            break;
        }
        case 4:
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, dragStartValue - fine * dy / 6.0f));
            break;
        case 5:
            tenWrite (teqId ("Thr", b), juce::jlimit (-60.0f, 0.0f, dragStartValue - fine * dy / 3.0f));
            break;
        case 6:
            // Q moves by ratio: 90 px make a factor of 40, the whole span from 0.3 to 12. From Q
            // 1, 45 px up gives the square root of 40, about 6.3. The lower limit inside the
            // logarithm keeps it finite.
            tenWrite (teqId ("Q", b), juce::jlimit (0.3f, 12.0f, std::exp (std::log (juce::jmax (dragStartValue, 0.3f))
                                                                          - fine * dy * std::log (40.0f) / 90.0f)));
            break;
        case 7:
        {
            // Frequency also moves by ratio, with 140 px for the three decades from 20 Hz to 20
            // kHz. Limiting the start value keeps the logarithm finite.
            const float s = juce::jlimit (20.0f, 20000.0f, dragStartValue);
            tenWrite (teqId ("F", b), juce::jlimit (20.0f, 20000.0f, std::exp (std::log (s) - fine * dy * kLn1000 / 140.0f)));
            break;
        }
        default:
            break;
    }
    // Once set, this stays set until the next press, so a drag that comes back to its starting
    // point is not taken for a click.
    if (p.getDistanceFrom (pressPos) >= 3.0f)
        dragMoved = true;
    lastPos = p;
    repaint();
}

void EqPage::tenUp (juce::Point<float> p, int source)
{
    // Lifting the second finger ends the pinch only; the first finger still holds its band and
    // keeps its gestures open.
    if (pinchSource >= 0 && source == pinchSource)
    {
        pinchSource = -1;
        return;
    }
    lastPos = p;
    // A press on a cell's gain, Q or frequency that never moved 3 px opens the type-in field. The
    // threshold, part 5, is set by dragging only.
    if (! dragMoved && tenEditBand >= 0 && tenEditBand < TenEq::kBands
        && (tenEditPart == 4 || tenEditPart == 6 || tenEditPart == 7))
        tenOpenTypeIn (tenEditBand, tenEditPart);
    // The part is still 10 or 11 only if the knob did not move, so this is a click on HPF or LPF.
    // OUT has part 12 and nothing to switch.
    if (tenEditBand >= 100 && (tenEditPart == 10 || tenEditPart == 11))
        tenToggle (tenEditPart == 10 ? "teqHpfOn" : "teqLpfOn");
    endTenGestures();
    tenEditBand = -1;
    tenEditPart = 0;
    pinchSource = -1;
    repaint();
}

void EqPage::tenOpenTypeIn (int band, int part)
{
    if (typeIn == nullptr)
        return;
    // A field still open for another cell is closed without committing. The new part and band are
    // stored only after that, so old text can't be written to the new cell.
    typeIn->setVisible (false);
    typeIn->giveAwayKeyboardFocus();
    typeInPart = part;
    typeInBand = band;
    // The tops match the cell's rows used by inGainRow, inFreqRow and inQRow, so the field covers
    // the value it replaces.
    const float top = part == 4 ? 508.0f : (part == 7 ? 495.0f : 522.0f);
    const float height = part == 6 ? 13.0f : 14.0f;
    const float centre = 150.4f + 108.8f * (float) band;
    typeIn->setBounds (juce::Rectangle<float> (centre - 52.0f, top, 104.0f, height).toNearestInt().expanded (2, 1));
    juce::String t;
    if (part == 4)
        t = signedDb (getParam (teqId ("G", band)), true);
    else if (part == 7)
        t = hzText (getParam (teqId ("F", band))) + " Hz";
    else
        t = juce::String (getParam (teqId ("Q", band)), 2);
    typeIn->setText (t, juce::dontSendNotification);
    typeIn->setVisible (true);
    typeIn->toFront (false);
    // JUCE expects a component to be on screen when it asks for the keyboard focus.
    if (isShowing())
        typeIn->grabKeyboardFocus();
    typeIn->selectAll();
}

void EqPage::tenDoubleClick (juce::Point<float> p)
{
    syncUiEq();
    const auto resetToDefault = [this] (const juce::String& id) {
        if (auto* q = processor.apvts.getParameter (id))
        {
            q->beginChangeGesture();
            q->setValueNotifyingHost (q->getDefaultValue());
            q->endChangeGesture();
        }
    };
    const juce::Rectangle<float> knobs[3] = { kHpf, kLpf, kOut };
    const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
    for (int k = 0; k < 3; ++k)
        if (inside (knobs[k], p))
        {
            resetToDefault (knobIds[k]);
            repaint();
            return;
        }

    if (uiEq.isParametric())
    {
        // A dot in the display is looked for first, then a cell.
        int b = inside (kDispP, p) ? tenDotAt (p) : -1;
        if (b < 0)
            b = cellAt (p);
        if (b >= 0)
        {
            const bool inCell = cellAt (p) == b;
            const bool shelfOn = (b == 0 && getParam ("teqShelfLo") > 0.5f) || (b == TenEq::kBands - 1 && getParam ("teqShelfHi") > 0.5f);
            // Where the row shows Q, a double-click sets Q to 1. Anywhere else on the band the
            // gain returns to its default, and on the frequency row the frequency does too.
            if (inCell && inQRow (p) && ! (getParam (teqId ("Dyn", b)) >= 0.5f || shelfOn))
            {
                tenWriteOnce (teqId ("Q", b), 1.0f);
                tenSelBand = b;
            }
            else
            {
                resetToDefault (teqId ("G", b));
                if (inCell && inFreqRow (p))
                    resetToDefault (teqId ("F", b));
            }
        }
    }
    else if (const int b = columnAt (p); b >= 0)
        resetToDefault (teqId ("G", b));
    repaint();
}

void EqPage::tenWheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods)
{
    syncUiEq();
    const float fine = fineOf (mods);
    // A purely horizontal scroll moves no gain: the fixed step has no direction to take.
    const float step = deltaY > 0.0f ? 0.5f : (deltaY < 0.0f ? -0.5f : 0.0f);
    if (uiEq.isParametric())
    {
        int b = inside (kDispP, p) ? tenDotAt (p) : -1;
        const int cell = cellAt (p);
        // A cell under the pointer decides the band; otherwise the nearest dot does, and failing
        // that the selected band. This lets the user scroll Q without aiming at the dot again.
        if (cell >= 0)
            b = cell;
        if (b < 0)
            b = tenSelBand;
        if (b < 0)
            return;
        if (cell == b && inFreqRow (p))
        {
            // A ratio, so a scroll feels the same at every frequency: a delta of 0.2 multiplies by
            // exp (0.07), which takes 1000 Hz to about 1073 Hz.
            tenWriteOnce (teqId ("F", b), juce::jlimit (20.0f, 20000.0f, getParam (teqId ("F", b)) * std::exp (deltaY * 0.35f * fine)));
            tenSelBand = b;
        }
        else if (cell == b && inGainRow (p))
        {
            if (step != 0.0f)
                tenWriteOnce (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, getParam (teqId ("G", b)) + step * fine));
            tenSelBand = b;
        }
        else
            tenQ (b, std::exp (fine * 1.2f * deltaY));
    }
    else if (const int b = columnAt (p); b >= 0 && step != 0.0f)
        tenWriteOnce (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, getParam (teqId ("G", b)) + step));
    repaint();
}

void EqPage::tenMagnify (juce::Point<float> p, float scaleFactor)
{
    syncUiEq();
    int b = inside (kDispP, p) ? tenDotAt (p) : -1;
    if (b < 0)
        b = tenSelBand;
    // Spreading to a scale of 2 halves Q, the same direction as the two-finger pinch. The limit of
    // 0.2 caps the factor at 5 and rules out a division by zero. With no band found, tenQ ignores
    // the -1.
    tenQ (b, 1.0f / juce::jmax (scaleFactor, 0.2f));
}

void EqPage::tenQ (int band, float factor)
{
    if (band < 0 || band >= TenEq::kBands)
        return;
    // Common end of wheel and magnify edits: holds Q between 0.3 and 12 and selects the band, so
    // further scrolling away from a dot goes on with it.
    const auto id = teqId ("Q", band);
    tenWriteOnce (id, juce::jlimit (0.3f, 12.0f, getParam (id) * factor));
    tenSelBand = band;
    repaint();
}

void EqPage::tenApplyTypeIn()
{
    // Copied first, because both members are cleared before the text is read.
    const int part = typeInPart, band = typeInBand;
    if (typeIn == nullptr || ! typeIn->isVisible() || band < 0)
    {
        if (typeIn != nullptr)
        {
            typeIn->setVisible (false);
            typeIn->giveAwayKeyboardFocus();
        }
        typeInPart = 0;
        typeInBand = -1;
        return;
    }
    const auto t = typeIn->getText().trim().toLowerCase();
    // Hidden before the focus goes, so the focus loss that follows commits nothing twice.
    typeIn->setVisible (false);
    typeIn->giveAwayKeyboardFocus();
    typeInPart = 0;
    typeInBand = -1;
    // An empty field leaves the parameter as it was.
    if (t.isEmpty())
        return;

    double value = 0.0;
    juce::String id;
    if (part == 7)
    {
        value = juce::jlimit (20.0, 20000.0, readFrequency (t));
        id = teqId ("F", band);
    }
    else if (part == 6)
    {
        // Text without a number reads as 0 and is then limited, which gives 0.3 here. A leading
        // "q" is allowed, so "q 2.5" works.
        value = juce::jlimit (0.3, 12.0, t.removeCharacters ("q").getDoubleValue());
        id = teqId ("Q", band);
    }
    else if (part == 4)
    {
        value = juce::jlimit (-15.0, 15.0, t.replace ("db", "").trim().getDoubleValue());
        id = teqId ("G", band);
    }
    else
        return;
    // The limits above do not catch NaN, since every comparison with it is false and jlimit hands
    // it back.
    if (std::isnan (value))
        return;   // "nan" parses as a number that no parameter may take
    tenWriteOnce (id, (float) value);
    tenSelBand = band;
    repaint();
}

//==============================================================================
juce::String EqPage::tenFingerprint() const
{
    // Builds a text such as "teqOn:1.0000;" for each TEN parameter. Four decimals hide differences
    // too small to matter.
    juce::String print;
    const auto add = [&] (const juce::String& id) { print << id << ":" << juce::String (getParam (id), 4) << ";"; };
    for (const auto& id : kFingerprintHead)
        add (id);
    for (int b = 0; b < TenEq::kBands; ++b)
        for (auto* field : kBandFields)
            add (teqId (field, b));
    return print;
}

bool EqPage::tenEdited() const
{
    // Compares present values with those stored at loading, so turning a control back by hand
    // clears the edited mark again. Kind 0 means no preset, 1 a factory one and 2 a user one.
    return tenPresetKind != 0 && tenPresetPrint.isNotEmpty() && tenFingerprint() != tenPresetPrint;
}

juce::String EqPage::tenPresetName() const
{
    if (tenPresetKind == 1 && tenFactoryIndex >= 0 && tenFactoryIndex < dsp::kTenEqFactoryCount)
        return dsp::kTenEqFactory[tenFactoryIndex].name;
    if (tenPresetKind == 2 && tenUserName.isNotEmpty())
        return tenUserName;
    return "TEN PRESETS";
}

void EqPage::applyTenFactory (int index)
{
    if (index < 0 || index >= dsp::kTenEqFactoryCount)
        return;
    const auto& row = dsp::kTenEqFactory[index];
    setParam ("teqOn", 1.0f);
    // A factory preset sets every parameter of the fingerprint, so nothing of the earlier sound is
    // left over. It selects GRAPHIC mode and puts frequencies and Q back to the fixed bands'
    // values, leaving the gains to shape the tone.
    setParam ("teqMode", 0.0f);
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        setParam (teqId ("G", b), row.gainDb[b]);
        setParam (teqId ("F", b), TenEq::kGraphicHz[b]);
        setParam (teqId ("Q", b), 1.0f);
        // Bit b of the mask belongs to band index b: a mask of binary 101 makes the first and
        // third bands dynamic.
        setParam (teqId ("Dyn", b), (row.dynMask >> b) & 1u ? 1.0f : 0.0f);
        setParam (teqId ("Thr", b), row.thresholdDb);
    }
    setParam ("teqShelfLo", 1.0f);
    setParam ("teqShelfHi", 1.0f);
    setParam ("teqHpfOn", row.hpfOn ? 1.0f : 0.0f);
    setParam ("teqHpf", row.hpfHz);
    setParam ("teqLpfOn", row.lpfOn ? 1.0f : 0.0f);
    setParam ("teqLpf", row.lpfHz);
    setParam ("teqOut", 0.0f);
    tenPresetKind = 1;
    tenFactoryIndex = index;
    tenUserName = {};
    // Taken after the last setParam, because it reads the values back from the parameters.
    tenPresetPrint = tenFingerprint();
    presetBar->repaint();
    services.toast (juce::String ("TEN: ") + row.name);
    repaint();
}

void EqPage::applyTenUser (const juce::String& name)
{
    // If loading fails, the name and fingerprint of the earlier preset stay.
    if (! ModulePresets::apply (processor, kModule, name))
    {
        services.toast ("Couldn't load " + name.quoted());
        return;
    }
    tenPresetKind = 2;
    tenFactoryIndex = -1;
    tenUserName = name;
    tenPresetPrint = tenFingerprint();
    presetBar->repaint();
    services.toast ("TEN USER: " + name);
    repaint();
}

void EqPage::tenStep (int direction)
{
    const auto names = ModulePresets::list (kModule);
    const int count = dsp::kTenEqFactoryCount + names.size();
    int position = 0;
    // Factory and user presets form one list, factory ones first. A user name that is no longer in
    // the list counts as the first user entry.
    if (tenPresetKind == 2)
        position = dsp::kTenEqFactoryCount + juce::jmax (0, names.indexOf (tenUserName));
    else if (tenPresetKind == 1)
        position = tenFactoryIndex;
    // Wraps at both ends. C++ gives a negative remainder for negative numbers, so count is added
    // once: from position 0, one step back in a list of 12 gives -1, then 11.
    const int next = ((position + direction) % count + count) % count;
    if (next < dsp::kTenEqFactoryCount)
        applyTenFactory (next);
    else
        applyTenUser (names[next - dsp::kTenEqFactoryCount]);
}

void EqPage::tenDoSave (const juce::String& name, bool overwrite)
{
    // The trimmed name is used both for the file and for tenUserName, so later lookups by name
    // match.
    const auto trimmed = name.trim();
    const auto error = ModulePresets::save (processor, kModule, trimmed, overwrite);
    if (error.isNotEmpty())
    {
        services.toast (error);
        return;
    }
    tenPresetKind = 2;
    tenFactoryIndex = -1;
    tenUserName = trimmed;
    tenPresetPrint = tenFingerprint();
    presetBar->repaint();
    services.toast ("Saved TEN preset " + trimmed.quoted());
    // The open menu lists the presets by name and has to be refilled to show the new one.
    if (auto* menu = dynamic_cast<TenPresetMenu*> (presetMenu))
        menu->rebuild();
    presetBar->repaint();
}

void EqPage::tenSave (bool saveAs)
{
    // Plain Save on a loaded user preset overwrites it without a question. With a factory preset,
    // or none, it falls through to asking for a name.
    if (! saveAs && tenPresetKind == 2 && tenUserName.isNotEmpty())
    {
        tenDoSave (tenUserName, true);
        return;
    }
    juce::String suggested = "My TEN preset";
    if (tenPresetKind == 1 && tenFactoryIndex >= 0 && tenFactoryIndex < dsp::kTenEqFactoryCount)
        suggested = dsp::kTenEqFactory[tenFactoryIndex].name;
    else if (tenPresetKind == 2 && tenUserName.isNotEmpty())
        suggested = tenUserName;
    // Both dialogs answer later, and the page may be closed by then, so each callback checks the
    // safe pointer before it touches the page.
    juce::Component::SafePointer<EqPage> safe (this);
    services.askName ("SAVE TEN PRESET", "Name this VORN TEN preset:", suggested, "SAVE", [safe] (const juce::String& entered) {
        if (safe == nullptr)
            return;
        const auto name = entered.trim();
        if (name.isEmpty())
            return;
        // A name already in use needs a second confirmation before tenDoSave may overwrite; a new
        // name is saved with overwriting forbidden.
        if (ModulePresets::list (kModule).contains (name))
            safe->services.confirm ("REPLACE PRESET?", name.quoted() + " already exists. Replace it?", "REPLACE", [safe, name] {
                if (safe != nullptr)
                    safe->tenDoSave (name, true);
            });
        else
            safe->tenDoSave (name, false);
    });
}

void EqPage::tenRename()
{
    if (tenPresetKind != 2 || tenUserName.isEmpty())
        return;
    // Copied so that the callback renames the preset the user was asked about, even if another one
    // has been loaded in the meantime.
    const auto oldName = tenUserName;
    juce::Component::SafePointer<EqPage> safe (this);
    services.askName ("RENAME TEN PRESET", "New name:", oldName, "RENAME", [safe, oldName] (const juce::String& newName) {
        if (safe == nullptr)
            return;
        const auto error = RigStore::rename (RigStore::presetsDir (kModule), oldName, newName, ".vornpreset");
        if (error.isNotEmpty())
        {
            safe->services.toast (error);
            return;
        }
        safe->tenUserName = newName;
        safe->tenPresetPrint = safe->tenFingerprint();
        safe->presetBar->repaint();
        safe->services.toast ("Renamed to " + newName.quoted());
        if (auto* menu = dynamic_cast<TenPresetMenu*> (safe->presetMenu))
            menu->rebuild();
        safe->presetBar->repaint();
    });
}

void EqPage::tenDelete()
{
    if (tenPresetKind != 2 || tenUserName.isEmpty())
        return;
    const auto name = tenUserName;
    juce::Component::SafePointer<EqPage> safe (this);
    services.confirm ("DELETE PRESET?", "Delete the VORN TEN preset " + name.quoted() + "? It moves to the Trash.", "DELETE",
                      [safe, name] {
                          if (safe == nullptr)
                              return;
                          const auto error = ModulePresets::remove (kModule, name);
                          safe->services.toast (error.isNotEmpty() ? error : "Deleted " + name.quoted());
                          // The parameters are not touched, so the sound stays. The page only
                          // forgets the link to the preset, and tenPresetName goes back to "TEN
                          // PRESETS". If deleting fails, the link is kept.
                          if (error.isEmpty())
                          {
                              safe->tenPresetKind = 0;
                              safe->tenFactoryIndex = -1;
                              safe->tenUserName = {};
                              safe->tenPresetPrint = {};
                          }
                          if (auto* menu = dynamic_cast<TenPresetMenu*> (safe->presetMenu))
                              menu->rebuild();
                          safe->presetBar->repaint();
                          safe->repaint();
                      });
}

void EqPage::tenShowMenu (bool show)
{
    auto* menu = dynamic_cast<TenPresetMenu*> (presetMenu);
    if (menu == nullptr)
        return;
    if (! show)
    {
        menu->setVisible (false);
        return;
    }
    // Rebuilt before placing, because the list may have changed and the height is read just below.
    menu->rebuild();
    const int x = presetBar != nullptr ? presetBar->getX() + 30 : 730;
    int top = presetBar != nullptr ? presetBar->getBottom() + 4 : 46;
    const int pageHeight = getHeight() > 0 ? getHeight() : 720;
    // Keeps 8 px free at the bottom. With the bar's bottom at 44, top starts at 48; a menu 700 px
    // high on a page of 720 would end at 748, so it moves up to 12. A menu too tall for the page
    // starts at 8.
    if (top + menu->getHeight() > pageHeight - 8)
        top = juce::jmax (pageHeight - menu->getHeight() - 8, 8);
    menu->setBounds (x, top, menu->getWidth(), menu->getHeight());
    menu->setVisible (true);
    menu->toFront (false);
}

} // namespace vorn::ui
