/*
 * Builds named still pictures of the plug-in's pages, panels and controls, and stores or compares
 * them as reference images. makePage turns a name into a component frozen in one state, snapshot
 * renders it, and compare, writeReference and contactSheet work on the resulting images. The
 * holders that take a Context share its one processor: they write parameters, atomics or state
 * properties first, then build the real page on top and refresh it. Since such settings can
 * outlast a holder, each state starts from values it sets itself, and some destructors put back
 * what they changed. A Scope has to be alive while pages are built and drawn, because it supplies
 * the look and stops the animation clock.
 */
#include "Gallery.h"

#include "store/RigStore.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/PageBase.h"
#include "ui/Switches.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/PracticePage.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/panels/CalPrompt.h"
#include "ui/panels/InterfaceChip.h"
#include "ui/panels/TunerPanel.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/PresetMenu.h"
#include "ui/rigbar/RigBar.h"
#include "store/RigStore.h"
#include "engine/factory/RigPresets.h"
#include "ui/rigbar/DualMixer.h"
#include "ui/rigbar/SharePanel.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/CaptureBrowser.h"
#include "engine/factory/RigCatalog.h"
#include "ui/pages/cab/CabPage.h"

#include <cmath>

namespace gallery
{

using vorn::ui::VornLookAndFeel;
namespace colours = vorn::ui::colours;
namespace art = vorn::ui::art;

namespace
{
/** A gallery page: a dark canvas with captions, owning its widgets. */
class Page : public juce::Component
{
public:
    // Sets the size at once, because nothing else lays the page out and snapshot draws exactly the
    // local bounds.
    explicit Page (juce::String pageTitle) : title (std::move (pageTitle)) { setSize (kWidth, kHeight); }

    // Only stores the text; paint draws it later, so captions can be added in any order and at any
    // time before the snapshot.
    void caption (juce::String text, juce::Rectangle<int> area) { captions.push_back ({ std::move (text), area }); }

    // Takes the widget over and hands back a plain pointer of its real type, valid for as long as
    // the page lives. Callers set toggle, hover and enabled states through that pointer, since
    // their own unique_ptr is empty after the call.
    template <typename T>
    T* own (std::unique_ptr<T> widget, juce::Rectangle<int> bounds)
    {
        // The pointer is read before the move further down, which leaves widget null.
        auto* raw = widget.get();
        raw->setBounds (bounds);
        addAndMakeVisible (raw);
        owned.emplace_back (std::move (widget));
        return raw;
    }

    // Optional drawing for pages that show art as well as widgets. It runs after the background
    // fill and before the title and captions, so those stay on top of it; the child widgets are
    // painted over all of it.
    std::function<void (juce::Graphics&)> paintArt;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours::bg);
        if (paintArt != nullptr)
            paintArt (g);
        g.setColour (colours::topLabel);
        g.setFont (VornLookAndFeel::uiFont (18.0f, true));
        VornLookAndFeel::drawFitted (g, title, { 20, 8, 1240, 26 }, juce::Justification::centredLeft, 1);
        g.setColour (colours::dim);
        g.setFont (VornLookAndFeel::uiFont (11.0f, false));
        for (const auto& [text, area] : captions)
            VornLookAndFeel::drawFitted (g, text, area, juce::Justification::centred, 1);
    }

private:
    juce::String title;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
    // Destroyed before the Component base, so each widget can still detach itself from a living
    // parent.
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// One kind of knob: its caption, the look properties copied onto each of its five sliders, and its
// size.
struct KnobRow
{
    const char* name;
    juce::NamedValueSet properties;
    // Reaches the look as the "skirt" property, not through the slider's bounds, which are the
    // whole cell.
    float radius;
};

// Makes a property set writable as a braced list in the tables below. A key given twice keeps its
// last value.
juce::NamedValueSet props (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::NamedValueSet set;
    for (const auto& [key, value] : values)
        set.set (key, value);
    return set;
}

/** Every parameter whose identifier starts with one of `prefixes` back to its default: a page's
    picture starts from the factory values of the units it shows. */
void resetParameters (vorn::VornProcessor& processor, std::initializer_list<const char*> prefixes)
{
    // Parameters that are not RangedAudioParameters have no paramID to test here and are passed
    // over.
    for (auto* q : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (q))
            for (const char* prefix : prefixes)
                if (ranged->paramID.startsWith (prefix))
                {
                    // getDefaultValue is already on the normalised 0 to 1 scale, so it needs no
                    // convertTo0to1, unlike the plain values the holders set.
                    ranged->setValueNotifyingHost (ranged->getDefaultValue());
                    // One matching prefix is enough; leaving the loop keeps a parameter from being
                    // notified twice. The prefixes match only from the start of the identifier:
                    // "eq" does not cover "teqOn", so EqHolder passes both "teq" and "eq".
                    break;
                }
}

// The order is tied to the column index c in addKnobRows: 0 to 2 are values, 3 is unlit and 4 is
// disabled. A change here needs the same change there.
const char* const kKnobColumns[] = { "0", "0.5", "1", "unlit", "disabled" };

/** Rows of knobs in five states, in two column groups. */
void addKnobRows (Page& page, const std::vector<KnobRow>& rows, int cellW, int cellH)
{
    // A group is a 110 wide name column plus five cells. With cells of 96 that is 590, so the
    // second group starts at 20 + 590 + 20 = 630.
    const int groupW = 110 + 5 * cellW;
    // Rounds up, so an odd row goes to the left group: 11 rows give 6 and 5. With no rows this is
    // 0, but the loop that divides by it then does not run.
    const int perColumn = (int) ((rows.size() + 1) / 2);
    for (int group = 0; group < 2; ++group)
        for (int c = 0; c < 5; ++c)
            page.caption (kKnobColumns[c], { 20 + group * (groupW + 20) + 110 + c * cellW, 40, cellW, 16 });

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Fills the left group from top to bottom, then the right one. With 10 rows perColumn is
        // 5, so row 7 lands in group 1, row 2, and with cells 96 by 150 its corner is at x 630, y
        // 58 + 2 * 150 = 358.
        const int group = (int) i / perColumn, row = (int) i % perColumn;
        const int x0 = 20 + group * (groupW + 20), y0 = 58 + row * cellH;
        page.caption (rows[i].name, { x0, y0, 106, cellH });
        for (int c = 0; c < 5; ++c)
        {
            auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // The angles are in radians clockwise from the top, about 213 and 507 degrees. Their
            // middle is 360 degrees, so the sweep is even on both sides and the value 0.5 points
            // straight up. The last argument stops the knob at its ends.
            knob->setRotaryParameters (3.71758556f, 8.84878540f, true);
            knob->setRange (0.0, 1.0);
            // Columns 0, 1 and 2 get 0, 0.5 and 1; the unlit and disabled columns stay at 0.5 so
            // that they compare with the middle column.
            knob->setValue (c <= 2 ? 0.5 * c : 0.5, juce::dontSendNotification);
            auto& p = knob->getProperties();
            // The row's own properties go in first. The shared ones set afterwards would win if a
            // row used the same name.
            for (const auto& v : rows[i].properties)
                p.set (v.name, v.value);
            // Half the cell, in the slider's own coordinates: 48 for a cell 96 wide. Dividing by
            // 2.0 keeps the half pixel of an odd cell size.
            p.set ("cOffX", cellW / 2.0);
            p.set ("cOffY", cellH / 2.0);
            p.set ("skirt", (double) rows[i].radius);
            // Unlit is only a property for the look, and the slider stays enabled; the disabled
            // column uses the component's own enabled flag instead. The two are separate states
            // and get separate columns.
            if (c == 3)
                p.set ("unlit", true);
            auto* placed = page.own (std::move (knob), { x0 + 110 + c * cellW, y0, cellW, cellH });
            if (c == 4)
                placed->setEnabled (false);
        }
    }
}

// Ten rows make five per group, and at 150 each they end at 58 + 5 * 150 = 808. A further pair of
// rows would need lower cells.
std::unique_ptr<Page> knobsAmp()
{
    auto page = std::make_unique<Page> ("Knobs: amp faces (value 0, 0.5, 1, unlit, disabled)");
    addKnobRows (*page,
                 { { "white strip", props ({ { "style", "amp" }, { "whiteStrip", true } }), 40 },
                   { "DOZO strip", props ({ { "style", "amp" }, { "dozoStrip", true } }), 50 },
                   { "hardware", props ({ { "style", "amp" }, { "hw", 1 } }), 34 },
                   { "hardware, dark ticks", props ({ { "style", "amp" }, { "hw", 2 } }), 34 },
                   { "photo 46", props ({ { "style", "amp" }, { "hw", 1 }, { "betel46", true } }), 23 },
                   { "second sprite", props ({ { "style", "amp" }, { "hw", 1 }, { "cycKnob", true } }), 34 },
                   { "black sprite", props ({ { "style", "amp" }, { "hw", 1 }, { "blackKnob", true } }), 34 },
                   { "amp plain", props ({ { "style", "amp" } }), 34 },
                   { "bass knob", props ({ { "style", "bxknob" } }), 30 },
                   { "bass knob, ticks", props ({ { "style", "bxknob" }, { "hw", 1 } }), 30 } },
                 96, 150);
    return page;
}

// Twelve rows make six per group, so the cells are lower here: 58 + 6 * 120 = 778.
std::unique_ptr<Page> knobsArc()
{
    auto page = std::make_unique<Page> ("Knobs: default and arc faces (value 0, 0.5, 1, unlit, disabled)");
    // The accent travels as a hexadecimal ARGB string, the same form as the "ff3ee0c0" tint in
    // controls(). Widening to 64 bits first keeps a colour with a high alpha from being taken as a
    // negative number.
    const juce::String teal = juce::String::toHexString ((juce::int64) colours::teal.getARGB());
    addKnobRows (*page,
                 { { "default", props ({}), 24 },
                   { "default, bipolar", props ({ { "bipolar", true } }), 24 },
                   { "default, teal", props ({ { "accent", teal } }), 24 },
                   { "arc", props ({ { "style", "arc" } }), 22 },
                   { "arc, bipolar", props ({ { "style", "arc" }, { "bipolar", true } }), 22 },
                   { "arc, sprite", props ({ { "style", "arc" }, { "sprite", true } }), 22 },
                   { "arc, knurl", props ({ { "style", "arc" }, { "sprite", true }, { "knurl", true } }), 24 },
                   { "arc, knurl, view -2",
                     props ({ { "style", "arc" }, { "sprite", true }, { "knurl", true }, { "knobPov", -2 } }), 24 },
                   { "arc, knurl, view 2",
                     props ({ { "style", "arc" }, { "sprite", true }, { "knurl", true }, { "knobPov", 2 } }), 24 },
                   { "arc, mount",
                     props ({ { "style", "arc" }, { "sprite", true }, { "knurl", true }, { "voduruMount", true } }), 24 },
                   { "arc, ring radius", props ({ { "style", "arc" }, { "ringR", 30.0 }, { "ringOffX", 48.0 }, { "ringOffY", 38.0 } }),
                     22 },
                   { "arc, glow x2", props ({ { "style", "arc" }, { "glowScale", 2.0 } }), 22 } },
                 96, 120);
    return page;
}

/** Paints one popup-menu item through the look, as the menu window would. */
class MenuItem : public juce::Component
{
public:
    // The flags are in the order in which drawPopupMenuItem takes them, so paint can pass them
    // straight through.
    MenuItem (juce::String itemText, bool separator, bool active, bool highlighted, bool ticked, bool subMenu)
        : text (std::move (itemText)), isSeparator (separator), isActive (active), isHighlighted (highlighted),
          isTicked (ticked), hasSubMenu (subMenu)
    {
    }
    void paint (juce::Graphics& g) override
    {
        // The look's item drawing covers only the item itself; in a real menu the window lays the
        // background, so it is laid here first.
        g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
        getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                            text, {}, nullptr, nullptr);
    }

private:
    juce::String text;
    bool isSeparator, isActive, isHighlighted, isTicked, hasSubMenu;
};

// Widgets are placed with fixed coordinates: faders at the top left, buttons on the right, then
// toggles, combo boxes and menu items below. Per-widget states are set after own() because the
// local pointer is empty by then.
std::unique_ptr<Page> controls()
{
    auto page = std::make_unique<Page> ("Faders, buttons, toggles, combo boxes and menu items");

    // Faders: horizontal plain, bipolar, unlit, disabled; the bass fader upright.
    const struct { const char* name; bool bipolar, unlit, disabled; } faders[] = {
        { "fader", false, false, false }, { "bipolar", true, false, false }, { "unlit", false, true, false },
        { "disabled", false, false, true },
    };
    // Four rows 40 apart, at y 46, 86, 126 and 166. The index ties together the table entry, its
    // caption and its position.
    for (int i = 0; i < 4; ++i)
    {
        auto fader = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        fader->setRange (0.0, 1.0);
        fader->setValue (0.7, juce::dontSendNotification);
        fader->getProperties().set ("bipolar", faders[i].bipolar);
        fader->getProperties().set ("unlit", faders[i].unlit);
        page->caption (faders[i].name, { 20, 46 + i * 40, 80, 30 });
        page->own (std::move (fader), { 100, 46 + i * 40, 260, 30 })->setEnabled (! faders[i].disabled);
    }
    for (int i = 0; i < 3; ++i)
    {
        auto fader = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader->setRange (0.0, 1.0);
        // The three upright faders stand at 0.25, 0.5 and 0.75, so the cap is seen at three
        // heights; the last is also unlit.
        fader->setValue (0.25 + 0.25 * i, juce::dontSendNotification);
        fader->getProperties().set ("style", "bxfader");
        fader->getProperties().set ("capScale", 0.8);
        fader->getProperties().set ("thumbR", 12);
        if (i == 2)
            fader->getProperties().set ("unlit", true);
        page->own (std::move (fader), { 390 + i * 50, 46, 40, 150 });
    }
    page->caption ("bass faders", { 380, 198, 160, 16 });

    // Buttons: each look in the states off, on, over, down, disabled.
    const char* const states[] = { "off", "on", "over", "down", "disabled" };
    for (int s = 0; s < 5; ++s)
        page->caption (states[s], { 680 + s * 116, 40, 110, 16 });
    const struct { const char* name; juce::NamedValueSet p; const char* text; } looks[] = {
        { "default", props ({}), "AMP" },
        { "glow", props ({ { "glow", true } }), "TUNER" },
        { "solid", props ({ { "solid", true } }), "SAVE" },
        { "amp selector", props ({ { "ampsel", true } }), "DOZO" },
        { "invisible", props ({ { "invisible", true } }), "HIDDEN" },
        { "triangle >", props ({ { "tri", 1 } }), "NEXT" },
        { "triangle <", props ({ { "tri", -1 } }), "PREV" },
        { "tinted", props ({ { "tint", "ff3ee0c0" } }), "TINT" },
    };
    // One row for each look and one column for each state. Row and column captions use the same
    // steps of 40 and 116 as the buttons, so all of them have to change together.
    for (int l = 0; l < 8; ++l)
    {
        page->caption (looks[l].name, { 570, 60 + l * 40, 106, 32 });
        for (int s = 0; s < 5; ++s)
        {
            auto button = std::make_unique<juce::TextButton> (looks[l].text);
            for (const auto& v : looks[l].p)
                button->getProperties().set (v.name, v.value);
            button->setClickingTogglesState (true);
            // The button joins the page before its states are set. JUCE works out a button's hover
            // and press state anew from the mouse when it becomes visible or its enablement
            // changes, so the forced states further down have to come last.
            auto* placed = page->own (std::move (button), { 680 + s * 116, 60 + l * 40, 110, 32 });
            placed->setToggleState (s == 1, juce::dontSendNotification);
            placed->setEnabled (s != 4);
            if (s == 2)
                placed->setState (juce::Button::buttonOver);
            if (s == 3)
                placed->setState (juce::Button::buttonDown);
        }
    }

    // Toggles: plain and amber ring, off, on, disabled.
    const char* const toggleStates[] = { "off", "on", "disabled" };
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 3; ++s)
        {
            // One operand has to be a juce::String, because two plain character pointers cannot be
            // added.
            auto toggle = std::make_unique<juce::ToggleButton> (juce::String (t == 0 ? "LED " : "RING ") + toggleStates[s]);
            if (t == 1)
                toggle->getProperties().set ("amberRing", true);
            auto* placed = page->own (std::move (toggle), { 20 + s * 180, 240 + t * 40, 170, 30 });
            placed->setToggleState (s == 1, juce::dontSendNotification);
            placed->setEnabled (s != 2);
        }

    // Combo boxes: a choice, a microphone with its thumbnail, nothing chosen.
    const juce::StringArray mics { "DYNAMIC 57", "RIBBON 160", "DYN", "CONDENSER 414", "DYNAMIC 7B",
                                   "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
    for (int b = 0; b < 4; ++b)
    {
        auto box = std::make_unique<juce::ComboBox>();
        // Item numbers start at 1, since a ComboBox uses 0 for "nothing selected".
        box->addItemList (b == 0 ? juce::StringArray { "Off", "2x", "4x" } : mics, 1);
        // Boxes 1 and 3 ask for microphone thumbnails; box 2 holds the same names without them, so
        // both forms of the list are on the page.
        if (b == 1 || b == 3)
            box->getProperties().set ("micThumbs", true);
        auto* placed = page->own (std::move (box), { 20 + b * 190, 420, 180, 30 });
        // Box 0 shows index 1, "2x", and box 1 shows index 3, "CONDENSER 414". Boxes 2 and 3 are
        // left with nothing selected.
        if (b < 2)
            placed->setSelectedItemIndex (b == 0 ? 1 : 3, juce::dontSendNotification);
        if (b == 3)
            placed->setEnabled (false);
    }
    page->caption ("combo boxes: choice, microphone, none chosen, disabled", { 20, 454, 760, 16 });

    // Menu items as the popup draws them.
    const struct { const char* text; bool separator, active, highlighted, ticked, sub; } items[] = {
        { "Plain item", false, true, false, false, false },   { "Highlighted", false, true, true, false, false },
        { "Ticked", false, true, false, true, false },        { "Sub-menu", false, true, false, false, true },
        { "Inactive", false, false, false, false, false },    { "", true, true, false, false, false },
        { "RIBBON 121", false, true, false, false, false },   { "CONDENSER 414", false, true, true, true, false },
    };
    // Four items to a row: item 5, the separator, goes to column 1 of row 1, at x 20 + 190 = 210
    // and y 540.
    for (int i = 0; i < 8; ++i)
        page->own (std::make_unique<MenuItem> (items[i].text, items[i].separator, items[i].active, items[i].highlighted,
                                               items[i].ticked, items[i].sub),
                   { 20 + (i % 4) * 190, 500 + (i / 4) * 40, 180, 30 });
    page->caption ("menu items", { 20, 582, 760, 16 });
    return page;
}

// This page moves the shared clock forward while it is built, so it relies on a Scope having
// stopped that clock.
std::unique_ptr<Page> switchesAndArt()
{
    using namespace vorn::ui;
    auto page = std::make_unique<Page> ("Switches at rest and mid-throw; panels, band and microphone art");

    // Bat levers: up, down and mid-throw, plain and tight, ortho, with LED, LED always lit, inverted.
    const struct { const char* name; float size; bool ortho, led, always, upValue; } levers[] = {
        { "plain 0.6", 0.6f, false, false, false, true }, { "tight 1.0", 1.0f, false, false, false, true },
        { "ortho", 1.0f, true, false, false, true },      { "LED", 1.0f, false, true, false, true },
        { "LED always", 1.0f, false, true, true, true },  { "inverted", 1.0f, false, true, false, false },
    };
    const char* const throwStates[] = { "on", "off", "mid-throw", "3/4 throw" };
    for (int s = 0; s < 4; ++s)
        page->caption (throwStates[s], { 130 + s * 80, 40, 76, 16 });
    for (int l = 0; l < 6; ++l)
    {
        page->caption (levers[l].name, { 20, 60 + l * 70, 106, 64 });
        for (int s = 0; s < 4; ++s)
        {
            // The lever's pivot in page coordinates, which is also the middle of its caption
            // cells: column s has its caption centred at 130 + 80 * s + 38, row l at 60 + 70 * l +
            // 32.
            const juce::Point<float> lever (168.0f + (float) s * 80.0f, 92.0f + (float) l * 70.0f);
            // The pivot is given in page coordinates, and the bounds set below are centred on that
            // same point. The two have to agree.
            auto toggle = std::make_unique<BatToggle> (lever, levers[l].size, levers[l].upValue);
            toggle->ortho = levers[l].ortho;
            toggle->ledAlwaysLit = levers[l].always;
            toggle->setClickingTogglesState (true);
            auto* placed = page->own (std::move (toggle), juce::Rectangle<int> (40, 50).withCentre (lever.toInt()));
            if (levers[l].led)
                placed->setIndicatorLed (true, true, 0.0f);
            // Columns 0, 2 and 3 start switched on, so the last two have a state to be thrown
            // from.
            placed->setToggleState (s != 1, juce::dontSendNotification);
            if (s >= 2)
            {
                // A lever that is on rests at 1, or at 0 when it is inverted. The start of the
                // throw has to be set by hand, because these levers have not been painted yet.
                placed->position = levers[l].upValue ? 1.0f : 0.0f;   // as first painted
                // Thrown on the stopped clock and held there: half or three quarters of the way.
                placed->setToggleState (false, juce::sendNotificationSync);
                // A step of 45 is half a throw and 67.5 three quarters, so a whole throw takes 90.
                // The clock is not set back afterwards; each moving lever starts its throw from
                // wherever the clock stands at that moment.
                UiClock::step (s == 2 ? 45.0 : 67.5);
                // Called directly, so the lever takes its new position now and does not wait for a
                // message loop to deliver the timer.
                placed->timerCallback();
            }
        }
    }

    // Three-way levers at rest and between positions.
    const float positions[] = { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f };
    for (int i = 0; i < 5; ++i)
    {
        const juce::Point<float> c (520.0f + (float) i * 56.0f, 92.0f);
        auto lever = std::make_unique<ThreeWayChoiceToggle> (c, 0.54f);
        // Value 0 belongs to position 1 (up), value 1 to 0.5 and value 2 to 0 (down). The levers
        // at 0.75 and 0.25 already hold the value of the end they are nearer to, as in a throw
        // that has not arrived.
        lever->value = i < 2 ? 0 : i == 2 ? 1 : 2;
        lever->position = positions[i];
        page->own (std::move (lever), juce::Rectangle<int> (40, 50).withCentre (c.toInt()));
    }
    page->caption ("three-way: up, 3/4, middle, 1/4, down", { 480, 124, 300, 16 });

    // Footswitches: idle, hover, held, fading; press pads: idle, half lit, lit, hover.
    for (int i = 0; i < 4; ++i)
    {
        auto stomp = std::make_unique<StompSwitch> (24.0f);
        auto* placed = page->own (std::move (stomp), { 490 + i * 70, 160, 60, 60 });
        if (i == 1)
            placed->setState (juce::Button::buttonOver);
        if (i == 2)
            placed->setState (juce::Button::buttonDown);
        // Sets the fade half way directly, so no press has to be played out in time.
        if (i == 3)
            placed->flash = 0.5f;
    }
    page->caption ("footswitch: idle, hover, held, fading", { 480, 222, 300, 16 });
    for (int i = 0; i < 4; ++i)
    {
        auto press = std::make_unique<PressButton> (std::function<bool()> {}, 6.0f);
        // With the timer stopped, the brightness written on the next line stays until the picture
        // is taken.
        press->stopTimer();
        // Gives 0, 0.5, 1 and 0: the fourth pad is dark again, because it shows the hover state
        // alone.
        press->lit = i == 1 ? 0.5f : i == 2 ? 1.0f : 0.0f;
        auto* placed = page->own (std::move (press), { 490 + i * 70, 250, 60, 40 });
        if (i == 3)
            placed->setState (juce::Button::buttonOver);
    }
    page->caption ("press pad: idle, half, lit, hover", { 480, 292, 300, 16 });

    // The lambda captures nothing. It runs when the page paints, long after this function's local
    // variables are gone.
    page->paintArt = [] (juce::Graphics& g) {
        // Panels as the pages frame them, a well, the header band and every microphone.
        g.setColour (colours::panel);
        g.fillRect (820, 40, 440, 300);
        art::drawNine (g, art::img ("plate"), { 830, 50, 240, 120 }, 48, 22);
        art::drawNine (g, art::img ("plate"), { 1080, 50, 170, 280 }, 48, 22);
        // On this low plate the last size is held to 30 percent of the height: 0.3 * 60 = 18,
        // which is less than the 22 used on the tall plates.
        art::drawNine (g, art::img ("plate"), { 830, 180, 120, 60 }, 48, juce::jmin (0.3f * 60, 22.0f));
        art::drawNine (g, art::img ("well"), { 830, 260, 240, 40 }, 22, 7);
        art::strip (g, { 0, 500, 1280, 104 });
        for (int k = 0; k < 9; ++k)
        {
            // The second argument alternates between 0 and 1, so neighbouring microphones show
            // both variants.
            const auto& sprite = art::micSpr (k, k % 2);
            // A microphone with no image leaves a gap. Positions depend on k alone, so the others
            // do not move up, and its thumbnail is still drawn.
            if (! sprite.isNull())
                g.drawImage (sprite, juce::Rectangle<float> (20.0f + (float) k * 70.0f, 620.0f, 40.0f, 180.0f),
                             juce::RectanglePlacement::centred);
            art::micThumb (g, { 690.0f + (float) k * 62.0f, 640.0f, 56.0f, 56.0f }, k);
        }
    };
    page->caption ("panels and a well", { 830, 342, 430, 16 });
    page->caption ("header band", { 20, 480, 300, 16 });
    page->caption ("microphone sprites", { 20, 806, 620, 16 });
    page->caption ("microphone thumbnails", { 690, 700, 560, 16 });
    return page;
}

/** A page built on the page framework: knobs lit and dimmed, a lever, a combo box, buttons. */
class FrameworkPage : public vorn::ui::PageBase
{
public:
    // Adds the controls through the base class's helpers and does not paint them itself. The
    // parameters they show have to be set beforehand, which frameworkPage() does.
    explicit FrameworkPage (Context& c) : PageBase (c.processor, c.services)
    {
        setSize (kWidth, kHeight);
        // Off for the first four knobs and on again before the last two. Moving an addKnob call
        // across either of these lines changes the setting under which the knob is added.
        spriteKnobs = false;
        addKnob ("hzThresh", { 140, 160 }, 30, "arc", colours::amber, false);   // dimmed: HORIZON is off
        addKnob ("hzRelease", { 260, 160 }, 30, "arc", colours::amber, false);
        addKnob ("ampGain", { 400, 160 }, 34, "amp", juce::Colour (0xffb48cff), false);
        addKnob ("ampBass", { 520, 160 }, 34, "amp", juce::Colour (0xffb48cff), false);
        spriteKnobs = true;
        addKnob ("v2Pan", { 680, 160 }, 22, "arc", colours::teal, true);         // dimmed: the voices are off
        addKnob ("mic1Dist", { 820, 160 }, 22, "arc", colours::amber, false);    // lit: the cabinet is on
        addBatToggle ("hzOn", { 950, 130, 50, 60 }, { 975, 160 }, 1.0f, true, 0.0f, {})->setIndicatorLed (true, true, 0.0f);
        addBatToggle ("cabOn", { 1050, 130, 50, 60 }, { 1075, 160 }, 1.0f, true, 0.0f, {})->setIndicatorLed (true, true, 16.0f);
        addCombo ("oversample", { 120, 300, 180, 30 });
        addButton ("BUTTON", { 340, 300, 120, 32 }, [] {});
        addInvisible ({ 500, 300, 120, 32 }, [] {}, "An invisible button");
        addPress ({ 660, 300, 120, 40 }, [] {}, [] { return false; }, "A press pad", 6.0f);
        addToggle ("gateOn", new juce::ToggleButton ("GATE"))->setBounds (820, 300, 120, 30);
        // Run once by hand after the last control exists, since a snapshot is taken without giving
        // a timer the chance to bring lit and dimmed states up to date.
        tick();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours::bg);
        g.setColour (colours::panel);
        g.fillRoundedRectangle ({ 60.0f, 60.0f, 1160.0f, 340.0f }, 10.0f);
        drawLabel (g, "A PAGE ON THE PAGE FRAMEWORK", { 80, 70, 600, 24 }, 16.0f, colours::topLabel,
                   juce::Justification::centredLeft, true);
        const char* const labels[] = { "THRESH", "RELEASE", "GAIN", "BASS", "PAN", "DISTANCE" };
        const int xs[] = { 140, 260, 400, 520, 680, 820 };
        // Each label is 100 wide and starts 50 to the left of its x, so it is centred under the
        // knob. The list xs repeats the knob centres from the constructor and has to follow them.
        for (int i = 0; i < 6; ++i)
            drawLabel (g, labels[i], { xs[i] - 50, 210, 100, 16 }, 11.0f, colours::dim, juce::Justification::centred, true);

        // Labels drawn small grow to stay readable.
        const float saved = sLabelScale;
        // Changed for two labels only and put back right after them, so text drawn later is not
        // enlarged.
        sLabelScale = 0.5f;
        drawLabel (g, "SMALL CANVAS LABEL", { 80, 440, 300, 20 }, 9.0f, colours::text, juce::Justification::centredLeft, false);
        drawLabel (g, "a label of twenty-nine chars.", { 80, 480, 300, 20 }, 9.0f, colours::text,
                   juce::Justification::centredLeft, false);
        sLabelScale = saved;
    }
};

std::unique_ptr<juce::Component> frameworkPage (Context& context)
{
    // The page shows the dimming of switched-off effects: put the switches it reads in a known state.
    auto set = [&] (const char* id, float plain) {
        // An unknown identifier is silently skipped, so a misspelt one shows up only as a picture
        // in the wrong state.
        if (auto* p = context.processor.apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set ("hzOn", 0);
    set ("v2On", 1);
    set ("vlOn", 0);
    set ("mic1On", 1);
    set ("cabOn", 1);
    set ("ampModel", 0);
    // The page is built last because its constructor ends with a tick, which should see the
    // switches as set above.
    return std::make_unique<FrameworkPage> (context);
}

/** The practice page in one of its states, where the editor places it on the canvas (below a
    bare header band). The states are set through the practice units' published atomics. */
/** A page shown in one state of the gallery, with the parameters that state sets. */
class ParameterHolder : public juce::Component
{
protected:
    // Keeps only a reference, so the processor has to outlive the holder.
    explicit ParameterHolder (vorn::VornProcessor& p) : processor (p) {}

    // Takes a value in the parameter's own units, for instance 90 for "eqHpf" or 1 for a switch,
    // and converts it to the 0 to 1 the host call expects; convertTo0to1 also brings it to the
    // nearest legal value. The setting stays on the processor when the holder goes, unless the
    // derived class puts it back.
    void set (const char* id, float plain)
    {
        if (auto* q = processor.apvts.getParameter (id))
            q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }

    vorn::VornProcessor& processor;
};

class PracticeHolder : public ParameterHolder
{
public:
    // First brings the looper, player, metronome and tempo to rest, then changes only what the
    // state needs. Without that reset, a song or a running metronome from an earlier picture would
    // still be there. "empty" matches no branch and so shows the resting values.
    PracticeHolder (Context& c, const juce::String& state) : ParameterHolder (c.processor)
    {
        setSize (kWidth, kHeight);
        auto& lp = processor.looper;
        auto& pl = processor.player;
        // These fields are what the units publish for the page to read, so no audio has to run to
        // show a recording or a playing song.
        lp.state = vorn::dsp::Looper::empty;
        lp.position = 0.0f;
        lp.lengthSeconds = 0.0f;
        lp.undoAvailable = false;
        pl.playing = false;
        pl.positionSeconds = 0.0f;
        pl.lengthSeconds = 0.0f;
        pl.loopA = pl.loopB = -1.0f;
        processor.metronome.beat = -1;
        processor.tempoBpm = 120.0;
        set ("mtOn", 0.0f);
        set ("mtGroove", 0.0f);
        set ("ppSpeed", 100.0f);

        juce::String song;
        if (state == "recording")
        {
            lp.state = vorn::dsp::Looper::recording;
            lp.lengthSeconds = 6.4f;
        }
        else if (state == "overdub")
        {
            lp.state = vorn::dsp::Looper::overdub;
            lp.lengthSeconds = 8.0f;
            lp.position = 0.3125f;
            lp.undoAvailable = true;
        }
        else if (state == "metronome")
        {
            set ("mtOn", 1.0f);
            set ("mtGroove", 2.0f);
            processor.metronome.beat = 1;
            processor.tempoBpm = 96.5;
        }
        else if (state == "song")
        {
            pl.lengthSeconds = 245.0f;
            pl.positionSeconds = 71.0f;
            pl.loopA = 60.0f;
            pl.loopB = 92.5f;
            pl.playing = true;
            set ("ppSpeed", 75.0f);
            song = "Blue Horizon Solo";
        }
        // Built after the state is in place. The song name lives on the page and not on the
        // processor, so it is handed over separately before refresh().
        page = std::make_unique<vorn::ui::PracticePage> (c.processor, c.services);
        page->songName = song;
        // The top 104 rows stay free for the header band, the same height at which art::strip
        // draws it. The EQ, pedal board and cabinet holders use the same place.
        page->setBounds (0, 104, kWidth, 720);
        page->refresh();
        addAndMakeVisible (*page);
    }

    // The page covers only the canvas below the header, so the holder has to fill the rest.
    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::PracticePage> page;
};

/** The EQ page where the editor places it: the graphic view with a fader held, the TEN view in
    GRAPHIC mode on a factory preset, or in PARAMETRIC mode with a band held (its Q tag), the
    values edited away from the preset and the preset list open. */
class EqHolder : public ParameterHolder
{
public:
    // Works in two stages: parameters for the graphic view are set before the page exists, while
    // view, drag and menu states belong to the page and follow after it is built.
    EqHolder (Context& c, const juce::String& state) : ParameterHolder (c.processor)
    {
        setSize (kWidth, kHeight);
        // Both equalisers start from their defaults, so values left by another EQ picture cannot
        // show through.
        resetParameters (processor, { "teq", "eq" });
        if (state == "graphic")
        {
            set ("eqOn", 1.0f);
            set ("eq2", 4.0f);
            set ("eq5", -3.5f);
            set ("eq8", 2.0f);
            set ("eqHpf", 90.0f);
            set ("eqLpf", 9000.0f);
        }
        page = std::make_unique<vorn::ui::EqPage> (c.processor, c.services);
        page->setBounds (0, 104, kWidth, 720);
        if (state == "graphic")
        {
            page->setTenView (false);
            // Marks a fader as held without sending a mouse event. The index counts from 0.
            page->faderDrag = 1;
        }
        else
        {
            page->setTenView (true);
            // "ten-graphic" uses preset 1, and the parametric state starts from preset 3.
            page->applyTenFactory (state == "ten-graphic" ? 1 : 3);
        }
        // These edits have to follow applyTenFactory, which writes the equaliser's parameters and
        // would replace them. Coming afterwards, they leave the values different from the chosen
        // preset, which is what this picture shows.
        if (state == "ten-parametric")
        {
            set ("teqMode", 1.0f);
            set ("teqF5", 560.0f);
            set ("teqG5", 5.0f);
            set ("teqQ5", 2.5f);
            // Band indices count from 0 while the parameter names count from 1, so index 4 is the
            // band of teqF5, teqG5 and teqQ5.
            page->tenSelBand = 4;
            page->tenEditBand = 4;
            page->tenEditPart = 3;
            page->tenShowMenu (true);
        }
        addAndMakeVisible (*page);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::EqPage> page;
};

/** The pedal board page where the editor places it, in one of its states: the factory rig;
    every unit on with its indicators set; four capture pedals loaded; row 1 scrolled to its end;
    FX LOOP in bass mode; chain B's page. Orders, switches and indicators are set on the
    processor, the captures loaded from the test data. */
class PreFxHolder : public ParameterHolder
{
public:
    // Puts the whole board into one known arrangement first (switches, order, capture slots,
    // indicators), then applies the differences of the state. "factory" matches none of the
    // branches and shows that base.
    PreFxHolder (Context& c, const juce::String& state) : ParameterHolder (c.processor)
    {
        setSize (kWidth, kHeight);
        static const char* const switches[] = { "hzOn", "ncOn", "puOn", "quOn", "ecOn", "orOn", "cpOn", "ptOn", "mgOn", "miOn",
                                                "sgOn", "sdOn", "wmOn", "syOn", "auOn", "auPre", "mgSync", "miSync", "ecScoop",
                                                "cpDeep", "ncClassic", "ecStereo", "fxLoop", "bassOn", "keysOn" };
        for (auto* id : switches)
            set (id, 0.0f);
        set ("ampOn", 1.0f);
        // The order is a permutation of 0 to 12, each number once. The captures state uses the
        // same thirteen numbers with 8 moved to the front and 7 placed between 2 and 3.
        processor.setPedalOrder ({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
        // This order is a property of the state tree and not a parameter, so set() cannot reach
        // it. The null argument means that no undo step is recorded.
        processor.apvts.state.setProperty ("postOrder", "mg,mi,sg,sd", nullptr);
        // Empties the four pedal capture slots, which would otherwise keep the models loaded for
        // an earlier captures picture.
        for (int k = 0; k < 4; ++k)
            processor.frontSlots[(size_t) (vorn::VornProcessor::firstPedalSlot + k)].clear();
        processor.neutron[0].meter = 0.0f;
        processor.zazozuveState = false;

        if (state == "allon")
        {
            // Wrapping the identifier in a juce::String compares the text and not the pointers.
            // The three names left out keep the 0 from the loop above, so "every unit on" does not
            // also turn on the loop, the bass or the keys.
            for (auto* id : switches)
                if (juce::String (id) != "fxLoop" && juce::String (id) != "bassOn" && juce::String (id) != "keysOn")
                    set (id, 1.0f);
            processor.neutron[0].meter = 4.0f;
            processor.zazozuveState = true;
            set ("wmMode", 1.0f);
            set ("miDiv", 6.0f);
            set ("orVoice", 2.0f);
        }
        // Both states load the same pedals and the same order; they differ only in the scroll
        // position set on the page below.
        if (state == "captures" || state == "scrolled")
        {
            const auto model = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models");
            const char* const files[] = { "wavenet.nam", "A2.nam", "lstm.nam", "slimmable_wavenet.nam" };
            for (int k = 0; k < 4; ++k)
                processor.loadPedalCapture (k, model.getChildFile (files[k]));
            set ("pcap1On", 1.0f);
            processor.setPedalOrder ({ 8, 11, 12, 0, 1, 2, 7, 3, 4, 5, 6, 9, 10 });
        }
        if (state == "bassloop")
        {
            set ("bassOn", 1.0f);
            set ("fxLoop", 1.0f);
        }
        // Without a chain B the page falls back to the main processor, so it can still be built.
        // The settings above were written to the main processor, whichever chain the page shows.
        auto& chain = state == "chainb" && processor.chainB != nullptr ? *processor.chainB : processor;
        page = std::make_unique<vorn::ui::PreFxPage> (chain, c.services);
        page->setBounds (0, 104, kWidth, 720);
        // Far beyond the length of the row, it stands for "to the end", so the holder does not
        // have to know how wide the row is.
        if (state == "scrolled")
            page->row1Scroll = 1.0e6f;
        // Comes after the bounds and the scroll position, so both count in what the page works
        // out.
        page->refresh();
        addAndMakeVisible (*page);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::PreFxPage> page;
};

/** The tuner overlay where the editor places it, in tune on a steady A 440 written into the
    input ring, in the strobe or the chromatic view. */
class TunerHolder : public juce::Component
{
public:
    // Writes the input ring by hand and runs the analysis directly, so the needle's place does not
    // depend on audio or timing.
    TunerHolder (Context& c, bool chromatic) : processor (c.processor)
    {
        setSize (kWidth, kHeight);
        // The reference pitch has to equal the tone written below, or the tuner would show an
        // offset.
        if (auto* ref = processor.apvts.getParameter ("tunerRef"))
            ref->setValueNotifyingHost (ref->convertTo0to1 (440.0f));
        const int size = (int) processor.tunerRing.size();
        // Age 1 is the newest sample and goes into the last slot, the greatest age into slot 0.
        // The sine is taken at time -age / 48000, so it runs forward through the ring without a
        // jump. One period is 48000 / 440, about 109 samples.
        for (int age = 1; age <= size; ++age)
            processor.tunerRing[(size_t) (size - age)].store (
                0.3f * (float) std::sin (-2.0 * juce::MathConstants<double>::pi * 440.0 * age / 48000.0));
        // With the write position at 0, the sample written last is the one in the final slot,
        // which matches the ages used above.
        processor.tunerRingWrite.store (0);

        tuner = std::make_unique<vorn::ui::TunerPanel> (processor);
        tuner->setBounds (260, 254, 760, 300);
        tuner->setChromatic (chromatic);
        // The ring does not change between these passes, so any smoothing from one pass to the
        // next has time to settle. The rate has to be the one the tone was made for: read at
        // 44100, the same samples would be a tone of 440 * 44100 / 48000 = 404.25 Hz.
        for (int i = 0; i < 30; ++i)
            tuner->analyseNow (48000.0);
        addAndMakeVisible (*tuner);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    vorn::VornProcessor& processor;
    std::unique_ptr<vorn::ui::TunerPanel> tuner;
};

/** The input chip in each of its states, in a row as the top bar would show one, and the
    calibration prompt where the editor places it. The chips share the context's processor, so
    each stores its own input setup just before it paints. */
class InputChipHolder : public juce::Component
{
public:
    explicit InputChipHolder (Context& c)
    {
        setSize (kWidth, kHeight);
        struct State { int mode; const char* name; bool calibrated; bool open; };
        const State states[] = {
            { 0, "", false, false },                                    // AUTO, default level
            { 0, "", true, false },                                     // 12.0 dBu, calibrated by hand
            { 2, "PLAY TEST", false, false },                           // MY LEVEL
            { 1, "Focusrite Scarlett 2i2 (3rd Gen)", false, false },    // SCARLETT 2i2
            { 1, "Antelope Zen Go Synergy Core", false, false },        // a long name: small type
            { 1, "MOTU M2", false, true },                              // the setup panel open
            { 0, "", false, true },
        };
        // Seven chips of 68 at steps of 100: the first starts at 70 and the last at 670.
        int x = 70;
        for (const auto& s : states)
        {
            auto chip = std::make_unique<StateChip> (c.processor, s.mode, s.name, s.calibrated);
            chip->setToggleState (s.open, juce::dontSendNotification);
            chip->setBounds (x, 17, 68, 42);
            addAndMakeVisible (*chip);
            chips.push_back (std::move (chip));
            x += 100;
        }
        prompt.captureDbu = 18.3f;
        // Only the corner is set; the prompt keeps the size it gives itself.
        prompt.setTopLeftPosition (60, 68);
        addAndMakeVisible (prompt);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    class StateChip : public vorn::ui::InterfaceChip
    {
    public:
        StateChip (vorn::VornProcessor& p, int m, juce::String n, bool cal)
            : InterfaceChip (p), mode (m), name (std::move (n)), calibrated (cal)
        {
        }
        // Writes to the processor from within a paint call, so the chips depend on being painted
        // one after another on one thread. Once all are drawn, the processor holds the setup of
        // the chip painted last.
        void paintButton (juce::Graphics& g, bool over, bool down) override
        {
            processor.setInputSetup (mode, name, 0.0f, false);
            if (auto* cal = processor.apvts.getParameter ("inCal"))
                cal->setValueNotifyingHost (cal->convertTo0to1 (12.0f));
            // Written on every paint, for false as well as for true. The second chip sets it to
            // true, and the third would appear calibrated too if it did not write false.
            processor.apvts.state.setProperty ("calSet", calibrated, nullptr);
            InterfaceChip::paintButton (g, over, down);
        }

    private:
        int mode;
        juce::String name;
        bool calibrated;
    };

    std::vector<std::unique_ptr<StateChip>> chips;
    vorn::ui::CalPrompt prompt;
};
/** The rig browser open over the canvas under the rig bar, FACTORY and its largest group open,
    the group scrolled so that the current rig (the middle one of the group) sits in the middle.
    Three saved rigs fill the USER count; they live in a folder of the page's own while the tree
    is built, so the player's own rigs never show. */
class BrowserHolder : public juce::Component,
                      public vorn::ui::RigBar::Host
{
public:
    // The order matters throughout: the environment variable has to point at the private folder
    // before the rigs are saved and the menu reads them, and it is put back only when the tree is
    // complete.
    explicit BrowserHolder (Context& c)
    {
        setSize (kWidth, kHeight);
        // Gives an unused path and does not create anything there.
        const auto folder = juce::File::createTempFile ("vorn-gallery-rigs");
        const char* before = std::getenv ("VORN_USER_DIR");
        // The text is copied now, because a later setenv may invalidate the pointer getenv
        // returned. After this, before serves only to tell whether the variable was set.
        const juce::String saved = before != nullptr ? juce::String (before) : juce::String();
        ::setenv ("VORN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
        for (const auto* name : { "Sunday Clean", "Lead 2", "Lead 10" })
            vorn::RigStore::save (vorn::RigStore::rigsDir(), name, ".vornrig", juce::ValueTree ("VORN_RIG"), false);

        bar = std::make_unique<vorn::ui::RigBar> (c.processor, *this);
        bar->setBounds (732, 0, 396, 64);
        addAndMakeVisible (*bar);
        menu = std::make_unique<vorn::ui::PresetMenu> (bar.get());
        // Added hidden; open() below shows it.
        addChildComponent (*menu);
        // The first opening builds the tree, which the search for the largest group needs.
        menu->open (kHeight);
        // The largest group, its middle rig current.
        const auto& factory = menu->root.children[0];
        // The strict comparison keeps the first of several groups of equal size.
        size_t group = 0;
        for (size_t g = 0; g < factory.children.size(); ++g)
            if (factory.children[g].children.size() > factory.children[group].children.size())
                group = g;
        bar->identityKind = 1;
        // Dividing by 2 picks the middle entry: index 4 of 9, or index 5 of 10. The group has to
        // hold at least one rig.
        bar->identityName = factory.children[group].children[factory.children[group].children.size() / 2].label;
        // Opened again so that the menu takes up the identity just given to the bar. From here on
        // only the index group is used, not the reference into the tree, which a second opening
        // may rebuild.
        menu->open (kHeight);
        // Opens one column after the other: the entry in column 0 first, because column 1 shows
        // that entry's children.
        menu->hoverAt (0, 0);
        menu->hoverAt (1, (int) group);

        // A variable that was not set is removed again, since an empty value is not the same as
        // none.
        if (before != nullptr)
            ::setenv ("VORN_USER_DIR", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("VORN_USER_DIR");
        folder.deleteRecursively();
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    // The host functions do nothing: the bar needs a host to be built, but nobody clicks in a
    // still picture.
    void loadFactoryRig (int) override {}
    void toast (const juce::String&) override {}
    vorn::ui::NameDialog& dialog() override { return nameDialog; }
    void chooseSave (const juce::String&, const juce::File&, std::function<void (const juce::File&)>) override {}
    void chooseOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}

    vorn::ui::NameDialog nameDialog;
    std::unique_ptr<vorn::ui::RigBar> bar;
    // Holds a plain pointer to the bar, so it is declared after it and is destroyed before it.
    std::unique_ptr<vorn::ui::PresetMenu> menu;
};
/** The editor's canvas behind an overlay: a dark page with a caption, so that the overlay's
    dimming shows. */
class OverlayHolder : public juce::Component
{
public:
    OverlayHolder() { setSize (kWidth, kHeight); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours::bg);
        g.setColour (colours::topLabel);
        g.setFont (VornLookAndFeel::uiFont (18.0f, true));
        VornLookAndFeel::drawFitted (g, "CANVAS BEHIND THE OVERLAY", { 20, 8, 1240, 26 }, juce::Justification::centredLeft, 1);
        // A lighter area behind the overlay, so that the dimming can be judged on two tones.
        g.setColour (colours::panelHi);
        g.fillRect (40, 120, 1200, 300);
    }

    // Takes ownership once the overlay is fully set up. The component is already a child by then,
    // and moving the unique_ptr does not move the object, so the parent's pointer stays good.
    std::unique_ptr<juce::Component> overlay;
};

/** The A/B mixer where the window places it, chain B's polarity flipped, the chains linked. */
class MixerHolder : public ParameterHolder
{
public:
    // Sets the four mixer parameters before the mixer is built; the destructor below has to name
    // the same four.
    explicit MixerHolder (Context& c) : ParameterHolder (c.processor)
    {
        setSize (kWidth, kHeight);
        set ("bPhase", 1.0f);
        set ("dualLink", 1.0f);
        set ("aLevel", -3.0f);
        set ("bDelay", 4.5f);
        mixer = std::make_unique<vorn::ui::DualMixer> (c.processor, c.services);
        mixer->nameA = "DIVEZI DO";
        mixer->nameB = "DOZO";
        mixer->setBounds (0, 490, kWidth, 334);
        addAndMakeVisible (*mixer);
    }

    // Puts the four parameters back to their defaults, not to the values they had before, so that
    // later pictures start from a level mixer.
    ~MixerHolder() override
    {
        // The mixer goes first, so its controls do not have to follow the changes made below.
        mixer.reset();
        for (const char* id : { "bPhase", "dualLink", "aLevel", "bDelay" })
            if (auto* q = processor.apvts.getParameter (id))
                q->setValueNotifyingHost (q->getDefaultValue());
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::DualMixer> mixer;
};

/** The name dialog over the canvas: a rig name asked for, or a delete to confirm. */
std::unique_ptr<juce::Component> nameDialog (bool destructive)
{
    auto holder = std::make_unique<OverlayHolder>();
    auto dialog = std::make_unique<vorn::ui::NameDialog>();
    dialog->setBounds (0, 0, kWidth, kHeight);
    // Added hidden; the open() call that follows shows it. The two calls differ in whether text is
    // asked for and whether the action is destructive.
    holder->addChildComponent (*dialog);
    if (destructive)
        dialog->open ("DELETE RIG?", "Delete the rig \"Crunch Lead\"? It moves to the Trash.", {}, false, "DELETE", true, {});
    else
        dialog->open ("SAVE RIG AS", "Name this rig:", "Crunch Lead 2", true, "SAVE", false, {});
    // A still picture: no caret, no selection.
    dialog->nameField.setCaretVisible (false);
    // An empty range clears the selection.
    dialog->nameField.setHighlightedRegion ({});
    holder->overlay = std::move (dialog);
    return holder;
}

/** The share panel as the window opens it for a saved rig, after the code was copied. */
std::unique_ptr<juce::Component> sharePanel()
{
    // All texts are written straight into the panel's fields, including the notice, so no rig is
    // encoded and the clipboard is not touched.
    auto holder = std::make_unique<OverlayHolder>();
    auto panel = std::make_unique<vorn::ui::SharePanel>();
    panel->anchor = { 1032, 2, 62, 20 };
    panel->presetName = "Crunch Lead";
    // The CharPointer_UTF8 wrapper says how to read the bytes, because a juce::String made from a
    // plain char pointer expects ASCII.
    panel->linkText = "share.vorn.app/p/VRN1-eJztWm1v2zYQ" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    panel->codeText = "VRN1-eJztWm1v2zY" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + "  2 KB";
    panel->notice = "Code copied (2210 characters). Paste it in a message; the other player pastes it into IMPORT.";
    panel->creatorField.setText ("Ann", juce::dontSendNotification);
    panel->creatorField.setCaretVisible (false);
    panel->pasteField.setCaretVisible (false);
    panel->setBounds (0, 0, kWidth, kHeight);
    panel->hoverRow = 2;
    holder->addAndMakeVisible (*panel);
    holder->overlay = std::move (panel);
    return holder;
}

/** The input setup overlay over the whole canvas, the meter at -8 dBFS: "detected" (nothing
    stored, a Scarlett 2i2 open and marked DETECTED), "good" (a level test's result in force),
    "attention" (the modeler picked) and "neutral" (back to the default level). */
class InputSetupHolder : public juce::Component
{
public:
    // Sets the stored setup and the meter level on the processor first. The states "attention" and
    // "neutral" are then reached by working the panel itself, as a user would.
    InputSetupHolder (Context& c, const juce::String& state)
    {
        setSize (kWidth, kHeight);
        auto& processor = c.processor;
        // Only "good" gets mode 2 with a name; the other three states start from mode 0 with no
        // name stored.
        processor.setInputSetup (state == "good" ? 2 : 0, state == "good" ? "PLAY TEST" : "", 4.5f, false);
        // Converts decibels to a linear peak: 10 to the power of -8 / 20 is about 0.398. The trim
        // gain of 1 on the next line leaves that level as it is.
        processor.inputPeak.store (std::pow (10.0f, -8.0f / 20.0f));
        processor.interfaceTrimGain.store (1.0f);

        panel = std::make_unique<vorn::ui::InterfaceSetupPanel> (processor);
        panel->stopTimer();   // the meter stays where the shot put it
        panel->setBounds (getLocalBounds());
        // Replaces the question for the real device, so the picture is the same on every machine.
        // It has to be set before refresh().
        panel->deviceNameSource = [] { return juce::String ("Scarlett 2i2 USB"); };
        panel->refresh();
        if (state == "attention")
            panel->applyInterface (0);
        // Runs the button's own callback directly, so the reset takes the same path as a click but
        // without the message loop.
        if (state == "neutral")
            panel->useDefaultButton.onClick();
        // One tick by hand replaces the stopped timer and brings the meter and the texts up to
        // date with the state just set.
        panel->timerCallback();
        addAndMakeVisible (*panel);
    }

    ~InputSetupHolder() override { panel.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::InterfaceSetupPanel> panel;
};

/** The capture audition panel where the amp page places it, auditioning the fourth capture of
    the fixture folder over the rig's own capture (a real prepare on the loader thread). */
class AuditionHolder : public juce::Component
{
public:
    // Loads the rig's own capture first, then auditions another over it, and waits until the
    // loading is finished before the page is used.
    explicit AuditionHolder (Context& c)
    {
        setSize (kWidth, kHeight);
        const auto folder = juce::File (VORN_TESTDATA_DIR).getChildFile ("audition/My Captures");
        c.processor.loadAmpCapture (folder.getChildFile ("Crunch 800.nam"), true);
        // Stored before the browser is built, so that it finds the fixture folder when it looks
        // for captures.
        vorn::RigStore::setUiSetting ("userCaptureFolder", folder.getFullPathName());
        browser = std::make_unique<vorn::ui::CaptureBrowser> (c.processor, c.services);
        browser->setBounds (836, 174, 420, 520);
        addAndMakeVisible (*browser);
        browser->selectAndAudition (3);
        // The message loop has to run for the load to complete, so it is run in turns of 5 ms and
        // not simply slept through. After 10000 ms, or 2000 turns, the wait ends anyway and the
        // picture shows whatever state the browser has reached.
        for (int waited = 0; waited < 10000 && (browser->pending || browser->busy); waited += 5)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    std::unique_ptr<vorn::ui::CaptureBrowser> browser;
};

/** The rig bar in four states, one under the other with a caption: a factory rig as loaded,
    a user rig after a change, an unsaved rig, and the default rig third in a setlist of four.
    The setlist and the default live in a settings folder of the page's own for as long as the
    page lives, since the bar reads them at every paint. */
class RigBarHolder : public juce::Component,
                     public vorn::ui::RigBar::Host
{
public:
    // Points the settings at the private folder before anything is stored, then fills four bars by
    // hand. Unlike BrowserHolder, the variable stays changed until the destructor.
    explicit RigBarHolder (Context& c)
    {
        setSize (kWidth, kHeight);
        if (const char* before = std::getenv ("VORN_USER_DIR"))
            saved = juce::String (before);
        ::setenv ("VORN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
        // Each line is a kind and a name. CHUGS is the third of four, so the last bar can show its
        // place in the setlist, and it is also the default rig.
        vorn::RigStore::setUiSetting ("setlist", "1|CLEAN SPARKLE\n1|BLUES CRUNCH\n1|CHUGS\n1|TWIN CLEAN");
        vorn::RigStore::setUiSetting ("defaultRig", "CHUGS");

        struct State
        {
            const char* caption;
            int kind;
            const char* name;
            bool edited;
        };
        const State states[] = { { "FACTORY RIG", 1, "BRIGHT BITE", false },
                                 { "USER RIG, EDITED", 2, "Sunday Clean", true },
                                 { "UNSAVED RIG", 0, "", false },
                                 { "IN A SETLIST, DEFAULT", 1, "CHUGS", false } };
        for (int i = 0; i < 4; ++i)
        {
            auto bar = std::make_unique<vorn::ui::RigBar> (c.processor, *this);
            // Stopped before the fields are filled, so that no timer call can replace them with
            // the real state of the processor.
            bar->stopTimer();
            bar->kind = states[i].kind;
            bar->name = states[i].name;
            // Only kind 1, a factory rig, has an index in the factory list; user and unsaved rigs
            // get -1.
            bar->factoryIndex = states[i].kind == 1 ? vorn::rigIndexByName (states[i].name) : -1;
            bar->edited = states[i].edited;
            // Bars stand at y 60, 160, 260 and 360. A caption starts 20 lower and is 24 high, so
            // both are centred on the same line: 60 + 32 = 80 + 12 = 92.
            bar->setBounds (442, 60 + i * 100, 396, 64);
            addAndMakeVisible (*bar);
            captions.add (states[i].caption);
            bars.push_back (std::move (bar));
        }
    }

    // The bars go first, while the variable and the folder they read are still in place; only then
    // is the variable put back and the folder deleted.
    ~RigBarHolder() override
    {
        bars.clear();
        if (saved.isNotEmpty())
            ::setenv ("VORN_USER_DIR", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("VORN_USER_DIR");
        folder.deleteRecursively();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours::bg);
        g.setColour (colours::topLabel);
        g.setFont (VornLookAndFeel::uiFont (12.0f, true));
        for (int i = 0; i < captions.size(); ++i)
            VornLookAndFeel::drawFitted (g, captions[i], { 240, 80 + i * 100, 190, 24 }, juce::Justification::centredRight, 1);
    }

private:
    void loadFactoryRig (int) override {}
    void toast (const juce::String&) override {}
    vorn::ui::NameDialog& dialog() override { return nameDialog; }
    void chooseSave (const juce::String&, const juce::File&, std::function<void (const juce::File&)>) override {}
    void chooseOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}

    // Initialised before the constructor body runs, which is where the path is first needed.
    juce::File folder = juce::File::createTempFile ("vorn-gallery-rigbar");
    juce::String saved;
    vorn::ui::NameDialog nameDialog;
    juce::StringArray captions;
    // Declared after the name dialog they reach through the host, so the dialog outlives them.
    std::vector<std::unique_ptr<vorn::ui::RigBar>> bars;
};

/** The cabinet page in one of its states where the editor places it: each cab kind, the two
    veils, microphones at varied position, distance, angle and voice, and the dual stage with
    cab A or cab B edited (the latter in the DUAL CAB view). Bass cabinets come from short IRs
    written under the scratch folder; the holder puts the parameters, IRs and the amp capture's
    flags back when it goes. */
class CabHolder : public ParameterHolder
{
public:
    // Saves what it will change, brings both cabinets to a common base, applies the state and only
    // then builds the page. A new state that touches more than parameters, microphone IRs, the amp
    // slot's two flags or the analysis needs its own saving and restoring.
    CabHolder (Context& c, const juce::String& state) : ParameterHolder (c.processor)
    {
        setSize (kWidth, kHeight);
        // Normalised values in the processor's parameter order; the destructor restores them by
        // index, so the order must not change in between.
        for (auto* q : processor.getParameters())
            saved.push_back (q->getValue());
        savedIrs = processor.irPaths;
        auto& slot = processor.frontSlots[(size_t) vorn::VornProcessor::captureAmpSlot];
        savedLoaded = slot.loaded.load();
        savedDeclared = slot.fullRigDeclared.load();
        processor.cabB.readAnalysis (savedAnalysis);

        // The base for every state is the default cabinet, no user IR on cab B, cab A on, cab B
        // and bass off, and type 0. The branches mention only what differs.
        processor.loadDefaultCab (false);
        for (int m = 0; m < 2; ++m)
            if (processor.cabB.cab.hasUserIr[m].load())
                processor.clearIrB (m);
        set ("cabOn", 1);
        set ("cabBOn", 0);
        set ("bassOn", 0);
        set ("cabType", 0);

        // Chosen by the branches but applied later, because they belong to the page, which does
        // not exist yet.
        int editCab = 0, view = 0;
        if (state == "4x12")
        {
            set ("mic1Pos", 0.8f), set ("mic1Dist", 6), set ("mic1Angle", 30), set ("mic1Voice", 3);
            set ("mic2Pos", 0.2f), set ("mic2Dist", 0), set ("mic2Angle", 0), set ("mic2Voice", 5);
        }
        else if (state == "2x12-off")
        {
            set ("cabType", 1), set ("cabOn", 0);
            set ("mic1Pos", 0), set ("mic1Dist", 2), set ("mic1Voice", 1);
            set ("mic2Pos", 1), set ("mic2Dist", 12), set ("mic2Angle", 60), set ("mic2Voice", 7);
        }
        else if (state == "1x12-bypassed")
        {
            set ("cabType", 2), set ("cabAuto", 1), set ("ampModel", 3), set ("mic2On", 0);
            set ("mic1Pos", 0.5f), set ("mic1Dist", 4), set ("mic2Pos", 0.5f), set ("mic2Dist", 1);
            // Only the two flags are set and no capture is loaded; that is enough for the page to
            // treat the amp as a full rig. The destructor puts them back.
            slot.loaded = true;
            slot.fullRigDeclared = true;
        }
        else if (state == "8x10" || state == "b410")
        {
            // The name carries the cabinet size and the microphone type, since the file name is
            // all that tells these two states' IRs apart: the samples are the same.
            const auto name = state == "8x10" ? juce::String ("Gallery Bass 8x10") : juce::String ("Gallery Bass 4x10");
            processor.loadIr (0, writeIr (name + " Dynamic.wav"));
            processor.loadIr (1, writeIr (name + " Ribbon.wav"));
            set ("mic1Pos", 0.4f), set ("mic1Dist", 3), set ("mic2Pos", 0.6f), set ("mic2Dist", 8), set ("mic2Angle", 20);
            view = state == "8x10" ? 1 : 0;
        }
        else if (state == "dual-a" || state == "dual-b")
        {
            set ("cabBOn", 1), set ("cabType", 1), set ("cabBType", 2);
            set ("mic1Pos", 0.3f), set ("mic1Dist", 2), set ("cabBPos", 0.6f), set ("cabBDist", 5);
            set ("cabBm2On", 1), set ("cabBm2Pos", 0.9f), set ("cabBm2Voice", 4);
            editCab = state == "dual-b" ? 1 : 0;
            view = state == "dual-b" ? 2 : 0;
        }
        else if (state == "ir-eq" || state == "ir-eq-drag")
        {
            processor.loadIr (0, writeIr ("Gallery Room (Somebody, CC0).wav"));
            set ("mic1EqLc", 80), set ("mic1EqLow", 4), set ("mic1EqMid", -6), set ("mic1EqFreq", 2500), set ("mic1EqQ", 1.6f);
            // Mic 2's EQ is on only in the drag state, where one of its handles is taken hold of
            // below.
            set ("mic1EqHigh", 3), set ("mic1EqHc", 9000), set ("mic2EqOn", state == "ir-eq" ? 0 : 1);
            view = 1;
        }
        else if (state == "dual-bypassed" || state == "dual-b-eq" || state == "dual-b-distance")
        {
            set ("cabBOn", 1), set ("cabType", 1), set ("cabBType", 2), set ("cabBm2On", 1), set ("cabBm2Voice", 4);
            set ("cabBPos", 0.6f), set ("cabBDist", 3), set ("cabBm2Pos", 0.2f), set ("cabBm2Dist", 9);
            set ("cabBm1EqOn", 1), set ("cabBm1EqLc", 110), set ("cabBm1EqMid", 5), set ("cabBm1EqFreq", 1800);
            set ("cabBm1EqQ", 2.2f), set ("cabBm1EqHc", 7000);
            set ("cabBm2EqOn", 1), set ("cabBm2EqLow", -4), set ("cabBm2EqHigh", 4), set ("cabBm2EqHighHz", 6000);
            if (state == "dual-bypassed")
            {
                // A full-rig capture on the amp: the cabinets sit out, and the note says so over the view.
                set ("cabAuto", 1), set ("ampModel", 3);
                slot.loaded = true;
                slot.fullRigDeclared = true;
                // The measured result is written by hand, so the picture does not depend on a real
                // analysis of the two cabinets.
                vorn::dsp::DualCab::Analysis a;
                a.valid = true;
                a.levelGain = 1.1f;
                a.alignSamples = 8;
                a.correlation = 0.82f;
                a.notchDb = -3.1f;
                a.notchHz = 920.0f;
                processor.cabB.publish (a);
            }
            editCab = 1;
            view = state == "dual-bypassed" ? 2 : state == "dual-b-eq" ? 1 : 0;
        }
        else if (state == "dual-comb" || state == "dual-valid")
        {
            set ("cabBOn", 1), set ("cabType", 1), set ("cabBType", 0), set ("cabOhms", 2), set ("cabBOhms", 2), set ("cabWiring", 1);
            set ("cabBPos", 0.3f), set ("cabBAngle", 15), set ("cabBLevel", -1.5f), set ("cabBPan", 0.35f), set ("cabBAlign", 0.25f);
            vorn::dsp::DualCab::Analysis a;
            a.valid = true;
            a.levelGain = 1.25f;
            a.alignSamples = 12;
            // The two states differ only in these three figures: a weak match of 0.21 with a notch
            // of -11.4 dB, against 0.87 with -2.3 dB.
            a.correlation = state == "dual-comb" ? 0.21f : 0.87f;
            a.notchDb = state == "dual-comb" ? -11.4f : -2.3f;
            a.notchHz = state == "dual-comb" ? 1850.0f : 640.0f;
            processor.cabB.publish (a);
            editCab = 1;
            view = 2;
        }

        // Built after all parameters, IRs and the analysis are in place, so its first refresh
        // already sees them.
        page = std::make_unique<vorn::ui::CabPage> (c.processor, c.services);
        page->setBounds (0, 104, kWidth, 720);
        page->editCab = editCab;
        page->setView (view);
        page->stateStamp();
        page->refresh();
        if (state == "ir-eq")
            page->eqHover = { 0, 2 };   // the MID handle under the mouse: highlighted, with its info box
        if (state == "ir-eq-drag")
        {
            // Mic 2's LOW shelf held and pulled right and up: the grown handle with its arrows and
            // the info box with the values the drag has written so far.
            juce::Point<float> h;
            // Asks the page where the handle is, so the press lands on it even if the graph's
            // layout changes. The first index is the microphone and the second the band, both
            // counted from 0.
            page->eqHandlePos (1, 1, h);
            // A real press and drag, 30 to the right and 18 up, since y grows downwards. The
            // button is not released here, so the drag is still open when the picture is taken.
            page->eqMouseDown ({ h, 0, false, {} });
            page->eqMouseDrag ({ h + juce::Point<float> (30.0f, -18.0f), 0, false, {} });
            page->stateStamp();
        }
        addAndMakeVisible (*page);
    }

    // Undoes the constructor's changes in a fixed order: end the drag, drop the page, then restore
    // flags, analysis, IRs and parameters.
    ~CabHolder() override
    {
        // A microphone index of 0 or more means that a band is still held, as in "ir-eq-drag". The
        // release is given the last position and source of the drag, and it needs the page, so it
        // comes before the reset.
        if (page->eqDrag.mic >= 0)
            page->eqMouseUp ({ page->eqDrag.last, page->eqDrag.source, false, {} });   // the held band's gestures end
        // With the page gone, nothing on screen reacts to the restoring that follows.
        page.reset();
        auto& slot = processor.frontSlots[(size_t) vorn::VornProcessor::captureAmpSlot];
        slot.loaded = savedLoaded;
        slot.fullRigDeclared = savedDeclared;
        processor.cabB.publish (savedAnalysis);
        for (int m = 0; m < 2; ++m)
        {
            // An empty path means that no user IR was loaded in that place, so it is cleared;
            // loadIr would have no file to read.
            if (savedIrs[(size_t) m].isEmpty())
                processor.clearIr (m);
            else
                processor.loadIr (m, juce::File (savedIrs[(size_t) m]));
        }
        // Parameters come last, so one that the calls above have changed is put back as well.
        // Comparing first keeps the unchanged ones from notifying the host.
        const auto& params = processor.getParameters();
        for (int i = 0; i < params.size() && i < (int) saved.size(); ++i)
            if (params[i]->getValue() != saved[(size_t) i])
                params[i]->setValueNotifyingHost (saved[(size_t) i]);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::bg); }

private:
    /** A short decaying response under the private folder, named as the cabinet it stands for. */
    static juce::File writeIr (const juce::String& name)
    {
        // The runtime folder is used if there is one, otherwise /tmp. The files stay there and are
        // replaced the next time.
        const char* run = std::getenv ("XDG_RUNTIME_DIR");
        const auto file = juce::File (run != nullptr ? run : "/tmp").getChildFile ("gallery-irs").getChildFile (name);
        file.getParentDirectory().createDirectory();
        // A FileOutputStream on an existing file writes on from its end, so the old one has to go
        // first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the stream, which is why it is created with a bare new. When the
        // function returns, destroying the writer completes the WAV header and closes the file,
        // before the caller loads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
        juce::AudioBuffer<float> ir (1, 512);
        // Every second sample is turned over and reduced to 0.6, under a decay of 40 samples.
        // Sample 0 is 0.8, sample 1 about -0.47 and sample 40 about 0.29. All 512 samples last
        // about 10.7 ms.
        for (int i = 0; i < 512; ++i)
            ir.setSample (0, i, 0.8f * std::exp (-(float) i / 40.0f) * (i % 2 == 0 ? 1.0f : -0.6f));
        writer->writeFromAudioSampleBuffer (ir, 0, 512);
        return file;
    }

    std::unique_ptr<vorn::ui::CabPage> page;
    std::vector<float> saved;
    std::array<juce::String, 2> savedIrs;
    bool savedLoaded = false, savedDeclared = false;
    vorn::dsp::DualCab::Analysis savedAnalysis;
};

} // namespace

//==============================================================================
juce::StringArray pageNames()
{
    // The list drives writeReferences and sets the order of the contact sheet. Each name needs a
    // branch in makePage, whose result is used there without a null test, and it also becomes part
    // of the image file name.
    return { "knobs-amp", "knobs-arc", "controls", "switches-art", "page", "practice-empty", "practice-recording",
             "practice-overdub", "practice-metronome", "practice-song", "tuner-strobe", "tuner-chromatic",
             "input-chip", "browser-scrolled", "name-dialog", "name-dialog-destructive", "share-panel", "dual-mixer",
             "input-detected", "input-good", "input-attention", "input-neutral", "capture-audition", "rig-bar",
             "eq-graphic", "eq-ten-graphic", "eq-ten-parametric",
             "cab-4x12", "cab-2x12-off", "cab-1x12-bypassed", "cab-8x10", "cab-b410", "cab-dual-a", "cab-dual-b",
             "prefx-factory", "prefx-allon", "prefx-captures", "prefx-scrolled", "prefx-bassloop", "prefx-chainb",
             "cab-ir-eq", "cab-dual-comb", "cab-dual-valid",
             "cab-dual-bypassed", "cab-dual-b-eq", "cab-dual-b-distance", "cab-ir-eq-drag" };
}

// Each call builds a new component, but on the same processor. One page should therefore be gone
// before the next is made, or its destructor would change the settings the newer one relies on.
std::unique_ptr<juce::Component> makePage (const juce::String& name, Context& context)
{
    if (name == "knobs-amp")
        return knobsAmp();
    if (name == "knobs-arc")
        return knobsArc();
    if (name == "controls")
        return controls();
    if (name == "switches-art")
        return switchesAndArt();
    if (name == "page")
        return frameworkPage (context);
    // The part after the prefix is the state: "practice-recording" becomes "recording". A suffix
    // the holder does not know is not refused; it shows the holder's base state.
    if (name.startsWith ("practice-"))
        return std::make_unique<PracticeHolder> (context, name.fromFirstOccurrenceOf ("practice-", false, false));
    if (name.startsWith ("prefx-"))
        return std::make_unique<PreFxHolder> (context, name.fromFirstOccurrenceOf ("prefx-", false, false));
    if (name == "tuner-strobe" || name == "tuner-chromatic")
        return std::make_unique<TunerHolder> (context, name == "tuner-chromatic");
    if (name == "input-chip")
        return std::make_unique<InputChipHolder> (context);
    if (name == "browser-scrolled")
        return std::make_unique<BrowserHolder> (context);
    if (name == "name-dialog" || name == "name-dialog-destructive")
        return nameDialog (name == "name-dialog-destructive");
    if (name == "share-panel")
        return sharePanel();
    if (name == "dual-mixer")
        return std::make_unique<MixerHolder> (context);
    // Has to stay below the test for "input-chip", which starts with the same prefix and would
    // otherwise be built as a setup overlay with the state "chip".
    if (name.startsWith ("input-"))
        return std::make_unique<InputSetupHolder> (context, name.fromFirstOccurrenceOf ("input-", false, false));
    if (name == "capture-audition")
        return std::make_unique<AuditionHolder> (context);
    if (name == "rig-bar")
        return std::make_unique<RigBarHolder> (context);
    if (name.startsWith ("eq-"))
        return std::make_unique<EqHolder> (context, name.fromFirstOccurrenceOf ("eq-", false, false));
    if (name.startsWith ("cab-"))
        return std::make_unique<CabHolder> (context, name.fromFirstOccurrenceOf ("cab-", false, false));
    // Reached only by a name that matches no full name and no prefix.
    return nullptr;
}

// Changes one lever on a page, so that its picture should no longer match the reference. Looks
// only at direct children, in their stacking order, and returns false if none of them is a
// BatToggle.
bool flipFirstToggle (juce::Component& page)
{
    for (auto* child : page.getChildren())
        if (auto* toggle = dynamic_cast<vorn::ui::BatToggle*> (child))
        {
            toggle->setToggleState (! toggle->getToggleState(), juce::dontSendNotification);
            // Outside the travel of 0 to 1, so the lever does not keep the position it had before
            // the flip.
            toggle->position = -1.0f;
            return true;
        }
    return false;
}

// The image is the page's size times the scale. It is converted to ARGB because JUCE gives an
// opaque component an RGB image.
juce::Image snapshot (juce::Component& page, float scale)
{
    return page.createComponentSnapshot (page.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
}

// Counts the pixels that differ and, if there are some, draws a map of where they are.
Difference compare (const juce::Image& reference, const juce::Image& actual, int tolerance)
{
    Difference result;
    // Pictures of different sizes cannot be matched pixel by pixel, so all of the larger area
    // counts as different: 100 by 50 against 80 by 80 gives 6400. The map is then a plain copy of
    // the actual picture.
    if (reference.getBounds() != actual.getBounds())
    {
        result.differing = juce::jmax (reference.getWidth() * reference.getHeight(), actual.getWidth() * actual.getHeight());
        result.map = actual.createCopy();
        return result;
    }
    const juce::Image::BitmapData a (reference, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (actual, juce::Image::BitmapData::readOnly);
    // A pixel differs as soon as one channel is off by more than the tolerance. With a tolerance
    // of 4, 100 against 104 still passes and 100 against 105 does not.
    const auto differs = [&] (int x, int y)
    {
        const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
        return std::abs ((int) p.getRed() - (int) q.getRed()) > tolerance
            || std::abs ((int) p.getGreen() - (int) q.getGreen()) > tolerance
            || std::abs ((int) p.getBlue() - (int) q.getBlue()) > tolerance
            || std::abs ((int) p.getAlpha() - (int) q.getAlpha()) > tolerance;
    };
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
            result.differing += differs (x, y) ? 1 : 0;
    if (result.differing == 0)
        return result; // a map of nothing: every caller shows one only for a failing picture

    // Dimming every pixel (a trip through hue and brightness) costs many times the comparison.
    result.map = juce::Image (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    // Starts from a cleared image and writes every pixel: red where the pictures differ, otherwise
    // the reference at 30 percent brightness and fully opaque, so the red stands out.
    juce::Image::BitmapData m (result.map, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
            m.setPixelColour (x, y, differs (x, y) ? juce::Colours::red
                                                   : a.getPixelColour (x, y).withMultipliedBrightness (0.3f).withAlpha ((juce::uint8) 255));
    return result;
}

juce::Image contactSheet (const std::vector<std::pair<juce::String, juce::Image>>& pages)
{
    // Pages at half size, two across, each with its name above it.
    const int tileW = kWidth / 2, tileH = kHeight / 2, captionH = 28, gap = 16;
    // Rounds up, so five pages take three rows. An empty list gives no rows and a sheet that is
    // only a 16 high strip.
    const int columns = 2, rows = ((int) pages.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, gap + columns * (tileW + gap), gap + rows * (tileH + captionH + gap), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff050507));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (size_t i = 0; i < pages.size(); ++i)
    {
        // Fills from left to right, then down: page 3 is in column 1 of row 1. The gap comes
        // before each tile, and the one extra gap in the sheet's size closes the right and bottom
        // edges.
        const int x = gap + (int) (i % columns) * (tileW + gap), y = gap + (int) (i / columns) * (tileH + captionH + gap);
        g.setColour (colours::text);
        g.setFont (VornLookAndFeel::uiFont (16.0f, true));
        VornLookAndFeel::drawFitted (g, pages[i].first, { x, y, tileW, captionH - 4 }, juce::Justification::centredLeft, 1);
        // The picture is stretched to the tile, so a page drawn at another scale would also fit,
        // as long as its proportions are the same.
        g.drawImage (pages[i].second, juce::Rectangle<float> ((float) x, (float) (y + captionH), (float) tileW, (float) tileH));
    }
    return sheet;
}

juce::String referenceName (const juce::String& page, int scale)
{
    return page + "@" + juce::String (scale) + "x.png";
}

//==============================================================================
Scope::Scope()
{
    // Components with no look of their own use the default one, so it has to be in place before
    // the pages are built.
    juce::LookAndFeel::setDefaultLookAndFeel (&shared.get());
    // The clock stands at a fixed value and moves only when UiClock::step is called, so animations
    // look the same in each run.
    vorn::ui::UiClock::stopAt (1000.0);
}

Scope::~Scope()
{
    vorn::ui::UiClock::release();
    // The default is given back only if it is still this one, so a look that somebody else has set
    // since then is left alone. A null pointer returns JUCE to its built-in look. This happens
    // before the shared look is released.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &shared.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Goes on after a failed write and reports at the end whether all of them succeeded.
bool writeReferences (const juce::File& folder, Context& context)
{
    folder.createDirectory();
    std::vector<std::pair<juce::String, juce::Image>> sheet;
    bool ok = true;
    for (const auto& name : pageNames())
    {
        // Lives for one turn of the loop: both scales are taken from the same component, and its
        // destructor runs before the next page is built on the shared processor.
        auto page = makePage (name, context);
        for (int scale : { 1, 2 })
        {
            const auto image = snapshot (*page, (float) scale);
            // The write stands before "&& ok" on purpose. The other way round, the first failure
            // would stop all later files from being written.
            ok = writeReference (folder.getChildFile (referenceName (name, scale)), image) && ok;
            // The sheet halves its pictures, so the single-size ones are enough. Copying a
            // juce::Image shares its pixels and costs little.
            if (scale == 1)
                sheet.emplace_back (name, image);
        }
    }
    return writeReference (folder.getChildFile ("contact-sheet.png"), contactSheet (sheet)) && ok;
}

// Reduces each colour channel to 64 evenly spaced levels for storing. A stored pixel is at most 2
// away from the original, so a comparison between a stored and a fresh picture needs a tolerance
// of at least 2.
juce::Image storedForm (const juce::Image& image)
{
    // convertedToFormat may return an image that shares its pixels with the argument when the
    // format already fits. The explicit copy keeps the caller's picture unchanged.
    auto stored = image.convertedToFormat (juce::Image::ARGB).createCopy();
    // 100 becomes 100 * 63 / 255 = 24.7, rounded to 25, and back 25 * 255 / 63 = 101.2, stored as
    // 101. The ends 0 and 255 stay as they are, and a value already stored maps to itself.
    const auto level = [] (juce::uint8 v) {
        return (juce::uint8) juce::roundToInt (juce::roundToInt ((double) v * 63.0 / 255.0) * 255.0 / 63.0);
    };
    juce::Image::BitmapData data (stored, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < stored.getHeight(); ++y)
        for (int x = 0; x < stored.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            data.setPixelColour (x, y, juce::Colour (level (c.getRed()), level (c.getGreen()), level (c.getBlue()), c.getAlpha()));
        }
    return stored;
}

// Leaves a file alone when its picture still matches within compare's default tolerance, so a new
// run rewrites only what has changed. Returns false if the file cannot be opened or written.
bool writeReference (const juce::File& file, const juce::Image& image)
{
    // A missing or unreadable file gives an invalid image, which counts as changed and leads to a
    // write.
    const auto old = juce::ImageFileFormat::loadFrom (file);
    if (old.isValid() && compare (old.convertedToFormat (juce::Image::ARGB), image.convertedToFormat (juce::Image::ARGB)).differing == 0)
        return true;
    // As with the IR files, an output stream would append to the existing file, so that file is
    // removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (storedForm (image), out);
}

} // namespace gallery
