// TEN presets: the fingerprint that tells an edited preset, factory and user presets, stepping, saving, renaming, deleting.
#include "EqPage.h"

#include "EqUi.h"
#include "TenPresetBar.h"
#include "TenPresetMenu.h"
#include "dsp/eq/TenEqFactory.h"
#include "engine/Params.h"
#include "store/RigStore.h"
#include "ui/rigbar/ModulePresets.h"

namespace vorn::ui
{

using dsp::TenEq;
using namespace equi;

namespace
{
    // Listing, loading, saving, deleting and the rename folder all take this same key, so that
    // they address one set of presets.
    constexpr const char* kModule = "VornTen";
} // namespace

// Joins id:value pairs for the head parameters, then for each band's fields, into one string.
// Values are printed to four decimals, so 1.00001 and 1.00002 look alike and such a drift is not
// an edit.
juce::String EqPage::tenFingerprint() const
{
    juce::String print;
    const auto add = [&] (const juce::String& id) { print << id << ":" << juce::String (getParam (id), 4) << ";"; };
    for (const auto& id : kFingerprintHead)
        add (id);
    for (int b = 0; b < TenEq::kBands; ++b)
        for (auto* field : kBandFields)
            add (teqId (field, b));
    return print;
}

// Kind 0 means no preset is active, 1 a factory one, 2 a user one. The live parameters are
// compared with the print taken at load or save, so moving a control back to its stored value
// clears the edited state by itself.
bool EqPage::tenEdited() const
{
    return tenPresetKind != 0 && tenPresetPrint.isNotEmpty() && tenFingerprint() != tenPresetPrint;
}

juce::String EqPage::tenPresetName() const
{
    // The index is range-checked before it reaches the table; a kind without a valid index or name
    // falls through to the generic title.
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
    setParam ("teqMode", 0.0f);
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        setParam (teqId ("G", b), row.gainDb[b]);
        // Frequency and Q do not come from the row: each band goes back to its graphic frequency
        // and a Q of 1, replacing earlier parametric moves.
        setParam (teqId ("F", b), TenEq::kGraphicHz[b]);
        setParam (teqId ("Q", b), 1.0f);
        // Bit b of the mask switches dynamics for band b: a mask of 5 (binary 101) turns on bands
        // 0 and 2 and turns off the rest.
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
    // Must follow the last setParam. An earlier print would miss later values, and the fresh
    // preset would read as edited.
    tenPresetPrint = tenFingerprint();
    presetBar->repaint();
    services.toast (juce::String ("TEN: ") + row.name);
    repaint();
}

void EqPage::applyTenUser (const juce::String& name)
{
    // The preset state is only touched once apply succeeds, so a failed load keeps the former name
    // and print.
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

// Factory and user presets form one ring, factory first, so a user preset's position is its list
// index plus the factory count.
void EqPage::tenStep (int direction)
{
    const auto names = ModulePresets::list (kModule);
    const int count = dsp::kTenEqFactoryCount + names.size();
    int position = 0;
    // A user name that is gone from the list gives -1; the clamp treats it as the first user
    // preset.
    if (tenPresetKind == 2)
        position = dsp::kTenEqFactoryCount + juce::jmax (0, names.indexOf (tenUserName));
    else if (tenPresetKind == 1)
        position = tenFactoryIndex;
    // The % operator keeps the sign in C++, hence the second round: with 12 presets, 0 - 1 gives
    // -1, then 11, so stepping back from the first reaches the last.
    const int next = ((position + direction) % count + count) % count;
    if (next < dsp::kTenEqFactoryCount)
        applyTenFactory (next);
    else
        applyTenUser (names[next - dsp::kTenEqFactoryCount]);
}

// Shared end of both save paths. An empty error string means success; on failure the active preset
// stays as it was.
void EqPage::tenDoSave (const juce::String& name, bool overwrite)
{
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
    // The cast gives null when there is no menu or it is of another type, and then the rebuild is
    // skipped.
    if (auto* menu = dynamic_cast<TenPresetMenu*> (presetMenu))
        menu->rebuild();
    presetBar->repaint();
}

void EqPage::tenSave (bool saveAs)
{
    // A plain save on an active user preset overwrites it without asking. A factory preset cannot
    // be overwritten, so it goes on to the name prompt with its own name as the suggestion.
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
    // The answer may arrive after the page is gone. The safe pointer turns null then, and each
    // callback checks it before use, including the nested confirmation.
    juce::Component::SafePointer<EqPage> safe (this);
    services.askName ("SAVE TEN PRESET", "Name this VORN TEN preset:", suggested, "SAVE", [safe] (const juce::String& entered) {
        if (safe == nullptr)
            return;
        const auto name = entered.trim();
        if (name.isEmpty())
            return;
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
    // Copied now so that the callback deletes the preset named in the question, even if the active
    // one changes while the prompt is open.
    const auto name = tenUserName;
    juce::Component::SafePointer<EqPage> safe (this);
    services.confirm ("DELETE PRESET?", "Delete the VORN TEN preset " + name.quoted() + "? It moves to the Trash.", "DELETE",
                      [safe, name] {
                          if (safe == nullptr)
                              return;
                          const auto error = ModulePresets::remove (kModule, name);
                          safe->services.toast (error.isNotEmpty() ? error : "Deleted " + name.quoted());
                          if (error.isEmpty())
                          {
                              // Only the link to the preset is dropped; the parameters keep their
                              // values, so the sound stays. With kind 0 tenEdited gives false.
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
    // Rebuild comes first because the placement below reads the menu's height, which depends on
    // its content.
    menu->rebuild();
    const int x = presetBar != nullptr ? presetBar->getX() + 30 : 730;
    int top = presetBar != nullptr ? presetBar->getBottom() + 4 : 46;
    const int pageHeight = getHeight() > 0 ? getHeight() : 720;
    // Shifts a menu that would overrun the bottom up to leave 8 pixels. On a 720 high page, a top
    // of 104 and a height of 650 end at 754, past 712, so top becomes 62; a menu taller than the
    // page starts at 8.
    if (top + menu->getHeight() > pageHeight - 8)
        top = juce::jmax (pageHeight - menu->getHeight() - 8, 8);
    menu->setBounds (x, top, menu->getWidth(), menu->getHeight());
    menu->setVisible (true);
    menu->toFront (false);
}
} // namespace vorn::ui
