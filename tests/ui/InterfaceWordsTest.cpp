// Every text the window can show comes from a string literal in the interface, the engine or the
// store. This build runs on Linux: no literal may name another system's keys or services.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** The contents of every string literal in C++ source text, comments left out. Raw literals are
    read up to their closing delimiter; escapes are kept as written. */
std::vector<std::string> literalsOf (const std::string& text)
{
    std::vector<std::string> out;
    const auto n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            i = text.find ('\n', i);
            if (i == std::string::npos)
                break;
        }
        else if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            i = text.find ("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
        }
        else if (c == '\'')
        {
            // A character literal, or a digit separator (1'000): skip a closed one only.
            const auto close = text.find ('\'', i + 1);
            if (close != std::string::npos && close - i <= 5 && text.find ('\n', i) > close)
                i = close;
        }
        else if (c == 'R' && i + 1 < n && text[i + 1] == '"')
        {
            const auto open = text.find ('(', i + 2);
            if (open == std::string::npos)
                break;
            const auto close = text.find (")" + text.substr (i + 2, open - i - 2) + "\"", open);
            if (close == std::string::npos)
                break;
            out.push_back (text.substr (open + 1, close - open - 1));
            i = close;
        }
        else if (c == '"')
        {
            std::string literal;
            size_t j = i + 1;
            for (; j < n && text[j] != '"' && text[j] != '\n'; ++j)
            {
                if (text[j] == '\\' && j + 1 < n)
                    literal += text[j++];
                literal += text[j];
            }
            out.push_back (literal);
            i = j;
        }
    }
    return out;
}

bool wordChar (char c)
{
    return std::isalnum ((unsigned char) c) != 0;
}

/** The names of other systems' keys and services found in one text: whole words, case as
    those systems write them. */
std::vector<std::string> foreignWordsIn (const std::string& text)
{
    static const char* const words[] = { "Cmd", "Command-", "Option", "Opt-", "macOS", "Mac", "Windows", "iPad",
                                         "iPhone", "iOS", "AirDrop", "Finder", "iCloud", "\xe2\x8c\x98" /* ⌘ */,
                                         "\xe2\x8c\xa5" /* ⌥ */ };
    std::vector<std::string> found;
    for (const auto* word : words)
    {
        const std::string w (word);
        for (auto at = text.find (w); at != std::string::npos; at = text.find (w, at + 1))
        {
            const bool startsWord = at == 0 || ! wordChar (text[at - 1]) || ! wordChar (w.front());
            const auto end = at + w.size();
            const bool endsWord = end >= text.size() || ! wordChar (text[end]) || ! wordChar (w.back());
            if (startsWord && endsWord)
            {
                found.push_back (w);
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> foreignWordsInSource (const std::string& source)
{
    std::vector<std::string> found;
    for (const auto& literal : literalsOf (source))
        for (auto& word : foreignWordsIn (literal))
            found.push_back (word + " in \"" + literal + "\"");
    return found;
}

} // namespace

TEST (InterfaceWords, FindsPlantedWordsInLiteralsOnly)
{
    struct Row
    {
        const char* source;
        size_t expected;
    };
    const Row rows[] = {
        { "tip (\"Undo (Cmd-Z)\");", 1 },
        { "tip (\"hold Option / Alt\");", 1 },
        { "x = \"works on Mac & Windows\";", 2 },
        { "s = \"send it by AirDrop\";", 1 },
        { "s = \"lighter for iPad\";", 1 },
        { "s = \"reveal in the Finder\";", 1 },
        { "s = \"\xe2\x8c\x98Z\";", 1 },
        { "s = R\"x(press Cmd-S)x\";", 1 },
        { "s = \"a \\\"quoted\\\" iPhone\";", 1 },
        { "s = \"Undo (Ctrl-Z)\"; // Cmd-Z on the other system", 0 },
        { "/* Cmd-Z */ s = \"window\";", 0 },
        { "s = \"Machine windows, Commander, Options menu\";", 0 },
        { "char c = '\"'; s = \"iOS\";", 1 },
        { "n = 1'000; s = \"Mac\";", 1 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (foreignWordsInSource (row.source).size(), row.expected) << row.source;
}

TEST (InterfaceWords, NoInterfaceTextNamesAnotherSystem)
{
    const juce::File root (VORN_SOURCE_DIR);
    int files = 0;
    for (const auto* folder : { "ui", "engine", "store" })
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            ++files;
            for (const auto& hit : foreignWordsInSource (file.loadFileAsString().toStdString()))
                ADD_FAILURE() << file.getRelativePathFrom (root) << ": " << hit;
        }
    }
    EXPECT_GT (files, 100);
}
