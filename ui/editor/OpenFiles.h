#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorn
{

/** Where files opened with the application go: the open editor window's file router. Empty
    while no editor exists; the editor sets it when it is built and clears it when it closes.
    Message thread only. */
std::function<void (const juce::File&)>& openFileHandler();

/** Full paths of files opened while no editor existed, in the order they came, each once
    (exact comparison). The first editor built takes them. Message thread only. */
juce::StringArray& pendingOpenFiles();

/** Picks the existing regular files of the kinds a drop takes (FileDropRouter::kDropKinds) out
    of a command line: its tokens split at blanks, double-quoted runs kept whole, each one counted
    only when it starts with "/" or "~" (the home folder); when no token names such a file, the
    whole line is tried as one path (an unquoted path with spaces). Each file goes to the editor
    through a call posted to the message thread (dropped if the editor closed in between), or,
    with no editor, to the pending list. Such a path that names nothing at all goes the same road,
    so that the window says it is missing. Other kinds, folders, devices, pipes and options are
    ignored: a command line handed over by another launch steers nothing but which of the
    player's files are opened. Message thread. */
void vornStandaloneOpenFiles (const juce::String& commandLine);

/** True when a word of the command line (split as vornStandaloneOpenFiles splits it), or the
    whole line, ends in one of the kinds a drop takes: such a launch is handed to an instance
    already running. */
bool commandLineNamesOpenedFile (const juce::String& commandLine);

/** vornStandaloneOpenFiles for the program's own arguments, each one path as it came (a path
    with blanks or a line break is one argument, never split into others). */
void vornStandaloneOpenArguments (const juce::StringArray& arguments);

/** True when an argument ends in one of the kinds a drop takes. */
bool argumentsNameOpenedFile (const juce::StringArray& arguments);

} // namespace vorn
