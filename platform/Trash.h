#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** Moves a file or folder into the user's trash (the freedesktop trash under userDataDir():
    "Trash/files" for the item, "Trash/info/<name>.trashinfo" for where it came from and when),
    creating the trash when missing. A name already in the trash gets " 2", " 3", ... before its
    extension. Returns false when nothing was moved; the item is then untouched. Message thread. */
bool moveToTrash (const juce::File& item);

} // namespace vorn::platform
