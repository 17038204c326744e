#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorn::platform
{

/** Opens a web page in the player's browser: `xdg-open` started from an argument list, never
    through a shell, so nothing in the address is ever run as a command. Only "https://"
    addresses (letter case ignored) without control characters or spaces are opened; false when
    the address was refused or the opener could not be started. Every open that fails, now or
    when the opener ends with an error (or was never found), goes to openFailureReporter.
    Message thread. */
bool openLink (const juce::String& url);

/** Shows a file's folder (or a folder itself) in the file manager, the same way as openLink.
    False when the item does not exist or the opener could not be started. Message thread. */
bool revealInFolder (const juce::File& item);

/** Opens a local document (a file, not a folder) in the player's default viewer for its kind,
    the same way as openLink. False when it is not an existing file or the opener could not be
    started. Message thread. */
bool openDocument (const juce::File& document);

/** Told of an open that failed: what was to be opened (the address or the full path) and why,
    in words for the player. The window sets it (a toast) and clears it when it closes; empty,
    nobody is told. Called on the message thread, never from inside the open call that failed
    later than it returned. */
std::function<void (const juce::String& target, const juce::String& reason)>& openFailureReporter();

/** Starts the opener with these arguments (the program first); true when it started. Tests put
    a recorder here; empty means the real `xdg-open`, whose end is watched on the message thread
    (every 100 ms while one runs): it is reaped at once, so none is left a zombie, and an error
    it ends with is reported. Message thread. */
std::function<bool (const juce::StringArray& arguments)>& externalLauncher();

/** How many openers started here have not ended and been reaped yet. */
int openersRunning();

} // namespace vorn::platform
