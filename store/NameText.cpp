#include "NameText.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace vorn
{
namespace
{
using juce::juce_wchar;

/** The C library's Unicode character classes, independent of the process locale (which stays
    "C" in a JUCE application, so towupper and iswalnum know only ASCII). Null where the
    C library has no UTF-8 locale; the small mapping below then covers Latin, Greek and Cyrillic. */
locale_t unicodeLocale()
{
    static const locale_t loc = [] {
        for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto l = newlocale (LC_CTYPE_MASK, name, (locale_t) nullptr))
                return l;
        return (locale_t) nullptr;
    }();
    return loc;
}

juce_wchar upperOf (juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (const auto loc = unicodeLocale())
        return (juce_wchar) towupper_l ((wint_t) c, loc);
    if ((c >= 0xe0 && c <= 0xfe && c != 0xf7) || (c >= 0x3b1 && c <= 0x3cb && c != 0x3c2) || (c >= 0x430 && c <= 0x44f))
        return c - 32;
    if (c >= 0x450 && c <= 0x45f)
        return c - 80;
    if (c >= 0x100 && c <= 0x17f && c != 0x138 && c != 0x149 && c != 0x17f)
    {
        // Latin Extended-A pairs a capital with its small letter, capital first, except in the
        // run from Ĺ to ň and from Ź to ž, where the capital sits on the odd code point.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
        return ((c & 1) == (oddCapitals ? 0u : 1u)) ? c - 1 : c;
    }
    return c;
}

bool isLetterOrDigit (juce_wchar c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (const auto loc = unicodeLocale())
        return iswalnum_l ((wint_t) c, loc) != 0;
    return true;
}

/** The base letter of an accented Latin letter, in capitals ('*': keep the character). */
constexpr const char kLatin1Base[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO*OUUUUYTY";
constexpr const char kLatinExtendedABase[] = "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIIIJJKKKLLLLLLLLLL"
                                             "NNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert (sizeof (kLatin1Base) == 64 + 1 && sizeof (kLatinExtendedABase) == 128 + 1);

juce_wchar sortKey (juce_wchar c)
{
    if (c >= 0xc0 && c <= 0xff && kLatin1Base[c - 0xc0] != '*')
        return (juce_wchar) kLatin1Base[c - 0xc0];
    if (c >= 0x100 && c <= 0x17f)
        return (juce_wchar) kLatinExtendedABase[c - 0x100];
    return upperOf (c);
}

bool isDigit (juce_wchar c) { return c >= '0' && c <= '9'; }

/** Compares the digit runs at a and b by value and moves both past them. */
int compareNumbers (juce::String::CharPointerType& a, juce::String::CharPointerType& b)
{
    while (*a == '0' && isDigit (a[1]))
        ++a;
    while (*b == '0' && isDigit (b[1]))
        ++b;
    int order = 0, lengthA = 0, lengthB = 0;
    while (isDigit (*a) || isDigit (*b))
    {
        const bool digitA = isDigit (*a), digitB = isDigit (*b);
        if (digitA && digitB && order == 0 && *a != *b)
            order = *a < *b ? -1 : 1;
        if (digitA) { ++a; ++lengthA; }
        if (digitB) { ++b; ++lengthB; }
    }
    return lengthA != lengthB ? (lengthA < lengthB ? -1 : 1) : order;
}

int readingOrder (const juce::String& first, const juce::String& second)
{
    auto a = first.getCharPointer(), b = second.getCharPointer();
    for (;;)
    {
        if (isDigit (*a) && isDigit (*b))
        {
            if (const int n = compareNumbers (a, b))
                return n;
            continue;
        }
        const auto ca = a.getAndAdvance(), cb = b.getAndAdvance();
        if (ca == 0 || cb == 0)
            return ca == cb ? 0 : (ca == 0 ? -1 : 1);
        const auto ka = sortKey (ca), kb = sortKey (cb);
        if (ka == kb)
            continue;
        const bool wordA = isLetterOrDigit (ca), wordB = isLetterOrDigit (cb);
        if (wordA != wordB)
            return wordA ? 1 : -1;
        return ka < kb ? -1 : 1;
    }
}
} // namespace

juce::String NameText::upperCase (const juce::String& name)
{
    juce::String out;
    out.preallocateBytes (name.getNumBytesAsUTF8() + 8);
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        out += juce::String::charToString (upperOf (p.getAndAdvance()));
    return out;
}

int NameText::compare (const juce::String& a, const juce::String& b)
{
    if (const int order = readingOrder (a, b))
        return order;
    // Same reading ("Crunch" and "crunch", "Emile" and "Émile"): a fixed order by the exact text.
    return a.compare (b);
}

} // namespace vorn
