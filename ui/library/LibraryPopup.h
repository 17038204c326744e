#pragma once

#include "LibraryMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The content menu on screen: a thin juce::PopupMenu over a LibraryMenu, and the actions its
    choices start (a pick, the browse callback, the web browser, the file manager, the IR folder
    chooser). Links and folders open through vorn::platform, never a shell. Library::showMenu is
    defined with it, as it needs the interface modules the core library leaves out. Message thread. */
class LibraryPopup
{
public:
    LibraryPopup() = delete;

    using PickCallback = std::function<void (const juce::File&)>;
    /** Opens a folder dialog starting at `start` and hands the chosen folder (or an invalid File
        when cancelled) to `done`. */
    using FolderDialog = std::function<void (const juce::File& start, PickCallback done)>;

    /** The popup for a menu model: sections, info lines, ticks and sub-menus as the model lays them out. */
    static juce::PopupMenu toPopupMenu (const LibraryMenu& menu);

    /** Carries out what a menu result asks for. */
    static void perform (const LibraryMenu::Action& action, const PickCallback& onPick,
                         const std::function<void()>& onBrowse);

    /** Asks for the IR folder ("Choose the folder with your IRs"), starting at the current one or
        the documents folder, then adopts the answer. */
    static void chooseIrFolder (PickCallback onPick);

    /** A folder the player chose: stores it as "userIrFolder" and hands its first IR to `onPick`, so
        it plays at once. A cancelled dialog or anything but a folder changes nothing. */
    static void adoptIrFolder (const juce::File& chosen, const PickCallback& onPick);

    /** The dialog chooseIrFolder opens; empty means the system's folder chooser (one at a time: a
        new one replaces the last). Tests put a stand-in here. */
    static FolderDialog& folderDialog();
};

} // namespace vorn::ui
