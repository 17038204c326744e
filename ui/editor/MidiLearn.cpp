/*
 * Turns a right-click on a control into a menu that edits the processor's controller map. A press
 * goes through `targetFor` to find the parameter, `menuFor` to build the menu and `presentMenu` to
 * show it; the answer comes back later to `handleResult`. The map holds one parameter code per
 * controller number, with a negative code for a free entry, and the audio thread may change
 * entries at any moment, so each is read or written atomically.
 */
#include "MidiLearn.h"

namespace vorn::ui
{

namespace
{
    // Parameter codes from here on name chain B's parameters (the processor's own convention).
    constexpr int kChainBCodeBase = 10000;

    // Shared by the menu label and the map listing, so a chain B parameter is named the same way
    // in both.
    const juce::String& chainBPrefix()
    {
        static const juce::String prefix ("B: ");
        return prefix;
    }
}

// The pages are kept by reference, so the array must outlive this object, and pages added to it
// later are recognised too.
MidiLearn::MidiLearn (juce::Component& windowToWatch, VornProcessor& mainProcessor, juce::Component& canvasRoot,
                      const juce::OwnedArray<PageBase>& chainBPages, EditorServices& editorServices)
    : window (&windowToWatch), processor (mainProcessor), canvas (canvasRoot), pagesB (chainBPages),
      services (editorServices)
{
    presentMenu = [] (const juce::PopupMenu& menu, juce::Rectangle<int> area, std::function<void (int)> onResult)
    {
        // `showMenuAsync` is not const, so the menu is shown from a local copy.
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area), std::move (onResult));
    };
    showMessage = [] (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text, {}, nullptr);
    };
}

MidiLearn::~MidiLearn() = default;

void MidiLearn::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const auto target = targetFor (e.eventComponent);
    if (! target)
        return;

    // A rectangle of zero size at the pointer makes the menu open right there.
    const auto at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    presentMenu (menuFor (*target), { at.x, at.y, 0, 0 }, [safe = window, this, t = *target] (int result)
    {
        // The menu may close after the window has gone: then there is nobody to act for.
        if (safe != nullptr)
            handleResult (result, t);
    });
}

std::optional<MidiLearn::Target> MidiLearn::targetFor (juce::Component* pressed) const
{
    juce::String id;
    bool chainB = false;
    // The walk goes on after the first "pid" is found, because the chain B page that decides the
    // chain sits further up. The innermost "pid" wins, since `id` is set only while empty.
    for (auto* c = pressed; c != nullptr && c != &canvas; c = c->getParentComponent())
    {
        if (id.isEmpty())
            id = c->getProperties()["pid"].toString();
        for (auto* page : pagesB)
            if (c == page)
                chainB = true;
    }
    if (id.isEmpty())
        return std::nullopt;

    auto* chain = chainB ? processor.chainB.get() : &processor;
    if (chain == nullptr)
        return std::nullopt;
    // The same id is looked up in the state of the chain chosen above, so a control on a chain B
    // page never falls back to the main chain.
    auto* param = chain->apvts.getParameter (id);
    if (param == nullptr)
        return std::nullopt;
    return Target { id, chainB, (chainB ? chainBPrefix() : juce::String()) + param->getName (40) };
}

int MidiLearn::mappedCc (const VornProcessor& p, int code)
{
    // Free entries hold -1, so searching for a negative code would report an unbound controller as
    // the mapped one.
    if (code < 0)
        return -1;
    for (int cc = 0; cc < (int) p.ccMap.size(); ++cc)
        if (p.ccMap[(size_t) cc].load() == code)
            return cc;
    return -1;
}

juce::PopupMenu MidiLearn::menuFor (const Target& target) const
{
    const int cc = mappedCc (processor, processor.codeOf (target.id, target.chainB));
    juce::PopupMenu menu;
    // Controller 0 is a valid mapping, hence the test for `>= 0` rather than for non-zero.
    menu.addSectionHeader (target.label + (cc >= 0 ? "  (CC " + juce::String (cc) + ")" : juce::String()));
    menu.addItem (learn, "MIDI Learn: move a controller...");
    menu.addItem (clear, "Clear MIDI CC", cc >= 0);
    menu.addSeparator();
    menu.addItem (showMap, "Show MIDI map");
    menu.addItem (resetMap, "Reset MIDI map to defaults");
    return menu;
}

void MidiLearn::handleResult (int result, const Target& target)
{
    switch (result)
    {
        case learn:
            // The audio thread takes the target with the next controller message.
            processor.learnTarget.exchange (processor.codeOf (target.id, target.chainB));
            services.toast ("MIDI LEARN: move a knob or press a footswitch on your controller for " + target.label);
            return;

        case clear:
        {
            // A parameter without a code is skipped; with -1 the loop would match only entries
            // that are already free.
            if (const int code = processor.codeOf (target.id, target.chainB); code >= 0)
            {
                // Only entries still naming this parameter are freed: a controller the audio
                // thread binds meanwhile keeps its new parameter.
                for (auto& entry : processor.ccMap)
                {
                    // Set afresh for each entry, because a failed exchange overwrites `expected`
                    // with the value it found, and the next entry would then be compared with the
                    // wrong code.
                    int expected = code;
                    entry.compare_exchange_strong (expected, -1);
                }
                // Comes after the loop so that the map it writes already has the entries freed.
                processor.writeMidiMapToState();
            }
            services.toast ("MIDI cleared for " + target.label);
            return;
        }

        case showMap:
            showMessage ("VORN MIDI MAP", mapText (processor));
            return;

        case resetMap:
            processor.resetMidiMapToDefaults();
            services.toast ("MIDI map reset to defaults (CC 80-92: pedals, post FX, gate, tuner, rotary)");
            return;

        default:
            return;
    }
}

juce::String MidiLearn::mapText (const VornProcessor& p)
{
    juce::StringArray lines { "Program Change N loads rig N+1 of the list (factory rigs in menu order, then your rigs A-Z).",
                              "Switch CCs: 0-63 = off, 64-127 = on.  Right-click any control to learn.",
                              {} };
    // The bytes are marked as UTF-8 because a plain `const char*` given to `juce::String` is
    // expected to be ASCII.
    const juce::String arrow (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "));
    for (int cc = 0; cc < (int) p.ccMap.size(); ++cc)
    {
        // Read once into a local, so the code that is checked is also the one listed, even if the
        // audio thread rebinds the controller meanwhile.
        const int code = p.ccMap[(size_t) cc].load();
        if (code < 0)
            continue;
        const bool chainB = code >= kChainBCodeBase;
        const auto* chain = chainB ? p.chainB.get() : &p;
        // Code 10003 gives index 3 in chain B, while code 3 gives index 3 in the main chain.
        const int index = chainB ? code - kChainBCodeBase : code;
        // A code can outlast what it names, for instance when chain B is absent, so such entries
        // are left out of the listing and stay in the map.
        if (chain == nullptr || index >= chain->getParameters().size() || chain->getParameters()[index] == nullptr)
            continue;
        lines.add ("CC " + juce::String (cc) + arrow + (chainB ? chainBPrefix() : juce::String())
                   + chain->getParameters()[index]->getName (40));
    }
    return lines.joinIntoString ("\n");
}

} // namespace vorn::ui
