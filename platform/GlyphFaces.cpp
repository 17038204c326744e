/*
 * Asks fontconfig which installed face a family resolves to and which characters that face holds.
 * Both public queries go through match(), which returns a character set the caller owns, and the
 * face's file. covers() keeps those sets in a static map without a lock, while eastAsianFace()
 * frees its own and keeps only the file.
 */
#include "GlyphFaces.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace vorn::platform
{
namespace
{
/** The characters the chosen face must have: Han, Hiragana, Katakana and Hangul. */
constexpr FcChar32 kEastAsianProbe[] = { 0x4e2d, 0x6587, 0x3042, 0x30a2, 0xd55c };

struct Matched
{
    FcCharSet* charset = nullptr;   // owned copy; null when nothing matched
    juce::File file;
};

// A null wanted matches by family alone. Otherwise the set only steers the ranking, so the best
// face may still lack some of its characters.
Matched match (const juce::String& family, FcCharSet* wanted)
{
    Matched found;
    if (FcInit() == FcFalse)
        return found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
    if (wanted != nullptr)
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* best = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        // The set and the file string belong to best, so both are copied before it is destroyed.
        if (FcPatternGetCharSet (best, FC_CHARSET, 0, &charset) == FcResultMatch)
            found.charset = FcCharSetCopy (charset);
        if (FcPatternGetString (best, FC_FILE, 0, &file) == FcResultMatch)
            found.file = juce::File (juce::String (juce::CharPointer_UTF8 ((const char*) file)));
        FcPatternDestroy (best);
    }
    FcPatternDestroy (pattern);
    return found;
}
} // namespace

bool GlyphFaces::covers (const juce::String& family, const juce::String& text)
{
    // Text in Latin letters, figures and the usual signs: every face we draw with has those.
    bool plain = true;
    // Stops at the first character from 0x250 up: "é" (0xe9) passes, 0x4e2d sends the text to the
    // font lookup.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && plain;)
        plain = p.getAndAdvance() < 0x250;
    if (plain)
        return true;

    static std::map<juce::String, FcCharSet*> charsets;   // read once per family, kept for the process
    auto it = charsets.find (family);
    if (it == charsets.end())
        it = charsets.emplace (family, match (family, nullptr).charset).first;
    if (it->second == nullptr)
        return true;   // nothing to ask: draw as before
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters such as a line break need no glyph.
        if (c >= 0x20 && FcCharSetHasChar (it->second, (FcChar32) c) == FcFalse)
            return false;
    }
    return true;
}

juce::File GlyphFaces::eastAsianFace()
{
    static const juce::File chosen = [] {
        FcCharSet* wanted = FcCharSetCreate();
        for (const auto c : kEastAsianProbe)
            FcCharSetAddChar (wanted, c);
        auto found = match ("sans-serif", wanted);
        juce::File file;
        if (found.charset != nullptr)
        {
            // fontconfig returns its nearest match even when that lacks wanted characters, so each
            // probe is checked again.
            bool all = true;
            for (const auto c : kEastAsianProbe)
                all = all && FcCharSetHasChar (found.charset, c) == FcTrue;
            if (all)
                file = found.file;
            FcCharSetDestroy (found.charset);
        }
        FcCharSetDestroy (wanted);
        return file;
    }();
    return chosen;
}

} // namespace vorn::platform
