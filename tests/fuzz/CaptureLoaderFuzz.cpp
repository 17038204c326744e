// libFuzzer target: each input is the content of one ".nam" file, written to a file, loaded
// through a capture pedal's slot as a dropped file is, then played. (The amp-capture slot runs
// the same loader plus level probes that multiply the work per input; the unit test that replays
// the findings runs both.) A crash, a sanitizer report, an input that runs past libFuzzer's
// -timeout, an allocation past -malloc_limit_mb, a load that neither refuses nor succeeds, a
// refusal that shows library text ("std::", "bad_alloc", "json.exception") instead of plain words,
// or a non-finite output sample is a finding.

#include "PeriodicLeakCheck.h"
#include "support/CapturePlaythrough.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (std::uint8_t* data, size_t size, size_t maxSize);

namespace
{
/** The file each input is written to: one per fuzzing process (libFuzzer's -fork and -jobs run
    several at once), in VORN_FUZZ_INPUT_DIR (run-fuzz.sh points it at a folder of its own, in
    memory where it can, and empties it first, since a process that dies on a finding leaves its
    file) or the temp folder. */
struct InputFile
{
    InputFile() { file.getParentDirectory().createDirectory(); }
    ~InputFile() { file.deleteFile(); }

    const juce::File file = []
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto folder = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return folder.getChildFile ("vorn-fuzz-input-" + juce::String ((int) ::getpid()) + ".nam");
    }();
};

const juce::File& inputFile()
{
    static const InputFile input;
    return input.file;
}
//==============================================================================
// Mutations that know the file is JSON. Byte flips mostly break the syntax or land in one of
// tens of thousands of weights; these change one value of the header or config to a number at
// the edge of what a file may state, change its type, repeat or drop array entries, or scale
// the weights, and keep the rest of the document intact.

using Json = nlohmann::json;

// The mutator's own code without coverage callbacks: libFuzzer clears the counters before it runs
// an input, so what the mutator reaches is never counted, and the nesting walk's callback per byte
// was a twelfth of the run's time.
#define VORN_MUTATOR_CODE __attribute__ ((no_sanitize ("coverage")))

/** How deep arrays and objects nest in the text (outside strings), counted up to one past
    `limit`: the walks below and the writer recurse once per level, and a document nested tens of
    thousands deep overflowed the stack in this mutator, before the loader ever saw it. */
VORN_MUTATOR_CODE int nestingDepth (const std::uint8_t* data, size_t size, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < size && deepest <= limit; ++i)
    {
        const char c = (char) data[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

constexpr int kMaxMutatedDepth = 64; // a capture's document nests five or six deep

/** Every value of the document except the inside of weight lists, which count as one value. */
VORN_MUTATOR_CODE void collectValues (Json& node, std::vector<Json*>& out)
{
    out.push_back (&node);
    if (node.is_object())
    {
        for (auto it = node.begin(); it != node.end(); ++it)
            if (it.key() == "weights" && it->is_array())
                out.push_back (&*it);
            else
                collectValues (*it, out);
    }
    else if (node.is_array())
    {
        for (auto& child : node)
            collectValues (child, out);
    }
}

const double kEdgeNumbers[] = { 0.0, -1.0, 1.0, 2.5, 0.5, 3.0, 7.0, 16.0, 256.0, 65536.0, 1e-3, 1e-300, 1e300, -1e300,
                                44100.0, 48000.0, 96000.0, 192000.0, 1e6, 1e9, 1e12, 2147483647.0, 2147483648.0,
                                4294967296.0, -2147483649.0, 9.3e18, std::numeric_limits<double>::max() };

VORN_MUTATOR_CODE void mutateValue (Json& v, std::minstd_rand& rng)
{
    const auto pick = [&rng] (size_t n) { return (size_t) rng() % n; };
    if (v.is_array() && ! v.empty() && v.size() > 64 && v[0].is_number())
    {
        // A weight list: scale it (overflow on loud input), poison one weight, or change its length.
        switch (pick (4))
        {
            case 0:
            {
                // Only the numbers: a list that starts with one may hold anything after it, and
                // reading another value as a number throws out of the mutator.
                const double k = std::pow (10.0, (double) (1 + pick (30)));
                for (auto& w : v)
                    if (w.is_number())
                        w = w.get<double>() * k;
                break;
            }
            case 1: v[pick (v.size())] = kEdgeNumbers[pick (std::size (kEdgeNumbers))]; break;
            case 2: v.erase (v.begin() + (std::ptrdiff_t) pick (v.size())); break;
            default: v.push_back (0.25); break;
        }
        return;
    }
    if (v.is_array() && ! v.empty() && pick (2) == 0)
    {
        // Repeat one entry many times (a long dilation list) or drop one.
        if (pick (2) == 0)
        {
            const auto entry = v[pick (v.size())];
            const size_t times = pick (2) == 0 ? 1 + pick (8) : 256;
            for (size_t i = 0; i < times; ++i)
                v.push_back (entry);
        }
        else
        {
            v.erase (v.begin() + (std::ptrdiff_t) pick (v.size()));
        }
        return;
    }
    if (v.is_object() && ! v.empty() && pick (3) == 0)
    {
        auto it = v.begin();
        std::advance (it, (std::ptrdiff_t) pick (v.size()));
        v.erase (it);
        return;
    }
    switch (pick (8))
    {
        case 0: v = Json(); break;
        case 1: v = pick (2) == 0; break;
        case 2: v = "48000"; break;
        case 3: v = Json::array(); break;
        case 4: if (v.is_number()) { v = v.get<double>() * (pick (2) == 0 ? 2.0 : 0.5); break; } [[fallthrough]];
        default: v = kEdgeNumbers[pick (std::size (kEdgeNumbers))]; break;
    }
}
} // namespace

extern "C" VORN_MUTATOR_CODE size_t LLVMFuzzerCustomMutator (std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng (seed);
    if (rng() % 2 == 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    if (nestingDepth (data, size, kMaxMutatedDepth) > kMaxMutatedDepth)
        return LLVMFuzzerMutate (data, size, maxSize);
    auto doc = Json::parse (data, data + size, nullptr, false);
    if (doc.is_discarded() || ! doc.is_object())
        return LLVMFuzzerMutate (data, size, maxSize);

    if (rng() % 8 == 0)
    {
        // The capture's own rate, which sizes every buffer and the warm-up, deserves more tries
        // than one value among hundreds.
        doc["sample_rate"] = kEdgeNumbers[rng() % std::size (kEdgeNumbers)];
    }
    else
    {
        std::vector<Json*> values;
        collectValues (doc, values);
        mutateValue (*values[rng() % values.size()], rng);
    }

    const auto text = doc.dump();
    if (text.size() > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);
    std::memcpy (data, text.data(), text.size());
    return text.size();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    {
        std::ofstream out (inputFile().getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    }

    const auto result = vorn::test::loadAndPlay (inputFile(), vorn::test::SlotRole::pedal);
    if (result.fault.isNotEmpty())
    {
        std::fprintf (stderr, "capture-loader fuzz: %s\n", result.fault.toRawUTF8());
        std::abort();
    }
    // The slot keeps each capture it built as a prototype for the next load of the same text, so
    // a loading input allocates more than it frees: leaks are looked for every thousand inputs.
    static vornfuzz::PeriodicLeakCheck leaks;
    if (leaks.leakedAfterInput())
    {
        std::fprintf (stderr, "capture-loader fuzz: memory leaked within the last %ld inputs (report above)\n",
                      vornfuzz::PeriodicLeakCheck::kInputs);
        std::abort();
    }
    return 0;
}
