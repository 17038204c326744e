#include "OpenFiles.h"

#include <juce_events/juce_events.h>

namespace vorn
{
namespace
{
    /** The file a command-line word names when it is one we open: an absolute or home-relative
        path ("~" is the home folder) to an existing rig or shared-rig file. Invalid File otherwise. */
    juce::File openableFile (const juce::String& word)
    {
        const auto t = word.trim().unquoted();
        if (! (t.startsWithChar ('/') || t.startsWithChar ('~')))
            return {};
        const juce::File f (t);
        if (! f.existsAsFile() || ! f.hasFileExtension ("vornrig;vornpreset"))
            return {};
        return f;
    }
} // namespace

std::function<void (const juce::File&)>& openFileHandler()
{
    static std::function<void (const juce::File&)> handler;
    return handler;
}

juce::StringArray& pendingOpenFiles()
{
    static juce::StringArray pending;
    return pending;
}

bool commandLineNamesRigFile (const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase (".vornrig") || commandLine.containsIgnoreCase (".vornpreset");
}

void vornStandaloneOpenFiles (const juce::String& commandLine)
{
    juce::StringArray words;
    words.addTokens (commandLine, " \t\r\n", "\"");

    juce::Array<juce::File> files;
    for (const auto& word : words)
        if (const auto f = openableFile (word); f != juce::File())
            files.add (f);

    // A lone path with spaces that nobody quoted splits into words none of which exists.
    if (files.isEmpty())
        if (const auto f = openableFile (commandLine); f != juce::File())
            files.add (f);

    for (const auto& f : files)
    {
        if (openFileHandler())
        {
            // Routed on the next turn of the loop, by whichever editor is open then: a window
            // closed in between takes the handler with it and the file is dropped.
            juce::MessageManager::callAsync ([f]
            {
                // A copy: the handler may close its own window and clear itself.
                if (auto handler = openFileHandler())
                    handler (f);
            });
        }
        else
        {
            pendingOpenFiles().addIfNotAlreadyThere (f.getFullPathName());
        }
    }
}

} // namespace vorn
