#include "RigBar.h"

#include "engine/factory/RigPresets.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "ui/editor/ShareFlows.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

RigBar::RigBar (VornProcessor& processorToShow, Host& windowHost) : processor (processorToShow), host (windowHost)
{
    identityName = processor.apvts.state.getProperty ("rigName").toString();
}

RigBar::~RigBar() = default;

juce::ValueTree RigBar::identity() const
{
    juce::ValueTree id ("RIG_ID");
    id.setProperty ("kind", identityKind, nullptr);
    id.setProperty ("name", identityName, nullptr);
    return id;
}

void RigBar::restoreIdentity (const juce::ValueTree& snapshot)
{
    if (! snapshot.hasType ("RIG_ID"))
        return;
    identityKind = juce::jlimit (0, 2, (int) snapshot.getProperty ("kind", 0));
    identityName = snapshot.getProperty ("name").toString();
    repaint();
}

void RigBar::timerCallback()
{
    repaint();
}

void RigBar::importFile (const juce::File& file)
{
    auto xml = SafeParse::parseXmlFile (file);
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("VORN_SHARE"))
    {
        host.importShareRigFile (file);
        return;
    }
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VORN_RIG"))
    {
        host.toast ("Not an VORN rig file: " + file.getFileName());
        return;
    }

    auto rig = juce::ValueTree::fromXml (*xml);
    juce::String name = rig.getProperty ("name").toString().trim();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    if (RigStore::exists (RigStore::rigsDir(), name, ".vornrig"))
        name << " (imported)";

    RigStore::extractEmbedded (rig, RigStore::importedFilesDir().getChildFile (RigStore::sanitize (name)));
    if (const auto error = RigStore::save (RigStore::rigsDir(), name, ".vornrig", rig, false); error.isNotEmpty())
    {
        host.toast (error);
        return;
    }

    const auto problem = processor.applyRigTree (rig);
    identityName = name;
    identityKind = 2;
    repaint();
    host.toast (problem.isNotEmpty() ? problem : "Imported \"" + name + "\"");
}

juce::String RigBar::importShareTree (const juce::ValueTree& rig, const juce::String& creator)
{
    auto base = rig.getProperty ("name").toString().trim();
    if (base.isEmpty())
        base = "Shared Rig";
    auto name = base;
    for (int n = 2; RigStore::exists (RigStore::rigsDir(), name, ".vornrig") && n < 1000; ++n)
        name = base + " (" + juce::String (n) + ")";

    // The store's import keeps only the file references the share itself brought, so the rig
    // goes to it inside a share again.
    juce::ValueTree share ("VORN_SHARE");
    share.appendChild (rig.createCopy(), nullptr);
    const auto [saved, status] = share::importRig (share, ShareFlows::shareDirs(), name, false);
    if (! saved.isValid())
        return status.isNotEmpty() ? status : juce::String ("That VORN preset is empty.");

    const auto problem = processor.applyRigTree (saved);
    identityName = name;
    identityKind = 2;
    repaint();
    host.toast (problem.isNotEmpty() ? problem
                                     : "Imported \"" + name + "\"" + (creator.isNotEmpty() ? " by " + creator : juce::String()));
    return {};
}

void RigBar::loadFactory (int index)
{
    const auto& rigs = rigPresets();
    if (index < 0 || index >= (int) rigs.size())
        return;
    host.loadFactoryRig (index);
    identityName = rigs[(size_t) index].name;
    identityKind = 1;
    repaint();
}

void RigBar::paint (juce::Graphics& g)
{
    g.setColour (colours::text);
    g.setFont (VornLookAndFeel::uiFont (14.0f, true));
    g.drawText (identityName.isNotEmpty() ? identityName : juce::String ("NO RIG"), getLocalBounds().reduced (12, 0),
                juce::Justification::centred, true);
}

} // namespace vorn::ui
