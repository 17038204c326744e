#include "NamSlot.h"

#include "CaptureCatalog.h"
#include "CaptureProbes.h"
#include "KnownProbes.h"
#include "EnvTuning.h"
#include "capture/FastPaths.h"
#include "capture/SimdSupport.h"
#include "nam/GetDsp.h"
#include "nam/JsonRead.h"
#include "nam/Limits.h"
#include "nam/SlimmableModel.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>

namespace vorn
{

namespace
{
    void setSlimmable (nam::DSP* model, bool liteSize)
    {
        if (auto* s = dynamic_cast<nam::SlimmableModel*> (model))
            s->SetSlimmableSize (liteSize ? 0.0 : 1.0);
    }

    bool isSlimmable (nam::DSP* model) { return dynamic_cast<nam::SlimmableModel*> (model) != nullptr; }

    void zero (std::vector<float>& v) noexcept { std::fill (v.begin(), v.end(), 0.0f); }

    void zeroOs (dsp::NamOs& os) noexcept
    {
        zero (os.history);
        for (auto& h : os.phaseHistory)
            zero (h);
    }

    /** Threads a load may give its probes, the calling one among them: the drive probe on one,
        the saturation runs on the others (three share its 19 runs in less time than the drive
        probe's six runs of 0.5 s take); fewer on a processor with fewer cores. */
    int probeThreads() noexcept
    {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : (int) std::min (4u, cores);
    }

    double nowMs() noexcept
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void runModelDirect (nam::DSP& model, const float* in, float* out, int n) noexcept
    {
        float* inPtr = const_cast<float*> (in); // the kit takes channel arrays; it never writes its input
        float* outPtr = out;
        model.process (&inPtr, &outPtr, n);
    }
} // namespace

NamSlot::NamSlot()
{
    // Read the process-wide tuning values here rather than on the audio thread's first block.
    hissLimitOffForTests();
    hissCornerFor (0.0f);
    twinCount();
}

NamSlot::~NamSlot() = default;

//==============================================================================
// Loading

namespace
{
    NamSlot::Prepared failedLoad (const juce::String& message)
    {
        NamSlot::Prepared p;
        p.error = message;
        return p;
    }

    juce::String jsonString (const nlohmann::json& object, const char* key)
    {
        const auto it = object.find (key);
        if (it == object.end() || ! it->is_string())
            return {};
        return juce::String::fromUTF8 (it->get_ref<const std::string&>().c_str());
    }

    /** The capture kit's model for a parsed capture, with the fast paths of known shapes. */
    std::unique_ptr<nam::DSP> kitLoad (const nlohmann::json& capture)
    {
        return nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
    }

    /** What the user reads when building or checking a model threw: the kit's own plain text,
        never a library's (type names, JSON library codes). */
    juce::String loadFailureText (const std::exception& e)
    {
        if (dynamic_cast<const std::bad_alloc*> (&e) != nullptr || dynamic_cast<const std::length_error*> (&e) != nullptr)
            return "Couldn't load this capture: there is not enough memory for it.";
        if (dynamic_cast<const nlohmann::json::exception*> (&e) != nullptr)
            return "Couldn't load this capture: a value in the file is of the wrong kind.";
        const auto text = juce::String::fromUTF8 (e.what()).trim();
        // The kit's texts never name code ("std::", "vector::_M_range_check"); a library's do.
        if (text.isEmpty() || text.contains ("::") || text.contains ("bad_alloc") || text.contains ("json.exception"))
            return "Couldn't load this capture.";
        return "Couldn't load this capture: " + text;
    }

    enum class FileRead { ok, notRegular, tooLarge, unreadable };

    /** Reads a whole capture file into text, refusing anything but a regular file (a FIFO or a
        device would block the loader) and anything larger than the kit's file limit, before a
        byte is read: parsed, a file takes many times its size in memory. The checks are made on
        the opened file, so a file swapped meanwhile cannot slip past them. */
    FileRead readCaptureFile (const juce::File& file, std::string& text, std::uint64_t& size)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return FileRead::unreadable;
        struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

        struct stat st {};
        if (::fstat (fd, &st) != 0)
            return FileRead::unreadable;
        if (! S_ISREG (st.st_mode))
            return FileRead::notRegular;
        size = (std::uint64_t) st.st_size;
        if (size > nam::limits::kMaxFileBytes)
            return FileRead::tooLarge;

        text.resize ((size_t) size);
        size_t done = 0;
        while (done < text.size())
        {
            const auto got = ::read (fd, text.data() + done, text.size() - done);
            if (got < 0)
                return FileRead::unreadable;
            if (got == 0)
                break;
            done += (size_t) got;
        }
        text.resize (done);
        return FileRead::ok;
    }

    /** Where a capture runs for a host rate and block: at its own rate, in blocks converted to
        that rate (plus room for the converter's jitter), when the rates differ by more than 1 Hz. */
    struct RunSetup
    {
        bool resampling;
        double rate;
        int block;
    };

    RunSetup runSetupFor (double hostRateHz, int hostBlockSize, double modelRateHz)
    {
        if (std::abs (hostRateHz - modelRateHz) > 1.0)
            return { true, modelRateHz, (int) std::ceil (modelRateHz * hostBlockSize / hostRateHz) + 16 };
        return { false, hostRateHz, hostBlockSize };
    }

    /** Linear interpolation of points measured on a drive grid (dB); the end points hold beyond
        the grid, and a drive that is not a number reads as above it. */
    template <size_t N>
    float interpolateOnGrid (const float (&grid)[N], const std::array<std::atomic<float>, N>& points, float d) noexcept
    {
        if (d <= grid[0])
            return points[0].load();
        if (! (d <= grid[N - 1]))
            return points[N - 1].load();
        size_t k = 1;
        while (k < N - 1 && ! (d <= grid[k]))
            ++k;
        const float t = (d - grid[k - 1]) / (grid[k] - grid[k - 1]);
        return points[k - 1].load() * (1.0f - t) + points[k].load() * t;
    }

    /** Feeds four blocks of low-level noise, then four at full scale, and rejects a model whose
        output is not finite: some captures overflow only when played hard. */
    bool producesFiniteAudio (nam::DSP& model, int runBlock)
    {
        std::vector<float> in ((size_t) runBlock), out ((size_t) runBlock);
        uint64_t x = 1;
        for (int block = 0; block < 8; ++block)
        {
            const float level = block < 4 ? 0.05f : 1.0f;
            for (auto& s : in)
            {
                x = x * 25214903917ull + 11ull;
                float u = (float) (uint32_t) (x >> 16) * (1.0f / 4294967296.0f);
                u = std::min (u, 0.99999988f);
                s = level * (2.0f * u - 1.0f);
            }
            std::fill (out.begin(), out.end(), 0.0f);
            float* inPtr = in.data();
            float* outPtr = out.data();
            model.process (&inPtr, &outPtr, runBlock);
            for (auto v : out)
                if (! std::isfinite (v))
                    return false;
        }
        return true;
    }

/** The saturation and drive probes play seconds of chords through the model, most of a
    capture's load time. They are deterministic, and the same capture is often loaded again at the
    same figures: chain B loads the capture or built-in amp that chain A has just loaded (a session
    restore loads its capture on both chains), and every processor made later in the process loads
    them once more. So each result is kept, by the capture file's text, the run rate and block, the
    lite size and the kernels the model runs on (scalar and vector roundings differ). Message and
    loader threads; the mutex guards the maps. */
using SaturationKey = std::tuple<std::size_t, std::size_t, double, int, bool, bool>;
using SaturationDepths = std::array<float, std::extent_v<decltype (NamSlot::Engine::satDb)>>;
using DriveCompDepths = std::array<float, std::extent_v<decltype (NamSlot::Engine::compDb)>>;

std::mutex& saturationLock()
{
    static std::mutex lock;
    return lock;
}

template <typename Depths>
std::map<SaturationKey, Depths>& probeMemo()
{
    static std::map<SaturationKey, Depths> memo;
    return memo;
}

template <typename Depths>
bool recallProbe (const SaturationKey& key, float* depths)
{
    const std::lock_guard<std::mutex> lock (saturationLock());
    const auto found = probeMemo<Depths>().find (key);
    if (found == probeMemo<Depths>().end())
        return false;
    std::copy (found->second.begin(), found->second.end(), depths);
    return true;
}

template <typename Depths>
void rememberProbe (const SaturationKey& key, const float* depths)
{
    const std::lock_guard<std::mutex> lock (saturationLock());
    auto& memo = probeMemo<Depths>();
    if (memo.size() >= 64) // a player auditioning a folder of captures does not grow it without end
        memo.clear();
    Depths kept;
    std::copy (depths, depths + kept.size(), kept.begin());
    memo[key] = kept;
}

/** A capture built, warmed up and checked once is kept as a prototype, so loading the same text
    again at the same host figures copies it instead of parsing, building, warming and checking it
    anew: the built-in amps load into every processor, on both chains, and a player stepping back
    through a folder loads the same files again. Only models that copy themselves (all but the
    slimmable ones) are kept; the whole text is kept with them, so only the very same file matches.
    Message and loader threads; the mutex guards the list. */
struct ModelMemoEntry
{
    std::string text;
    double hostRate = 0.0;
    int hostBlock = 0;
    bool simd = false, wide = false;
    CaptureInfo parsed;                          // the fields read from the text alone
    std::shared_ptr<const nam::DSP> prototype;   // copied, never run
};

std::mutex& modelMemoLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ModelMemoEntry>& modelMemo()
{
    static std::vector<ModelMemoEntry> memo;
    return memo;
}

constexpr size_t kModelMemoSize = 8; // the built-in amps and a few more; each holds megabytes of history

std::unique_ptr<nam::DSP> recallModel (const std::string& text, double hostRate, int hostBlock, CaptureInfo& parsed)
{
    const bool simd = nam::wavenet::simd_kernels_enabled(), wide = nam::wavenet::avx512_kernels_enabled();
    std::shared_ptr<const nam::DSP> prototype;
    {
        const std::lock_guard<std::mutex> lock (modelMemoLock());
        for (const auto& e : modelMemo())
            if (e.hostRate == hostRate && e.hostBlock == hostBlock && e.simd == simd && e.wide == wide && e.text == text)
            {
                parsed = e.parsed;
                prototype = e.prototype;
                break;
            }
    }
    return prototype != nullptr ? prototype->clone() : nullptr;
}

void rememberModel (std::string text, double hostRate, int hostBlock, const CaptureInfo& parsed, std::unique_ptr<nam::DSP> prototype)
{
    if (prototype == nullptr)
        return;
    ModelMemoEntry e;
    e.text = std::move (text);
    e.hostRate = hostRate;
    e.hostBlock = hostBlock;
    e.simd = nam::wavenet::simd_kernels_enabled();
    e.wide = nam::wavenet::avx512_kernels_enabled();
    e.parsed = parsed;
    e.prototype = std::move (prototype);
    const std::lock_guard<std::mutex> lock (modelMemoLock());
    auto& memo = modelMemo();
    if (memo.size() >= kModelMemoSize)
        memo.erase (memo.begin()); // the oldest goes
    memo.push_back (std::move (e));
}
} // namespace

juce::String NamSlot::load (const juce::File& file)
{
    return commitPrepared (prepareLoad (file));
}

NamSlot::Prepared NamSlot::prepareLoad (const juce::File& file)
{
    // Whatever goes wrong while a capture is built, probed or warmed up, the user gets a message
    // and the capture already playing stays.
    try
    {
        return prepareLoadUnguarded (file);
    }
    catch (const std::exception& e)
    {
        return failedLoad (loadFailureText (e));
    }
    catch (...)
    {
        return failedLoad ("Couldn't load this capture.");
    }
}

NamSlot::Prepared NamSlot::prepareLoadUnguarded (const juce::File& file)
{
    // Step times for the load benchmark, in wall time (the probes run on several threads); one
    // clock reading per step when asked for, else none.
    LoadTimes* const times = loadTimes;
    if (times != nullptr)
        *times = {};
    double stepStart = times != nullptr ? nowMs() : 0.0;
    const double loadStart = stepStart;
    auto stepDone = [times, loadStart, &stepStart] (double LoadTimes::*step)
    {
        if (times == nullptr)
            return;
        const double now = nowMs();
        times->*step += now - stepStart;
        times->total = now - loadStart;
        stepStart = now;
    };

    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return failedLoad ("File not found: " + file.getFullPathName());
    if (! file.getFileExtension().equalsIgnoreCase (".nam"))
        return failedLoad ("That isn't a .nam capture file.");

    CaptureInfo ci;
    ci.path = file.getFullPathName();

    // One reading of the host figures for the whole preparation: the memo and the probes are
    // keyed by them, and the commit checks them again.
    const double rate = hostRate.load();
    const int block = hostBlock.load();
    const bool memoable = modelLoader == nullptr && keepsPrototype;

    nlohmann::json root;
    std::string text;
    std::size_t textHash = 0, textSize = 0;
    std::unique_ptr<nam::DSP> model;
    CaptureInfo parsed; // what the text alone says
    {
        std::uint64_t size = 0;
        const auto read = readCaptureFile (file, text, size);
        if (read == FileRead::notRegular)
            return failedLoad ("Couldn't load this capture: it is not a regular file.");
        if (read == FileRead::tooLarge)
            return failedLoad ("Couldn't load this capture: the file is too large (" + juce::String ((juce::int64) (size / (1024 * 1024)))
                               + " MB; a capture file holds at most " + juce::String ((int) (nam::limits::kMaxFileBytes / (1024 * 1024)))
                               + " MB).");
        if (read == FileRead::ok && memoable)
        {
            try
            {
                model = recallModel (text, rate, block, parsed);
            }
            catch (const std::exception&)
            {
                model = nullptr; // built from the text below instead
            }
        }
        if (model != nullptr)
        {
            textHash = std::hash<std::string> {} (text);
            textSize = text.size();
        }
        else
        {
            stepDone (&LoadTimes::read);
            try
            {
                if (read != FileRead::ok)
                    throw std::runtime_error ("cannot read");
                root = nam::json_read::parse_capture (text);
                textHash = std::hash<std::string> {} (text);
                textSize = text.size();
            }
            catch (const std::exception&)
            {
                return failedLoad ("This .nam file is damaged (not valid JSON).");
            }

            if (! root.is_object() || ! root.contains ("architecture") || ! root.contains ("config"))
                return failedLoad ("This file isn't a NAM model (no architecture/config).");

            parsed.architecture = jsonString (root, "architecture");
            parsed.version = jsonString (root, "version");
            if (const auto meta = root.find ("metadata"); meta != root.end() && meta->is_object())
            {
                parsed.name = jsonString (*meta, "name");
                parsed.gearMake = jsonString (*meta, "gear_make");
                parsed.gearModel = jsonString (*meta, "gear_model");
                parsed.gearType = jsonString (*meta, "gear_type");
                parsed.toneType = jsonString (*meta, "tone_type");
                parsed.modeledBy = jsonString (*meta, "modeled_by");
            }
        }
    }
    const bool fromMemo = model != nullptr;
    stepDone (fromMemo ? &LoadTimes::read : &LoadTimes::parse);
    // The built-in captures' depths, looked up before the text goes to the memo; the kernels are
    // those the model is built on below (or was built on, when it came from the memo).
    const auto modelKernels = nam::wavenet::simd_kernels_enabled() ? KnownProbes::Kernels::vector
                                                                   : KnownProbes::Kernels::scalar;
    float knownSatDb[std::extent_v<decltype (Engine::satDb)>] = {};
    const bool satKnown = knownProbes && hissLimit && modelLoader == nullptr && ! text.empty()
                       && KnownProbes::saturationDb (text, runSetupFor (rate, block, KnownProbes::kRate).rate, modelKernels,
                                                     knownSatDb);
    stepDone (&LoadTimes::read);
    ci.architecture = parsed.architecture;
    ci.version = parsed.version;
    ci.name = parsed.name;
    ci.gearMake = parsed.gearMake;
    ci.gearModel = parsed.gearModel;
    ci.gearType = parsed.gearType;
    ci.toneType = parsed.toneType;
    ci.modeledBy = parsed.modeledBy;
    // The document stays until the twins are built: the kit builds every instance from it.

    const auto stem = file.getFileNameWithoutExtension();
    if (ci.name.isEmpty())
        ci.name = stem;

    if (lookupCatalog (file, ci) && ci.title.isNotEmpty())
    {
        ci.name = ci.title;
    }
    else if (file.getFileName().contains ("(Dravik)"))
    {
        ci.name = stem.upToFirstOccurrenceOf (" (Dravik)", false, false);
        ci.modeledBy = "Captured by VORN";
    }

    const auto kind = ci.gearType.toLowerCase().replaceCharacter ('-', '_').replaceCharacter (' ', '_');
    ci.fullRigDeclared = kind == "amp_cab" || kind == "amp_pedal_cab" || kind == "full_rig" || kind == "fullrig";
    if (kind.trim().isEmpty())
        ci.fullRigGuessed = nameLooksLikeFullRig (ci.name) || nameLooksLikeFullRig (stem);

    if (! fromMemo)
    {
        try
        {
            model = modelLoader ? modelLoader (file) : kitLoad (root);
        }
        catch (const std::exception& e)
        {
            return failedLoad (loadFailureText (e));
        }
    }
    if (model == nullptr)
        return failedLoad ("Couldn't load this capture.");
    stepDone (&LoadTimes::build);

    const bool slimmable = isSlimmable (model.get());
    ci.isA2 = slimmable;
    ci.archLabel = slimmable || ci.architecture == "SlimmableContainer" ? "A2" : "A1";
    const bool liteSize = lite.load();
    if (slimmable)
        setSlimmable (model.get(), liteSize);

    ci.hasInputLevel = model->HasInputLevel();
    ci.inputLevel = model->GetInputLevel();
    ci.hasLoudness = model->HasLoudness();
    if (ci.hasLoudness)
        ci.loudness = model->GetLoudness();
    ci.sampleRate = model->GetExpectedSampleRate() > 0.0 ? model->GetExpectedSampleRate() : 48000.0;

    const auto run = runSetupFor (rate, block, ci.sampleRate);
    const double runRate = run.rate;
    const int runBlock = run.block;
    // The warmed-up state the engine's model, its twins and the probes start from, taken before
    // the invalid-audio check plays through the model: a reset forgets all history, so this copy
    // is what resetting and warming up a copy of the played model would give, a warm-up sooner.
    std::unique_ptr<nam::DSP> warmedBeforeCheck;
    if (! fromMemo)
    {
        model->ResetAndPrewarm (runRate, runBlock);
        if (modelLoader == nullptr)
        {
            try
            {
                warmedBeforeCheck = model->clone();
            }
            catch (const std::exception&)
            {
                // copied (and warmed up) again below, or the model itself is probed in turn
            }
        }

        // Every size the player can choose is checked: a capture may overflow only in its lite size.
        // A slimmable capture warms up every size at once, so the other size is checked on a copy
        // of the warmed-up state, and the model then goes on from another copy of it: the state a
        // reset and warm-up of each would give, without warming up every size twice more.
        bool finite = producesFiniteAudio (*model, runBlock);
        if (finite && slimmable)
        {
            std::unique_ptr<nam::DSP> otherSize, fresh;
            if (warmedBeforeCheck != nullptr)
            {
                try
                {
                    otherSize = warmedBeforeCheck->clone();
                    fresh = warmedBeforeCheck->clone();
                }
                catch (const std::exception&)
                {
                    otherSize.reset(); // warmed up again in turn below
                    fresh.reset();
                }
            }
            if (otherSize != nullptr && fresh != nullptr)
            {
                setSlimmable (otherSize.get(), ! liteSize);
                finite = producesFiniteAudio (*otherSize, runBlock);
                model = std::move (fresh);
            }
            else
            {
                setSlimmable (model.get(), ! liteSize);
                model->ResetAndPrewarm (runRate, runBlock);
                finite = producesFiniteAudio (*model, runBlock);
                setSlimmable (model.get(), liteSize);
                model->ResetAndPrewarm (runRate, runBlock);
            }
        }
        if (! finite)
            return failedLoad ("This capture produces invalid audio (NaN) and was not loaded.");

        if (memoable && ! slimmable)
        {
            try
            {
                rememberModel (std::move (text), rate, block, parsed, model->clone());
            }
            catch (const std::exception&)
            {
                // without memory for the copy the next load simply builds it again
            }
        }
    }

    stepDone (&LoadTimes::check);

    auto engine = std::make_unique<Engine>();
    // A capture's own weights decide its probes: a model from a test's loader is measured every time.
    const bool keyedByText = modelLoader == nullptr;
    const SaturationKey key { textHash, textSize, runRate, runBlock, slimmable && liteSize,
                             modelKernels == KnownProbes::Kernels::vector };
    const bool driveWanted = driveCompProbe && (! keyedByText || ! recallProbe<DriveCompDepths> (key, engine->compDb));
    bool satWanted = false;
    if (hissLimit && ! hissLimitOffForTests())
    {
        if (satKnown && ! slimmable && ci.sampleRate == KnownProbes::kRate)
            std::copy (std::begin (knownSatDb), std::end (knownSatDb), engine->satDb);
        else
            satWanted = ! keyedByText || ! recallProbe<SaturationDepths> (key, engine->satDb);
        engine->satMeasured = true;
    }
    const int wanted = std::min (twinCount(), maxTwins);

    // A model that copies itself is warmed up once: a copy taken now (the state the invalid-audio
    // probe left) is reset and warmed up, and every saturation run, every twin and the engine's
    // own model start from copies of it, the state each reset and warm-up of the model would
    // give them. The drive probe's levels run on from one another and from the model as it
    // stands: they play on copies at once where the model forgets (see
    // measureDriveCompDbOnCopies), else on the model itself on a thread of its own meanwhile;
    // the model is then dropped. A test's loader gets the model built and warmed up anew each
    // time.
    std::unique_ptr<nam::DSP> warm = std::move (warmedBeforeCheck);
    const bool warmedAlready = warm != nullptr;
    if (warm == nullptr && modelLoader == nullptr)
    {
        try
        {
            warm = model->clone();
        }
        catch (const std::exception&)
        {
            warm = nullptr; // the model itself is probed and warmed up in turn instead
        }
    }

    if (warm != nullptr)
    {
        if (! warmedAlready)
            warm->ResetAndPrewarm (runRate, runBlock);
        const int threads = probeThreads();
        std::future<void> drive;
        if (driveWanted && model->GetMemorySamples() >= 0)
        {
            // A model without feedback forgets: each level can start from a warmed-up copy that
            // has heard the end of the level before, so the six play at once.
            measureDriveCompDbOnCopies (*model, *warm, runRate, runBlock, engine->compDb, threads);
        }
        else if (driveWanted && threads > 1)
        {
            try
            {
                drive = std::async (std::launch::async, [&model, &engine, runRate, runBlock]
                                    { measureDriveCompDb (*model, runRate, runBlock, engine->compDb); });
            }
            catch (const std::system_error&)
            {
                measureDriveCompDb (*model, runRate, runBlock, engine->compDb); // no thread to be had
            }
        }
        else if (driveWanted)
        {
            measureDriveCompDb (*model, runRate, runBlock, engine->compDb);
        }
        stepDone (&LoadTimes::driveProbe);

        if (satWanted)
            measureSaturationDbOnCopies (*warm, runRate, runBlock, engine->satDb, drive.valid() ? threads - 1 : threads);
        stepDone (&LoadTimes::satProbe);

        for (int i = 0; i < wanted; ++i)
        {
            std::unique_ptr<nam::DSP> twin;
            try
            {
                twin = warm->clone();
            }
            catch (const std::exception&)
            {
            }
            if (twin == nullptr)
            {
                engine->twins.clear(); // without a full set the capture simply runs without oversampling
                break;
            }
            engine->twins.push_back (std::move (twin));
        }
        stepDone (&LoadTimes::twins);
        if (drive.valid())
            drive.get();
        stepDone (&LoadTimes::driveProbe);
        model = std::move (warm);
        engine->warmRate = runRate;
        engine->warmBlock = runBlock;
    }
    else
    {
        if (driveWanted)
        {
            measureDriveCompDb (*model, runRate, runBlock, engine->compDb);
            model->ResetAndPrewarm (runRate, runBlock);
        }
        stepDone (&LoadTimes::driveProbe);
        if (satWanted)
        {
            measureSaturationDb (*model, runRate, runBlock, engine->satDb);
            model->ResetAndPrewarm (runRate, runBlock);
        }
        stepDone (&LoadTimes::satProbe);

        for (int i = 0; i < wanted; ++i)
        {
            std::unique_ptr<nam::DSP> twin;
            try
            {
                twin = modelLoader ? modelLoader (file) : kitLoad (root);
            }
            catch (const std::exception&)
            {
            }
            if (twin == nullptr)
            {
                engine->twins.clear(); // without a full set the capture simply runs without oversampling
                break;
            }
            if (slimmable)
                setSlimmable (twin.get(), liteSize);
            twin->ResetAndPrewarm (runRate, runBlock);
            engine->twins.push_back (std::move (twin));
        }
        stepDone (&LoadTimes::twins);
    }
    if (driveWanted && keyedByText)
        rememberProbe<DriveCompDepths> (key, engine->compDb);
    if (satWanted && keyedByText)
        rememberProbe<SaturationDepths> (key, engine->satDb);

    root = nlohmann::json();
    engine->model = std::move (model);
    engine->modelRate = ci.sampleRate;
    if (ci.hasLoudness)
    {
        // Reference loudness -18 dB: a capture measured at -18 dB plays at unity.
        const float g = -18.0f - (float) ci.loudness;
        const float gain = g > -100.0f ? std::pow (10.0f, g / 20.0f) : 0.0f;
        engine->loudnessGain = juce::jlimit (0.01f, 30.0f, gain);
    }
    engine->hasInputLevel = ci.hasInputLevel;
    engine->inputLevel = (float) ci.inputLevel;
    engine->fullRigDeclared = ci.fullRigDeclared;
    engine->fullRigGuessed = ci.fullRigGuessed;
    engine->toneCornerHz = ci.toneCornerHz();

    Prepared p;
    configure (*engine);
    stepDone (&LoadTimes::configure);
    p.preparedRate = engine->configuredRate;
    p.preparedBlock = engine->configuredBlock;
    p.info = ci;
    p.engine = std::move (engine);
    return p;
}

//==============================================================================
// Hand-over

juce::String NamSlot::commitPrepared (Prepared p)
{
    if (p.error.isNotEmpty())
        return p.error;
    if (p.engine == nullptr)
        return "Couldn't load this capture.";

    auto engine = std::move (p.engine);
    double rate = p.preparedRate;
    int block = p.preparedBlock;

    // The slot may be prepared for another rate or block while the capture loads, and even
    // between a check here and the install: an engine set up for the old figures would play at
    // the wrong pitch, or pass every block longer than its scratch dry. So the figures are
    // checked again under the lock, and on a change the engine is set up again here, off the
    // audio thread. A device that keeps restarting wins after a few rounds: the load is refused.
    std::unique_ptr<Engine> neverAdopted;
    for (int attempt = 0;; ++attempt)
    {
        if (rate != hostRate.load() || block != hostBlock.load())
        {
            if (attempt >= kCommitAttempts)
                return "Couldn't load this capture.";
            try
            {
                configure (*engine);
            }
            catch (const std::exception& e)
            {
                return loadFailureText (e);
            }
            rate = engine->configuredRate;
            block = engine->configuredBlock;
        }
        if (commitCheckedForTests)
            commitCheckedForTests();

        const juce::SpinLock::ScopedLockType sl (engineLock);
        if (rate != hostRate.load() || block != hostBlock.load())
            continue;
        neverAdopted = std::move (pending);
        pending = std::move (engine);
        swapPending = true;
        ++generation;
        fullRigDeclared = p.info.fullRigDeclared;
        fullRigGuessed = p.info.fullRigGuessed;
        loaded = true;
        break;
    }

    {
        const juce::SpinLock::ScopedLockType sl (infoLock);
        info = p.info;
    }

    collectGarbageIfFree();
    neverAdopted.reset(); // on this thread, outside the lock
    return {};
}

void NamSlot::clear()
{
    {
        const juce::SpinLock::ScopedLockType sl (infoLock);
        info = CaptureInfo();
    }

    std::unique_ptr<Engine> neverAdopted;
    {
        const juce::SpinLock::ScopedLockType sl (engineLock);
        neverAdopted = std::move (pending);
        swapPending = true;
        ++generation;
        loaded = false;
        fullRigDeclared = false;
        fullRigGuessed = false;
    }

    collectGarbageIfFree();
    neverAdopted.reset();
}

CaptureInfo NamSlot::getInfo() const
{
    const juce::SpinLock::ScopedLockType sl (infoLock);
    return info;
}

void NamSlot::setLite (bool shouldBeLite)
{
    if (lite.exchange (shouldBeLite) == shouldBeLite)
        return;

    const juce::SpinLock::ScopedLockType sl (engineLock);
    if (pending != nullptr)
    {
        setSlimmable (pending->model.get(), shouldBeLite);
        for (auto& t : pending->twins)
            setSlimmable (t.get(), shouldBeLite);
    }
    if (live != nullptr && isSlimmable (live->model.get()))
        litePending = true;
}

void NamSlot::applyLiteLive()
{
    if (live != nullptr)
    {
        const bool l = lite.load();
        setSlimmable (live->model.get(), l);
        for (auto& t : live->twins)
            setSlimmable (t.get(), l);
    }
    litePending = false;
}

void NamSlot::adoptPending() noexcept
{
    if (! swapPending.load())
        return;

    for (auto& place : retired)
    {
        if (place != nullptr)
            continue;
        place = std::move (live); // pointer moves only: the old engine is freed by collectGarbage
        live = std::move (pending);
        ++liveSerial;
        if (live != nullptr)
            live->muteStart = true;
        swapPending = false;
        publishLive();
        return;
    }
    // All eight places taken: the old capture keeps playing until collectGarbage makes room.
}

void NamSlot::tryAdoptPending() noexcept
{
    const juce::SpinLock::ScopedTryLockType tl (engineLock); // one compare-and-swap, never waits
    if (! tl.isLocked())
        return;
    adoptPending();
    liteStep();
}

void NamSlot::tryRestartMuted() noexcept
{
    const juce::SpinLock::ScopedTryLockType tl (engineLock);
    if (tl.isLocked() && live != nullptr)
        live->muteStart = true;
}

void NamSlot::liteStep() noexcept
{
    // A faulted engine is being reset on another thread: its size waits for a later block.
    if (litePending.load() && ! (live != nullptr && live->fault.load (std::memory_order_acquire) != 0))
        applyLiteLive();
}

void NamSlot::publishLive()
{
    if (live != nullptr)
    {
        liveLoaded = live->model != nullptr;
        liveGain = live->loudnessGain;
        liveHasInputLevel = live->hasInputLevel;
        liveInputLevel = live->inputLevel;
        liveFullRigDeclared = live->fullRigDeclared;
        liveFullRigGuessed = live->fullRigGuessed;
        liveLatency = live->latency;
        liveToneCornerHz = live->toneCornerHz;
        for (size_t i = 0; i < liveCompDb.size(); ++i)
            liveCompDb[i] = live->compDb[i];
        for (size_t i = 0; i < liveSatDb.size(); ++i)
            liveSatDb[i] = live->satDb[i];
        liveSatMeasured = live->satMeasured;
    }
    else
    {
        liveLoaded = false;
        liveGain = 1.0f;
        liveHasInputLevel = false;
        liveInputLevel = 0.0f;
        liveFullRigDeclared = false;
        liveFullRigGuessed = false;
        liveLatency = 0;
        liveToneCornerHz = 5000.0f;
        for (auto& c : liveCompDb)
            c = 0.0f;
        for (auto& s : liveSatDb)
            s = 0.0f;
        liveSatMeasured = false;
    }
}

void NamSlot::collectGarbage()
{
    const std::lock_guard<std::mutex> upkeep (upkeepLock);
    collectGarbageHeld();
}

void NamSlot::collectGarbageIfFree()
{
    // Commit and clear never wait for a prepare() in progress: it collects when it ends.
    std::unique_lock<std::mutex> upkeep (upkeepLock, std::try_to_lock);
    if (upkeep.owns_lock())
        collectGarbageHeld();
}

void NamSlot::collectGarbageHeld()
{
    std::array<std::unique_ptr<Engine>, kRetired> doomed;
    Engine* faulted = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl (engineLock);
        for (size_t i = 0; i < retired.size(); ++i)
            doomed[i] = std::move (retired[i]);
        if (live != nullptr && live->fault.load (std::memory_order_acquire) != 0)
            faulted = live.get();
    }
    // doomed goes out of scope at the end, outside the lock.

    // The audio thread no longer touches a faulted engine (it plays silence), so it is reset
    // here in place. Retired meanwhile, it stays alive: only this lock's holders delete engines
    // the audio thread has had.
    if (faulted != nullptr)
    {
        try
        {
            configure (*faulted);
        }
        catch (...)
        {
            // Out of memory while setting it up again: it stays silent until the next prepare().
        }
    }
}

//==============================================================================
// Preparation

void NamSlot::prepare (double sampleRate, int blockSize)
{
    const std::lock_guard<std::mutex> upkeep (upkeepLock);
    std::unique_ptr<Engine> oldLive, oldPending;
    int rememberedGeneration = 0;
    {
        const juce::SpinLock::ScopedLockType sl (engineLock);
        hostRate = sampleRate;
        hostBlock = std::max (32, blockSize);

        // The hiss limiter's sections were designed for the old rate: it starts again from off,
        // and its next engaged block designs them for this one.
        hissCurrentHz = 0.0f;
        hissMix = 0.0f;
        for (auto& st : hissStages)
            st.s1 = st.s2 = 0.0;

        adoptPending();
        liteStep();
        oldLive = std::move (live);
        oldPending = std::move (pending);
        rememberedGeneration = generation;
        publishLive();

        const double v = EnvTuning::number ("VORN_PRELP", "0");
        preLpOn = v > 0.0 && v < 0.45 * sampleRate;
        if (preLpOn)
        {
            // Cookbook low-pass, Q 0.5412 (2Q = 1.0824).
            const double w0 = juce::MathConstants<double>::twoPi * v / sampleRate;
            const double alpha = std::sin (w0) / 1.0824;
            const double a0 = 1.0 + alpha;
            const double cw = std::cos (w0);
            preLp.b0 = preLp.b2 = (float) ((1.0 - cw) / 2.0 / a0);
            preLp.b1 = (float) ((1.0 - cw) / a0);
            preLp.a1 = (float) (-2.0 * cw / a0);
            preLp.a2 = (float) ((1.0 - alpha) / a0);
            preLp.s1 = preLp.s2 = 0.0f;
        }

        if (hissLimit)
            whistle.prepare (sampleRate);
    }

    if (prepareHeldForTests)
        prepareHeldForTests();

    // The engines are out of the audio thread's reach while they are rebuilt.
    if (oldLive != nullptr)
        configure (*oldLive);
    if (oldPending != nullptr)
        configure (*oldPending);

    std::unique_ptr<Engine> discardedLive, discardedPending;
    {
        const juce::SpinLock::ScopedLockType sl (engineLock);
        // A commit or clear while we reconfigured wins over both old engines: a cleared capture
        // must not come back, even when the audio side has already adopted the unload.
        const bool untouched = generation == rememberedGeneration;
        if (live == nullptr && untouched)
            live = std::move (oldLive);
        else
            discardedLive = std::move (oldLive);

        if (untouched && pending == nullptr)
            pending = std::move (oldPending);
        else
            discardedPending = std::move (oldPending);
        publishLive();
    }

    discardedLive.reset();
    discardedPending.reset();
    collectGarbageHeld();
}

void NamSlot::configure (Engine& e)
{
    // One reading of the host figures: prepare() may change them on another thread meanwhile,
    // and the engine notes what it was set up for, so a commit can tell.
    const double hostRateNow = hostRate.load();
    const int hostBlockNow = hostBlock.load();
    e.configuredRate = hostRateNow;
    e.configuredBlock = hostBlockNow;

    const bool hasModel = e.model != nullptr;
    const auto run = hasModel ? runSetupFor (hostRateNow, hostBlockNow, e.modelRate) : RunSetup { false, hostRateNow, hostBlockNow };
    e.resampling = run.resampling;
    const double runRate = run.rate;
    const int runBlock = run.block;

    if (e.scratchCapacity < runBlock)
    {
        e.scratch.reset();
        e.scratch.reset (new float[(size_t) runBlock]());
        e.scratchCapacity = runBlock;
    }

    // 5 Hz DC blocker: keeps the capture's offset out of everything downstream.
    e.dcPole = (float) std::exp (-31.41592653589793 / runRate);
    e.dcPrevIn = e.dcPrevOut = 0.0f;
    e.muteStart = true;

    if (e.resampling)
    {
        e.toModel.prepare (hostRateNow, e.modelRate, hostBlockNow);
        e.toHost.prepare (e.modelRate, hostRateNow, runBlock);
        e.modelIn.assign ((size_t) runBlock, 0.0f);
        e.hostOut.assign ((size_t) hostBlockNow + 32, 0.0f);
        e.fifo.assign ((size_t) (4 * hostBlockNow + 256), 0.0f);
        e.fifoRead = 0;
        e.fifoWrite = 4;
        e.fifoFill = 4;
        e.latency = latencyFor (hostRateNow, e.modelRate);
    }
    else
    {
        e.latency = 0;
    }

    // Loading hands over models it has just reset and warmed up (copies of one warmed-up model);
    // warming them up again for the same figures would leave them as they are.
    const bool warmAlready = hasModel && e.warmBlock == runBlock && e.warmRate == runRate && ! isSlimmable (e.model.get());
    e.warmRate = 0.0;
    e.warmBlock = 0;
    const bool l = lite.load();
    if (hasModel && ! warmAlready)
    {
        setSlimmable (e.model.get(), l);
        e.model->ResetAndPrewarm (runRate, runBlock);
    }
    for (auto& t : e.twins)
    {
        if (warmAlready)
            break;
        setSlimmable (t.get(), l);
        t->ResetAndPrewarm (runRate, runBlock);
    }

    if (! e.twins.empty())
    {
        e.phaseIn.assign (e.twins.size() + 1, std::vector<float> ((size_t) runBlock, 0.0f));
        e.phaseOut.assign (e.twins.size() + 1, std::vector<float> ((size_t) runBlock, 0.0f));
        e.os2.prepare (2, runBlock);
        if (e.twins.size() >= 3)
            e.os4.prepare (4, runBlock);
    }

    applyOs (e);
    e.fault.store (0, std::memory_order_release);
}

int NamSlot::twinCount()
{
    static const int count = EnvTuning::text ("VORN_NAM_OSX", "4") == "2" ? 1 : 3;
    return count;
}

void NamSlot::applyOs (Engine& e) noexcept
{
    int factor = 0;
    if (! e.twins.empty())
    {
        const int r = osFactor.load();
        if (r >= 4)
            factor = e.twins.size() >= 3 ? 4 : 2;
        else if (r >= 2)
            factor = 2;
    }

    if (factor != e.osFactorInUse)
    {
        // The filters start clean; the models keep their state.
        zeroOs (e.os2);
        zeroOs (e.os4);
    }
    e.osFactorInUse = factor;
    e.osInUse = factor != 0;
}

//==============================================================================
// Audio thread

void NamSlot::accumulateTaps (float* __restrict acc, const float* __restrict x, const float* __restrict taps,
                              int stride, int count, int n) noexcept
{
    // acc[i] += taps[stride t] * x[i - t] for t = 0 .. count - 1, added in that order. Four taps
    // per pass over the block keep the running sums in registers for four terms instead of one
    // (loaded and stored once, not four times); the additions stay in tap order, so every sum
    // is the same to the bit.
    int t = 0;
    for (; t + 4 <= count; t += 4)
    {
        const float h0 = taps[stride * t], h1 = taps[stride * (t + 1)], h2 = taps[stride * (t + 2)],
                    h3 = taps[stride * (t + 3)];
        const float* x0 = x - t;
        const float* x1 = x0 - 1;
        const float* x2 = x0 - 2;
        const float* x3 = x0 - 3;
        for (int i = 0; i < n; ++i)
        {
            float s = acc[i];
            s += h0 * x0[i];
            s += h1 * x1[i];
            s += h2 * x2[i];
            s += h3 * x3[i];
            acc[i] = s;
        }
    }
    for (; t < count; ++t)
    {
        const float tap = taps[stride * t];
        const float* xt = x - t;
        for (int i = 0; i < n; ++i)
            acc[i] += tap * xt[i];
    }
}

void NamSlot::runModel (Engine& e, const float* in, float* out, int n) noexcept
{
    if (! e.osInUse || e.phaseIn.empty() || (size_t) n > e.phaseIn[0].size())
    {
        runModelDirect (*e.model, in, out, n);
        return;
    }

    const int F = e.osFactorInUse;
    auto& os = F == 4 ? e.os4 : e.os2;
    const int L = os.tapsPerPhase;
    const float* h = os.taps;

    // Interpolate: phase k of sample i is fine sample F*i + k of the zero-stuffed, filtered input.
    float* hist = os.history.data();
    std::copy (in, in + n, hist + L);
    // The sums run across the block (tap by tap, each sample's terms still added in tap order, so
    // the result is the same to the bit) because that order vectorises.
    for (int k = 0; k < F; ++k)
    {
        float* dst = e.phaseIn[(size_t) k].data();
        std::fill (dst, dst + n, 0.0f);
        accumulateTaps (dst, hist + L, h + k, F, L, n);
        for (int i = 0; i < n; ++i)
            dst[i] *= (float) F;
    }
    std::copy (hist + n, hist + n + L, hist);

    // Each instance runs one phase at the run rate.
    runModelDirect (*e.model, e.phaseIn[0].data(), e.phaseOut[0].data(), n);
    for (int j = 0; j <= F - 2; ++j)
        runModelDirect (*e.twins[(size_t) j], e.phaseIn[(size_t) j + 1].data(), e.phaseOut[(size_t) j + 1].data(), n);

    for (int p = 0; p < F; ++p)
        std::copy (e.phaseOut[(size_t) p].begin(), e.phaseOut[(size_t) p].begin() + n,
                   os.phaseHistory[(size_t) p].begin() + L);

    // Decimate: sample F*i + F - 1 of the re-interleaved outputs, filtered by the same prototype.
    std::fill (out, out + n, 0.0f);
    for (int k = 0; k < F; ++k)
    {
        const float* ph = os.phaseHistory[(size_t) (F - 1 - k)].data();
        accumulateTaps (out, ph + L, h + k, F, L, n);
    }
    for (auto& ph : os.phaseHistory)
        std::copy (ph.begin() + n, ph.begin() + n + L, ph.begin());
}

void NamSlot::condition (Engine& e, float* x, int n) noexcept
{
    if (n <= 0)
        return;
    if (e.muteStart)
    {
        e.dcPrevIn = x[0];
        e.dcPrevOut = 0.0f;
        e.muteStart = false;
        e.muteLeft = kMuteSamples;
    }
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        if (e.muteLeft > 0)
        {
            // A hard gap while the new model settles; the blocker follows the input so the
            // first audible sample carries no step.
            --e.muteLeft;
            e.dcPrevIn = in;
            e.dcPrevOut = 0.0f;
            x[i] = 0.0f;
            continue;
        }
        const float y = in - e.dcPrevIn + e.dcPole * e.dcPrevOut;
        e.dcPrevIn = in;
        e.dcPrevOut = y;
        x[i] = y;
    }
    if (std::abs (e.dcPrevOut) < 1e-20f)
        e.dcPrevOut = 0.0f;
}

bool NamSlot::silenceIfNotFinite (Engine& e, float* x, int n) noexcept
{
    bool finite = true;
    for (int i = 0; i < n; ++i)
        finite = finite && std::isfinite (x[i]);
    if (finite)
        return false;

    // Silence instead, and a DC blocker that does not hold the NaN for ever. The model may hold
    // it in its state: from the next block the engine plays silence until it is reset off the
    // audio thread (collectGarbage or prepare).
    std::fill (x, x + n, 0.0f);
    e.dcPrevIn = e.dcPrevOut = 0.0f;
    return true;
}

bool NamSlot::modelStage (Engine& e, float* buf, int n) noexcept
{
    if (! e.resampling)
    {
        if (n > e.scratchCapacity)
            return false;
        float* s = e.scratch.get();
        runModel (e, buf, s, n);
        const bool faulted = silenceIfNotFinite (e, s, n);
        condition (e, s, n);
        std::copy (s, s + n, buf);
        if (faulted)
            e.fault.store (1, std::memory_order_release);
        return true;
    }

    if (n > e.configuredBlock)
        return false; // longer than the converters were set up for

    const int m = e.toModel.process (buf, n, e.modelIn.data(), (int) e.modelIn.size());
    float* s = e.scratch.get();
    bool faulted = false;
    if (m > 0)
    {
        runModel (e, e.modelIn.data(), s, m);
        faulted = silenceIfNotFinite (e, s, m);
        condition (e, s, m);
    }
    const int c = e.toHost.process (s, m, e.hostOut.data(), (int) e.hostOut.size());

    // The ring evens out the converter's one-more-one-fewer rhythm; it starts with four zeros.
    const int len = (int) e.fifo.size();
    for (int i = 0; i < c && e.fifoFill < len; ++i)
    {
        e.fifo[(size_t) e.fifoWrite] = e.hostOut[(size_t) i];
        e.fifoWrite = (e.fifoWrite + 1) % len;
        ++e.fifoFill;
    }
    for (int i = 0; i < n; ++i)
    {
        if (e.fifoFill > 0)
        {
            buf[i] = e.fifo[(size_t) e.fifoRead];
            e.fifoRead = (e.fifoRead + 1) % len;
            --e.fifoFill;
        }
        else
        {
            buf[i] = 0.0f;
        }
    }
    if (faulted)
        e.fault.store (1, std::memory_order_release);
    return true;
}

void NamSlot::process (float* buf, int n, bool allowSwap) noexcept
{
    const juce::SpinLock::ScopedTryLockType tl (engineLock); // one compare-and-swap, never waits
    if (! tl.isLocked())
        return;

    if (allowSwap)
    {
        adoptPending();
        liteStep();
    }

    if (live == nullptr || live->model == nullptr)
        return;
    auto& e = *live;

    if (e.fault.load (std::memory_order_acquire) != 0)
    {
        // Non-finite output earlier: silent until the engine has been reset off this thread.
        std::fill (buf, buf + n, 0.0f);
        return;
    }

    if (allowSwap && osPending.load())
    {
        osPending = false;
        applyOs (e);
    }
    osActive = e.osInUse;

    if (preLpOn)
    {
        auto& f = preLp;
        for (int i = 0; i < n; ++i)
        {
            const float x = buf[i];
            const float y = f.b0 * x + f.s1;
            f.s1 = f.b1 * x - f.a1 * y + f.s2;
            f.s2 = f.b2 * x - f.a2 * y;
            buf[i] = y;
        }
    }

    hissLimiter (buf, n);

    if (whistle.getFftSize() != 0 && n > 0)
        whistle.measureInput (buf, n);

    if (! modelStage (e, buf, n))
        return; // too long for the model: the block leaves with the input filters only

    whistle.process (buf, n, hissCurrentHz > 0.0f);
}

//==============================================================================
// Hiss limiter and drive compensation

bool NamSlot::hissLimitOffForTests()
{
    static const bool off = EnvTuning::text ("VORN_HISSLIMIT", "1") == "0";
    return off;
}

float NamSlot::hissCornerFor (float saturation) const
{
    static const float kOff = (float) EnvTuning::number ("VORN_HL_OFF", "12");
    static const float kFull = (float) EnvTuning::number ("VORN_HL_FULL", "30");
    static const float kMax = (float) EnvTuning::number ("VORN_HL_MAXHZ", "12000");
    static const float kMin = (float) EnvTuning::number ("VORN_HL_MINHZ", "5500");

    if (saturation < kOff)
        return 0.0f;
    const float t = juce::jlimit (0.0f, 1.0f, (saturation - kOff) / std::max (kFull - kOff, 1.0f));
    float c = kMax * std::pow (kMin / kMax, t);
    const float cap = (float) (0.45 * hostRate);
    if (c > 0.0f && c > cap)
        c = cap;
    return c;
}

void NamSlot::designHiss() noexcept
{
    // The four sections of an 8th-order Butterworth low-pass: 2Q = 1 / cos((2k - 1) pi / 16).
    static constexpr double twoQ[4] = { 1.01959116, 1.20268978, 1.79995244, 5.1258309 };
    const double w0 = juce::MathConstants<double>::twoPi * hissCurrentHz / hostRate;
    const double cw = std::cos (w0), sw = std::sin (w0);
    for (int k = 0; k < 4; ++k)
    {
        auto& s = hissStages[k];
        const double alpha = sw / twoQ[k];
        const double a0 = 1.0 + alpha;
        s.b0 = s.b2 = (1.0 - cw) / 2.0 / a0;
        s.b1 = (1.0 - cw) / a0;
        s.a1 = -2.0 * cw / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
}

void NamSlot::hissLimiter (float* buf, int n) noexcept
{
    float c = 0.0f;
    if (hissLimit && ! hissLimitOffForTests() && liveSatMeasured.load())
        c = hissCornerFor (interpolateOnGrid (kSatDb, liveSatDb, driveDb));

    hissCornerHz = c;
    float target = c;
    if (c > 0.0f && hissOverrideHz > 0.0f)
        target = std::min (hissOverrideHz, (float) (0.45 * hostRate));
    else if (c > 0.0f && hissOverrideHz == 0.0f)
        target = 0.0f;
    hissTargetHz = target;

    // The limiter comes in and goes out as a 20 ms crossfade with the unfiltered input: its
    // eighth-order sections dropped into the capture's input at once, from rest, gave the
    // capture's gain a step to amplify (a crackle as a fast gain sweep crossed the threshold).
    if (! (target > 0.0f))
    {
        if (hissCurrentHz == 0.0f)
            return;
        if (! (hissMix > 0.0f))
        {
            for (auto& s : hissStages)
                s.s1 = s.s2 = 0.0;
            hissCurrentHz = 0.0f;
            hissMix = 0.0f;
            return;
        }
        // Fading out at the corner it has.
    }
    else if (hissCurrentHz == 0.0f)
    {
        hissCurrentHz = target;
        hissMix = 0.0f;
        designHiss();
    }
    else if (std::abs (target - hissCurrentHz) > 0.002f * hissCurrentHz)
    {
        // Glide: at most about 1 % per block, so a full sweep takes 78 blocks and never clicks.
        hissCurrentHz *= juce::jlimit (0.99f, 1.0101f, target / hissCurrentHz);
        designHiss();
    }

    const float step = (float) (1.0 / std::max (0.02 * hostRate, 1.0)) * (target > 0.0f ? 1.0f : -1.0f);
    const bool settled = hissMix >= 1.0f && step > 0.0f;
    float m = hissMix;
    for (int i = 0; i < n; ++i)
    {
        const float in = buf[i];
        float x = in;
        for (auto& s : hissStages)
        {
            const double xd = x;
            const double y = s.b0 * xd + s.s1;
            s.s1 = s.b1 * xd - s.a1 * y + s.s2;
            s.s2 = s.b2 * xd - s.a2 * y;
            x = (float) y;
        }
        if (settled)
        {
            buf[i] = x;
            continue;
        }
        m = juce::jlimit (0.0f, 1.0f, m + step);
        const float w = m * m * (3.0f - 2.0f * m);
        buf[i] = in + w * (x - in);
    }
    hissMix = settled ? 1.0f : m;
    for (auto& s : hissStages)
    {
        if (std::abs (s.s1) < 1e-25) s.s1 = 0.0;
        if (std::abs (s.s2) < 1e-25) s.s2 = 0.0;
    }
    if (! (target > 0.0f) && ! (hissMix > 0.0f))
    {
        for (auto& s : hissStages)
            s.s1 = s.s2 = 0.0;
        hissCurrentHz = 0.0f;
    }
}

float NamSlot::driveCompDb (float d) const noexcept
{
    return interpolateOnGrid (kCompDb, liveCompDb, d);
}

//==============================================================================
// Latency of the converter pair

int NamSlot::latencyFor (double hostRateHz, double modelRateHz)
{
    if (std::abs (hostRateHz - modelRateHz) <= 1.0)
        return 0;

    static std::map<std::pair<int, int>, int> cache;
    static juce::SpinLock cacheLock;
    const std::pair<int, int> key { (int) hostRateHz, (int) modelRateHz };
    {
        const juce::SpinLock::ScopedLockType sl (cacheLock);
        if (auto it = cache.find (key); it != cache.end())
            return it->second;
    }

    // Measure: an impulse through both converters, the peak's position is the delay.
    dsp::SincResampler up, down;
    up.prepare (hostRateHz, modelRateHz, 128);
    down.prepare (modelRateHz, hostRateHz, (int) std::ceil (modelRateHz * 128.0 / hostRateHz) + 16);
    std::vector<float> block (128), mid (320), outBuf (576), all;
    for (int b = 0; b < 8; ++b)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        if (b == 0)
            block[0] = 1.0f;
        const int m = up.process (block.data(), 128, mid.data(), (int) mid.size());
        const int c = down.process (mid.data(), m, outBuf.data(), (int) outBuf.size());
        all.insert (all.end(), outBuf.begin(), outBuf.begin() + c);
    }
    int best = 0;
    float bestAbs = -1.0f;
    for (int i = 0; i < 1024; ++i)
    {
        const float a = i < (int) all.size() ? std::abs (all[(size_t) i]) : 0.0f;
        if (a > bestAbs)
        {
            bestAbs = a;
            best = i;
        }
    }

    const juce::SpinLock::ScopedLockType sl (cacheLock);
    cache[key] = best;
    return best;
}

} // namespace vorn
