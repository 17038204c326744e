#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorn
{

/** Where rig files opened with the application go: the open editor window's file router. Empty
    while no editor exists; the editor sets it when it is built and clears it when it closes.
    Message thread only. */
std::function<void (const juce::File&)>& openFileHandler();

/** Full paths of rig files opened while no editor existed, in the order they came, each once
    (exact comparison). The first editor built takes them. Message thread only. */
juce::StringArray& pendingOpenFiles();

/** Picks the existing .vornrig and .vornpreset files (any letter case) out of a command line: its
    tokens split at blanks, double-quoted runs kept whole, each one counted only when it starts
    with "/" or "~" (the home folder); when no token names such a file, the whole line is tried as
    one path (an unquoted path with spaces). Each file goes to the editor through a call posted to
    the message thread (dropped if the editor closed in between), or, with no editor, to the
    pending list. Other files, folders and missing paths are ignored. Message thread. */
void vornStandaloneOpenFiles (const juce::String& commandLine);

/** True when a command line names a rig file or a shared rig (".vornrig" or ".vornpreset", any
    letter case, anywhere in it): such a launch is handed to an instance already running. */
bool commandLineNamesRigFile (const juce::String& commandLine);

} // namespace vorn
