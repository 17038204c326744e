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

    /** The file a command-line word names as one of the kinds a drop takes: an absolute or
        home-relative path ("~" is the home folder), whatever is there. Invalid File otherwise. */
    juce::File namedFile (const juce::String& word)
    {
        const auto t = word.trim().unquoted();
        if (! (t.startsWithChar ('/') || t.startsWithChar ('~')))
            return {};
        const juce::File f (t);
        return f.hasFileExtension (ui::FileDropRouter::kDropKinds) ? f : juce::File();
    }

    /** The file a command-line word names when it is one we open: an absolute or home-relative
        path ("~" is the home folder) to an existing regular file (or a link to one) of a kind the
        window takes. Never a FIFO or a device, whose reading could hold the window. Invalid File
        otherwise. */
    juce::File openableFile (const juce::String& word)
    {
        const auto f = namedFile (word);
        std::error_code error;
        if (f == juce::File() || ! std::filesystem::is_regular_file (f.getFullPathName().toStdString(), error))
            return {};
        return f;
    }

    /** The file a word names when it is a path of a kind we open that names nothing at all (not
        a folder, device or pipe either): the window says it could not find it. */
    juce::File missingFile (const juce::String& word)
    {
        const auto f = namedFile (word);
        std::error_code error;
        if (f == juce::File() || std::filesystem::symlink_status (f.getFullPathName().toStdString(), error).type()
                                     != std::filesystem::file_type::not_found)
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

namespace
{
    /** Only the name is looked at: a launch naming a file that is gone is still handed over,
        and the running instance says so, rather than opening a second window for nothing. */
    bool namesOpenedKind (const juce::String& word)
    {
        const auto t = word.trim().unquoted();
        return t.isNotEmpty()
            && juce::File::createFileWithoutCheckingPath (t).hasFileExtension (ui::FileDropRouter::kDropKinds);
    }

    /** The files the words name that we open, and in their places the paths of our kinds that
        name nothing (the window says it could not find them). */
    juce::Array<juce::File> filesOf (const juce::StringArray& words, bool& anyThere)
    {
        juce::Array<juce::File> files;
        anyThere = false;
        for (const auto& word : words)
        {
            if (const auto f = openableFile (word); f != juce::File())
            {
                files.add (f);
                anyThere = true;
            }
            else if (const auto gone = missingFile (word); gone != juce::File())
            {
                files.add (gone);
            }
        }
        return files;
    }

    void route (const juce::Array<juce::File>& files)
    {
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
} // namespace

bool commandLineNamesOpenedFile (const juce::String& commandLine)
{
    for (const auto& word : wordsOf (commandLine))
        if (namesOpenedKind (word))
            return true;
    return namesOpenedKind (commandLine);
}

bool argumentsNameOpenedFile (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
        if (namesOpenedKind (argument))
            return true;
    return false;
}

void vornStandaloneOpenFiles (const juce::String& commandLine)
{
    bool anyThere = false;
    auto files = filesOf (wordsOf (commandLine), anyThere);

    // A lone path with spaces that nobody quoted splits into words none of which exists.
    if (! anyThere)
    {
        if (const auto f = openableFile (commandLine); f != juce::File())
            files = { f };   // its pieces were no paths of their own
        else if (const auto gone = missingFile (commandLine); gone != juce::File() && files.isEmpty())
            files.add (gone);
    }
    route (files);
}

void vornStandaloneOpenArguments (const juce::StringArray& arguments)
{
    bool anyThere = false;
    route (filesOf (arguments, anyThere));
}

} // namespace vorn
