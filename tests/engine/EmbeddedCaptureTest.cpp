// The 29 embedded captures: shapes and metadata as the loaders expect them, every one plays
// without NaN, its stated loudness is what the capture kit measures, no two are the same, and
// each multi-capture bank saturates harder at every gain step.

#include "VornArt.h"
#include "capture/FastPaths.h"
#include "nam/GetDsp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/NamSlot.h"
#include <juce_core/juce_core.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace embedded_capture_test
{
namespace
{
// One .nam resource, parsed. The file name keeps its extension and prefix, because the tests sort
// captures into groups by name alone.
struct Embedded
{
    std::string file;
    nlohmann::json doc;
};

// Walks the whole resource table and keeps the entries whose original file name ends in .nam. Each
// call parses every capture again, and malformed JSON throws, which fails the calling test.
std::vector<Embedded> embeddedCaptures()
{
    std::vector<Embedded> out;
    for (int i = 0; i < VornArt::namedResourceListSize; ++i)
    {
        const std::string file = VornArt::originalFilenames[i];
        // The length test must come first: for a name shorter than four characters, size() - 4
        // would wrap round and compare would throw.
        if (file.size() < 4 || file.compare (file.size() - 4, 4, ".nam") != 0)
            continue;
        int size = 0;
        auto* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
        // Parsed by pointer range, so the resource needs no terminating zero.
        out.push_back ({ file, nlohmann::json::parse (data, data + size) });
    }
    return out;
}

/** One second of the decaying open E power chord at 48 kHz, peak 0.5: the signal on which the
    capture trainer sets each capture's "loudness". */
std::vector<float> referenceChord()
{
    const int n = 48000;
    std::vector<float> x ((size_t) n, 0.0f);
    // One row per note: fundamental in Hz, then a phase offset in radians.
    const double series[3][2] = { { 82.41, 0.0 }, { 123.47, 1.3 }, { 164.81, 2.6 } };
    for (const auto& s : series)
        for (int k = 1; k <= 24 && k * s[0] <= 0.45 * 48000; ++k)
            for (int i = 0; i < n; ++i)
            {
                const double t = i / 48000.0;
                // Partial k starts at amplitude 1/k and decays at 3 + 0.5k per second, so upper
                // partials die sooner: the first has fallen to about 0.03 of its start after one
                // second, while the 24th decays at 15 per second.
                x[(size_t) i] += (float) ((1.0 / k) * std::exp (-(3 + 0.5 * k) * t) * std::sin (2 * M_PI * k * s[0] * t + 0.7 * k + s[1]));
            }
    // The tiny starting value keeps the division below defined even for a silent signal.
    float peak = 1e-9f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    for (auto& v : x)
        v *= 0.5f / peak;
    return x;
}

/** Output level in dB (mean square over the whole chord) of a fresh model built by the kit as the
    player loads it, with its fast paths (they follow the generic models within -100 dB, which
    the fast paths' own tests hold them to). */
double measuredLoudnessDb (const nlohmann::json& doc, bool& finite)
{
    auto model = nam::create_dsp (doc, nam::wavenet::fast_paths::loadOptions (true));
    const int block = 128;
    model->ResetAndPrewarm (48000.0, block);
    // Built on the first call and shared by all later ones, so every capture is measured on
    // identical input.
    static const auto in = referenceChord();
    std::vector<float> out (in.size());
    for (size_t pos = 0; pos < in.size(); pos += block)
    {
        // 48000 samples make exactly 375 blocks of 128. The minimum matters only for a length that
        // 128 does not divide.
        const int n = (int) std::min<size_t> (block, in.size() - pos);
        // process takes non-const pointers. The chord is shared between calls, so it has to come
        // back unaltered or the next capture would be measured on different input.
        float* ip = const_cast<float*> (in.data() + pos);
        float* op = out.data() + pos;
        model->process (&ip, &op, n);
    }
    double sum = 0.0;
    finite = true;
    for (float v : out)
    {
        // Once false it stays false, so a single bad sample anywhere in the second is reported.
        finite = finite && std::isfinite (v);
        sum += (double) v * v;
    }
    // The floor turns silence into -200 dB instead of minus infinity. A NaN sum also ends at -200,
    // since the comparison inside std::max fails, which is why finite is returned separately.
    return 10.0 * std::log10 (std::max (1e-20, sum / (double) out.size()));
}

// rfind with position 0 can match only at the start, so the rest of the string is not searched.
bool startsWith (const std::string& s, const char* p) { return s.rfind (p, 0) == 0; }
}

TEST (EmbeddedCaptures, ShapesVersionsAndMetadataFitTheirGroup)
{
    const auto captures = embeddedCaptures();
    ASSERT_EQ (captures.size(), 29u);
    for (const auto& c : captures)
    {
        const bool multi = startsWith (c.file, "rizuvirur_");
        const bool metaless = c.file == "ampcap_rivavovora.nam" || c.file == "ampcap_vaduda.nam";
        const auto& doc = c.doc;
        EXPECT_EQ (doc["version"], multi ? "0.5.4" : (metaless ? "0.5.0" : "0.5.1")) << c.file;
        EXPECT_EQ (doc["architecture"], "WaveNet") << c.file;
        // The counts follow from the layer shapes. For the smaller network, the first array has 16
        // + 10 * (784 + 16 + 272) + 128 = 10864 weights, the second 128 + 10 * (200 + 8 + 72) + 9
        // = 2937, and the head scale adds one: 13802. A change to channels, kernel, dilations or
        // head bias changes this number too.
        EXPECT_EQ (doc["weights"].size(), multi ? 66350u : 13802u) << c.file;
        EXPECT_EQ (doc.contains ("sample_rate"), multi) << c.file;
        if (multi)
        {
            EXPECT_EQ (doc["sample_rate"], 48000) << c.file;
        }

        const auto& cfg = doc["config"];
        // A missing head and an explicit null both count as no head.
        EXPECT_TRUE (! cfg.contains ("head") || cfg["head"].is_null()) << c.file;
        EXPECT_DOUBLE_EQ (cfg["head_scale"].get<double>(), 0.02) << c.file;
        // An ASSERT, because the loop below indexes both arrays.
        ASSERT_EQ (cfg["layers"].size(), 2u) << c.file;
        const int channels[2] = { multi ? 24 : 16, multi ? 12 : 8 };
        // The first array's head size equals the second array's channel count (12 and 12, or 8 and
        // 8), since its head output feeds the second array's head sum.
        const int heads[2] = { multi ? 12 : 8, 1 };
        for (int a = 0; a < 2; ++a)
        {
            const auto& la = cfg["layers"][(size_t) a];
            EXPECT_EQ (la["channels"], channels[a]) << c.file;
            EXPECT_EQ (la["head_size"], heads[a]) << c.file;
            EXPECT_EQ (la["kernel_size"], 3) << c.file;
            EXPECT_EQ (la["activation"], "Tanh") << c.file;
            EXPECT_EQ (la["gated"], false) << c.file;
            EXPECT_EQ (la["head_bias"], a == 1) << c.file;
            EXPECT_EQ (la["dilations"].size(), multi ? 22u : 10u) << c.file;
            EXPECT_EQ (la["dilations"].back(), 512) << c.file;
        }

        EXPECT_EQ (doc.contains ("metadata"), ! metaless) << c.file;
        if (! metaless)
        {
            const auto& meta = doc["metadata"];
            for (const char* key : { "date", "loudness", "gain" })
                EXPECT_TRUE (meta.contains (key)) << c.file << " " << key;
            const std::set<std::string> nullKeys { "name", "modeled_by", "gear_type", "gear_make", "gear_model", "tone_type" };
            // Only the presence of these keys is checked, not their values.
            for (const auto& key : nullKeys)
                EXPECT_EQ (meta.contains (key), ! multi) << c.file << " " << key;
            const double loudness = meta["loudness"];
            if (multi)
            {
                // The bounds are inclusive; 1e-9 absorbs rounding in the parsed decimals.
                EXPECT_GE (loudness, -14.98 - 1e-9) << c.file;
                EXPECT_LE (loudness, -8.85 + 1e-9) << c.file;
            }
        }
    }
    const auto loudnessOf = [&] (const char* file)
    {
        for (const auto& c : captures)
            if (c.file == file)
                return c.doc["metadata"]["loudness"].get<double>();
        // A name that is not found gives 0.0, which fails the comparisons below.
        return 0.0;
    };
    EXPECT_DOUBLE_EQ (loudnessOf ("ampcap_vodove.nam"), -12.4987);
    EXPECT_DOUBLE_EQ (loudnessOf ("ampcap_dozo.nam"), -13.1030);
}

TEST (EmbeddedCaptures, EveryCapturePlaysFiniteAtItsStatedLoudnessAndNoTwoAreAlike)
{
    std::set<std::vector<float>> distinct;
    for (const auto& c : embeddedCaptures())
    {
        bool finite = false;
        const double measured = measuredLoudnessDb (c.doc, finite);
        EXPECT_TRUE (finite) << c.file;
        if (c.doc.contains ("metadata"))
        {
            EXPECT_NEAR (measured, c.doc["metadata"]["loudness"].get<double>(), 0.5) << c.file;
        }
        else
        {
            EXPECT_GT (measured, -40.0) << c.file;   // plays, not silence
        }
        // The set ignores a weight vector it already holds, so two captures with equal weights
        // would leave fewer than 29 entries, even if their names or metadata differ.
        distinct.insert (c.doc["weights"].get<std::vector<float>>());
    }
    EXPECT_EQ (distinct.size(), 29u);
}

TEST (EmbeddedCaptures, MultiCaptureBanksSaturateMoreAtEachGainStep)
{
    // createTempFile only picks an unused name; the directory has to be created before captures
    // can be written into it.
    const auto dir = juce::File::createTempFile ("vorn-embedded-captures");
    ASSERT_TRUE (dir.createDirectory());
    for (const char* bank : { "clean1", "clean2", "crunch", "blast1", "blast2" })
    {
        // Starts afresh for each bank, below any real depth, so the first step passes and banks
        // are not compared with each other.
        float previous = -1000.0f;
        for (const char* step : { "010", "025", "050", "075", "100" })
        {
            // Resource names carry an underscore where the file name has its dot:
            // rizuvirur_clean1_g010_nam is written out as rizuvirur_clean1_g010.nam, because
            // prepareLoad reads from a file.
            const std::string name = std::string ("rizuvirur_") + bank + "_g" + step + "_nam";
            int size = 0;
            auto* data = VornArt::getNamedResource (name.c_str(), size);
            ASSERT_NE (data, nullptr) << name;
            auto file = dir.getChildFile (juce::String (name).replace ("_nam", ".nam"));
            ASSERT_TRUE (file.replaceWithData (data, (size_t) size));

            vorn::NamSlot slot;
            slot.hissLimit = true;   // as the multi-capture amp sets its slots: the saturation probe runs
            slot.maxTwins = 0;       // oversampling twins play no part in the probe
            slot.prepare (48000.0, 128);
            auto p = slot.prepareLoad (file);
            ASSERT_TRUE (p.error.isEmpty()) << name << ": " << p.error;
            ASSERT_NE (p.engine, nullptr) << name;
            // The saturation depth at 0 dB drive: how much the loud chord is squashed.
            const float sat = p.engine->satDb[4];
            // Strictly greater: two steps of equal depth fail as well.
            EXPECT_GT (sat, previous) << name;
            previous = sat;
        }
    }
    dir.deleteRecursively();
}
} // namespace embedded_capture_test
