#include "RizuvirurLoader.h"

#include "VornArt.h"
#include "EnvTuning.h"
#include "platform/PrivateTemp.h"
#include "store/SafeParse.h"

#include <algorithm>
#include <mutex>

namespace vorn
{

namespace
{
    constexpr int kMaxExtraFiles = 4096;                   // entries looked at in the extra folder
    constexpr juce::int64 kMaxLevelMetaBytes = 1 << 20;    // a level table is a few hundred bytes

    /** The embedded resources whose recorded file names start with "rizuvirur_" and end as given,
        with their bytes; `visit` returns false to stop the walk. */
    template <typename Visit>
    void forEachEmbedded (const char* ending, Visit&& visit)
    {
        for (int i = 0; i < VornArt::namedResourceListSize; ++i)
        {
            const char* name = VornArt::namedResourceList[i];
            const char* original = VornArt::getNamedResourceOriginalFilename (name);
            if (original == nullptr)
                continue;
            const juce::String file (original);
            if (! file.startsWithIgnoreCase ("rizuvirur_") || ! file.endsWithIgnoreCase (ending))
                continue;
            int size = 0;
            const char* data = VornArt::getNamedResource (name, size);
            if (! visit (file, data, size))
                return;
        }
    }

    int countCompleteBanks (const RizuvirurAmp& amp)
    {
        int count = 0;
        for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
            count += amp.bankComplete (b) ? 1 : 0;
        return count;
    }

    int countLoaded (const RizuvirurAmp& amp)
    {
        int count = 0;
        for (const auto& bank : amp.loaded)
            for (const auto& flag : bank)
                count += flag.load() ? 1 : 0;
        return count;
    }

    void publishCounts (RizuvirurAmp& amp)
    {
        amp.loadedCount.store (countLoaded (amp));
        amp.loadedBanks.store (countCompleteBanks (amp));
    }

    juce::String statusFor (const RizuvirurAmp& amp, int loadedNow)
    {
        const int count = countLoaded (amp);
        if (count == 0)
            return "RIZUVIRUR: no model files in this build";

        juce::StringArray complete;
        for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
            if (amp.bankComplete (b))
                complete.add (rizuvirurBankName (b));
        juce::String text = "RIZUVIRUR: " + juce::String (count) + " models (" + complete.joinIntoString (", ") + ")";
        if (loadedNow > 0)
            text << " loaded";
        return text;
    }

    /** The extra folder's ".nam" files (any letter case), in name order, at most kMaxExtraFiles looked at. */
    juce::Array<juce::File> extraCaptures (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        int seen = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            if (++seen > kMaxExtraFiles)
                break;
            const auto f = entry.getFile();
            if (f.getFileExtension().equalsIgnoreCase (".nam"))
                files.add (f);
        }
        files.sort();
        return files;
    }
} // namespace

RizuvirurLoadResult loadRizuvirurModels (RizuvirurAmp& amp, const RizuvirurLoadPlaces& places,
                                         const std::atomic<bool>& stop)
{
    RizuvirurLoadResult result;
    const std::lock_guard<std::mutex> guard (amp.loadMutex);

    // Level tables first: no capture of a bank can play before its trims are in place.
    forEachEmbedded ("_levelmeta.json", [&amp] (const juce::String& file, const char* data, int size)
    {
        int bank = -1, slot = -1;
        if (data != nullptr && size > 0
            && parseRizuvirurModelName (file.upToLastOccurrenceOf ("_levelmeta", false, true) + "_g010", bank, slot))
            amp.applyLevelMeta (juce::JSON::parse (juce::String::fromUTF8 (data, size)), bank);
        return true;
    });

    // The embedded captures, through byte-checked copies in the private folder.
    forEachEmbedded (".nam", [&] (const juce::String& file, const char* data, int size)
    {
        int bank = -1, slot = -1;
        if (! parseRizuvirurModelName (file, bank, slot) || slot == RizuvirurAmp::kPreSlot || data == nullptr || size <= 0)
            return true;
        if (stop.load())
        {
            result.stopped = true;
            return false;
        }
        const auto copy = platform::writePrivateCopy (places.copies, file, data, (size_t) size);
        if (copy != juce::File() && ! amp.loaded[bank][slot].load() && amp.slots[bank][slot].load (copy).isEmpty())
        {
            amp.loaded[bank][slot].store (true);
            ++result.loadedNow;
        }
        return true;
    });

    // The extra folder fills only the slots the embedded set left empty.
    const auto& folder = places.extraModels;
    if (! result.stopped && folder != juce::File() && folder.isDirectory())
    {
        const auto metaFile = folder.getChildFile ("level-meta.json");
        juce::var meta;
        bool metaRead = false;
        for (const auto& file : extraCaptures (folder))
        {
            int bank = -1, slot = -1;
            if (! parseRizuvirurModelName (file.getFileName(), bank, slot) || slot == RizuvirurAmp::kPreSlot
                || amp.loaded[bank][slot].load())
                continue;
            if (stop.load())
            {
                result.stopped = true;
                break;
            }
            if (metaFile.existsAsFile())
            {
                // The store's bounded reader: a regular file of bounded size and nesting only.
                if (! metaRead)
                    meta = SafeParse::parseJsonFile (metaFile, kMaxLevelMetaBytes);
                metaRead = true;
                // The folder's table speaks for its own captures only: the embedded captures of the
                // bank that already play keep their trims.
                amp.applyLevelMeta (meta, bank, 1u << slot);
            }
            if (amp.slots[bank][slot].load (file).isEmpty())
            {
                amp.loaded[bank][slot].store (true);
                ++result.loadedNow;
            }
        }
    }

    publishCounts (amp);
    result.message = statusFor (amp, result.loadedNow);
    return result;
}

//==============================================================================

RizuvirurLoader::RizuvirurLoader (RizuvirurAmp& a, EventLog eventLog)
    : amp (a), log (std::move (eventLog))
{
}

RizuvirurLoader::~RizuvirurLoader()
{
    stopRequested.store (true);
    if (worker.joinable())
        worker.join();
}

void RizuvirurLoader::request()
{
    int expected = 0;
    if (! loadState.compare_exchange_strong (expected, 1))
        return;
    if (log)
        log ("RIZUVIRUR model load started");
    if (worker.joinable())
        worker.join();

    try
    {
        worker = startThread ([this] { run(); });
    }
    catch (const std::exception& e)
    {
        // No thread, no load: a later request may try again.
        if (log)
            log ("RIZUVIRUR model load could not start: " + juce::String (e.what()));
        loadState.store (0);
    }
}

juce::String RizuvirurLoader::statusText() const
{
    return loadState.load() == 2 ? status : juce::String();
}

RizuvirurLoadPlaces RizuvirurLoader::defaultPlaces()
{
    RizuvirurLoadPlaces places;
    places.copies = platform::privateChildDir (platform::privateTempSubDir ("VORN-builtin"), "rizuvirur");
    const auto extra = EnvTuning::text ("VORN_RIZUVIRUR_MODELS", "");
    if (extra.isNotEmpty() && juce::File::isAbsolutePath (extra) && juce::File (extra).isDirectory())
        places.extraModels = juce::File (extra);
    return places;
}

void RizuvirurLoader::run()
{
    juce::Thread::setCurrentThreadName (kThreadName);

    RizuvirurLoadResult result;
    try
    {
        result = loadRizuvirurModels (amp, findPlaces ? findPlaces() : defaultPlaces(), stopRequested);
    }
    catch (const std::exception& e)
    {
        // Whatever loaded stays loaded; the status says what there is.
        if (log)
            log ("RIZUVIRUR model load failed: " + juce::String (e.what()));
        publishCounts (amp);
        result.message = statusFor (amp, 0);
    }
    if (result.stopped)
        return;

    // The log line goes first: whoever sees the load done finds it already written.
    status = result.message;
    if (log)
        log ("RIZUVIRUR models loaded: " + result.message);
    loadState.store (2);
}

} // namespace vorn
