/*
 * Shows a menu model as a popup and carries out what is chosen. `showMenu` builds the model, and
 * the popup's callback decodes the result and hands it to `perform`. Picks go to the caller,
 * addresses and folders to the platform layer, and a folder choice ends in `adoptIrFolder`.
 */
#include "LibraryPopup.h"

#include "platform/OpenExternally.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"

#include <memory>

namespace vorn::ui
{

namespace
{
/** The one folder chooser that may be open; a new one replaces it, the last one goes at exit. */
std::unique_ptr<juce::FileChooser>& openChooser()
{
    // An asynchronous chooser has to stay alive until it has answered, so it is held here beyond
    // the call that opens it.
    static std::unique_ptr<juce::FileChooser> chooser;
    return chooser;
}
} // namespace

juce::PopupMenu LibraryPopup::toPopupMenu (const LibraryMenu& menu)
{
    return MenuItem::toPopupMenu (menu.items);
}

void LibraryPopup::perform (const LibraryMenu::Action& action, const PickCallback& onPick,
                            const std::function<void()>& onBrowse)
{
    using Type = LibraryMenu::Action::Type;
    switch (action.type)
    {
        case Type::pick:
            if (onPick)
                onPick (action.file);
            break;
        case Type::browse:
            if (onBrowse)
                onBrowse();
            break;
        case Type::openAddress: platform::openLink (action.url); break;
        case Type::chooseFolder: chooseIrFolder (onPick); break;
        case Type::revealFolder:
            if (action.file != juce::File())
                platform::revealInFolder (action.file);
            break;
        case Type::none: break;
    }
}

LibraryPopup::FolderDialog& LibraryPopup::folderDialog()
{
    static FolderDialog dialog;
    return dialog;
}

void LibraryPopup::chooseIrFolder (PickCallback onPick)
{
    const auto current = ContentFolders::userIrDir();
    const auto start = current != juce::File() ? current
                                               : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The callback owns `onPick`, because the dialog answers after this function has returned.
    auto done = [onPick = std::move (onPick)] (const juce::File& chosen) { adoptIrFolder (chosen, onPick); };
    if (auto& dialog = folderDialog())
    {
        dialog (start, std::move (done));
        return;
    }
    auto& chooser = openChooser();
    chooser = std::make_unique<juce::FileChooser> ("Choose the folder with your IRs", start, juce::String(), true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void LibraryPopup::adoptIrFolder (const juce::File& chosen, const PickCallback& onPick)
{
    if (chosen.getFullPathName().isEmpty() || ! chosen.isDirectory())
        return;
    // The folder is stored even if it holds no IR; only the pick depends on finding one.
    RigStore::setUiSetting ("userIrFolder", chosen.getFullPathName());
    const auto irs = ContentFolders::userIrs (chosen);
    if (! irs.isEmpty() && onPick)
        onPick (irs.getFirst());
}

void Library::showMenu (juce::Component& target, Kind kind, std::function<void (const juce::File&)> onPick,
                        std::function<void()> onBrowse, const juce::String& preferredGroup, const juce::File& current)
{
    // The callback keeps the very model the popup was made from, so the result is decoded with the
    // numbering on screen even if the folders change while the menu is open.
    auto menu = std::make_shared<const LibraryMenu> (LibraryMenu::build (kind, preferredGroup, current));
    LibraryPopup::toPopupMenu (*menu).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&target),
        [menu, onPick = std::move (onPick), onBrowse = std::move (onBrowse)] (int result)
        { LibraryPopup::perform (menu->decode (result), onPick, onBrowse); });
}

} // namespace vorn::ui
