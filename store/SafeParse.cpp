#include "SafeParse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorn
{
namespace
{
using Ptr = juce::String::CharPointerType;

bool startsWith (Ptr p, const char* s) noexcept
{
    for (; *s != 0; ++s, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *s)
            return false;
    return true;
}

bool isNameChar (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isCodePoint (juce::int64 c) noexcept
{
    return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
}

/** Text gathered as UTF-8 bytes and made a juce::String once. A juce::String measures itself to
    its end on every append, and its replace() copies the whole text once per match, so a long
    value built that way costs its length squared. */
class TextRun
{
public:
    /** Appends the characters from start up to end, both within one well-formed text. */
    void append (Ptr start, Ptr end)
    {
        bytes.append (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));
    }

    void append (juce::juce_wchar c)
    {
        char utf8[8];
        juce::CharPointer_UTF8 out (utf8);
        out.write (c);
        bytes.append (utf8, (size_t) (out.getAddress() - utf8));
    }

    bool isEmpty() const noexcept { return bytes.empty(); }
    void clear() noexcept { bytes.clear(); }

    /** The text with every CR that stands before an LF dropped, as XML reads line ends. */
    juce::String withLineEndsRead() const
    {
        std::string lines;
        lines.reserve (bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            if (! (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                lines.push_back (bytes[i]);
        return juce::String::fromUTF8 (lines.data(), (int) lines.size());
    }

    juce::String toString() const { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }

private:
    std::string bytes;
};

/** An attribute named "base64:..." is decoded by juce::ValueTree::fromXml into a block of the
    size written before its '.', unchecked: "-3" or "2000000000" would ask for exabytes or
    gigabytes. A block as JUCE writes it has a size its characters can hold, and only characters
    of JUCE's alphabet. */
bool isWellFormedBase64Block (const juce::String& value) noexcept
{
    auto p = value.getCharPointer();
    juce::int64 declared = 0;
    int digits = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        if (++digits > 10 || (declared = declared * 10 + (*p - '0')) > std::numeric_limits<int>::max())
            return false;
    if (digits == 0 || *p != '.')
        return false;
    juce::int64 chars = 0;
    for (++p; ! p.isEmpty(); ++p, ++chars)
    {
        const auto c = *p;
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && c != '.' && c != '+')
            return false;
    }
    return declared <= (chars * 6 + 7) / 8;
}

} // namespace

// JUCE's UTF-8 pointer steps over up to three bytes after a lead byte without looking (past the
// end of the text when the lead byte is last), so broken text is re-encoded before anything walks it.
juce::String SafeParse::wellFormed (const juce::String& text)
{
    const auto* raw = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    // The bytes as stored: JUCE's own count re-decodes the text and stops early on a stray byte.
    const auto* end = raw + std::strlen (text.toRawUTF8());

    // One strict UTF-8 sequence at b: its code point, or -1 (overlong forms, surrogates, code
    // points past U+10FFFF, stray continuation bytes and cut sequences are all broken).
    auto decode = [end] (const unsigned char* b, int& taken) -> juce::int64 {
        const auto lead = *b;
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead < 0xe0 ? 1 : lead >= 0xe0 && lead < 0xf0 ? 2
                        : lead >= 0xf0 && lead < 0xf5 ? 3 : -1;
        taken = 1;
        if (extra < 0)
            return -1;
        juce::int64 c = extra == 0 ? lead : extra == 1 ? (lead & 0x1f) : extra == 2 ? (lead & 0x0f) : (lead & 0x07);
        for (int i = 0; i < extra; ++i, ++taken)
        {
            if (b + taken >= end || (b[taken] & 0xc0) != 0x80)
                return -1;
            c = (c << 6) | (b[taken] & 0x3f);
        }
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000))
            return -1;
        return c;
    };

    // Nearly all of a rig is ASCII: runs of it are passed over eight bytes at a time.
    auto pastAscii = [end] (const unsigned char* b) {
        for (std::uint64_t word = 0; end - b >= 8; b += 8)
        {
            std::memcpy (&word, b, 8);
            if ((word & 0x8080808080808080ull) != 0)
                break;
        }
        while (b < end && *b < 0x80)
            ++b;
        return b;
    };

    bool broken = false;
    for (auto* b = pastAscii (raw); b < end && ! broken; b = pastAscii (b))
    {
        int taken = 1;
        broken = decode (b, taken) < 0;
        b += taken;
    }
    if (! broken)
        return text;

    juce::MemoryOutputStream out ((size_t) (end - raw) + 16);
    for (auto* b = raw; b < end;)
    {
        int taken = 1;
        const auto c = decode (b, taken);
        out.appendUTF8Char (c < 0 ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) c);
        b += c < 0 ? 1 : taken;
    }
    return out.toUTF8();
}

namespace
{

/** Walks XML text with an explicit stack of open elements. Strict where JUCE's writer never
    strays (names, quotes, close tags), lenient where JUCE's reader is (entity names in any case,
    text after the root). */
class XmlWalker
{
public:
    XmlWalker (Ptr start, const SafeParse::XmlLimits& l) : p (start), limits (l) {}

    std::unique_ptr<juce::XmlElement> run()
    {
        if (! skipMisc() || *p != '<')
            return {};

        bool closed = false;
        auto root = readTag (closed);
        if (root == nullptr)
            return {};

        // Each open element gathers its children here and takes them all when it closes, in one
        // pass: JUCE's addChildElement walks every earlier sibling, which made a document of n
        // siblings cost n squared.
        struct Frame
        {
            juce::XmlElement* element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };
        std::vector<Frame> open;
        if (! closed)
            open.push_back ({ root.get(), {} });

        TextRun text;
        while (! open.empty())
        {
            const auto c = *p;
            if (c == 0)
                return {};

            if (c == '&')
            {
                if (! readEntity (text))
                    return {};
                continue;
            }

            if (c != '<')
            {
                const auto start = p;
                while (*p != 0 && *p != '<' && *p != '&')
                    ++p;
                text.append (start, p);
                continue;
            }

            if (startsWith (p, "<!--"))
            {
                if (! skipPast ("-->", 4))
                    return {};
                continue;
            }

            if (startsWith (p, "<![CDATA["))
            {
                if (! flushText (open.back().children, text))
                    return {};
                p += 9;
                const auto start = p;
                const int end = p.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (end < 0 || ! countElement())
                    return {};
                p += end;
                open.back().children.emplace_back (juce::XmlElement::createTextElement (juce::String (start, p)));
                p += 3;
                continue;
            }

            if (p[1] == '?')
            {
                if (! skipPast ("?>", 2))
                    return {};
                continue;
            }

            if (p[1] == '!')
                return {};   // a document type or other declaration: never read

            if (! flushText (open.back().children, text))
                return {};

            if (p[1] == '/')
            {
                p += 2;
                const auto name = readName();
                p.incrementToEndOfWhitespace();
                auto& top = open.back();
                if (*p != '>' || name != top.element->getTagName())
                    return {};
                ++p;
                // Prepending in reverse is the one way JUCE links children without walking them.
                for (auto it = top.children.rbegin(); it != top.children.rend(); ++it)
                    top.element->prependChildElement (it->release());
                open.pop_back();
                continue;
            }

            if ((int) open.size() >= SafeParse::kMaxDepth)
                return {};

            auto child = readTag (closed);
            if (child == nullptr)
                return {};
            auto* raw = child.get();
            open.back().children.push_back (std::move (child));
            if (! closed)
                open.push_back ({ raw, {} });
        }

        return root;
    }

private:
    Ptr p;
    const SafeParse::XmlLimits limits;
    int elements = 0, attributes = 0;

    /** Counts one more element (text ones too); false past the bound. */
    bool countElement() noexcept { return ++elements <= limits.maxElements; }

    bool skipPast (const char* end, int skipFirst)
    {
        p += skipFirst;
        const int at = p.indexOf (juce::CharPointer_ASCII (end));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (end);
        return true;
    }

    /** White space, comments and processing instructions (the XML header among them). */
    bool skipMisc()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (startsWith (p, "<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith (p, "<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    juce::String readName()
    {
        const auto start = p;
        while (isNameChar (*p))
            ++p;
        return juce::String (start, p);
    }

    bool flushText (std::vector<std::unique_ptr<juce::XmlElement>>& children, TextRun& text)
    {
        if (text.isEmpty())
            return true;
        auto read = text.withLineEndsRead();
        text.clear();
        if (read.containsNonWhitespaceChars())
        {
            if (! countElement())
                return false;
            children.emplace_back (juce::XmlElement::createTextElement (read));
        }
        return true;
    }

    bool readEntity (TextRun& out)
    {
        ++p;
        static constexpr struct { const char* name; int length; char value; } named[] = {
            { "amp;", 4, '&' }, { "quot;", 5, '"' }, { "apos;", 5, '\'' }, { "lt;", 3, '<' }, { "gt;", 3, '>' }
        };
        for (const auto& e : named)
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (e.name), e.length) == 0)
            {
                p += e.length;
                out.append ((juce::juce_wchar) e.value);
                return true;
            }

        if (*p != '#')
            return false;   // a named entity would need a document type: never expanded
        ++p;

        juce::int64 code = 0;
        int digits = 0;
        if (*p == 'x' || *p == 'X')
        {
            ++p;
            for (; *p != ';'; ++p)
            {
                const int v = juce::CharacterFunctions::getHexDigitValue (*p);
                if (v < 0 || ++digits > 8)
                    return false;
                code = code * 16 + v;
            }
        }
        else
        {
            for (; *p != ';'; ++p)
            {
                const auto c = *p;
                if (c < '0' || c > '9' || ++digits > 12)
                    return false;
                code = code * 10 + (c - '0');
            }
        }
        ++p;
        if (digits == 0 || ! isCodePoint (code))
            return false;
        out.append ((juce::juce_wchar) code);
        return true;
    }

    bool readQuoted (TextRun& out)
    {
        const auto quote = *p;
        ++p;
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                if (! readEntity (out))
                    return false;
                continue;
            }
            const auto start = p;
            while (*p != 0 && *p != quote && *p != '&')
                ++p;
            out.append (start, p);
        }
    }

    /** p at '<' of a start tag; ends after its '>' or "/>". */
    std::unique_ptr<juce::XmlElement> readTag (bool& selfClosed)
    {
        ++p;
        const auto tag = readName();
        if (! juce::XmlElement::isValidXmlName (tag) || ! countElement())
            return {};

        auto element = std::make_unique<juce::XmlElement> (tag);
        // JUCE's setAttribute walks the element's earlier attributes, so their count per element
        // is bounded; a repeated name is found here without a second walk (names are pooled): in
        // the few names most elements hold, then, past those, in a set made for the element.
        constexpr int kFewNames = 16;
        const void* fewNames[kFewNames];
        int nameCount = 0;
        std::unordered_set<const void*> names;
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                selfClosed = true;
                return element;
            }
            if (c == '>')
            {
                ++p;
                selfClosed = false;
                return element;
            }

            const auto name = readName();
            if (! juce::XmlElement::isValidXmlName (name) || nameCount >= limits.maxAttributesPerElement
                || ++attributes > limits.maxAttributes)
                return {};
            const juce::Identifier id (name);
            const void* const key = id.getCharPointer().getAddress();
            if (nameCount < kFewNames)
            {
                if (std::find (fewNames, fewNames + nameCount, key) != fewNames + nameCount)
                    return {};
                fewNames[nameCount] = key;
            }
            else
            {
                if (nameCount == kFewNames)
                    names.insert (fewNames, fewNames + kFewNames);
                if (! names.insert (key).second)
                    return {};
            }
            ++nameCount;
            p.incrementToEndOfWhitespace();
            if (*p != '=')
                return {};
            ++p;
            p.incrementToEndOfWhitespace();
            if (*p != '"' && *p != '\'')
                return {};
            TextRun run;
            if (! readQuoted (run))
                return {};
            const auto value = run.toString();
            if (name.startsWith ("base64:") && ! isWellFormedBase64Block (value))
                return {};
            element->setAttribute (id, value);
        }
    }
};

/** Walks JSON text with an explicit stack of open objects and arrays, accepting what
    juce::JSON::parse accepts for well-formed input. */
class JsonWalker
{
public:
    explicit JsonWalker (Ptr start) : p (start) {}

    juce::var run()
    {
        p.incrementToEndOfWhitespace();
        if (*p != '{' && *p != '[')
            return {};

        enum class Want { keyOrClose, valueOrClose, value, afterValue };
        Want want = Want::value;

        for (;;)
        {
            p.incrementToEndOfWhitespace();
            const auto c = *p;

            if (want == Want::keyOrClose)
            {
                if (c == '}')
                {
                    ++p;
                    if (close())
                        return result;
                    want = Want::afterValue;
                    continue;
                }
                if (c != '"')
                    return fail();
                ++p;
                // JUCE's objects add a member by walking the others (and pool every new name):
                // the members of an object, and of the document, are bounded.
                if (++frames.back().members > SafeParse::kMaxJsonMembersPerObject || ++members > SafeParse::kMaxJsonMembers)
                    return fail();
                juce::String key;
                if (! readString ('"', key) || key.isEmpty())
                    return fail();
                p.incrementToEndOfWhitespace();
                if (*p != ':')
                    return fail();
                ++p;
                frames.back().key = key;
                want = Want::value;
                continue;
            }

            if (want == Want::valueOrClose)
            {
                if (c == ']')
                {
                    ++p;
                    if (close())
                        return result;
                    want = Want::afterValue;
                    continue;
                }
                want = Want::value;
                continue;
            }

            if (want == Want::afterValue)
            {
                const bool isObject = frames.back().isObject;
                if (c == ',')
                {
                    ++p;
                    want = isObject ? Want::keyOrClose : Want::valueOrClose;
                    continue;
                }
                if (c == (isObject ? '}' : ']'))
                {
                    ++p;
                    if (close())
                        return result;
                    continue;
                }
                return fail();
            }

            // A value.
            if (c == '{' || c == '[')
            {
                if ((int) frames.size() >= SafeParse::kMaxDepth)
                    return fail();
                ++p;
                const bool isObject = c == '{';
                frames.push_back ({ isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()),
                                    isObject, {} });
                want = isObject ? Want::keyOrClose : Want::valueOrClose;
                continue;
            }

            juce::var v;
            if (c == '"' || c == '\'')
            {
                ++p;
                juce::String s;
                if (! readString (c, s))
                    return fail();
                v = s;
            }
            else if (c == '-' || (c >= '0' && c <= '9'))
            {
                if (! readNumber (v))
                    return fail();
            }
            else if (startsWith (p, "true"))
            {
                p += 4;
                v = true;
            }
            else if (startsWith (p, "false"))
            {
                p += 5;
                v = false;
            }
            else if (startsWith (p, "null"))
            {
                p += 4;
            }
            else
            {
                return fail();
            }
            add (std::move (v));
            want = Want::afterValue;
        }
    }

private:
    struct Frame
    {
        juce::var value;
        bool isObject = false;
        juce::String key;
        int members = 0;
    };

    Ptr p;
    std::vector<Frame> frames;
    int members = 0;
    juce::var result;

    juce::var fail()
    {
        // Unwind one level at a time so that no destructor recurses through the whole nest.
        while (! frames.empty())
            frames.pop_back();
        return {};
    }

    void add (juce::var v)
    {
        auto& top = frames.back();
        if (top.isObject)
            top.value.getDynamicObject()->setProperty (juce::Identifier (top.key), std::move (v));
        else
            top.value.getArray()->add (std::move (v));
    }

    /** Closes the innermost container; true when that was the top level. */
    bool close()
    {
        auto v = std::move (frames.back().value);
        frames.pop_back();
        if (frames.empty())
        {
            result = std::move (v);
            return true;
        }
        add (std::move (v));
        return false;
    }

    bool readString (juce::juce_wchar quote, juce::String& out)
    {
        TextRun run;
        for (;;)
        {
            auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                out = run.toString();
                return true;
            }
            if (c != '\\')
            {
                const auto start = p;
                while (*p != 0 && *p != quote && *p != '\\')
                    ++p;
                run.append (start, p);
                continue;
            }

            ++p;
            c = *p;
            ++p;
            switch (c)
            {
                case 'a': c = '\a'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u':
                {
                    c = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const int v = juce::CharacterFunctions::getHexDigitValue (*p);
                        if (v < 0)
                            return false;
                        ++p;
                        c = (c << 4) + (juce::juce_wchar) v;
                    }
                    break;
                }
                default: break;
            }
            if (c == 0)
                return false;
            run.append (c);
        }
    }

    /** Longest number text we read; real documents stay far below it. */
    static constexpr size_t kMaxNumberChars = 512;

    bool readNumber (juce::var& out)
    {
        bool negative = false;
        if (*p == '-')
        {
            negative = true;
            ++p;
            p.incrementToEndOfWhitespace();
        }
        if (*p < '0' || *p > '9')
            return false;

        const auto start = p;
        juce::int64 value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9')
        {
            if (++digits <= 18)
                value = value * 10 + (*p - '0');
            ++p;
        }

        const auto c = *p;
        if (c == '.' || c == 'e' || c == 'E' || digits > 18)
        {
            // Our own scan and conversion: JUCE's reader overflows an int on a long exponent.
            std::string token;
            auto q = start;
            auto take = [&] { while (*q >= '0' && *q <= '9' && token.size() < kMaxNumberChars) token += (char) *q++; };
            take();
            if (*q == '.')
            {
                token += (char) *q++;
                if (*q < '0' || *q > '9')
                    return false;
                take();
            }
            if (*q == 'e' || *q == 'E')
            {
                token += 'e';
                ++q;
                if (*q == '+' || *q == '-')
                    token += (char) *q++;
                if (*q < '0' || *q > '9')
                    return false;
                take();
            }
            if (token.size() >= kMaxNumberChars)
                return false;
            p = q;

            double d = 0.0;
            const auto result = std::from_chars (token.data(), token.data() + token.size(), d);
            if (result.ec == std::errc::result_out_of_range)
            {
                // Too small for a double reads as zero; too large is not a number we can hold.
                const auto e = token.find ('e');
                const bool tiny = (e != std::string::npos && token[e + 1] == '-')
                               || token.find_first_not_of ("0.", 0) == std::string::npos
                               || (token.rfind ("0.", 0) == 0 && e == std::string::npos);
                if (! tiny)
                    return false;
                d = 0.0;
            }
            else if (result.ec != std::errc() || result.ptr != token.data() + token.size())
            {
                return false;
            }
            out = negative ? -d : d;
            return true;
        }
        if (! (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0))
            return false;

        const auto signedValue = negative ? -value : value;
        out = (value >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
        return true;
    }
};
} // namespace

juce::var SafeParse::readJsonObjectFile (const juce::File& file, JsonFile& state)
{
    juce::MemoryBlock bytes;
    switch (readBytesTelling (file, kMaxSettingsBytes, bytes))
    {
        case ReadOutcome::read: break;
        // A pipe or device in the file's place holds nothing to keep: a writer replaces it.
        case ReadOutcome::missing:
        case ReadOutcome::notAFile: state = JsonFile::missing; return {};
        // Longer than any settings file: not one, whatever happens to the disk.
        case ReadOutcome::tooLarge: state = JsonFile::malformed; return {};
        case ReadOutcome::failed: state = JsonFile::unreadable; return {};
    }
    const auto text = wellFormed (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    auto parsed = parseJson (text);
    if (parsed.getDynamicObject() == nullptr)
    {
        state = text.containsNonWhitespaceChars() ? JsonFile::malformed : JsonFile::missing;
        return {};
    }
    state = JsonFile::object;
    return parsed;
}

juce::var SafeParse::parseJsonFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    if (! readText (file, maxBytes, text))
        return {};
    return parseJson (text);
}

bool SafeParse::isRegularFile (const juce::File& file)
{
    struct stat st {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

bool SafeParse::readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, bool truncate)
{
    return readBytesTelling (file, maxBytes, out, truncate) == ReadOutcome::read;
}

SafeParse::ReadOutcome SafeParse::readBytesTelling (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out,
                                                    bool truncate)
{
    out.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return ReadOutcome::missing;

    // A device or pipe is not even opened (opening some has effects of its own); and since the
    // name may be swapped for one after this look, the open does not wait on a pipe and what it
    // opened is checked again before a byte is read.
    struct stat st {};
    if (::stat (path.toRawUTF8(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::failed;
    if (! S_ISREG (st.st_mode))
        return ReadOutcome::notAFile;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::failed;
    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

    if (::fstat (fd, &st) != 0)
        return ReadOutcome::failed;
    if (! S_ISREG (st.st_mode))
        return ReadOutcome::notAFile;
    if (st.st_size > maxBytes && ! truncate)
        return ReadOutcome::tooLarge;

    // The read is capped anyway: the file may grow.
    const auto want = (size_t) std::min ((juce::int64) st.st_size, maxBytes);
    try
    {
        out.setSize (want);
    }
    catch (const std::bad_alloc&)
    {
        return ReadOutcome::failed;
    }
    size_t got = 0;
    while (got < want)
    {
        const auto n = ::read (fd, static_cast<char*> (out.getData()) + got, std::min<size_t> (want - got, 1 << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            out.reset();
            return ReadOutcome::failed;
        }
        if (n == 0)
            break;
        got += (size_t) n;
    }
    out.setSize (got);
    if (got == want || truncate)
        return ReadOutcome::read;
    out.reset();
    return ReadOutcome::failed;
}

bool SafeParse::readText (const juce::File& file, juce::int64 maxBytes, juce::String& out, bool truncate)
{
    juce::MemoryBlock bytes;
    if (! readBytes (file, maxBytes, bytes, truncate))
    {
        out.clear();
        return false;
    }
    out = wellFormed (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    return true;
}

std::unique_ptr<juce::XmlElement> SafeParse::parseXml (const juce::String& text)
{
    return parseXml (text, kMaxXmlBytes);
}

std::unique_ptr<juce::XmlElement> SafeParse::parseXml (const juce::String& text, juce::int64 maxBytes)
{
    return parseXml (text, maxBytes, XmlLimits());
}

std::unique_ptr<juce::XmlElement> SafeParse::parseXml (const juce::String& text, juce::int64 maxBytes, const XmlLimits& limits)
{
    if ((juce::int64) std::strlen (text.toRawUTF8()) > maxBytes)
        return {};
    const auto safe = wellFormed (text);
    return XmlWalker (safe.getCharPointer(), limits).run();
}

std::unique_ptr<juce::XmlElement> SafeParse::parseXmlFile (const juce::File& file)
{
    juce::String text;
    if (! readText (file, kMaxXmlBytes, text))
        return {};
    // readText has made the text well-formed already: it is walked without a second pass.
    if ((juce::int64) std::strlen (text.toRawUTF8()) > kMaxXmlBytes)
        return {};
    return XmlWalker (text.getCharPointer(), XmlLimits()).run();
}

juce::var SafeParse::parseJson (const juce::String& text)
{
    const auto safe = wellFormed (text);
    return JsonWalker (safe.getCharPointer()).run();
}

} // namespace vorn
