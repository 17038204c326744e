#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** The private per-user scratch folder: $XDG_RUNTIME_DIR/VORN when that variable names an absolute
    folder, else /tmp/VORN-<uid>. Created with mode 0700; used only when it is a real folder (not a
    link) owned by this user and closed to everyone else, otherwise an invalid File is returned.
    Any thread. */
juce::File privateTempDir();

/** A sub-folder of privateTempDir() (for example "VORN-builtin"), created 0700 with the same checks.
    `name` must be a plain folder name. Invalid File when the folder can't be made safe. */
juce::File privateTempSubDir (const juce::String& name);

/** A folder `name` inside `parent` (a folder privateTempSubDir returned), created 0700 with the same
    checks. Invalid File when the parent is invalid or the folder can't be made safe. */
juce::File privateChildDir (const juce::File& parent, const juce::String& name);

/** Makes `folder/name` hold exactly `size` bytes from `data`: a file already there with equal bytes is
    kept, anything else (other bytes, a link, a folder) is replaced through a temporary file and a rename.
    `name` must be a plain file name. Returns the file, or an invalid File on failure. Message or loader
    thread (it does file I/O). */
juce::File writePrivateCopy (const juce::File& folder, const juce::String& name, const void* data, size_t size);

/** True when `file` is a regular file (not a link) holding exactly these bytes. */
bool fileHoldsBytes (const juce::File& file, const void* data, size_t size);

} // namespace vorn::platform
