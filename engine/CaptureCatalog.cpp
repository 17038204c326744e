/*
 * Looks up the descriptive texts of a capture file in a JSON catalogue stored beside it or in a
 * folder above. The lookup finds the nearest catalogue, gets it parsed through a small cache
 * shared by the process, and copies one entry out, with some of its texts passed through a list of
 * name replacements. Separately, a capture's name alone can be judged for signs that it includes a
 * cabinet.
 */
#include "CaptureCatalog.h"

#include "store/SafeParse.h"

#include <map>

namespace vorn
{

namespace
{
    // A static inside a function is built on first use, so the lock exists even for a caller that
    // runs during static initialisation.
    juce::CriticalSection& catLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    /** A catalogue as last read: its file's time and size say when it must be read again. */
    struct CachedCatalog
    {
        juce::int64 modified = 0, size = 0;
        juce::var parsed;
    };

    /** Most catalogues kept: one per capture folder a session uses. Past it the cache starts over. */
    constexpr size_t kMaxCachedCatalogs = 32;
    /** Largest catalogue read: a few lines per capture, so tens of thousands of captures fit. */
    constexpr juce::int64 kMaxCatalogBytes = 8 * 1024 * 1024;

    std::map<juce::String, CachedCatalog>& catCache()
    {
        static std::map<juce::String, CachedCatalog> cache;
        return cache;
    }

    juce::String replaceIgnoringCase (const juce::String& text, const juce::String& find, const juce::String& with)
    {
        juce::String result;
        int from = 0;
        for (;;)
        {
            const int at = text.indexOfIgnoreCase (from, find);
            if (at < 0)
                break;
            result << text.substring (from, at) << with;
            // Goes on behind the match in the source text, so inserted text is not searched again
            // and a replacement may contain the search word.
            from = at + find.length();
        }
        return result + text.substring (from);
    }
} // namespace

juce::var loadCatalog (const juce::File& catalogFile)
{
    // Held through reading and parsing too: a second caller waits and then finds the result in the
    // cache.
    const juce::ScopedLock sl (catLock());
    const auto path = catalogFile.getFullPathName();
    const auto modified = catalogFile.getLastModificationTime().toMilliseconds();
    const auto size = catalogFile.getSize();
    auto& cache = catCache();
    // Time and size must both match; a file changed in either is parsed again and replaces its old
    // entry below.
    if (auto it = cache.find (path); it != cache.end() && it->second.modified == modified && it->second.size == size)
        return it->second.parsed;

    // Through the store's bounded reader: a regular file of bounded size and nesting only (a
    // pipe named "catalog.json" beside a capture would otherwise block the message thread).
    const auto parsed = SafeParse::parseJsonFile (catalogFile, kMaxCatalogBytes);
    // Only a new path can empty the cache. Reading one of the 32 known catalogues again replaces
    // its entry and leaves the others.
    if (cache.size() >= kMaxCachedCatalogs && cache.count (path) == 0)
        cache.clear();
    cache[path] = { modified, size, parsed };
    // Copies of a juce::var share the object they hold, so callers must treat the result as
    // read-only or they change the cached catalogue.
    return parsed;
}

bool lookupCatalog (const juce::File& capture, CatalogEntry& out)
{
    auto dir = capture.getParentDirectory();
    juce::File catalogFile, base;
    // Tries the capture's own folder and up to three above it. The nearest catalogue decides: if
    // it lacks the capture, those further up are not asked.
    for (int level = 0; level < 4; ++level)
    {
        if (dir.getFullPathName().isEmpty() || ! dir.exists())
            return false;
        auto candidate = dir.getChildFile ("catalog.json");
        if (candidate.existsAsFile())
        {
            catalogFile = candidate;
            base = dir;
            break;
        }
        dir = dir.getParentDirectory();
    }
    if (catalogFile == juce::File())
        return false;

    const auto catalogue = loadCatalog (catalogFile);
    const auto files = catalogue["files"];
    // Keys are paths relative to the catalogue's folder with forward slashes, such as
    // "lead/a.nam", so one catalogue fits all platforms.
    const auto key = capture.getRelativePathFrom (base).replaceCharacter ('\\', '/');
    const auto* filesObject = files.getDynamicObject();
    if (filesObject == nullptr || ! filesObject->hasProperty (key))
        return false;
    const auto entry = filesObject->getProperty (key);
    if (! entry.isObject() || entry.getDynamicObject() == nullptr)
        return false;

    auto text = [&entry] (const char* member)
    {
        const auto v = entry.getProperty (member, juce::var());
        return v.isVoid() ? juce::String() : v.toString();
    };
    // Reached only with a valid entry; on each false return the caller's entry is untouched. A
    // missing member gives an empty text.
    out.title = text ("title");
    out.category = text ("category");
    out.vibe = text ("vibe");
    out.gear = publicText (text ("gear"));
    out.credit = publicText (text ("credit"));
    out.source = publicText (text ("source"));
    return true;
}

juce::String publicText (juce::String t)
{
    // Order matters: longer phrases come before the bare names inside them. With the bare name
    // replaced first, the longer phrase would no longer match, and a credit could end up reading
    // "VORN / VORN". The first four replacements ignore case, the others do not.
    t = replaceIgnoringCase (t, "Vendrakk-Style Amp", "Tight 8-String Amp");
    t = replaceIgnoringCase (t, "Fortin Vendrakk", "Fortin 33");
    t = replaceIgnoringCase (t, "Vendrakk", "Fortin 33");
    t = replaceIgnoringCase (t, "JXW Pedal", "5150-Style Pedal");
    t = t.replace ("Dravik Library", "VORN Library");
    t = t.replace (" (Dravik)", "");
    t = t.replace ("(Dravik)", "");
    t = t.replace ("Captured by Dravik / VORN", "Captured by VORN");
    t = t.replace ("Revised by Dravik", "Revised for VORN");
    t = t.replace ("Dravik / VORN", "VORN");
    t = t.replace ("Dravik's", "VORN's");
    t = t.replace ("Dravik", "VORN");
    return t;
}

bool nameLooksLikeFullRig (const juce::String& name)
{
    auto s = name.toLowerCase();
    for (auto c : juce::String ("_-.()[]"))
        s = s.replaceCharacter (c, ' ');
    // Padding with spaces lets patterns that begin or end with a space match at the edges of the
    // name as well.
    s = " " + s + " ";
    // Repeated because one pass only halves a long run of spaces.
    while (s.contains ("  "))
        s = s.replace ("  ", " ");
    // Joins spaced signs, so "Lead_Amp + Cab" has become " lead amp+cab " and matches "amp+cab".
    s = s.replace (" + ", "+").replace (" & ", "&");

    // Denials are tested first, so "Full Rig (no cab)" is not a full rig. The space before "no
    // cab" keeps "piano cab" from counting as one.
    for (auto* no : { " no cab", "without cab", "w/o cab", "amp only", "head only", "preamp only", "di only",
                      " no ir ", "cabless", "no cabinet" })
        if (s.contains (no))
            return false;

    for (auto* yes : { " full rig ", " fullrig ", "full rig+", "amp+cab", "amp&cab", " amp cab ", "amp+ir", "w/ cab",
                       "w/cab", " with cab", "+cab ", "&cab ", " amp and cab ", " head and cab ", "head+cab", " ampcab " })
        if (s.contains (yes))
            return true;
    return false;
}

} // namespace vorn
