/*
 * Tests loading a capture into a NamSlot: which files are refused and with what words, what a
 * loaded engine reports, and whether it sounds right. Most tests build a JSON model by editing a
 * stock capture, write it to a temporary folder and hand it to a fresh slot. They then either
 * inspect the result of prepareLoad, which leaves the slot's playing capture alone, or call load
 * and run blocks through process. Where a fault has to arise inside the model rather than in the
 * file, the slot's modelLoader is replaced. The later tests compare two routes to the same model,
 * by copy and by rebuild, down to the bit.
 */
#include "engine/NamSlot.h"
#include "support/FakeModels.h"
#include "capture/FastPaths.h"
#include "capture/SimdSupport.h"
#include "nam/GetDsp.h"
#include "nam/SlimmableModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace nam_slot_load_test
{
using vorn::NamSlot;
using vorn::test::FakeModel;
using vorn::test::ModelLog;

namespace
{
// Resolves against the test data root, so callers pass paths such as "nam/models/wavenet.nam" and
// the working directory doesn't matter.
juce::File testdata (const char* rel) { return juce::File (VORN_TESTDATA_DIR).getChildFile (rel); }

// A folder that lives as long as the test's scope. Files written into it vanish with it, so slots
// and lambdas that use its paths must not outlive it.
struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File write (const juce::String& name, const std::string& text) const
    {
        // The name may contain subfolders: the parent is created first, because the write needs an
        // existing folder. Writing a name a second time replaces the old content, which the
        // changed-file tests rely on.
        auto f = dir.getChildFile (name);
        f.getParentDirectory().createDirectory();
        // The flags ask for UTF-8 without a byte order mark, and the null line ending leaves line
        // breaks as they are, so the file holds the given text unchanged. The text is taken up to
        // its first zero byte.
        f.replaceWithText (juce::String::fromUTF8 (text.c_str()), false, false, nullptr);
        return f;
    }
    // createTempFile only picks an unused name; the constructor turns it into a folder. The member
    // is initialised before the constructor body runs, although it is declared last.
    juce::File dir = juce::File::createTempFile ("vorn-load");
};

// Parses the file again on each call and returns a value, so a test can change its weights or
// metadata without affecting another.
nlohmann::json tinyWaveNet()
{
    std::ifstream in (testdata ("nam/models/wavenet.nam").getFullPathName().toStdString());
    return nlohmann::json::parse (in);
}

/** A model that throws from its warm-up, as a broken kit model or a failed allocation would. */
class ThrowingModel : public FakeModel
{
public:
    ThrowingModel (std::shared_ptr<ModelLog> l, bool badAlloc) : FakeModel (std::move (l), 1.0f), alloc (badAlloc) {}
    void Reset (double, int) override
    {
        // The two exception types must lead to different messages: bad_alloc becomes a sentence
        // about memory, while a runtime_error has its own text appended to the general one.
        if (alloc)
            throw std::bad_alloc();
        throw std::runtime_error ("weights out of range");
    }
    bool alloc;
};

/** A model that blows up on any input. */
class InfiniteModel : public FakeModel
{
public:
    using FakeModel::FakeModel;
    void process (float** in, float** out, int n) override
    {
        // The base model fills the block first, then one sample in its middle is overwritten, so
        // the fault appears in any block length from one sample up (n = 1 gives index 0) and
        // whatever the input is.
        FakeModel::process (in, out, n);
        out[0][n / 2] = std::numeric_limits<float>::infinity();
    }
};
} // namespace

// Each case breaks one thing and leaves the earlier conditions satisfied where it can. The wrongly
// named file, for instance, holds a valid model, so only its extension can be the reason for the
// refusal.
TEST (NamSlotLoad, BrokenFilesGiveTheirMessageInOrder)
{
    TempDir tmp;
    auto bogusArch = tinyWaveNet();
    bogusArch["architecture"] = "Transformer";
    // Two weights are far too few for the layers the config still describes, so the file passes
    // the JSON and structure checks and fails only when the model is built.
    auto shortWeights = tinyWaveNet();
    shortWeights["weights"] = nlohmann::json::array ({ 0.1, 0.2 });

    // A folder gets the same message as a missing file, and a complete JSON value followed by a
    // second one counts as damaged. The last two cases carry the model kit's own wording, so only
    // the start of the message is fixed.
    const struct { const char* name; juce::File file; juce::String expected; bool prefixOnly; } cases[] = {
        { "missing", tmp.dir.getChildFile ("nope.nam"), "File not found: " + tmp.dir.getChildFile ("nope.nam").getFullPathName(), false },
        { "folder", tmp.dir, "File not found: " + tmp.dir.getFullPathName(), false },
        { "wrong extension", tmp.write ("capture.json", tinyWaveNet().dump()), "That isn't a .nam capture file.", false },
        { "not JSON", tmp.write ("broken.nam", "{\"architecture\": \"WaveNet\", "), "This .nam file is damaged (not valid JSON).", false },
        { "trailing content", tmp.write ("trailing.nam", tinyWaveNet().dump() + " {}"), "This .nam file is damaged (not valid JSON).", false },
        { "array root", tmp.write ("array.nam", "[1, 2]"), "This file isn't a NAM model (no architecture/config).", false },
        { "no config", tmp.write ("noconfig.nam", "{\"architecture\": \"WaveNet\"}"), "This file isn't a NAM model (no architecture/config).", false },
        { "unknown architecture", tmp.write ("arch.nam", bogusArch.dump()), "Couldn't load this capture: ", true },
        { "weights missing", tmp.write ("weights.nam", shortWeights.dump()), "Couldn't load this capture: ", true },
    };

    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (48000.0, 64);
        // prepareLoad returns its outcome as a value, with error text, engine and info together,
        // so a refusal can be examined without anything having been committed to the slot.
        auto p = slot.prepareLoad (c.file);
        if (c.prefixOnly)
        {
            EXPECT_TRUE (p.error.startsWith (c.expected)) << c.name << ": " << p.error;
            // Being longer than the prefix shows that a reason was appended; a bare "Couldn't load
            // this capture: " would fail here.
            EXPECT_GT (p.error.length(), c.expected.length()) << c.name << ": the kit's own text follows";
        }
        else
        {
            EXPECT_EQ (p.error, c.expected) << c.name;
        }
        // A refused load must hand over neither a half-built engine nor the path of the file,
        // since a caller could take either as a sign of success.
        EXPECT_EQ (p.engine, nullptr) << c.name;
        EXPECT_TRUE (p.info.path.isEmpty()) << c.name;
    }
}

// Here the file is sound and the injected loader supplies the fault, which reaches failures in
// warm-up, allocation and output that a file can't produce reliably.
TEST (NamSlotLoad, FaultsWhileBuildingNeverReplaceThePlayingCapture)
{
    TempDir tmp;
    const auto good = testdata ("nam/models/wavenet.nam");
    // The decoy has the same content as the good capture but another path, so the path in getInfo
    // tells which of the two the slot holds after the failed load.
    const auto decoy = tmp.write ("decoy.nam", tinyWaveNet().dump());

    const struct { const char* name; std::function<std::unique_ptr<nam::DSP> (const juce::File&)> loader; juce::String expected; } cases[] = {
        { "warm-up throws", [] (const juce::File&) { return std::make_unique<ThrowingModel> (std::make_shared<ModelLog>(), false); },
          "Couldn't load this capture: weights out of range" },
        { "allocation fails", [] (const juce::File&) { return std::make_unique<ThrowingModel> (std::make_shared<ModelLog>(), true); },
          "Couldn't load this capture: there is not enough memory for it." },
        { "kit returns nothing", [] (const juce::File&) { return std::unique_ptr<nam::DSP>(); }, "Couldn't load this capture." },
        { "infinite output", [] (const juce::File&) { return std::make_unique<InfiniteModel> (std::make_shared<ModelLog>(), 1.0f); },
          "This capture produces invalid audio (NaN) and was not loaded." },
    };

    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (48000.0, 64);
        ASSERT_EQ (slot.load (good), "") << c.name;
        std::vector<float> buf (64, 0.1f);
        // One block is run so that the good capture has been taken over by the audio side before
        // the fault. Without it, a swap still pending from the first load could be mistaken for
        // one started by the failed load.
        slot.process (buf.data(), 64, true);

        // The loader is installed only now, because the good capture above has to come through the
        // normal path.
        slot.modelLoader = c.loader;
        EXPECT_EQ (slot.load (decoy), c.expected) << c.name;
        // After the failure, the slot must still name the good capture, have no swap waiting for
        // the audio side and still count as loaded.
        EXPECT_EQ (slot.getInfo().path, good.getFullPathName()) << c.name;
        EXPECT_FALSE (slot.swapPending) << c.name;
        EXPECT_TRUE (slot.liveLoaded) << c.name;
    }
}

TEST (NamSlotLoad, MetadataNamesAndFlags)
{
    TempDir tmp;
    // Replaces the whole metadata object instead of merging into it, so a case sees just the keys
    // it lists and nothing left over from the stock capture.
    auto withMeta = [] (nlohmann::json meta)
    {
        auto j = tinyWaveNet();
        j["metadata"] = meta;
        return j.dump();
    };
    auto noMeta = tinyWaveNet();
    noMeta.erase ("metadata");

    // The rows fix which source wins. A name that isn't text (the number 5) falls back to the file
    // name, and a declared gear type beats a guess: "Amp Cab.nam" with gear type "amp" is no full
    // rig, while the same hint without metadata gives a guess. In the last row the file name beats
    // the metadata name, and the upper-case extension is accepted.
    const struct { const char* file; std::string text; const char* name; const char* modeledBy; bool declared; bool guessed; } cases[] = {
        { "Plexi (Amp+Cab).nam", noMeta.dump(), "Plexi (Amp+Cab)", "", false, true },
        { "plain.nam", withMeta ({ { "name", 5 }, { "gear_type", nullptr }, { "modeled_by", "Kim" } }), "plain", "Kim", false, false },
        { "x.nam", withMeta ({ { "name", "Rig" }, { "gear_type", "Full Rig" } }), "Rig", "", true, false },
        { "y.nam", withMeta ({ { "name", "Rig" }, { "gear_type", "amp-cab" } }), "Rig", "", true, false },
        { "Amp Cab.nam", withMeta ({ { "name", "Head" }, { "gear_type", "amp" } }), "Head", "", false, false },
        { "Crunch (Dravik).NAM", withMeta ({ { "name", "Meta name" } }), "Crunch", "Captured by VORN", false, false },
    };
    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (48000.0, 64);
        auto p = slot.prepareLoad (tmp.write (c.file, c.text));
        ASSERT_EQ (p.error, "") << c.file;
        EXPECT_EQ (p.info.name, c.name) << c.file;
        EXPECT_EQ (p.info.modeledBy, c.modeledBy) << c.file;
        EXPECT_EQ (p.info.fullRigDeclared, c.declared) << c.file;
        EXPECT_EQ (p.info.fullRigGuessed, c.guessed) << c.file;
        EXPECT_EQ (p.info.architecture, "WaveNet");
        EXPECT_EQ (p.info.archLabel, "A1");
        EXPECT_FALSE (p.info.isA2);
    }
}

TEST (NamSlotLoad, LoudnessGainAndLevels)
{
    TempDir tmp;
    // The gain brings a capture to -18 dB: at -30 it is +12 dB, or 10^(12/20) = about 3.98. At +40
    // the sum would ask for -58 dB, about 0.0013, but the gain stops at 0.01. Without a loudness
    // value it stays at 1.
    const struct { const char* name; nlohmann::json loudness; float gain; } cases[] = {
        { "quiet", -30.0, std::pow (10.0f, 12.0f / 20.0f) },
        { "reference", -18.0, 1.0f },
        { "absurdly loud", 40.0, 0.01f },
        { "none", nullptr, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto j = tinyWaveNet();
        // A null in the table means the key is removed altogether, so the case covers a file that
        // has no loudness entry rather than one with a null in it.
        if (c.loudness.is_null())
            j["metadata"].erase ("loudness");
        else
            j["metadata"]["loudness"] = c.loudness;
        NamSlot slot;
        slot.prepare (48000.0, 64);
        auto p = slot.prepareLoad (tmp.write (juce::String (c.name) + ".nam", j.dump()));
        ASSERT_EQ (p.error, "") << c.name;
        // The tolerance scales with the expected gain, because a fixed one wide enough for 3.98
        // would be loose for 0.01.
        EXPECT_NEAR (p.engine->loudnessGain, c.gain, 1e-4f * c.gain) << c.name;
        EXPECT_EQ (p.info.hasLoudness, ! c.loudness.is_null()) << c.name;
    }

    // This slot is never given a rate or block size, so prepareLoad is also exercised on the
    // slot's initial settings.
    NamSlot slot;
    auto p = slot.prepareLoad (testdata ("nam/models/A2.nam"));
    ASSERT_EQ (p.error, "");
    EXPECT_TRUE (p.info.isA2);
    EXPECT_EQ (p.info.archLabel, "A2");
    EXPECT_TRUE (p.info.hasInputLevel);
    EXPECT_NEAR (p.info.inputLevel, 14.76, 1e-6);
    EXPECT_NEAR (p.info.loudness, -26.3839, 1e-3);
    EXPECT_EQ (p.info.sampleRate, 48000.0);
}

TEST (NamSlotLoad, RunBlockAndTwinsFollowTheHost)
{
    // When resampling, the run block is the host block converted to the capture's 48 kHz, rounded
    // up, plus 16: 512 * 48000 / 44100 = 557.3, so 558 + 16 = 574, and 64 at 96 kHz gives 32 + 16
    // = 48. A host at 48000.5 Hz counts as the same rate, so no converter is used and the block
    // stays at 512.
    const struct { double host; int block; bool resampling; int runBlock; } cases[] = {
        { 44100.0, 512, true, 574 }, { 48000.5, 512, false, 512 }, { 96000.0, 64, true, 48 }, { 48000.0, 128, false, 128 },
    };
    for (const auto& c : cases)
    {
        NamSlot slot;
        slot.prepare (c.host, c.block);
        auto p = slot.prepareLoad (testdata ("nam/models/wavenet.nam"));
        ASSERT_EQ (p.error, "");
        EXPECT_EQ (p.engine->resampling, c.resampling) << c.host;
        EXPECT_EQ (p.engine->scratchCapacity, c.runBlock) << c.host;
        EXPECT_EQ ((int) p.engine->twins.size(), NamSlot::twinCount()) << c.host;
        // The result records the host figures it was built for, exactly as given, 48000.5
        // included.
        EXPECT_EQ (p.preparedRate, c.host);
        EXPECT_EQ (p.preparedBlock, c.block);
    }

    NamSlot single;
    // maxTwins is read while the engine is prepared, so it has to be set before prepareLoad.
    single.maxTwins = 1;
    auto p = single.prepareLoad (testdata ("nam/models/wavenet.nam"));
    EXPECT_EQ (p.engine->twins.size(), 1u);
}

TEST (NamSlotLoad, CapturePlaysAtItsPitchAtEveryDeviceRate)
{
    // A 220 Hz tone through a 48 kHz capture at other device rates: the converters must keep the
    // pitch and the level of what the capture plays at its own rate.
    auto run = [] (double rate, int block, double& level, double& wrongPitch)
    {
        NamSlot slot;
        slot.prepare (rate, block);
        slot.osFactor = 0;
        EXPECT_EQ (slot.load (testdata ("nam/models/wavenet.nam")), "");
        const double f = 220.0;
        // The factor by which the pitch would shift if only one of the two converters between 44.1
        // and 48 kHz did its work: 220 Hz would come out at about 239.5 or 202.1 Hz. These are the
        // two wrong pitches measured below.
        const double ratio = 48000.0 / 44100.0;
        double re[3] = {}, im[3] = {}; // correlation at f, at f * ratio, at f / ratio
        long n = 0;
        // About one and a half seconds of audio at any rate, for example 562 blocks of 128 at 48
        // kHz.
        const int blocks = (int) (rate * 1.5 / block);
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> buf ((size_t) block);
            // n runs on across blocks, so the sine has no phase jump at a block edge that would
            // spread energy to other frequencies.
            for (auto& s : buf)
                s = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) n++ / rate);
            slot.process (buf.data(), block, true);
            // The first third, about half a second, is played but not measured, which keeps the
            // start-up of capture and converters out of the figures. The remaining second or so is
            // long enough to tell 220 Hz from tones some 18 Hz away.
            if (b < blocks / 3)
                continue;
            // n has already moved past this block, so its first sample is n - block. The
            // correlation then uses the same time axis as the input.
            const long first = n - block;
            for (int i = 0; i < block; ++i)
            {
                const double t = (double) (first + i) / rate;
                const double freqs[3] = { f, f * ratio, f / ratio };
                for (int k = 0; k < 3; ++k)
                {
                    const double w = 2.0 * juce::MathConstants<double>::pi * freqs[k] * t;
                    re[k] += buf[(size_t) i] * std::cos (w);
                    im[k] += buf[(size_t) i] * std::sin (w);
                }
            }
        }
        double mag[3];
        // Sine and cosine sums are combined into a magnitude, so a delay in the converters changes
        // the phase but not the result.
        for (int k = 0; k < 3; ++k)
            mag[k] = std::hypot (re[k], im[k]);
        // The small addend keeps the logarithm finite if the slot returns silence. wrongPitch is
        // relative to this level, so -20 means a tenth of the amplitude at 220 Hz.
        level = 20.0 * std::log10 (mag[0] + 1e-12);
        wrongPitch = 20.0 * std::log10 (std::max (mag[1], mag[2]) + 1e-12) - level;
    };

    double reference = 0.0, ignored = 0.0;
    // The run at the capture's own rate gives the level that the others are held to.
    run (48000.0, 128, reference, ignored);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        double level = 0.0, wrong = 0.0;
        run (rate, 128, level, wrong);
        // Correlations grow with the sample count: compare per-second levels.
        const double perSecond = level - 20.0 * std::log10 (rate / 48000.0);
        EXPECT_NEAR (perSecond, reference, 0.5) << rate;
        EXPECT_LT (wrong, -20.0) << rate;
    }
}

namespace
{
/** A one-array WaveNet of one channel in the older file layout: rechannel, per layer
    convolution taps, bias, mixin, 1x1 weight and bias, then the head and its scale. */
nlohmann::json oneChannelWaveNet (const std::vector<int>& dilations, int kernel, const char* activation,
                                  const std::vector<float>& weights)
{
    // The weights must fit this shape: one for the rechannel, kernel + 4 per layer, one for the
    // head and one for its scale. A kernel of 1 and a single layer therefore need 1 + 5 + 1 + 1 =
    // 8 values.
    nlohmann::json layer = { { "input_size", 1 }, { "condition_size", 1 }, { "head_size", 1 }, { "channels", 1 },
                             { "kernel_size", kernel }, { "dilations", dilations }, { "activation", activation },
                             { "gated", false }, { "head_bias", false } };
    return { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "sample_rate", 48000 },
             { "config", { { "layers", nlohmann::json::array ({ layer }) }, { "head", nullptr }, { "head_scale", 1.0 } } },
             { "weights", weights } };
}

/** Gain x * conv * head through one ReLU layer: a gain above the float range overflows. */
nlohmann::json reluGain (float conv, float head)
{
    // Bias, mixin and the 1x1 stage are zero, so a positive sample x comes out as x * conv * head
    // and a negative one as zero. With 1e20 and 1e19 the product passes the largest float, about
    // 3.4e38, only when x exceeds roughly 0.34; with 1e30 twice, practically any positive sample
    // does it.
    return oneChannelWaveNet ({ 1 }, 1, "ReLU", { 1.0f, conv, 0.0f, 0.0f, 0.0f, 0.0f, head, 1.0f });
}

nlohmann::json readModel (const char* name)
{
    std::ifstream in (testdata (name).getFullPathName().toStdString());
    return nlohmann::json::parse (in);
}

/** Plays quiet, loud and quiet noise in both sizes; true when every sample stays finite. */
bool playsFiniteInEverySize (NamSlot& slot)
{
    // The fixed seed makes the noise the same on each call, so a failure can be repeated.
    uint32_t seed = 7;
    for (bool liteSize : { false, true })
    {
        slot.setLite (liteSize);
        // The quiet passage after the loud one catches a model whose internal state was spoilt by
        // the loud input and stays so. Each level lasts 40 blocks of 64, or 2560 samples.
        for (float level : { 0.05f, 1.0f, 0.05f })
            for (int b = 0; b < 40; ++b)
            {
                std::vector<float> buf (64);
                for (auto& s : buf)
                {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits, from 0 to 16777215, are mapped to the range from -1 up to
                    // just below 1 and then scaled by the level.
                    s = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                }
                slot.process (buf.data(), 64, true);
                for (float v : buf)
                    if (! std::isfinite (v))
                        return false;
            }
    }
    slot.setLite (false);
    return true;
}
} // namespace

TEST (NamSlotLoad, DamagedAndHostileFilesAreRefusedInPlainWordsOrPlayFinite)
{
    TempDir tmp;
    auto rate = [] (nlohmann::json value)
    {
        // Takes a JSON value rather than a number, so that one case can store the rate as text.
        auto j = tinyWaveNet();
        j["sample_rate"] = value;
        return j.dump();
    };
    auto xl = [] (const std::function<void (nlohmann::json&)>& edit)
    {
        // The edit is given only the config, so the weights stay as they were. Changing 16 to 16.0
        // therefore still describes the same model.
        auto j = readModel ("nam/models/wavenet_a1_standard.nam");
        edit (j["config"]);
        return j.dump();
    };
    auto a2 = [] (const std::function<void (nlohmann::json&)>& edit)
    {
        auto j = readModel ("nam/models/A2.nam");
        // The edit is made in each submodel, so none of them keeps the valid figure.
        for (auto& sub : j["config"]["submodels"])
            edit (sub["model"]["config"]["layers"][0]);
        return j.dump();
    };
    // The lite submodel overflows on any input; the full one is the small test capture.
    nlohmann::json liteOnly = { { "architecture", "SlimmableContainer" }, { "sample_rate", 48000 },
                                { "config", { { "submodels", nlohmann::json::array ({
                                    { { "max_value", 0.5 }, { "model", reluGain (1e30f, 1e30f) } },
                                    { { "max_value", 1.0 }, { "model", tinyWaveNet() } } }) } } } };

    // One message covers zero, text, and values far below and above the range, while 44100 lies
    // inside it and must load and play.
    const juce::String rateRefused = "Couldn't load this capture: Capture: \"sample_rate\" must be a number of Hz from 8000 to 384000";
    const juce::String notWhole = "must be a whole number";
    const juce::String invalidAudio = "This capture produces invalid audio (NaN) and was not loaded.";

    const struct
    {
        const char* name;
        std::function<juce::File()> make;
        juce::String error;  // empty: loads and plays; else a text the message contains
    } cases[] = {
        { "143 MB file", [&]
          {
              // The content begins like JSON and the rest is a hole in the file, so the refusal
              // has to come from the size: 143 << 20 bytes is the 143 MB the message names.
              auto f = tmp.write ("big.nam", "{");
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 143u << 20); // sparse: nothing written
              return f;
          },
          "the file is too large (143 MB; a capture file holds at most 64 MB)" },
        { "FIFO", [&]
          {
              // Opening a FIFO for reading normally blocks until someone opens it for writing, and
              // nobody does here. The load must therefore notice the file type before it opens the
              // path in that way.
              auto f = tmp.dir.getChildFile ("x.nam");
              EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
              return f;
          },
          "it is not a regular file" },
        { "rate 0", [&] { return tmp.write ("r0.nam", rate (0)); }, rateRefused },
        { "rate as text", [&] { return tmp.write ("rtext.nam", rate ("48000")); }, rateRefused },
        { "rate 1e-3", [&] { return tmp.write ("rmilli.nam", rate (1e-3)); }, rateRefused },
        { "rate 1e9", [&] { return tmp.write ("rgiga.nam", rate (1e9)); }, rateRefused },
        { "rate 1e12", [&] { return tmp.write ("rtera.nam", rate (1e12)); }, rateRefused },
        { "rate 1e-300", [&] { return tmp.write ("rtiny.nam", rate (1e-300)); }, rateRefused },
        { "rate 44100 plays resampled", [&] { return tmp.write ("r44.nam", rate (44100)); }, "" },
        { "256 layers of dilation 8192", [&]
          {
              // Each layer with kernel 2 reaches back 8192 samples, so the field is 256 * 8192 + 1
              // = 2097153. The 1 + 256 * 6 + 1 + 1 weights match the layout, which leaves the
              // length of the field as the thing to refuse.
              return tmp.write ("field.nam", oneChannelWaveNet (std::vector<int> (256, 8192), 2, "Tanh",
                                                                 std::vector<float> (1 + 256 * 6 + 1 + 1, 0.1f)).dump());
          },
          "its receptive field of 2097153 samples is longer than the 262144 this player supports" },
        { "overflows only on loud input", [&] { return tmp.write ("loud.nam", reluGain (1e20f, 1e19f).dump()); }, invalidAudio },
        { "overflows only in its lite size", [&] { return tmp.write ("lite.nam", liteOnly.dump()); }, invalidAudio },
        { "XL dilation 2.5", [&] { return tmp.write ("xl1.nam", xl ([] (auto& c) { c["layers"][0]["dilations"][3] = 2.5; })); }, notWhole },
        { "XL channels 1e300", [&] { return tmp.write ("xl2.nam", xl ([] (auto& c) { c["layers"][0]["channels"] = 1e300; })); }, notWhole },
        { "XL kernel size 3.5", [&] { return tmp.write ("xl3.nam", xl ([] (auto& c) { c["layers"][1]["kernel_size"] = 3.5; })); }, notWhole },
        { "XL channels 16.0 plays", [&] { return tmp.write ("xl4.nam", xl ([] (auto& c) { c["layers"][0]["channels"] = 16.0; })); }, "" },
        { "A2 channels 8.5", [&] { return tmp.write ("a2a.nam", a2 ([] (auto& la) { la["channels"] = 8.5; la["bottleneck"] = 8.5; })); }, notWhole },
        { "A2 dilation 1e300", [&] { return tmp.write ("a2b.nam", a2 ([] (auto& la) { la["dilations"][0] = 1e300; })); }, notWhole },
        { "A2 plays in both sizes", [&] { return tmp.write ("a2c.nam", a2 ([] (auto&) {})); }, "" },
    };

    const auto good = testdata ("nam/models/wavenet.nam");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NamSlot slot;
        slot.prepare (48000.0, 64);
        ASSERT_EQ (slot.load (good), "");
        std::vector<float> warm (64, 0.1f);
        // The good capture has to be live before the file under test is loaded, since the refusals
        // below check that it goes on playing.
        slot.process (warm.data(), 64, true);

        // The file is made here and not in the table, so a case's large file or FIFO doesn't exist
        // before its turn.
        const auto file = c.make();
        // The loader thread writes the error text before it sets this flag, and the test reads the
        // text only after the join, so the plain string is never accessed from both threads at
        // once.
        std::atomic<bool> done { false };
        juce::String error;
        const auto start = std::chrono::steady_clock::now();
        std::thread loader ([&] { error = slot.load (file); done = true; });
        // The load runs on its own thread so that a hang costs ten seconds and is reported as a
        // failure of the named case instead of stopping the run.
        while (! done && std::chrono::steady_clock::now() - start < std::chrono::seconds (10))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Taken before the join, so the time spent freeing a stuck loader isn't counted.
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (! done)
        {
            // A loader stuck opening a FIFO is let go by a writer that opens and closes it.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK the open returns at once, and it fails for a FIFO that has no
            // reader, in which case there is nothing to close.
            if (fd >= 0)
                ::close (fd);
        }
        // The thread must be joined before this scope ends: it refers to the slot, the file and
        // the error string, and destroying a joinable std::thread terminates the program.
        loader.join();
        EXPECT_TRUE (done.load()) << "the load hung";

        // An empty expectation means the file must replace the good capture and stay finite in
        // both sizes; the refusal checks further down don't apply to it.
        if (c.error.isEmpty())
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (slot.getInfo().path, file.getFullPathName());
            EXPECT_TRUE (playsFiniteInEverySize (slot));
            continue;
        }

        EXPECT_TRUE (error.contains (c.error)) << error;
        // The message is meant for players, so names of C++ types, the JSON library's exception
        // prefix and internal class names must not leak into it.
        for (const char* jargon : { "std::", "bad_alloc", "json.exception", "bytes", "xl_fast", "A2FastModel" })
            EXPECT_FALSE (error.contains (jargon)) << error;
        // Generous against a loaded machine: the faults this guards against took minutes or forever.
        EXPECT_LT (seconds, 1.0) << error;

        EXPECT_EQ (slot.getInfo().path, good.getFullPathName()) << "the playing capture stays";
        EXPECT_TRUE (slot.liveLoaded);
        EXPECT_FALSE (slot.swapPending);
        // Here the noise goes through the good capture, which shows that a refused load has not
        // disturbed its sound or state.
        EXPECT_TRUE (playsFiniteInEverySize (slot));
    }
}

// The saturation probe's result is kept per capture text and run figures: a file changed under
// the same name is measured again, the same text gives the same depths, and a model from a
// test's loader never takes a kept result.
TEST (NamSlotLoad, SaturationDepthsFollowTheCapturesContentNotItsName)
{
    TempDir tmp;
    auto load = [&] (const nlohmann::json& j, std::function<std::unique_ptr<nam::DSP> (const juce::File&)> loader = {})
    {
        NamSlot slot;
        // With hissLimit on, preparing the capture is expected to measure the saturation depths;
        // satMeasured below confirms it. Twins play no part in them, so none are built.
        slot.hissLimit = true;
        slot.maxTwins = 0;
        slot.modelLoader = std::move (loader);
        slot.prepare (48000.0, 128);
        // All loads write to one file name, so a result kept by name alone would be returned for
        // the wrong content. The slot is new each time, so whatever is reused comes from outside
        // it.
        auto p = slot.prepareLoad (tmp.write ("same name.nam", j.dump()));
        // EXPECT is used because the lambda returns a value, and the ASSERT macros work only in
        // functions returning void. The null check below keeps a failed load from being
        // dereferenced.
        EXPECT_EQ (p.error, "");
        EXPECT_TRUE (p.engine != nullptr && p.engine->satMeasured);
        std::vector<float> depths;
        if (p.engine != nullptr)
            depths.assign (std::begin (p.engine->satDb), std::end (p.engine->satDb));
        return depths;
    };

    const auto a = tinyWaveNet();
    auto louder = a;
    for (auto& w : louder["weights"])
        w = w.get<double>() * 3.0;

    const auto first = load (a);
    const auto changed = load (louder);
    EXPECT_NE (changed, first) << "a changed file was served the old file's depths";
    // Going back to the first text after another capture was measured must give the first depths
    // again, bit for bit.
    EXPECT_EQ (load (a), first);

    auto log = std::make_shared<ModelLog>();
    // The file text is the same as in the first load, but the model isn't the one it describes, so
    // equal depths could only come from a result kept for the text.
    const auto fake = load (a, [log] (const juce::File&) { return std::make_unique<FakeModel> (log, 0.5f); });
    EXPECT_NE (fake, first) << "a loader's model was served the capture's depths";
}

// The scalar and vector kernels round differently, so the depths kept for one family are not the
// other's: the same file loaded again after the vector kernels are switched off is measured anew.
TEST (NamSlotLoad, SaturationDepthsAreKeptPerKernelFamily)
{
    // Without AVX2 both loads could run the same kernels, and the expected difference would not
    // appear.
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx2)
        GTEST_SKIP() << "no vector kernels on this processor";
    const auto file = testdata ("nam/models/wavenet_a1_standard.nam");
    auto depths = [&]
    {
        NamSlot slot;
        slot.hissLimit = true;
        slot.maxTwins = 0;
        slot.prepare (48000.0, 128);
        auto p = slot.prepareLoad (file);
        EXPECT_EQ (p.error, "");
        std::vector<float> d;
        if (p.engine != nullptr)
            d.assign (std::begin (p.engine->satDb), std::end (p.engine->satDb));
        return d;
    };
    const auto vector = depths();
    // This switch is global to the process. It is turned back on before the first ASSERT, because
    // a failing ASSERT leaves the test at once and would leave the scalar kernels on for the tests
    // that follow.
    nam::wavenet::set_simd_kernels_enabled (false);
    const auto scalar = depths();
    nam::wavenet::set_simd_kernels_enabled (true);
    // The comparison below reads nine floats from each vector, so the sizes have to be certain
    // first; a failed load returns an empty one.
    ASSERT_EQ (vector.size(), 9u);
    ASSERT_EQ (scalar.size(), 9u);
    EXPECT_NE (std::memcmp (vector.data(), scalar.data(), 9 * sizeof (float)), 0)
        << "the scalar model was served the vector model's depths";
    // Back on the vector kernels the first depths must return, which shows that the scalar run did
    // not overwrite them.
    EXPECT_EQ (depths(), vector);
}
TEST (NamSlotLoad, TwinCopiedFromTheModelPlaysAsOneBuiltFromTheFile)
{
    // The oversampling twin of a fast-path capture is a copy of the warmed-up model; a twin built
    // and warmed up from the file (as a test's loader forces) must sound the same to the bit.
    const auto file = testdata ("nam/models/wavenet_a1_standard.nam");
    // copied keeps the slot's own way of loading; only rebuilt gets a loader, which parses the
    // file for each model it is asked for.
    NamSlot copied, rebuilt;
    rebuilt.modelLoader = [] (const juce::File& f)
    {
        std::ifstream in (f.getFullPathName().toStdString());
        return nam::create_dsp (nlohmann::json::parse (in), nam::wavenet::fast_paths::loadOptions (false));
    };
    std::vector<float> outputs[2];
    for (auto* slot : { &copied, &rebuilt })
    {
        slot->maxTwins = 1;
        slot->prepare (48000.0, 128);
        ASSERT_EQ (slot->load (file), "");
        // The factor is set before the flag that announces the change, and both before the first
        // block, so the two slots switch to oversampling at the same point in the signal.
        slot->osFactor = 2;
        slot->osPending = true;
        auto& out = outputs[slot == &copied ? 0 : 1];
        for (int b = 0; b < 24; ++b)
        {
            float block[128];
            for (int i = 0; i < 128; ++i)
            {
                // The sample index runs on across the blocks, and the envelope restarts every 1500
                // samples, so the 3072 samples contain three attacks with decays between them and
                // the models are driven at many levels.
                const int n = b * 128 + i;
                block[i] = 0.4f * std::exp (-(float) (n % 1500) / 400.0f) * std::sin (0.0471f * (float) n + 0.3f * std::sin (0.011f * (float) n));
            }
            slot->process (block, 128, true);
            out.insert (out.end(), block, block + 128);
        }
        // Without this check the test could pass with both slots playing their main model and the
        // twin never heard.
        EXPECT_TRUE (slot->osActive.load());
    }
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    // Comparing bytes is stricter than comparing floats: it also tells 0 from -0.
    EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0);
}

TEST (NamSlotLoad, TheSameTextLoadedAgainPlaysAsTheFirstAndAChangedFileIsBuiltAnew)
{
    // A second load of the very same text is served a copy of the first one's checked model;
    // a file rewritten in place under the same name must be read afresh, metadata and all.
    TempDir tmp;
    std::ifstream in (testdata ("nam/models/wavenet_a1_standard.nam").getFullPathName().toStdString());
    auto original = nlohmann::json::parse (in);
    // The names differ along with the weights, so stale metadata and a stale model can be detected
    // separately: the first by the name, the second by the sound.
    original["metadata"]["name"] = "First";
    auto changed = original;
    changed["metadata"]["name"] = "Second";
    for (auto& w : changed["weights"])
        w = w.get<double>() * 0.5;

    auto play = [&] (const nlohmann::json& j, juce::String& name)
    {
        // Each call uses a new slot and the same path, so a copy served to the second call can't
        // come from the slot itself, and a changed file can't be recognised by its name.
        NamSlot slot;
        slot.maxTwins = 1;
        slot.prepare (48000.0, 128);
        EXPECT_EQ (slot.load (tmp.write ("capture.nam", j.dump())), "");
        name = slot.getInfo().name;
        std::vector<float> out;
        for (int b = 0; b < 12; ++b)
        {
            float block[128];
            // Each call produces the same signal from sample zero, so the outputs may be compared
            // directly.
            for (int i = 0; i < 128; ++i)
                block[i] = 0.3f * std::sin (0.031f * (float) (b * 128 + i));
            slot.process (block, 128, true);
            out.insert (out.end(), block, block + 128);
        }
        return out;
    };

    juce::String firstName, againName, changedName;
    const auto first = play (original, firstName);
    const auto again = play (original, againName);
    const auto rebuilt = play (changed, changedName);
    ASSERT_EQ (first.size(), again.size());
    // The comparison proves that the second load sounds the same, not which route it took.
    EXPECT_EQ (std::memcmp (first.data(), again.data(), first.size() * sizeof (float)), 0);
    EXPECT_EQ (againName, "First");
    EXPECT_EQ (changedName, "Second");
    EXPECT_NE (rebuilt, first) << "a changed file played the old file's model";
}

namespace
{
/** A kit model that offers no copy of itself, so the slot probes it, warms it up between runs
    and builds its twins from the file, as it does every model without one. */
class WithoutCopy : public nam::DSP
{
public:
    // The sample rate is read while m still owns the model, since the base class is initialised
    // before the member that takes m over. Loudness and input level are copied across because they
    // are stored in the base class, and the wrapper would otherwise report that it has none.
    explicit WithoutCopy (std::unique_ptr<nam::DSP> m) : nam::DSP (1, 1, m->GetExpectedSampleRate()), inner (std::move (m))
    {
        if (inner->HasLoudness())
            SetLoudness (inner->GetLoudness());
        if (inner->HasInputLevel())
            SetInputLevel (inner->GetInputLevel());
    }
    void process (float** in, float** out, int n) override { inner->process (in, out, n); }
    void prewarm() override { inner->prewarm(); }
    int GetPrewarmSamples() override { return inner->GetPrewarmSamples(); }
    void Reset (double rate, int block) override
    {
        // The qualified call updates only the base class's own buffer size. An unqualified one
        // would dispatch to the override below and size the inner model once more before its
        // Reset.
        DSP::SetMaxBufferSize (block);
        inner->Reset (rate, block);
    }
    void SetMaxBufferSize (int block) override
    {
        DSP::SetMaxBufferSize (block);
        inner->SetMaxBufferSize (block);
    }

private:
    std::unique_ptr<nam::DSP> inner;
};
} // namespace

TEST (NamSlotLoad, ProbesAndTwinsOnCopiesOfTheWarmedModelAreWhatTheModelItselfGives)
{
    // A model that copies itself is warmed up once: its saturation runs (on several threads),
    // its twin and the engine's own model start from copies, and the drive probe plays it on a
    // thread of its own. Against the same capture probed, warmed up and rebuilt in turn, the
    // depths and the oversampled sound must agree to the bit. A slimmable capture is checked at
    // both sizes and the drive probe plays it from a fresh warm-up: in turn, it is taken as the
    // file builds it (a test's loader keeps the slot from copying it) to keep that order.
    TempDir tmp;
    // The resampled case converts 64 samples to 69.7 at 48 kHz, rounded up to 70, plus 16: the run
    // block of 86.
    const struct { const char* name; double hostRate; int hostBlock; } cases[] = {
        { "wavenet.nam", 48000.0, 128 },
        { "lstm.nam", 48000.0, 128 },
        { "wavenet_a1_standard.nam", 48000.0, 128 },
        { "wavenet_a1_standard.nam", 44100.0, 64 }, // resampled: run blocks of 86, levels cut unevenly
        { "slimmable_container.nam", 48000.0, 128 },
        { "slimmable_wavenet.nam", 48000.0, 128 },
    };
    for (const auto& c : cases)
    {
        const char* const name = c.name;
        SCOPED_TRACE (juce::String (name) + " at " + juce::String (c.hostRate) + " Hz, block " + juce::String (c.hostBlock));
        std::ifstream in (testdata ("nam/models").getChildFile (name).getFullPathName().toStdString());
        std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // JSON ignores white space at the end, so the model is unchanged while the text as a key
        // is new.
        text += "\n\n \n"; // a text of its own: no depths or model kept from another test serve it
        // The block size in the name keeps the files of the two standard captures apart.
        const auto file = tmp.write (juce::String (c.hostBlock) + name, text);

        NamSlot copied, inTurn;
        // The return type is spelled out because the two branches return different pointer types,
        // which a lambda can't deduce a common type from.
        inTurn.modelLoader = [] (const juce::File& f) -> std::unique_ptr<nam::DSP>
        {
            std::ifstream is (f.getFullPathName().toStdString());
            auto model = nam::create_dsp (nlohmann::json::parse (is), nam::wavenet::fast_paths::loadOptions (false));
            // A slimmable model is returned unwrapped: the wrapper doesn't derive from
            // SlimmableModel, so it would hide the ability to change size that the slot has to
            // find.
            if (dynamic_cast<nam::SlimmableModel*> (model.get()) != nullptr)
                return model;
            return std::make_unique<WithoutCopy> (std::move (model));
        };
        std::vector<float> outputs[2], depths[2];
        for (auto* slot : { &copied, &inTurn })
        {
            const int k = slot == &copied ? 0 : 1;
            slot->driveCompProbe = true;
            slot->hissLimit = true;
            slot->maxTwins = 1;
            slot->prepare (c.hostRate, c.hostBlock);
            // Loading is split into prepareLoad and commitPrepared so the measured depths can be
            // read from the engine before p is moved into the slot and must not be used again.
            auto p = slot->prepareLoad (file);
            ASSERT_EQ (p.error, "");
            ASSERT_EQ (p.engine->twins.size(), 1u);
            // The drive probe's figures come first and the saturation depths after them, so index
            // 0 below belongs to the drive probe.
            depths[k].assign (std::begin (p.engine->compDb), std::end (p.engine->compDb));
            depths[k].insert (depths[k].end(), std::begin (p.engine->satDb), std::end (p.engine->satDb));
            ASSERT_EQ (slot->commitPrepared (std::move (p)), "");
            slot->osFactor = 2;
            slot->osPending = true;
            // Both block sizes give 3072 samples in all, as 24 blocks of 128 or 48 of 64. The
            // buffer is sized for the larger, and only hostBlock samples of it are used.
            for (int b = 0; b < 3072 / c.hostBlock; ++b)
            {
                float block[128];
                for (int i = 0; i < c.hostBlock; ++i)
                {
                    const int n = b * c.hostBlock + i;
                    block[i] = 0.4f * std::exp (-(float) (n % 1500) / 400.0f) * std::sin (0.0471f * (float) n);
                }
                slot->process (block, c.hostBlock, true);
                outputs[k].insert (outputs[k].end(), block, block + c.hostBlock);
            }
            EXPECT_TRUE (slot->osActive.load());
        }
        ASSERT_EQ (depths[0].size(), depths[1].size());
        EXPECT_EQ (std::memcmp (depths[0].data(), depths[1].data(), depths[0].size() * sizeof (float)), 0);
        // Two probes that never ran would leave equal depths and pass the comparison above, so the
        // first figure must be something other than zero.
        EXPECT_NE (depths[0][0], 0.0f) << "the drive probe ran";
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0);
    }
}

} // namespace nam_slot_load_test
