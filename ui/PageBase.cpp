/*
 * Builds a page's controls, binds them to the processor's parameters and keeps their look in step
 * with it. The add functions create a control and pass it to `adopt`, which gives the page
 * ownership; the parameter ID is left in a property, from which the first tick that updates
 * dimming finds the switches of each knob. Every tick then dims knobs if the page is shown, and
 * refreshes and repaints it when its state stamp has changed. Parameter reads go through caches of
 * raw value pointers, and edits of linked controls are reported to the processor through
 * `linkEdit`.
 */
#include "PageBase.h"

#include "VornLookAndFeel.h"

#include <cstdlib>

namespace vorn::ui
{

namespace
{
// A 294-degree sweep from about 213 degrees; 220 pixels of drag cover the whole range.
constexpr float kRotaryStart = 3.71758556f;
// The end lies past a full turn, at about 507 degrees (213 + 294), so that the angle grows
// steadily from start to end.
constexpr float kRotaryEnd = 8.84878540f;
constexpr double kDragSensitivity = 220.0;
constexpr int kPopupHoverMs = 1200;

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}
} // namespace

//==============================================================================
void PageBase::ClickArea::mouseUp (const juce::MouseEvent& e)
{
    if (onClick != nullptr && ! e.mouseWasDraggedSinceMouseDown())
        onClick (*this);
}

//==============================================================================
PageBase::PageBase (VornProcessor& processorToEdit, EditorServices& editorServices)
    : processor (processorToEdit), services (editorServices)
{
}

// Members are destroyed in reverse order of declaration: the attachments, declared after
// `controls`, go first, while the controls they listen to still exist. Keep that order in the
// class.
PageBase::~PageBase() = default;

// Only the exact text "1" turns this on. The result is a reference to the one shared flag, so a
// caller can also change it; while it is true, updateDimming leaves the "unlit" properties as they
// stand.
bool& PageBase::legacyGlow()
{
    static bool legacy = [] {
        const char* value = std::getenv ("VORN_LEGACY_GLOW");
        return juce::String (value != nullptr ? value : "0") == "1";
    }();
    return legacy;
}

// The IDs that break the naming pattern come first. Otherwise the switch is the ID's leading run
// of characters up to the first capital, plus "On": "aLevel" gives "aOn". Digits have no case and
// count as part of the run, so "mic1Level" would give "mic1On". An ID without a capital, or one
// that starts with a capital, has no switch.
juce::String PageBase::ownSwitchFor (const juce::String& id)
{
    if (id == "slShimmer")
        return "slShimOn";
    if (id == "orShim")
        return "orShimOn";
    if (id.startsWith ("bx"))
        return "bassOn";
    if (id.startsWith ("qbEq"))
        return "qbEqOn";   // the bass head's graphic EQ faders go dark with its switch
    int lower = 0;
    for (auto p = id.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::toLowerCase (c) != c)
            break;
        ++lower;
    }
    if (lower >= 1 && lower < id.length())
        return id.substring (0, lower) + "On";
    return {};
}

// The two shimmer IDs are listed here because their own switch is a special one, which leaves the
// effect's general switch as the second condition. The length checks come before the indexing and
// also demand at least one character after "v" and its digit.
juce::String PageBase::masterSwitchFor (const juce::String& id)
{
    if (id == "slShimmer")
        return "slOn";
    if (id == "orShim")
        return "orOn";
    if (id.length() >= 3 && id[0] == 'v' && isDigit (id[1]))
        return "vlOn";
    if (id.length() >= 4 && id.startsWith ("mic") && isDigit (id[3]))
        return "cabOn";
    return {};
}

bool PageBase::cabinetSmartBypassed() const
{
    // With the cabinet switched off the answer is false, since the switch itself already dims the
    // knobs. Model 3 is the fourth choice, counting from 0. A capture counts when it is declared a
    // full rig, or when it was guessed to be one and the answer is 1.
    if (getParam ("cabOn") <= 0.5f || (int) getParam ("ampModel") != 3)
        return false;
    const auto facts = processor.ampCaptureFullRig();
    return facts.hasCapture && (facts.declared || (facts.guessed && facts.answer == 1));
}

bool PageBase::lookUpSwitches (DimmedKnob& entry, const juce::String& id) const
{
    const auto own = ownSwitchFor (id);
    // A switch is not dimmed by itself: "cabOn" yields "cabOn" as its own switch and is turned
    // away here.
    if (own.isEmpty() || own == id)
        return false;
    const auto master = masterSwitchFor (id);
    entry.own = processor.apvts.getRawParameterValue (own);
    entry.master = master.isNotEmpty() ? processor.apvts.getRawParameterValue (master) : nullptr;
    entry.cabinet = master == "cabOn";
    return true;
}

void PageBase::childrenChanged()
{
    valuePopups.childrenChanged (*this);
}

// `lastStamp` starts at -1, so a page with the default stamp of 0 refreshes on its first tick and
// not again. A page whose first stamp is -1 would miss that first refresh.
void PageBase::tick (bool shown)
{
    if (shown)
        updateDimming();
    else
        dimmingDue = true;

    const auto stamp = stateStamp();
    if (stamp != lastStamp)
    {
        lastStamp = stamp;
        refresh();
        repaint();
    }
}

void PageBase::visibilityChanged()
{
    if (dimmingDue && isVisible())
        updateDimming();
}

void PageBase::updateDimming()
{
    static const juce::Identifier pidKey ("pid"), unlitKey ("unlit");
    dimmingDue = false;

    // Resumes where the last scan stopped, so each control is examined once. The entries keep
    // plain pointers to the knobs, so a control must not be removed from `controls` while the page
    // lives, and its "pid" must be set before it is scanned. Controls that are not sliders are
    // passed over.
    for (; controlsScanned < controls.size(); ++controlsScanned)
        if (auto* knob = dynamic_cast<juce::Slider*> (controls[controlsScanned]))
            if (DimmedKnob entry { knob }; lookUpSwitches (entry, knob->getProperties()[pidKey].toString()))
                dimmedKnobs.push_back (entry);

    if (! legacyGlow())
    {
        // The cabinet's smart bypass asks the capture slot: once per tick, and only when needed.
        int cabinetBypassed = -1;
        for (auto& entry : dimmedKnobs)
        {
            // A missing switch counts as on; either switch below 0.5 is enough to dim the knob.
            const auto isOff = [] (const std::atomic<float>* value) { return value != nullptr && value->load() < 0.5f; };
            bool unlit = isOff (entry.own) || isOff (entry.master);
            if (! unlit && entry.cabinet)
            {
                if (cabinetBypassed < 0)
                    cabinetBypassed = cabinetSmartBypassed() ? 1 : 0;
                unlit = cabinetBypassed == 1;
            }
            auto& properties = entry.knob->getProperties();
            // An absent property reads as lit, so a knob is written to and repainted only when its
            // state really flips, not on every tick.
            if ((bool) properties.getWithDefault (unlitKey, false) != unlit)
            {
                properties.set (unlitKey, unlit);
                entry.knob->repaint();
            }
        }
    }
}

// A null result is cached too, so an unknown ID is looked up once and stays unknown for the life
// of the page.
std::atomic<float>* PageBase::rawValueOf (const juce::String& id) const
{
    auto found = rawValues.find (id);
    if (found == rawValues.end())
        found = rawValues.emplace (id, processor.apvts.getRawParameterValue (id)).first;
    return found->second;
}

float PageBase::getParam (const juce::String& id) const
{
    const auto* value = rawValueOf (id);
    return value != nullptr ? value->load() : 0.0f;
}

// The address finds the entry and the stored text confirms it. If a buffer at the same address
// later holds another ID, the comparison fails and the entry is looked up afresh. A null pointer
// reads as 0.
float PageBase::getParam (const char* id) const
{
    if (id == nullptr)
        return 0.0f;
    auto& entry = rawValuesByAddress[id];
    if (entry.id != id)   // first asked, or the address now holds another text
    {
        entry.id = id;
        entry.value = rawValueOf (juce::String::fromUTF8 (id));
    }
    return entry.value != nullptr ? entry.value->load() : 0.0f;
}

// Nulls are kept in place, so element i belongs to ids[i]. `count` matters on the first call
// alone; a later call with the same table and another count gets the first result. The returned
// reference survives later insertions, because an unordered_map does not move its elements.
const std::vector<std::atomic<float>*>& PageBase::rawValuesOf (const char* const* ids, size_t count) const
{
    auto found = rawTables.find (ids);
    if (found == rawTables.end())
    {
        std::vector<std::atomic<float>*> values;
        for (size_t i = 0; i < count; ++i)
            values.push_back (processor.apvts.getRawParameterValue (ids[i]));
        found = rawTables.emplace (ids, std::move (values)).first;
    }
    return found->second;
}

// `value` is in the parameter's plain units and is normalised here for the host. The link is told
// last, when the parameter already holds the new value. A slider attached to the parameter will
// move as well, but its hook stays silent because no drag is in progress.
void PageBase::setParam (const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    processor.linkEdit (id, 1, false);
}

// The second argument of `linkEdit` marks the phase: 0 at drag start, 1 for a change, 2 at drag
// end. The shared flag outlives this function because the three callbacks own it together.
// Assigning one of these callbacks on the slider later would replace its part of the mirroring.
void PageBase::hookLink (juce::Slider& slider, const juce::String& id)
{
    if (! (VornProcessor::isPedalLinkId (id) || id == "aLevel" || id == "bLevel" || VornProcessor::isAmpLinkId (id)))
        return;

    // Only what happens between drag start and drag end is mirrored: JUCE brackets drags,
    // double-click resets and wheel steps so; the attachment following the parameter is not.
    auto dragging = std::make_shared<bool> (false);
    slider.onDragStart = [this, id, dragging] {
        *dragging = true;
        processor.linkEdit (id, 0, false);
    };
    slider.onValueChange = [this, id, dragging] {
        if (*dragging)
            processor.linkEdit (id, 1, false);
    };
    slider.onDragEnd = [this, id, dragging] {
        processor.linkEdit (id, 2, false);
        *dragging = false;
    };
}

// Takes ownership of `control`, which must come from `new` and must not be deleted elsewhere. It
// is made visible first because addChildComponent leaves visibility as it is.
void PageBase::adopt (juce::Component* control)
{
    controls.add (control);
    control->setVisible (true);
    addChildComponent (control);
}

void PageBase::setUpKnob (juce::Slider& knob, const juce::String& id)
{
    adopt (&knob);
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.apvts, id, knob));
    knob.getProperties().set ("pid", id);
    hookLink (knob, id);
    if (auto* parameter = processor.apvts.getParameter (id))
    {
        // The attachment has given the slider the parameter's own range, so the default is
        // converted from 0..1 to plain units. An Alt-click resets the knob as a double-click does.
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
        knob.setTooltip (parameter->getName (40));
        ValuePopups::install (knob, *parameter);
    }
}

namespace
{
juce::Slider* makeKnob (juce::Component& page)
{
    auto* knob = new juce::Slider();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob->setRotaryParameters (kRotaryStart, kRotaryEnd, true);
    knob->setMouseDragSensitivity ((int) kDragSensitivity);
    knob->setVelocityBasedMode (false);
    // The page is the pop-up's parent, so showing one changes the page's children and reaches
    // `childrenChanged`, where the pop-up is placed.
    knob->setPopupDisplayEnabled (true, true, &page, kPopupHoverMs);
    return knob;
}
} // namespace

juce::Slider* PageBase::addKnob (const juce::String& id, juce::Point<float> centre, float size, const juce::String& style,
                                 juce::Colour accent, bool bipolar)
{
    auto* knob = makeKnob (*this);
    auto& props = knob->getProperties();
    props.set ("style", style);
    props.set ("accent", juce::String::toHexString ((juce::int64) accent.getARGB()));
    props.set ("bipolar", bipolar);
    props.set ("sprite", spriteKnobs);

    // G is half the side of the knob's square, which is larger than the knob itself. For size 26
    // it is 28.08 in the "amp" style and 36 in others, but with sprites at least 1.72 x 26 =
    // 44.72.
    float G = style == "amp" ? size * 1.08f : size + 10.0f;
    if (spriteKnobs)
        G = juce::jmax (size * 1.72f, G);
    const int x = juce::roundToInt (centre.x - G), y = juce::roundToInt (centre.y - G), side = juce::roundToInt (2.0f * G);
    knob->setBounds (x, y, side, side);
    // Bounds are whole numbers, so the exact centre is kept as an offset from the corner. With
    // centre x 358.9 and G 44.72 the left edge rounds to 314 and the offset is 44.9.
    props.set ("cOffX", (double) (centre.x - (float) x));
    props.set ("cOffY", (double) (centre.y - (float) y));
    props.set ("skirt", (double) size);

    setUpKnob (*knob, id);
    return knob;
}

juce::Slider* PageBase::addSmallKnob (const juce::String& id, juce::Rectangle<int> bounds, bool bipolar)
{
    auto* knob = makeKnob (*this);
    knob->getProperties().set ("bipolar", bipolar);
    knob->setBounds (bounds);
    setUpKnob (*knob, id);
    return knob;
}

juce::Button* PageBase::addToggle (const juce::String& id, juce::Button* button)
{
    jassert (button != nullptr);
    button->setClickingTogglesState (true);
    button->getProperties().set ("pid", id);
    adopt (button);
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (processor.apvts, id, *button));
    // Set after the attachment has brought the button to the parameter's state, so that first
    // update is not mirrored as an edit. For a pedal ID this replaces any onClick the caller had
    // set.
    if (VornProcessor::isPedalLinkId (id))
        button->onClick = [this, id] { processor.linkEdit (id, 1, false); };
    return button;
}

juce::ComboBox* PageBase::addCombo (const juce::String& id, juce::Rectangle<int> bounds, juce::ComboBox* box)
{
    if (box == nullptr)
        box = new juce::ComboBox (juce::String());
    // The items must be there before the attachment is made, or it would have nothing to select.
    // IDs start at 1 because JUCE uses 0 for "nothing selected": choice 0 becomes item 1.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id)))
        box->addItemList (choice->choices, 1);
    box->setBounds (bounds);
    box->getProperties().set ("comboPid", id);
    adopt (box);
    comboAttachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (processor.apvts, id, *box));
    return box;
}

juce::TextButton* PageBase::addButton (const juce::String& text, juce::Rectangle<int> bounds, std::function<void()> onClick)
{
    auto* button = new juce::TextButton (text);
    button->setBounds (bounds);
    button->onClick = std::move (onClick);
    adopt (button);
    return button;
}

juce::Button* PageBase::addInvisible (juce::Rectangle<int> bounds, std::function<void()> onClick, const juce::String& tooltip)
{
    auto* button = addButton ({}, bounds, std::move (onClick));
    // This is just a mark in the properties. The component stays visible to JUCE, since a hidden
    // one would get no clicks.
    button->getProperties().set ("invisible", true);
    button->setTooltip (tooltip);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return button;
}

BatToggle* PageBase::addBatToggle (const juce::String& id, juce::Rectangle<int> bounds, juce::Point<float> lever, float size,
                                   bool upValue, float, const juce::String& tooltip)
{
    auto* toggle = new BatToggle (lever, size, upValue);
    toggle->setClickingTogglesState (true);
    toggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    toggle->getProperties().set ("invisible", true);
    toggle->setOpaque (false);
    toggle->getProperties().set ("pid", id);
    toggle->setBounds (bounds);
    if (tooltip.isNotEmpty())
        toggle->setTooltip (tooltip);
    else if (auto* parameter = processor.apvts.getParameter (id))
        toggle->setTooltip (parameter->getName (40));
    addToggle (id, toggle);
    return toggle;
}

// No attachment is made: a press does what `onPress` does, and `pid` alone binds nothing.
PressButton* PageBase::addPress (juce::Rectangle<int> bounds, std::function<void()> onPress, std::function<bool()> isLit,
                                 const juce::String& tooltip, float corner, const juce::String& pid)
{
    auto* press = new PressButton (std::move (isLit), corner);
    press->setBounds (bounds);
    press->onClick = std::move (onPress);
    press->setTooltip (tooltip);
    if (pid.isNotEmpty())
        press->getProperties().set ("pid", pid);
    adopt (press);
    return press;
}

PageBase::ClickArea* PageBase::addClickArea (juce::Rectangle<int> bounds, std::function<void (juce::Component&)> onClick,
                                             const juce::String& tooltip)
{
    auto* area = new ClickArea (std::move (onClick));
    area->setTooltip (tooltip);
    area->setBounds (bounds);
    area->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    area->setInterceptsMouseClicks (true, false);
    adopt (area);
    return area;
}

juce::Point<float> PageBase::logical (const juce::MouseEvent& e) const
{
    // The page's own coordinates are design units; the editor scales it with a transform.
    return getLocalPoint (e.eventComponent, e.position);
}

void PageBase::drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float size,
                          juce::Colour colour, juce::Justification justification, bool bold)
{
    const float s = sLabelScale;
    const int length = text.length();
    // The lower bound keeps 11 / s from growing without limit; longer texts and near full-size
    // drawing take the plain path below.
    if (s > 0.05f && s < 0.95f && length >= 1 && length <= 28)
    {
        // Drawn small, a short label grows to at least 11 screen pixels over a dark backing.
        const float F = juce::jmax (11.0f / s, size);
        const float H = juce::jmax (1.3f * F, (float) area.getHeight());
        const float W = juce::jmin (1.6f, F / size) * (float) area.getWidth();
        float x = (float) area.getX() + ((float) area.getWidth() - W) / 2.0f;
        // Flag 1 is left and 2 is right justification: the label grows away from the edge it is
        // aligned to, and otherwise equally to both sides.
        if ((justification.getFlags() & 1) != 0)
            x = (float) area.getX();
        else if ((justification.getFlags() & 2) != 0)
            x = (float) area.getRight() - W;
        // Grown beside the page's edge, the label and its backing move inward: the page ends
        // there, and in the dual view its neighbour starts there, so the edge would cut it.
        constexpr float pageWidth = 1280.0f;
        // With F = 22 and W = 160, x stays between 4.4 and 1115.6, which leaves room for the
        // backing's margin of 0.2 F. The inner jmax keeps the upper limit from falling below the
        // lower one when the label is wider than the page.
        x = juce::jlimit (0.2f * F, juce::jmax (0.2f * F, pageWidth - W - 0.2f * F), x);
        const float y = (float) area.getY() + ((float) area.getHeight() - H) / 2.0f;

        // The backing takes its opacity from the text colour, so a faded label does not sit on a
        // strong dark box.
        g.setColour (juce::Colours::black.withAlpha (colour.getFloatAlpha() * 0.6f));
        g.fillRoundedRectangle (x - 0.2f * F, y, juce::jmax (W + 0.4f * F, 0.0f), juce::jmax (H, 0.0f), 0.28f * F);
        g.setColour (colour.brighter (0.35f));
        g.setFont (VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (F, bold), text));
        VornLookAndFeel::drawFitted (g, text, { juce::roundToInt (x), (int) y, (int) W, (int) H }, justification, 1);
        return;
    }
    g.setColour (colour);
    // A capture's folder, category or gear may be named in Chinese or Japanese.
    g.setFont (VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (size, bold), text));
    VornLookAndFeel::drawFitted (g, text, area, justification, 1);
}

} // namespace vorn::ui
