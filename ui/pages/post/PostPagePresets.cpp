// The POST FX page's presets: factory presets and harmony shapes, the shimmer style, and the IR, version and preset menus.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "engine/Params.h"
#include "engine/factory/SpaceLabPresets.h"
#include "engine/factory/TimeLabPresets.h"
#include "ui/rigbar/ModulePresets.h"

#include <cmath>

namespace vorn::ui
{
using namespace postpage;

namespace
{
// Pads to at least two digits: 7 becomes "07", while 123 stays as it is.
juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }
} // namespace

// Wraps in both directions, so callers can step past either end: with 10 presets, -1 becomes 9 and
// 10 becomes 0. The list must not be empty, as its size is the divisor. The index is kept for the
// LCD, which paintTimeLab draws from it.
void PostPage::applyTlPreset (int n)
{
    const auto& presets = timeLabPresets();
    const int count = (int) presets.size();
    const int i = ((n % count) + count) % count;
    tlPresetIndex = i;
    applyTimeLab (processor.apvts, i);
    services.toast ("TIME LAB " + twoDigits (i + 1) + ": " + presets[(size_t) i].name);
}

// Wraps the number as applyTlPreset does, but keeps its own index, which paintSpaceLab reads for
// the preset line.
void PostPage::applySlPreset (int n)
{
    const auto& presets = spaceLabPresets();
    const int count = (int) presets.size();
    const int i = ((n % count) + count) % count;
    slPresetIndex = i;
    applySpaceLab (processor.apvts, i);
    services.toast ("DUZOZ UDU " + twoDigits (i + 1) + ": " + presets[(size_t) i].name);
}

// Clamps instead of wrapping, so 12 selects shape 8 and -1 selects shape 0. A shape describes
// three voices; the fourth is switched off and its other settings are left alone.
void PostPage::applyShape (int i)
{
    const auto& shape = kShapes[(size_t) juce::jlimit (0, 8, i)];
    shapeIndex = juce::jlimit (0, 8, i);
    for (int v = 0; v < 3; ++v)
    {
        // The first voice is on in every shape, whatever the shape's own flag for it says.
        const bool on = v == 0 || shape.on[v];
        setParam (pid::voice (v, "On"), on ? 1.0f : 0.0f);
        if (! on)
            continue;   // a voice the shape silences keeps its settings
        setParam (pid::voice (v, "Step"), shape.voice[v].step);
        setParam (pid::voice (v, "Pan"), shape.voice[v].pan);
        setParam (pid::voice (v, "Level"), shape.voice[v].level);
    }
    setParam ("v4On", 0.0f);
    repaint();
}

// Maps p to a style number: 0 to 9 (AIR), 1 to 6, anything else to 0. Styles 9 and 6 overwrite
// sliders, so the old values are parked in the processor, where -1 means nothing is parked.
// Leaving AIR goes through style 0 first, and style 6 is then entered from there.
void PostPage::chooseShimStyle (int p)
{
    const int target = p == 0 ? 9 : p == 1 ? 6 : 0;
    const int current = processor.getShimStyle();
    auto& state = processor.apvts.state;
    const auto has = [this] (const char* id) { return processor.apvts.getParameter (id) != nullptr; };

    if (p == 0)
    {
        // Choosing AIR again must not park anything: the stash would then take AIR's own 0.8, 18
        // and 0.4, and the player's values would be lost.
        if (current != 9)
        {
            // AIR's own plate settings; what they replace is parked in the processor.
            processor.airStashShimmer = getParam ("slShimmer");
            processor.airStashDecay = getParam ("slDecay");
            processor.airStashMix = getParam ("slMix");
            // Drops the value parked for style 6, so that only one of the two stashes is in use at
            // a time.
            processor.classicFbStash = -1.0f;
            writeDirect ("slShimmer", 0.8f);
            writeDirect ("slDecay", 18.0f);
            writeDirect ("slMix", 0.4f);
            // The saved state and the processor's own copy of the style are set together, so the
            // two agree.
            state.setProperty ("shimStyle", 9.0, nullptr);
            processor.slShimStyle.exchange (9);
        }
    }
    else
    {
        if (current == 9)
        {
            // Only what still holds the AIR setting goes back: a value the player moved stays.
            if (processor.airStashShimmer >= 0.0f)
            {
                // Compared with a small tolerance, since a value that went through a parameter's
                // range may not come back bit for bit. If the player moved MIX to 0.55, it differs
                // from 0.4 by 0.15 and stays, while the other two still go back.
                if (has ("slShimmer") && std::abs (getParam ("slShimmer") - 0.8f) < 0.001f)
                    writeDirect ("slShimmer", processor.airStashShimmer);
                if (has ("slDecay") && std::abs (getParam ("slDecay") - 18.0f) < 0.01f)
                    writeDirect ("slDecay", processor.airStashDecay);
                if (has ("slMix") && std::abs (getParam ("slMix") - 0.4f) < 0.001f)
                    writeDirect ("slMix", processor.airStashMix);
            }
            processor.airStashShimmer = processor.airStashDecay = processor.airStashMix = -1.0f;
            state.setProperty ("shimStyle", 0.0, nullptr);
            processor.slShimStyle.exchange (0);
        }
        // Asks for the style again instead of using current, because the block above may just have
        // set it to 0. When the style already matches, nothing is parked, so style 6 chosen twice
        // does not put 0.45 over the parked value.
        if (processor.getShimStyle() != target)
        {
            if (p == 1)
            {
                if (has ("slShimmer"))
                {
                    processor.classicFbStash = getParam ("slShimmer");
                    writeDirect ("slShimmer", 0.45f);
                }
                else
                {
                    processor.classicFbStash = 0.5f;
                }
            }
            else
            {
                // Back to style 0: the parked shimmer returns only if there is one and the slider
                // still holds the 0.45 that style 6 wrote.
                if (processor.classicFbStash >= 0.0f && std::abs (getParam ("slShimmer") - 0.45f) < 0.0001f)
                    writeDirect ("slShimmer", processor.classicFbStash);
                processor.classicFbStash = -1.0f;
            }
            state.setProperty ("shimStyle", target, nullptr);
            processor.slShimStyle.exchange (target);
        }
    }
    refresh();
}

// The ids are those irMenuResult tests for. Remove is greyed out while no IR path is set.
juce::PopupMenu PostPage::irMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load reverb IR (.wav / .aiff / .flac)...");
    menu.addItem (2, "Remove reverb IR", processor.spaceIrPath.isNotEmpty());
    return menu;
}

void PostPage::irMenuResult (int r)
{
    if (r == 1)
    {
        // The file chooser answers through a callback, so the page is held by a SafePointer and
        // checked first. An empty message from loadSpaceIr is taken as success; other text is
        // shown as it is.
        services.chooseFile ("Load a reverb space (impulse response)", "*.wav;*.aif;*.aiff;*.flac",
                             [safe = juce::Component::SafePointer<PostPage> (this)] (const juce::File& file) {
                                 if (safe == nullptr)
                                     return;
                                 const auto message = safe->processor.loadSpaceIr (file);
                                 safe->services.toast (message.isNotEmpty()
                                                           ? message
                                                           : "DUZOZ UDU IR: " + file.getFileName() + "  (algorithm set to IR)");
                             });
    }
    else if (r == 2)
    {
        processor.clearSpaceIr();
        services.toast ("DUZOZ UDU IR removed");
    }
}

// The item ids are the engine numbers themselves, so the tick and binaryVersionResult need no
// translation table.
juce::PopupMenu PostPage::binaryVersionMenu() const
{
    const int version = processor.binaryVersion.engine.load();
    juce::PopupMenu menu;
    menu.addSectionHeader ("BINARY");
    menu.addItem (2, "BINARY (stark double, WIDE mode)", true, version == 2);
    menu.addItem (1, "CLASSIC (original in the centre, as in v1.24)", true, version == 1);
    return menu;
}

// A dismissed menu gives 0 and changes nothing. The choice goes into the saved state and into the
// engine value that paintBinary reads, hence the repaint for its labels.
void PostPage::binaryVersionResult (int r)
{
    if (r < 1)
        return;
    const int v = r == 1 ? 1 : 2;
    processor.apvts.state.setProperty ("dbVer", v, nullptr);
    processor.binaryVersion.engine.exchange (v);
    refresh();
    repaint();
}

// The ids carry the meaning for presetMenuResult: from 1 a factory preset, from 1000 a user
// preset, from 4000 a deletion, and 5000 to save. The third user preset is thus 1002 to apply and
// 4002 to delete. Factory rows must stay below 1000 in number, and user names must not exceed
// 1000, or the ranges run into each other.
juce::PopupMenu PostPage::presetMenu (const juce::String& title, const juce::StringArray& factoryRows, int current,
                                      const juce::StringArray& userNames)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("USER PRESETS");
    if (userNames.isEmpty())
        menu.addItem (-1, "None yet: save one below", false);
    for (int i = 0; i < userNames.size(); ++i)
        menu.addItem (1000 + i, userNames[i]);
    menu.addSectionHeader ("FACTORY PRESETS");
    for (int i = 0; i < factoryRows.size(); ++i)
        menu.addItem (1 + i, factoryRows[i], true, i == current);
    menu.addSeparator();
    menu.addItem (5000, "Save current " + title + " as...");
    if (! userNames.isEmpty())
    {
        juce::PopupMenu remove;
        for (int i = 0; i < userNames.size(); ++i)
            remove.addItem (4000 + i, userNames[i]);
        menu.addSubMenu ("Delete a user preset", remove);
    }
    return menu;
}

// Turns an id from presetMenu back into an action. The ids are positions, so userNames must be the
// very list the menu was built from. A dismissed menu returns 0, which falls in no range.
void PostPage::presetMenuResult (int r, const juce::String& module, const juce::String& title,
                                 const juce::StringArray& userNames, const std::function<void (int)>& applyFactory)
{
    const auto q = [] (const juce::String& s) { return "\"" + s + "\""; };
    // The dialog callbacks below capture these references and not the page, so they can still
    // finish after the page has closed. The processor and the services must outlive an open
    // dialog.
    auto& proc = processor;
    auto& svc = services;
    if (r >= 1 && r <= 999)
    {
        if (applyFactory != nullptr)
            applyFactory (r - 1);
    }
    else if (r >= 1000 && r <= 3999)
    {
        const auto name = userNames[r - 1000];
        // The toast appears only when apply reports success.
        if (ModulePresets::apply (proc, module, name))
            svc.toast (title + " USER: " + name);
    }
    else if (r >= 4000 && r <= 4999)
    {
        const auto name = userNames[r - 4000];
        svc.confirm ("DELETE PRESET?", "Delete the " + title + " preset " + q (name) + "? It moves to the Trash.", "DELETE",
                     [&svc, module, name, q] {
                         const auto message = ModulePresets::remove (module, name);
                         svc.toast (message.isEmpty() ? "Deleted " + q (name) : message);
                     });
    }
    else if (r == 5000)
    {
        // The suggested name drops the spaces: TIME LAB gives "My timelab preset".
        svc.askName ("SAVE " + title + " PRESET", "Name this " + title + " preset:",
                     "My " + title.toLowerCase().removeCharacters (" ") + " preset", "SAVE",
                     [&proc, &svc, module, title, q] (const juce::String& n) {
                         // Holds its strings by value and is copied into the REPLACE callback,
                         // because this callback has returned by the time the player answers.
                         const auto save = [&proc, &svc, module, title, n, q] (bool overwrite) {
                             const auto message = ModulePresets::save (proc, module, n, overwrite);
                             svc.toast (message.isEmpty() ? "Saved " + title + " preset " + q (n) : message);
                         };
                         // The name must match exactly, case and all, to count as a replacement.
                         if (! ModulePresets::list (module).contains (n, false))
                             save (false);
                         else
                             svc.confirm ("REPLACE PRESET?", q (n) + " already exists. Replace it?", "REPLACE",
                                          [save] { save (true); });
                     });
    }
}

// The names are read once and travel with the callback, so the chosen id still points at the right
// name if the stored presets change while the menu is open.
void PostPage::showPresetMenu (juce::Component& anchor, const juce::String& module, const juce::String& title,
                               const juce::StringArray& factoryRows, int currentIndex, std::function<void (int)> applyFactory)
{
    const auto names = ModulePresets::list (module);
    presetMenu (title, factoryRows, currentIndex, names)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor).withMaximumNumColumns (1).withStandardItemHeight (22),
                        [safe = juce::Component::SafePointer<PostPage> (this), names, module, title, applyFactory] (int r) {
                            if (safe != nullptr)
                                safe->presetMenuResult (r, module, title, names, applyFactory);
                        });
}

// Ids start at 1 because JUCE returns 0 for a dismissed menu; the list index is the result minus
// 1. A current of -1 ticks no row.
juce::PopupMenu PostPage::listMenu (const juce::StringArray& items, int current)
{
    juce::PopupMenu menu;
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);
    return menu;
}

// Rows keep the order of the factory list, so a row's position is the index applyTlPreset takes.
// The number shown is one higher, as in "01" for index 0.
juce::StringArray PostPage::timeLabRows()
{
    juce::StringArray rows;
    int n = 0;
    for (const auto& preset : timeLabPresets())
        rows.add (twoDigits (++n) + "  " + preset.name);
    return rows;
}

// Same layout as timeLabRows, in the order applySlPreset indexes.
juce::StringArray PostPage::spaceLabRows()
{
    juce::StringArray rows;
    int n = 0;
    for (const auto& preset : spaceLabPresets())
        rows.add (twoDigits (++n) + "  " + preset.name);
    return rows;
}

// Row i is the shape that applyShape (i) selects.
juce::StringArray PostPage::shapeRows()
{
    juce::StringArray rows;
    for (const auto& shape : kShapes)
        rows.add (shape.name);
    return rows;
}

// An index of 6 gives "P07" and the name; a negative index, meaning no preset, gives an empty
// string.
juce::String PostPage::presetLine (int index, const char* name)
{
    return index < 0 ? juce::String() : "P" + twoDigits (index + 1) + " " + name;
}

} // namespace vorn::ui
