// The kept saturation depths of the built-in captures: the hash that names a file, an entry for
// every capture on both kernel families, entries equal to what the probe measures, and a changed
// capture probed instead of served.

#include <initializer_list> // before the tier header, which iterates a braced list

#include "VornArt.h"
#include "capture/FastPaths.h"
#include "capture/SimdSupport.h"
#include "engine/CaptureProbes.h"
#include "engine/KnownProbes.h"
#include "engine/NamSlot.h"
#include "engine/RizuvirurAmp.h"
#include "nam/GetDsp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace known_probes_test
{
using vorn::KnownProbes;
using vorn::NamSlot;

namespace
{
using Depths = std::vector<float>;

struct Builtin
{
    std::string file, text;
};

std::vector<Builtin> builtinCaptures()
{
    std::vector<Builtin> out;
    for (int i = 0; i < VornArt::namedResourceListSize; ++i)
    {
        const juce::String file (VornArt::originalFilenames[i]);
        int bank = -1, slot = -1;
        const bool rizuvirur = file.startsWithIgnoreCase ("rizuvirur_") && vorn::parseRizuvirurModelName (file, bank, slot)
                            && slot != vorn::RizuvirurAmp::kPreSlot;
        if (! file.endsWithIgnoreCase (".nam") || ! (rizuvirur || file.startsWithIgnoreCase ("ampcap_")))
            continue;
        int size = 0;
        const char* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
        if (data != nullptr && size > 0)
            out.push_back ({ file.toStdString(), std::string (data, (size_t) size) });
    }
    return out;
}

Builtin builtin (const std::string& name)
{
    for (auto& c : builtinCaptures())
        if (c.file == name)
            return c;
    return {};
}

struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File write (const std::string& name, const std::string& text) const
    {
        auto f = dir.getChildFile (name);
        f.replaceWithData (text.data(), text.size());
        return f;
    }
    juce::File dir = juce::File::createTempFile ("vorn-known-probes");
};

/** The depths a hiss-limited slot at 48 kHz, block 128, gives the file. */
Depths slotDepths (const juce::File& file, bool knownProbes)
{
    NamSlot slot;
    slot.hissLimit = true;
    slot.maxTwins = 0;
    slot.keepsPrototype = false;
    slot.knownProbes = knownProbes;
    slot.prepare (48000.0, 128);
    auto p = slot.prepareLoad (file);
    EXPECT_EQ (p.error, "");
    if (p.engine == nullptr || ! p.engine->satMeasured)
        return {};
    return Depths (std::begin (p.engine->satDb), std::end (p.engine->satDb));
}

Depths tableDepths (const std::string& text, KnownProbes::Kernels kernels)
{
    float d[9] = {};
    if (! KnownProbes::saturationDb (text, 48000.0, kernels, d))
        return {};
    return Depths (std::begin (d), std::end (d));
}

KnownProbes::Kernels currentKernels()
{
    return nam::wavenet::simd_kernels_enabled() ? KnownProbes::Kernels::vector : KnownProbes::Kernels::scalar;
}

/** Bit for bit, so that a table that drifted by one rounding shows. */
bool sameBits (const Depths& a, const Depths& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (KnownProbes, HashIsSha256OfEveryByte)
{
    const struct { std::string text, digest; } cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", // 56 bytes: the length spills into a second block
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KnownProbes::hashOf (c.text.data(), c.text.size()), juce::String (c.digest)) << c.text.size() << " bytes";
}

TEST (KnownProbes, EveryBuiltInCaptureHasOneEntryPerKernelFamilyAtItsOwnRateOnly)
{
    const auto captures = builtinCaptures();
    ASSERT_EQ (captures.size(), 29u); // the RIZUVIRUR bank's 25 and the four built-in amps
    EXPECT_EQ (KnownProbes::size(), 2 * (int) captures.size()) << "the table holds entries for files the build no longer carries";
    for (const auto& c : captures)
    {
        for (auto kernels : { KnownProbes::Kernels::vector, KnownProbes::Kernels::scalar })
            EXPECT_EQ (tableDepths (c.text, kernels).size(), 9u)
                << c.file << " has no entry: run tools/make_known_probes.sh after changing a built-in capture";
        float d[9] = {};
        EXPECT_FALSE (KnownProbes::saturationDb (c.text, 44100.0, KnownProbes::Kernels::vector, d)) << c.file;
    }
    // The two families round differently, so their entries are their own.
    EXPECT_FALSE (sameBits (tableDepths (captures[0].text, KnownProbes::Kernels::vector),
                            tableDepths (captures[0].text, KnownProbes::Kernels::scalar)));
}

// The table's figures are the probe's: a capture probed now, on this machine's kernels, gives its
// entry to the bit, and a slot that takes the entry ends with the same depths.
TEST (KnownProbes, AnEntryIsWhatTheProbeMeasures)
{
    TempDir tmp;
    for (const char* name : { "rizuvirur_blast1_g050.nam", "ampcap_vaduda.nam" })
    {
        const auto capture = builtin (name);
        ASSERT_FALSE (capture.text.empty()) << name;
        const auto file = tmp.write (capture.file, capture.text);

        const auto probed = slotDepths (file, false);
        const auto kept = tableDepths (capture.text, currentKernels());
        ASSERT_EQ (kept.size(), 9u) << name;
        EXPECT_TRUE (sameBits (probed, kept)) << name << ": the table is out of date: run tools/make_known_probes.sh";
        EXPECT_TRUE (sameBits (slotDepths (file, true), kept)) << name;
    }
}

// One byte changed, the size kept: the hash no longer matches, so the table serves nothing and
// the slot probes the changed capture, whose weights are the original ones halved.
TEST (KnownProbes, AChangedCaptureIsProbed)
{
    const auto capture = builtin ("rizuvirur_blast1_g050.nam");
    ASSERT_FALSE (capture.text.empty());
    auto oneByte = capture.text;
    const auto at = oneByte.find ("\"version\"");
    ASSERT_NE (at, std::string::npos);
    oneByte[at + 1] = 'V';
    EXPECT_TRUE (tableDepths (oneByte, KnownProbes::Kernels::vector).empty());
    EXPECT_TRUE (tableDepths (oneByte, KnownProbes::Kernels::scalar).empty());

    auto doc = nlohmann::json::parse (capture.text);
    for (auto& w : doc["weights"])
        w = w.get<double>() * 0.5;
    TempDir tmp;
    const auto changed = tmp.write ("rizuvirur_blast1_g050.nam", doc.dump());

    auto model = nam::create_dsp (doc, nam::wavenet::fast_paths::loadOptions (false));
    ASSERT_NE (model, nullptr);
    model->ResetAndPrewarm (48000.0, 128);
    float direct[9] = {};
    vorn::measureSaturationDb (*model, 48000.0, 128, direct);

    const auto loaded = slotDepths (changed, true);
    EXPECT_TRUE (sameBits (loaded, Depths (std::begin (direct), std::end (direct))));
    EXPECT_FALSE (sameBits (loaded, tableDepths (capture.text, currentKernels())));
}

} // namespace known_probes_test
