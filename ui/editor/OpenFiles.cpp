#include "OpenFiles.h"

#include "ui/editor/FileDropRouter.h"

#include <juce_events/juce_events.h>

#include <filesystem>

namespace vorn
{
namespace
{
    juce::StringArray wordsOf (const juce::String& commandLine)
    {
        juce::StringArray words;
        words.addTokens (commandLine, " \t\r\n", "\"");
        return words;
    }

    /** The file a command-line word names when it is one we open: an absolute or home-relative
        path ("~" is the home folder) to an existing regular file (or a link to one) of a kind the
        window takes. Never a FIFO or a device, whose reading could hold the window. Invalid File
        otherwise. */
    juce::File openableFile (const juce::String& word)
    {
        const auto t = word.trim().unquoted();
        if (! (t.startsWithChar ('/') || t.startsWithChar ('~')))
            return {};
        const juce::File f (t);
        if (! f.hasFileExtension (ui::FileDropRouter::kDropKinds))
            return {};
        std::error_code error;
        if (! std::filesystem::is_regular_file (f.getFullPathName().toStdString(), error))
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

bool commandLineNamesOpenedFile (const juce::String& commandLine)
{
    // Only the name is looked at: a launch naming a file that is gone is still handed over, and
    // the running instance ignores it, rather than opening a second window for nothing.
    const auto names = [] (const juce::String& word)
    {
        const auto t = word.trim().unquoted();
        return t.isNotEmpty()
            && juce::File::createFileWithoutCheckingPath (t).hasFileExtension (ui::FileDropRouter::kDropKinds);
    };
    for (const auto& word : wordsOf (commandLine))
        if (names (word))
            return true;
    return names (commandLine);
}

void vornStandaloneOpenFiles (const juce::String& commandLine)
{
    juce::Array<juce::File> files;
    for (const auto& word : wordsOf (commandLine))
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
