// Writes engine/KnownProbesTable.inc: the saturation depths of the built-in captures (the RIZUVIRUR
// bank's and the four built-in amps', which every processor loads as it starts), as NamSlot's own
// probe measures them, for each kernel family (vector, scalar) at the captures' own
// rate. Run from the build folder:  ./vorn_known_probes > ../engine/KnownProbesTable.inc
// (tools/make_known_probes.sh does exactly that). With "--check" it instead prints one capture's
// depths at several blocks, host rates and tiers, bit for bit, to show what the results depend
// on (each row at a block of its own: the slot keeps results by run rate and block).

#include <initializer_list> // before the tier header, which iterates a braced list

#include "VornArt.h"
#include "capture/SimdSupport.h"
#include "engine/KnownProbes.h"
#include "engine/NamSlot.h"
#include "engine/RizuvirurAmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Capture
{
    juce::String name;
    juce::MemoryBlock bytes;
};

std::vector<Capture> builtInCaptures()
{
    std::vector<Capture> found;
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
            found.push_back ({ file, juce::MemoryBlock (data, (size_t) size) });
    }
    return found;
}

/** The depths NamSlot measures for the capture at a host rate and block, the table left out. */
bool measure (const juce::File& dir, const Capture& c, double rate, int block, float* depths)
{
    const auto file = dir.getChildFile (c.name);
    file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
    vorn::NamSlot slot;
    slot.hissLimit = true;
    slot.maxTwins = 0;
    slot.keepsPrototype = false;
    slot.knownProbes = false;
    slot.prepare (rate, block);
    auto p = slot.prepareLoad (file);
    if (p.error.isNotEmpty() || p.engine == nullptr || ! p.engine->satMeasured)
    {
        std::fprintf (stderr, "%s: %s\n", c.name.toRawUTF8(), p.error.toRawUTF8());
        return false;
    }
    std::copy (std::begin (p.engine->satDb), std::end (p.engine->satDb), depths);
    return true;
}

void setTier (vorn::KnownProbes::Kernels k, bool wide)
{
    nam::wavenet::set_simd_kernels_enabled (k == vorn::KnownProbes::Kernels::vector);
    nam::wavenet::set_avx512_kernels_enabled (wide);
}

void printDepths (const float* d)
{
    for (int i = 0; i < 9; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, d + i, 4);
        std::printf (" 0x%08x", bits);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto dir = juce::File::createTempFile ("known-probes");
    dir.createDirectory();
    const auto captures = builtInCaptures();
    constexpr double kRate = vorn::KnownProbes::kRate;
    int status = 0;
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx2)
    {
        std::fprintf (stderr, "the vector kernels' entries need a processor with AVX2 and FMA, run at that tier\n");
        return 1;
    }

    if (argc > 1 && std::strcmp (argv[1], "--check") == 0)
    {
        const int count = argc > 2 ? std::atoi (argv[2]) : 1;
        for (int ci = 0; ci < count && ci < (int) captures.size(); ++ci)
        {
            struct Run { const char* tier; vorn::KnownProbes::Kernels k; bool wide; double rate; int block; };
            const Run runs[] = { { "avx512", vorn::KnownProbes::Kernels::vector, true, 48000.0, 128 },
                                 { "avx512", vorn::KnownProbes::Kernels::vector, true, 48000.0, 16 },
                                 { "avx512", vorn::KnownProbes::Kernels::vector, true, 48000.0, 37 },
                                 { "avx512", vorn::KnownProbes::Kernels::vector, true, 48000.0, 1024 },
                                 { "avx2", vorn::KnownProbes::Kernels::vector, false, 48000.0, 100 },
                                 { "avx512", vorn::KnownProbes::Kernels::vector, true, 44100.0, 128 },
                                 { "avx512", vorn::KnownProbes::Kernels::vector, true, 96000.0, 256 },
                                 { "generic", vorn::KnownProbes::Kernels::scalar, false, 48000.0, 128 },
                                 { "generic", vorn::KnownProbes::Kernels::scalar, false, 48000.0, 64 },
                                 { "generic", vorn::KnownProbes::Kernels::scalar, false, 48000.0, 333 },
                                 { "generic", vorn::KnownProbes::Kernels::scalar, false, 44100.0, 128 } };
            for (const auto& r : runs)
            {
                setTier (r.k, r.wide);
                float d[9];
                if (! measure (dir, captures[(size_t) ci], r.rate, r.block, d))
                    continue;
                std::printf ("%-28s %-7s %6.0f %5d", captures[(size_t) ci].name.toRawUTF8(), r.tier, r.rate, r.block);
                printDepths (d);
                std::printf ("\n");
            }
        }
        dir.deleteRecursively();
        return 0;
    }

    std::printf ("// Generated by tools/known_probes (tools/make_known_probes.sh); do not edit.\n");
    std::printf ("// { size, SHA-256 of the file, kernels, depths at the drives of NamSlot::kSatDb }\n");
    for (const auto& c : captures)
    {
        const auto hash = vorn::KnownProbes::hashOf (c.bytes.getData(), c.bytes.getSize());
        for (auto k : { vorn::KnownProbes::Kernels::vector, vorn::KnownProbes::Kernels::scalar })
        {
            setTier (k, false);
            float d[9];
            if (! measure (dir, c, kRate, 128, d))
            {
                status = 1;
                continue;
            }
            std::printf ("{ %zu, \"%s\", KnownProbes::Kernels::%s, {", c.bytes.getSize(), hash.toRawUTF8(),
                         k == vorn::KnownProbes::Kernels::vector ? "vector" : "scalar");
            for (int i = 0; i < 9; ++i)
                std::printf (" %.9gf%s", (double) d[i], i < 8 ? "," : "");
            std::printf (" } }, // %s\n", c.name.toRawUTF8());
        }
    }
    dir.deleteRecursively();
    return status;
}
