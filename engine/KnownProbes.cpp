/*
 * Looks up stored measurement results by the content of a capture, so that a known one need not be
 * measured again. A lookup filters by rate, text length and kernel family before it hashes the
 * text, then compares the digest with the table's hex strings. The hash routine keeps its working
 * state in local variables, so lookups can run on several threads at once.
 */
#include "KnownProbes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace vorn
{

namespace
{
    // The rows of the included table fill these fields in order, so a change of order here must be
    // made there too. The digest has to be lower-case hex, because it is compared with sha256Hex's
    // output case-sensitively.
    struct KnownProbeEntry
    {
        std::size_t size;
        const char* sha256;
        KnownProbes::Kernels kernels;
        float depths[9];
    };

    const KnownProbeEntry kKnownProbeTable[] = {
#include "KnownProbesTable.inc"
    };

    /** SHA-256 (FIPS 180-4) of the bytes, as 64 lower-case hex digits. */
    juce::String sha256Hex (const unsigned char* data, std::size_t size)
    {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
        };
        std::uint32_t h[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
        auto rotr = [] (std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

        auto compress = [&] (const unsigned char* block)
        {
            std::uint32_t w[64];
            // The words are assembled from single bytes, most significant first, so the result
            // does not depend on the machine's byte order.
            for (int i = 0; i < 16; ++i)
                w[i] = (std::uint32_t) block[4 * i] << 24 | (std::uint32_t) block[4 * i + 1] << 16
                     | (std::uint32_t) block[4 * i + 2] << 8 | (std::uint32_t) block[4 * i + 3];
            for (int i = 16; i < 64; ++i)
            {
                const auto s0 = rotr (w[i - 15], 7) ^ rotr (w[i - 15], 18) ^ (w[i - 15] >> 3);
                const auto s1 = rotr (w[i - 2], 17) ^ rotr (w[i - 2], 19) ^ (w[i - 2] >> 10);
                w[i] = w[i - 16] + s0 + w[i - 7] + s1;
            }
            std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
            for (int i = 0; i < 64; ++i)
            {
                const auto t1 = hh + (rotr (e, 6) ^ rotr (e, 11) ^ rotr (e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
                const auto t2 = (rotr (a, 2) ^ rotr (a, 13) ^ rotr (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
                hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
            }
            h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
        };

        std::size_t pos = 0;
        for (; pos + 64 <= size; pos += 64)
            compress (data + pos);
        unsigned char tail[128] = {};
        const std::size_t rest = size - pos;
        std::copy (data + pos, data + size, tail);
        tail[rest] = 0x80;
        // The 0x80 byte and eight length bytes must follow the remaining data. With 55 bytes left
        // they just fit one block (55 + 1 + 8 = 64); with 56 they need a second.
        const std::size_t tailSize = rest < 56 ? 64 : 128;
        const std::uint64_t bits = (std::uint64_t) size * 8u;
        for (int i = 0; i < 8; ++i)
            tail[tailSize - 1 - (std::size_t) i] = (unsigned char) (bits >> (8 * i));
        for (std::size_t off = 0; off < tailSize; off += 64)
            compress (tail + off);

        char hex[65];
        // Each write adds eight digits and a terminator that the next write covers; the last
        // terminator lands in hex[64].
        for (int i = 0; i < 8; ++i)
            std::snprintf (hex + 8 * i, 9, "%08x", (unsigned) h[i]);
        return juce::String (hex, 64);
    }
} // namespace

juce::String KnownProbes::hashOf (const void* data, std::size_t size)
{
    return sha256Hex (static_cast<const unsigned char*> (data), size);
}

bool KnownProbes::saturationDb (const std::string& text, double runRate, Kernels kernels, float* depths)
{
    // Compared exactly: a rate even slightly off kRate finds no entry, and the caller has to
    // measure.
    if (runRate != kRate)
        return false;
    juce::String hash; // computed at the first entry of the text's size
    for (const auto& e : kKnownProbeTable)
    {
        if (e.size != text.size() || e.kernels != kernels)
            continue;
        // An empty string marks the hash as not yet computed, so several entries of one size cost
        // a single pass over the text.
        if (hash.isEmpty())
            hash = hashOf (text.data(), text.size());
        if (hash == e.sha256)
        {
            // Nine floats are written, so the caller's array must have room for them.
            std::copy (std::begin (e.depths), std::end (e.depths), depths);
            return true;
        }
    }
    return false;
}

int KnownProbes::size()
{
    return (int) std::size (kKnownProbeTable);
}

} // namespace vorn
