/*
 * Turns parameter values into display text and keeps slider pop-ups beside the control they
 * report. The page passes its child changes to childrenChanged, which finds the slider showing a
 * new bubble, records the pair in owners and starts listening to that bubble. Later moves and
 * resizes come back through componentMovedOrResized to reposition, which asks faceOf for the
 * anchor and place for the bounds, then applies them under the placing flag. The text half is
 * static and shares no state with this: install simply hooks text into a slider.
 */
#include "ValuePopups.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
    // A continuous range gets the decimals that still mean something for its span: hundredths
    // of a 0..1 or -1..1 knob, tenths of a 0..10 amp knob, whole Hz and ms above that.
    int decimalsForSpan (double span)
    {
        // A 0..1 range spans 1 and gets two decimals, -20..20 spans 40 and gets one, 20..20000
        // gets none.
        if (span <= 2.0)
            return 2;
        if (span <= 50.0)
            return 1;
        return 0;
    }

    // juce::String with no decimals would fall back to the shortest form ("375.4").
    juce::String fixed (double value, int decimals)
    {
        // llround takes halves away from zero, so 375.4 reads "375" and 2.5 reads "3".
        return decimals > 0 ? juce::String (value, decimals) : juce::String ((juce::int64) std::llround (value));
    }

    // A rounded value of zero reads "0.0", not "-0.0".
    juce::String withoutNegativeZero (const juce::String& number)
    {
        // "-0.0" holds just zeros and a dot after its sign and loses it; "-0.5" keeps it because
        // of the 5.
        if (number.startsWithChar ('-') && number.substring (1).containsOnly ("0."))
            return number.substring (1);
        return number;
    }

    // Between the face and the drawn body of a pop-up.
    constexpr int kGap = 6;
} // namespace

ValuePopups::~ValuePopups()
{
    // A bubble may outlive this object, and would otherwise call a destroyed listener. The keys
    // are still alive here because componentBeingDeleted erases the dead ones.
    for (auto& entry : owners)
        entry.first->removeComponentListener (this);
}

juce::String ValuePopups::text (const juce::RangedAudioParameter& parameter, double plainValue)
{
    const bool named = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
                       || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    if (named)
        return parameter.getText (parameter.convertTo0to1 ((float) plainValue), 0);

    juce::String number;
    const auto* decimal = dynamic_cast<const juce::AudioParameterFloat*> (&parameter);
    // An interval of zero means a continuous range; a stepped parameter's own text already matches
    // its step.
    if (decimal != nullptr && decimal->range.interval == 0.0f)
        number = fixed (plainValue, decimalsForSpan ((double) decimal->range.end - decimal->range.start));
    else
        number = parameter.getText (parameter.convertTo0to1 ((float) plainValue), 0);
    number = withoutNegativeZero (number);

    const auto unit = parameter.getLabel();
    // The parameter's own text may already end in its unit, which must not appear twice.
    if (unit.isEmpty() || number.endsWith (unit))
        return number;
    return number + (unit == juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")) ? "" : " ") + unit;
}

void ValuePopups::install (juce::Slider& slider, const juce::RangedAudioParameter& parameter)
{
    // The lambda keeps a reference, so the parameter must live as long as the slider can ask for
    // text.
    slider.textFromValueFunction = [&parameter] (double value) { return text (parameter, value); };
    slider.updateText();
}

juce::Rectangle<int> ValuePopups::faceOf (const juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    if (! (props.contains ("cOffX") && props.contains ("cOffY") && props.contains ("skirt")))
        return slider.getBounds();
    // The offsets count from the slider's top left corner: a slider at (100, 50) with offsets 30,
    // 30 and skirt 20 gives the square (110, 60, 40, 40).
    const auto centre = slider.getPosition().toFloat()
                        + juce::Point<float> ((float) (double) props["cOffX"], (float) (double) props["cOffY"]);
    const auto radius = (float) (double) props["skirt"];
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre).getSmallestIntegerContainer();
}

juce::Rectangle<int> ValuePopups::place (juce::Point<int> size, int margin, juce::Rectangle<int> face,
                                         juce::Rectangle<int> area)
{
    // Only the body is placed, and the margin is added back at the end. An 80 x 60 pop-up with
    // margin 15 has a 50 x 30 body; over a face at (100, 100, 40, 40) the body lands at (95, 64)
    // and the component at (80, 49).
    const int bodyW = size.x - 2 * margin, bodyH = size.y - 2 * margin;
    auto body = juce::Rectangle<int> (bodyW, bodyH).withCentre (face.getCentre());
    body.setY (face.getY() - kGap - bodyH);
    if (body.getY() < area.getY())
        body.setY (face.getBottom() + kGap);
    // The inner jmax keeps the limits in order when the body is wider than the area; it then sits
    // at the left edge.
    body.setX (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bodyW), body.getX()));
    body.setY (juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bodyH), body.getY()));
    return body.expanded (margin);
}

void ValuePopups::childrenChanged (juce::Component& page)
{
    for (auto* child : page.getChildren())
    {
        // This runs on every child change, so bubbles already recorded are skipped rather than
        // listened to twice.
        if (dynamic_cast<juce::BubbleComponent*> (child) == nullptr || owners.count (child) != 0)
            continue;
        // The slider that shows this pop-up: pop-ups belong to the knobs and faders of the page.
        std::function<juce::Slider* (juce::Component&)> ownerIn = [&] (juce::Component& c) -> juce::Slider* {
            for (auto* inner : c.getChildren())
            {
                // Sliders may be nested in panels, so the search goes down the whole tree and
                // matches on the pop-up each slider currently shows.
                if (auto* slider = dynamic_cast<juce::Slider*> (inner))
                    if (slider->getCurrentPopupDisplay() == child)
                        return slider;
                if (auto* found = ownerIn (*inner))
                    return found;
            }
            return nullptr;
        };
        if (auto* owner = ownerIn (page))
        {
            owners[child] = owner;
            child->addComponentListener (this);
            reposition (*child, *owner);
        }
    }
}

void ValuePopups::reposition (juce::Component& bubble, const juce::Slider& owner)
{
    auto* page = bubble.getParentComponent();
    // A bubble no wider than its two margins (30) has no body yet; the resize that gives it one
    // calls back here.
    if (page == nullptr || placing || bubble.getWidth() <= 2 * kBubbleMargin)
        return;
    auto face = faceOf (owner);
    // faceOf answers in the coordinates of the slider's parent, while the bubble is placed in
    // those of the page.
    if (auto* holder = owner.getParentComponent(); holder != nullptr && holder != page)
        face = page->getLocalArea (holder, face);
    const auto bounds = place ({ bubble.getWidth(), bubble.getHeight() }, kBubbleMargin, face, page->getLocalBounds());
    if (bounds == bubble.getBounds())
        return;
    // setBounds calls componentMovedOrResized before it returns; the flag stops that call from
    // placing the bubble again.
    const juce::ScopedValueSetter<bool> guard (placing, true);
    bubble.setBounds (bounds);
}

void ValuePopups::componentMovedOrResized (juce::Component& bubble, bool, bool)
{
    const auto entry = owners.find (&bubble);
    if (entry != owners.end() && entry->second != nullptr)
        reposition (bubble, *entry->second);
}

void ValuePopups::componentBeingDeleted (juce::Component& bubble)
{
    bubble.removeComponentListener (this);
    owners.erase (&bubble);
}

} // namespace vorn::ui
