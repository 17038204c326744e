#include "FileDropRouter.h"

#include "nam/Limits.h"
#include "store/SafeParse.h"
#include "store/Share.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::ui
{

bool FileDropRouter::isInterestedInFileDrag (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const juce::File f (path);
        if (f.hasFileExtension (kDropKinds) || f.isDirectory())
            return true;
    }
    return false;
}

juce::Point<int> FileDropRouter::canvasPoint (int x, int y, int windowWidth, int windowHeight)
{
    const double s = std::min (windowWidth / kCanvasWidth, windowHeight / kCanvasHeight);
    if (! (s > 0.0))
        return {};
    const auto toCanvas = [s] (int v) {
        constexpr double lo = std::numeric_limits<int>::min();
        constexpr double hi = std::numeric_limits<int>::max();
        return (int) std::trunc (juce::jlimit (lo, hi, v / s));
    };
    return { toCanvas (x), toCanvas (y) };
}

void FileDropRouter::filesDropped (const juce::StringArray& paths, juce::Point<int> point)
{
    for (const auto& path : paths)
        route (juce::File (path), point);
}

void FileDropRouter::filesOpened (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (! file.exists())
            host.toast (missingMessage (file));
        else if (! takeRigFile (file) && ! fallBackByKind (file))
            host.toast (notTakenMessage (file));
    }
}

juce::String FileDropRouter::missingMessage (const juce::File& file)
{
    return "Couldn't find " + file.getFullPathName();
}

juce::String FileDropRouter::notTakenMessage (const juce::File& file)
{
    return "Nothing here opens " + file.getFileName()
         + ": drop a capture (.nam), an IR (.wav, .aif, .aiff, .flac) or a rig";
}

void FileDropRouter::route (const juce::File& file, juce::Point<int> point)
{
    if (! takeRigFile (file) && ! offerToPageUnderPoint (file, point) && ! fallBackByKind (file))
        host.toast (notTakenMessage (file));
}

bool FileDropRouter::takeRigFile (const juce::File& file)
{
    if (file.hasFileExtension ("vornrig"))
    {
        host.importRigFile (file);
        return true;
    }
    if (file.hasFileExtension ("vornpreset"))
    {
        // The store's test reads a bounded head of the file, so a huge or endless "preset" (a
        // FIFO, a device) cannot stall the window.
        if (share::isShareFile (file))
            host.importShareFile (file);
        else
            host.toast (kModulePresetMessage);
        return true;
    }
    return false;
}

bool FileDropRouter::offerToPageUnderPoint (const juce::File& file, juce::Point<int> point)
{
    const int index = host.currentPage();
    const juce::Point<int> pagePoint (point.x, point.y - kPageTop);

    if (host.dualActive() && index >= 0 && index < kDualPages)
    {
        const int mode = host.viewMode();
        if (mode == 2)
        {
            if (auto* b = host.page (true, index); b != nullptr && b->handleFileDrop (file, pagePoint))
                return true;
        }
        else if (mode == 1)
        {
            const bool chainB = point.x >= kHalfSplit;
            if (auto* half = host.page (chainB, index); half != nullptr
                && half->handleFileDrop (file, host.toPagePoint (chainB, index, point)))
                return true;
        }
    }

    // Chain A's page on show at the full-size page point: the last offer before the fallback,
    // made also when a half of the dual view refused.
    auto* a = host.page (false, index);
    return a != nullptr && a->handleFileDrop (file, pagePoint);
}

bool FileDropRouter::fallBackByKind (const juce::File& file)
{
    const int count = host.pageCount();

    if (file.hasFileExtension (kAudioKinds))
    {
        // An impulse response: the cabinet page takes it anywhere.
        host.showPage (std::min (count, kCabPage + 1) - 1);
        return offer (false, kCabPage, file, { 0, 0 });
    }
    else if (file.isDirectory())
    {
        // A folder of captures goes to the amp's capture list; (-1, -1) says "not at a place".
        host.showPage (std::min (count, kAmpPage + 1) - 1);
        return offer (false, kAmpPage, file, { -1, -1 });
    }
    else if (file.hasFileExtension ("nam"))
    {
        const int index = std::min (count - 1, gearTypeOf (file) == "pedal" ? kPreFxPage : kAmpPage);
        host.showPage (index);
        return offer (false, index, file, { -1, -1 });
    }
    // Anything else (an mp3 or ogg the page on show did not take) has no page of its own.
    return false;
}

bool FileDropRouter::offer (bool chainB, int index, const juce::File& file, juce::Point<int> point)
{
    auto* p = host.page (chainB, index);
    return p != nullptr && p->handleFileDrop (file, point);
}

namespace
{
/** How much of a capture is read for its gear type. The files trainers write keep "metadata"
    (a few hundred bytes) before the weights; a capture's head of a megabyte holds it with room
    to spare, and reading it costs milliseconds however large the weights are. */
constexpr juce::int64 kGearHeadBytes = 1 << 20;

/** p at a '"': steps past the string and its escapes; false at the end of the text. */
bool skipString (juce::String::CharPointerType& p)
{
    for (++p; *p != 0; ++p)
    {
        if (*p == '\\')
        {
            ++p;
            if (*p == 0)
                return false;
        }
        else if (*p == '"')
        {
            ++p;
            return true;
        }
    }
    return false;
}

/** p at the start of a value: steps past it (strings, nested objects and arrays by their
    brackets, anything else to the next ',' or closing bracket); false at the end of the text. */
bool skipValue (juce::String::CharPointerType& p)
{
    if (*p == '"')
        return skipString (p);
    if (*p != '{' && *p != '[')
    {
        while (*p != 0 && *p != ',' && *p != '}' && *p != ']')
            ++p;
        return *p != 0;
    }
    int depth = 0;
    while (*p != 0)
    {
        const auto c = *p;
        if (c == '"')
        {
            if (! skipString (p))
                return false;
            continue;
        }
        ++p;
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return true;
    }
    return false;
}

/** The text of the top-level member `key` of a JSON object, found in one pass without reading
    the others' values; empty when the text ends before it or is no object. */
juce::String topLevelMember (const juce::String& text, const char* key)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    if (*p != '{')
        return {};
    ++p;
    const juce::String quoted = juce::String ("\"") + key + "\"";
    for (;;)
    {
        p.incrementToEndOfWhitespace();
        if (*p != '"')
            return {};
        const auto keyStart = p;
        if (! skipString (p))
            return {};
        const bool wanted = juce::String (keyStart, p) == quoted;
        p.incrementToEndOfWhitespace();
        if (*p != ':')
            return {};
        ++p;
        p.incrementToEndOfWhitespace();
        const auto valueStart = p;
        if (! skipValue (p))
            return {};
        if (wanted)
            return juce::String (valueStart, p);
        p.incrementToEndOfWhitespace();
        if (*p != ',')
            return {};
        ++p;
    }
}
} // namespace

juce::String FileDropRouter::gearTypeOf (const juce::File& file)
{
    // Bounded as the capture loader is: a file it would refuse as too large is not read here
    // either, and the amp page then reports the refusal. Of the rest only the head is read: this
    // runs on the message thread for every capture dropped or opened, and a whole file of 64 MB
    // (or a hostile metadata block of escapes) would hold the window for seconds.
    if (! SafeParse::isRegularFile (file) || file.getSize() > (juce::int64) nam::limits::kMaxFileBytes)
        return {};
    juce::String head;
    if (! SafeParse::readText (file, kGearHeadBytes, head, true))
        return {};

    const auto metadata = SafeParse::parseJson (topLevelMember (head, "metadata"));
    const auto* object = metadata.getDynamicObject();
    if (object == nullptr)
        return {};
    const auto gear = object->getProperty ("gear_type");
    return gear.isString() ? gear.toString().trim().toLowerCase() : juce::String();
}

} // namespace vorn::ui
