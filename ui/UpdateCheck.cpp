#include "UpdateCheck.h"

#include "engine/UpdateWorkerHooks.h"
#include "store/BuildVersion.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "ui/UiClock.h"

#include <atomic>

namespace vorn::update
{

namespace internal
{
    /** The product's web host: where the manifest lives unless VORN_UPDATE_URL says otherwise. */
    constexpr const char* kDefaultHost = "vorn.app";
    /** Where the manifest's platform overrides sit. */
    constexpr const char* kPlatformTag = "linux";
    constexpr juce::int64 kDayMs = 86400000;
    constexpr int kMaxBodyChars = 65536;
    /** Four bytes for each of those characters at most: a longer body is never read whole. */
    constexpr int kMaxBodyBytes = 262144;
    constexpr int kMaxLines = 18;
    constexpr int kMaxLineChars = 120;

    class Bcast : public juce::ChangeBroadcaster
    {
    };

    /** The module's state. Everything but `quitting` and `liveStream` is guarded by `lock`;
        `liveStream` by `netLock` alone. */
    struct Module
    {
        juce::CriticalSection lock, netLock;
        juce::String latest, url, notes, skip, lastErr, wnFor;
        juce::StringArray wnLines;
        bool busy = false;
        juce::int64 lastCheck = 0;
        bool loaded = false;
        std::atomic<bool> quitting { false };
        juce::WebInputStream* liveStream = nullptr;
        juce::String processName;   // a test's stand-in for the executable's name
    };

    Module& module()
    {
        static Module m;
        return m;
    }

    /** Decimal text only; anything else counts as never. */
    juce::int64 parseStamp (const juce::String& text)
    {
        const auto t = text.trim();
        const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return 0;
        return t.getLargeIntValue();
    }

    juce::String settingText (const char* key)
    {
        const auto v = RigStore::uiSetting (key);
        return v.isVoid() ? juce::String() : v.toString();
    }

    /** The caller holds `lock`. */
    void loadLocked()
    {
        auto& m = module();
        if (m.loaded)
            return;
        m.loaded = true;
        m.latest = settingText ("updLatest");
        m.url = settingText ("updUrl");
        m.notes = settingText ("updNotes");
        m.skip = settingText ("updSkip");
        m.wnFor = settingText ("updWhatsNewFor");
        m.wnLines.clear();
        for (const auto& line : juce::StringArray::fromLines (settingText ("updWhatsNew")))
            if (line.trim().isNotEmpty())
                m.wnLines.add (line);
        m.lastCheck = parseStamp (settingText ("updLastCheck"));
    }

    juce::Array<int> parts (const juce::String& version)
    {
        auto s = version.trim();
        if (s.startsWithIgnoreCase ("v"))
            s = s.substring (1);
        juce::Array<int> numbers;
        if (s.isEmpty())
            return numbers;
        juce::StringArray pieces;
        pieces.addTokens (s, ".", "");
        for (const auto& piece : pieces)
        {
            const auto digits = piece.retainCharacters ("0123456789");
            numbers.add (digits.isEmpty() ? 0 : digits.getIntValue());
        }
        return numbers;
    }

    bool isSecure (const juce::String& url) { return url.startsWithIgnoreCase ("https://"); }

    /** A manifest value as text: scalars as they read, lists and objects as their JSON. */
    juce::String valueText (const juce::var& v)
    {
        if (v.isObject() || v.isArray())
            return juce::JSON::toString (v, true).trim();
        return v.toString().trim();
    }

    /** A key from the platform's overrides when they hold it, else from the top level. */
    juce::var manifestValue (const juce::var& top, const char* key)
    {
        const auto platform = top.getProperty (kPlatformTag, {});
        if (auto* overrides = platform.getDynamicObject())
            if (overrides->hasProperty (key))
                return overrides->getProperty (key);
        return top.getProperty (key, {});
    }

    /** The what's-new entry for version v in an object O; false when O holds none. */
    bool whatsNewEntry (const juce::var& o, const juce::String& v, juce::var& entry)
    {
        auto* object = o.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("whatsnew"))
            return false;
        auto* table = object->getProperty ("whatsnew").getDynamicObject();
        if (table == nullptr)
            return false;
        if (table->hasProperty (v))
        {
            entry = table->getProperty (v);
            return true;
        }
        for (const auto& property : table->getProperties())
        {
            const auto key = property.name.toString();
            if (isValidVersion (key) && compareVersions (key, v) == 0)
            {
                entry = property.value;
                return true;
            }
        }
        return false;
    }

    juce::StringArray parseWhatsNew (const juce::var& top)
    {
        const auto v = currentVersion();
        juce::var entry;
        if (! whatsNewEntry (top.getProperty (kPlatformTag, {}), v, entry) && ! whatsNewEntry (top, v, entry))
            return {};

        // LF, CR LF and CR all end a line; a value that is neither text nor a list of texts
        // gives no lines, and the top level is not asked instead.
        juce::StringArray raw;
        if (entry.isString())
            raw.addLines (entry.toString());
        else if (auto* list = entry.getArray())
            for (const auto& item : *list)
                if (item.isString())
                    raw.addLines (item.toString());

        juce::StringArray lines;
        for (auto line : raw)
        {
            if (lines.size() >= kMaxLines)
                break;
            line = line.trim();
            for (const auto* bullet : { "- ", "* ", "\xe2\x80\xa2 " })
                if (line.startsWith (juce::String (juce::CharPointer_UTF8 (bullet))))
                {
                    line = line.substring (2).trim();
                    break;
                }
            line = line.removeCharacters ("\r\t");
            if (line.isEmpty())
                continue;
            if (line.length() > kMaxLineChars)
                line = line.substring (0, kMaxLineChars).trimEnd();
            lines.add (line);
        }
        return lines;
    }

    /** The body as UTF-8 text, read to its end or a first zero byte, but never past
        kMaxBodyBytes, and cut to kMaxBodyChars characters. */
    juce::String readBody (juce::InputStream& stream)
    {
        juce::MemoryBlock body;
        char chunk[4096];
        while (body.getSize() < (size_t) kMaxBodyBytes && ! module().quitting.load())
        {
            const int want = (int) std::min ((size_t) sizeof (chunk), (size_t) kMaxBodyBytes - body.getSize());
            const int got = stream.read (chunk, want);
            if (got <= 0)
                break;
            const auto* zero = static_cast<const char*> (std::memchr (chunk, 0, (size_t) got));
            body.append (chunk, zero != nullptr ? (size_t) (zero - chunk) : (size_t) got);
            if (zero != nullptr)
                break;
        }
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
        return text.substring (0, kMaxBodyChars);
    }

    /** The update worker: one thread that lives for one check at a time, made on first use. */
    class Worker : public juce::Thread, public juce::DeletedAtShutdown
    {
    public:
        Worker() : juce::Thread ("VORN update check") {}
        ~Worker() override
        {
            halt();
            const juce::ScopedLock sl (singletonLock());
            instance() = nullptr;
            shutDown() = true;
        }

        void run() override
        {
            checkNowBlocking (5000);
            const juce::ScopedLock sl (module().lock);
            module().busy = false;
        }

        /** Cancels the request in flight and waits for the thread to end. */
        void halt()
        {
            auto& m = module();
            m.quitting = true;
            cancelLive();
            signalThreadShouldExit();
            if (! waitForThreadToExit (1500))
            {
                cancelLive();
                while (isThreadRunning())
                    juce::Thread::sleep (2);
            }
        }

        static void cancelLive()
        {
            const juce::ScopedLock nl (module().netLock);
            if (module().liveStream != nullptr)
                module().liveStream->cancel();
        }

        static juce::CriticalSection& singletonLock()
        {
            static juce::CriticalSection cs;
            return cs;
        }
        static Worker*& instance()
        {
            static Worker* w = nullptr;
            return w;
        }
        static bool& shutDown()
        {
            static bool done = false;
            return done;
        }

        /** The worker, made on first use; null once the application has shut it down. */
        static Worker* get()
        {
            const juce::ScopedLock sl (singletonLock());
            if (instance() == nullptr && ! shutDown())
                instance() = new Worker();
            return instance();
        }
        static Worker* existing()
        {
            const juce::ScopedLock sl (singletonLock());
            return instance();
        }
    };

    void clearBusy()
    {
        const juce::ScopedLock sl (module().lock);
        module().busy = false;
    }

    void hookStarted() { rearm(); }
    void hookGone() { stopWithLastInstance(); }
} // namespace internal

using namespace internal;

//==============================================================================
juce::String currentVersion()
{
    const juce::String v (kBuildVersion);
    return v.startsWithIgnoreCase ("v") ? v.substring (1) : v;
}

bool isValidVersion (const juce::String& version)
{
    auto s = version.trim();
    if (s.startsWithIgnoreCase ("v"))
        s = s.substring (1);
    return s.isNotEmpty() && s.length() <= 20 && s.containsOnly ("0123456789.") && ! s.startsWithChar ('.')
           && ! s.endsWithChar ('.') && ! s.contains ("..");
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = parts (a), pb = parts (b);
    for (int i = 0; i < std::max (pa.size(), pb.size()); ++i)
    {
        const int x = pa[i], y = pb[i];   // out of range reads 0
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

juce::String manifestUrl()
{
    const auto over = juce::SystemStats::getEnvironmentVariable ("VORN_UPDATE_URL", {});
    if (over.isNotEmpty())
        return over;
    return juce::String ("https://") + kDefaultHost + "/version.json";
}

juce::String updateHost()
{
    // The host of the address in use, so that a failure names the server that was asked.
    const auto host = juce::URL (manifestUrl()).getDomain();
    return host.isNotEmpty() ? host : juce::String (kDefaultHost);
}

bool quietHost()
{
    juce::String name;
    {
        const juce::ScopedLock sl (module().lock);
        name = module().processName;
    }
    if (name.isEmpty())
        name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    name = name.toLowerCase();
    for (const auto* host : { "auval", "auvaltool", "pluginval", "validator", "vorn_tests" })
        if (name.contains (host))
            return true;
    return false;
}

bool networkAllowed()
{
    if (quietHost())
        return false;
    for (const auto* switchName : { "VORN_NO_UPDATE_CHECK", "VORN_OFFLINE" })
        if (juce::SystemStats::getEnvironmentVariable (switchName, {}).isNotEmpty())
            return false;
    return true;
}

bool autoCheckEnabled()
{
    const auto v = RigStore::uiSetting ("updAuto");
    return v.isVoid() || static_cast<bool> (v);
}

State current()
{
    auto& m = module();
    State s;
    juce::String skip;
    {
        const juce::ScopedLock sl (m.lock);
        loadLocked();
        s.latest = m.latest;
        s.url = m.url;
        s.notes = m.notes;
        skip = m.skip;
    }
    const auto running = currentVersion();
    s.available = isValidVersion (s.latest) && isSecure (s.url) && isValidVersion (running)
                  && compareVersions (s.latest, running) > 0
                  && (skip.isEmpty() || compareVersions (s.latest, skip) > 0);
    return s;
}

juce::StringArray whatsNewFor (const juce::String& version)
{
    auto& m = module();
    const juce::ScopedLock sl (m.lock);
    loadLocked();
    if (m.wnFor.isNotEmpty() && compareVersions (m.wnFor, version) == 0)
        return m.wnLines;
    return {};
}

juce::String statusText()
{
    const auto s = current();
    auto& m = module();
    const juce::ScopedLock sl (m.lock);
    if (m.busy)
        return "Checking for updates...";
    if (s.available)
        return "VORN " + s.latest + " is available";
    if (m.lastErr.isNotEmpty())
        return m.lastErr;
    if (m.lastCheck > 0)
        return "Up to date (checked " + juce::Time (m.lastCheck).formatted ("%b %d, %H:%M") + ")";
    return "Not checked yet";
}

void skipVersion (const juce::String& version)
{
    {
        const juce::ScopedLock sl (module().lock);
        loadLocked();
        module().skip = version;
    }
    RigStore::setUiSetting ("updSkip", version);
    changes().sendChangeMessage();
}

//==============================================================================
void checkInBackground (bool force)
{
    auto& m = module();
    if (! networkAllowed())
        return;
    if (! force)
    {
        if (! autoCheckEnabled())
            return;
        const juce::ScopedLock sl (m.lock);
        loadLocked();
        const auto now = ui::UiClock::wallMs();
        const bool due = m.lastCheck <= 0 || now - m.lastCheck >= kDayMs || m.lastCheck > now + kDayMs;
        if (! due)
            return;
    }

    m.quitting = false;
    {
        const juce::ScopedLock sl (m.lock);
        if (m.busy)
            return;   // the running check answers this request too
        m.busy = true;
        m.lastErr.clear();
    }
    changes().sendChangeMessage();

    auto* worker = Worker::get();
    if (worker == nullptr)
    {
        clearBusy();   // shut down: no check starts any more
        return;
    }
    // A thread still finishing its previous check drops this request.
    if (worker->isThreadRunning() || ! worker->startThread (juce::Thread::Priority::low))
        clearBusy();
}

void checkNowBlocking (int timeoutMs)
{
    auto& m = module();
    Manifest manifest;
    const auto address = manifestUrl();
    if (! m.quitting.load())
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withExtraHeaders ("User-Agent: VORN/" + currentVersion() + " (" + kPlatformTag + ")\r\n"
                                 "Cache-Control: no-cache");
        stream.withConnectionTimeout (timeoutMs);

        // Published only after quitting is checked under the same lock: a halt either finds
        // the request to cancel or the worker finds it is quitting.
        bool published = false;
        {
            const juce::ScopedLock nl (m.netLock);
            if (! m.quitting.load())
            {
                m.liveStream = &stream;
                published = true;
            }
        }
        if (published)
        {
            juce::String text;
            const bool ok = stream.connect (nullptr) && stream.getStatusCode() == 200 && ! m.quitting.load();
            if (ok)
                text = readBody (stream);
            {
                const juce::ScopedLock nl (m.netLock);
                m.liveStream = nullptr;
            }
            if (ok && text.isNotEmpty() && ! m.quitting.load())
                manifest = parseManifest (text);
        }
    }

    auto* worker = Worker::existing();
    if (worker != nullptr && m.quitting.load() && juce::Thread::getCurrentThread() == worker)
        return;   // shutting down: nothing is stored, nobody is told

    const bool valid = manifest.valid;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync ([manifest, valid]
        {
            apply (manifest, valid);
            changes().sendChangeMessage();
        });
    }
    else
    {
        apply (manifest, valid);
        changes().sendChangeMessage();
    }
}

namespace
{
/** The notes as a tooltip can show them, and as the settings keep them: at most the lines and
    characters of the what's-new list. A manifest of tens of thousands of line ends would be
    stored, read and drawn whole otherwise. */
juce::String boundedNotes (const juce::String& notes)
{
    if (notes.isEmpty())
        return {};
    juce::StringArray lines;
    lines.addLines (notes.substring (0, kMaxLines * kMaxLineChars));
    lines.removeRange (kMaxLines, lines.size());
    return lines.joinIntoString ("\n");
}
} // namespace

Manifest parseManifest (const juce::String& text)
{
    Manifest manifest;
    // Through the store's bounded reader: JUCE's recurses once per level, and a body of nested
    // brackets from the network would overflow its stack.
    const auto top = SafeParse::parseJson (text.substring (0, kMaxBodyChars));
    if (top.getDynamicObject() == nullptr)
        return manifest;

    manifest.latest = valueText (manifestValue (top, "latest"));
    manifest.url = valueText (manifestValue (top, "url"));
    manifest.notes = boundedNotes (valueText (manifestValue (top, "notes")));
    manifest.minOs = valueText (manifestValue (top, "min_os"));
    manifest.whatsNew = parseWhatsNew (top);
    manifest.valid = isValidVersion (manifest.latest) && isSecure (manifest.url);
    return manifest;
}

void apply (const Manifest& manifest, bool valid)
{
    auto& m = module();
    const auto now = ui::UiClock::wallMs();
    const auto failure = valid ? juce::String() : "Couldn't reach " + updateHost() + " (will try again later)";
    {
        const juce::ScopedLock sl (m.lock);
        loadLocked();
        m.lastCheck = now;
        if (valid)
        {
            m.latest = manifest.latest;
            m.url = manifest.url;
            m.notes = manifest.notes;
            m.lastErr.clear();
            m.wnFor = currentVersion();
            m.wnLines = manifest.whatsNew;
        }
        else
        {
            m.lastErr = failure;
        }
    }
    RigStore::setUiSetting ("updLastCheck", juce::String (now));
    if (valid)
    {
        RigStore::setUiSetting ("updLatest", manifest.latest);
        RigStore::setUiSetting ("updUrl", manifest.url);
        RigStore::setUiSetting ("updNotes", manifest.notes);
        RigStore::setUiSetting ("updWhatsNewFor", currentVersion());
        RigStore::setUiSetting ("updWhatsNew", manifest.whatsNew.joinIntoString ("\n"));
    }
}

juce::ChangeBroadcaster& changes()
{
    static Bcast broadcaster;
    return broadcaster;
}

//==============================================================================
void halt()
{
    if (auto* worker = Worker::existing())
        worker->halt();
    else
        module().quitting = true;
}

void rearm()
{
    module().quitting = false;
}

void stopWithLastInstance()
{
    halt();
    clearBusy();
}

void installProcessorHooks()
{
    UpdateWorkerHooks::install (&hookStarted, &hookGone);
}

void overrideProcessName (const juce::String& name)
{
    const juce::ScopedLock sl (module().lock);
    module().processName = name;
}

void forgetStateForTests()
{
    auto& m = module();
    const juce::ScopedLock sl (m.lock);
    m.latest = m.url = m.notes = m.skip = m.lastErr = m.wnFor = {};
    m.wnLines.clear();
    m.busy = false;
    m.lastCheck = 0;
    m.loaded = false;
}

} // namespace vorn::update
