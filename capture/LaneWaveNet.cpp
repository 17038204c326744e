#include "LaneWaveNet.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace nam::wavenet::lane_fast
{

/** One convolution over a block, as the kernels run it. Row r of the input is `in` plus r times
    inStride, frame t of it at index t (taps reach back before index 0); likewise the output and
    the residual rows. The first value of each output is its bias (or zero), plus the mixin times
    the condition or plus the residual row, whichever is given; then every tap and input row. */
struct ConvJob
{
    const float* in = nullptr;
    std::ptrdiff_t inStride = 0;
    int inputs = 0, taps = 1;
    std::ptrdiff_t dilation = 1;
    const float* weights = nullptr;
    const float* bias = nullptr;
    const float* mixin = nullptr;
    const float* cond = nullptr;
    const float* residual = nullptr;
    std::ptrdiff_t residualStride = 0;
    float* headSum = nullptr;  // when given: the outputs are the Tanh of the sums, also added here
    std::ptrdiff_t headStride = 0;
    float* out = nullptr;
    std::ptrdiff_t outStride = 0;
    int rows = 0;
    int vectors = 0;  // frame vectors: the block's frames rounded up to whole vectors
};

/** A layer's activation over its convolution's rows z (rows of `stride` floats; a gated layer's
    gate rows follow the first `rows`), added to the head sum rows. */
struct ActJob
{
    float* z = nullptr;
    std::ptrdiff_t stride = 0;
    float* headSum = nullptr;
    std::ptrdiff_t headStride = 0;
    int rows = 0, vectors = 0;
    ActKind act = ActKind::tanh, gate = ActKind::none;
    float slope = 0.01f, gateSlope = 0.01f;
};

/** A convolution's output rows in register blocks of at most `most` rows, as even as possible:
    20 rows in blocks of at most 6 are four of 5, 21 are 6, 5, 5, 5. The weights are packed in
    the same blocks. */
struct RowBlocks
{
    int count, base, taller;
    int height (int block) const noexcept { return base + (block < taller ? 1 : 0); }
};

inline RowBlocks row_blocks (int rows, int most) noexcept
{
    const int count = (rows + most - 1) / most;
    return { count, rows / count, rows % count };
}

struct LaneKernels
{
    int lanes;    // frames per vector
    int tileRows; // the most output rows of a register block (see RowBlocks)
    void (*conv) (const ConvJob&) noexcept;
    void (*activate) (const ActJob&) noexcept;
};

//==============================================================================
// The baseline tier, for processors without AVX2: the 128-bit vectors every x86-64 processor has
// (4 frames a vector), multiplies and adds rounded separately.
namespace tier_generic
{
struct V
{
    using R = __m128;
    static constexpr int kLanes = 4;
    static R zero() noexcept { return _mm_setzero_ps(); }
    static R set1 (float x) noexcept { return _mm_set1_ps (x); }
    static R load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, R v) noexcept { _mm_storeu_ps (p, v); }
    static R add (R a, R b) noexcept { return _mm_add_ps (a, b); }
    static R mul (R a, R b) noexcept { return _mm_mul_ps (a, b); }
    static R div (R a, R b) noexcept { return _mm_div_ps (a, b); }
    static R fma (R a, R b, R c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static R min (R a, R b) noexcept { return _mm_min_ps (a, b); }
    static R max (R a, R b) noexcept { return _mm_max_ps (a, b); }
    static R abs (R a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
    static R floor (R a) noexcept
    {
        // Truncated, then one less where that rounded up (the values here are far inside int range).
        const R t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (a));
        return _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, a), _mm_set1_ps (1.0f)));
    }
    static R select_lt (R x, R limit, R ifLess, R otherwise) noexcept
    {
        const R less = _mm_cmplt_ps (x, limit);
        return _mm_or_ps (_mm_and_ps (less, ifLess), _mm_andnot_ps (less, otherwise));
    }
    static R pow2 (R m) noexcept
    {
        const R clamped = _mm_max_ps (_mm_set1_ps (-126.0f), _mm_min_ps (_mm_set1_ps (127.0f), m));
        const __m128i e = _mm_add_epi32 (_mm_cvtps_epi32 (clamped), _mm_set1_epi32 (127));
        return _mm_castsi128_ps (_mm_slli_epi32 (e, 23));
    }
};
// Up to 4 rows x 2 vectors, or 3 x 3: the sums, the input vectors and a weight in 16 registers.
constexpr int kTileRows = 4;
constexpr int tile_vectors (int rows) { return rows <= 3 ? 3 : 2; }
#include "LaneKernels.inc"
} // namespace tier_generic

//==============================================================================
// The tiers' kernels are built for their instruction sets, clang's way or GCC's.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace tier_avx2
{
struct V
{
    using R = __m256;
    static constexpr int kLanes = 8;
    static R zero() noexcept { return _mm256_setzero_ps(); }
    static R set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static R load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, R v) noexcept { _mm256_storeu_ps (p, v); }
    static R add (R a, R b) noexcept { return _mm256_add_ps (a, b); }
    static R mul (R a, R b) noexcept { return _mm256_mul_ps (a, b); }
    static R div (R a, R b) noexcept { return _mm256_div_ps (a, b); }
    static R fma (R a, R b, R c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static R min (R a, R b) noexcept { return _mm256_min_ps (a, b); }
    static R max (R a, R b) noexcept { return _mm256_max_ps (a, b); }
    static R abs (R a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    static R floor (R a) noexcept { return _mm256_floor_ps (a); }
    static R select_lt (R x, R limit, R ifLess, R otherwise) noexcept
    {
        return _mm256_blendv_ps (otherwise, ifLess, _mm256_cmp_ps (x, limit, _CMP_LT_OQ));
    }
    static R pow2 (R m) noexcept
    {
        const R clamped = _mm256_max_ps (_mm256_set1_ps (-126.0f), _mm256_min_ps (_mm256_set1_ps (127.0f), m));
        const __m256i e = _mm256_add_epi32 (_mm256_cvtps_epi32 (clamped), _mm256_set1_epi32 (127));
        return _mm256_castsi256_ps (_mm256_slli_epi32 (e, 23));
    }
};
// Up to 4 rows x 3 vectors, or 5 or 6 rows x 2: at most 12 sums, the input vectors and a
// broadcast weight in 16 registers.
constexpr int kTileRows = 6;
constexpr int tile_vectors (int rows) { return rows <= 4 ? 3 : 2; }
#include "LaneKernels.inc"
} // namespace tier_avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

//==============================================================================
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")
#endif
// GCC 12's 512-bit intrinsics start from undefined vectors that they then fully overwrite; its
// warnings about them are noise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace tier_avx512
{
struct V
{
    using R = __m512;
    static constexpr int kLanes = 16;
    static R zero() noexcept { return _mm512_setzero_ps(); }
    static R set1 (float x) noexcept { return _mm512_set1_ps (x); }
    static R load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, R v) noexcept { _mm512_storeu_ps (p, v); }
    static R add (R a, R b) noexcept { return _mm512_add_ps (a, b); }
    static R mul (R a, R b) noexcept { return _mm512_mul_ps (a, b); }
    static R div (R a, R b) noexcept { return _mm512_div_ps (a, b); }
    static R fma (R a, R b, R c) noexcept { return _mm512_fmadd_ps (a, b, c); }
    static R min (R a, R b) noexcept { return _mm512_min_ps (a, b); }
    static R max (R a, R b) noexcept { return _mm512_max_ps (a, b); }
    static R abs (R a) noexcept { return _mm512_abs_ps (a); }
    static R floor (R a) noexcept { return _mm512_roundscale_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R select_lt (R x, R limit, R ifLess, R otherwise) noexcept
    {
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (x, limit, _CMP_LT_OQ), otherwise, ifLess);
    }
    static R pow2 (R m) noexcept
    {
        const R clamped = _mm512_max_ps (_mm512_set1_ps (-126.0f), _mm512_min_ps (_mm512_set1_ps (127.0f), m));
        const __m512i e = _mm512_add_epi32 (_mm512_cvtps_epi32 (clamped), _mm512_set1_epi32 (127));
        return _mm512_castsi512_ps (_mm512_slli_epi32 (e, 23));
    }
};
// Up to 6 rows x 4 vectors (64 frames): 24 sums and 4 input vectors in 32 registers.
constexpr int kTileRows = 6;
constexpr int tile_vectors (int) { return 4; }
#include "LaneKernels.inc"
} // namespace tier_avx512
#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

//==============================================================================
namespace
{

const LaneKernels& kernelsFor (SimdTier tier) noexcept
{
    switch (tier)
    {
        case SimdTier::avx512:
            if constexpr (kHas512BitKernels)
                return tier_avx512::kKernels;
            [[fallthrough]];
        case SimdTier::avx2:   return tier_avx2::kKernels;
        case SimdTier::generic: break;
    }
    return tier_generic::kKernels;
}

/** The tier a model built now runs at: the fast paths' switches. */
SimdTier tierForNewModels() noexcept
{
    if (! simd_kernels_enabled())
        return SimdTier::generic;
    return avx512_kernels_enabled() ? SimdTier::avx512 : SimdTier::avx2;
}

ActKind kindOf (const activations::Activation& a) noexcept
{
    switch (a.getType())
    {
        case activations::Activation::Type::Tanh:      return ActKind::tanh;
        case activations::Activation::Type::ReLU:      return ActKind::relu;
        case activations::Activation::Type::LeakyReLU: return ActKind::leaky_relu;
        case activations::Activation::Type::Sigmoid:   return ActKind::sigmoid;
    }
    return ActKind::tanh;
}

constexpr size_t roundUp (size_t n, size_t to) noexcept { return (n + to - 1) / to * to; }

/** Reads the capture's weight list front to back into the packed parameter block. */
class Packer
{
public:
    Packer (const std::vector<float>& list, int tileRows) : source (list), height (tileRows) {}

    /** A convolution stored output row outermost, then input row, then tap innermost (the file's
        order; taps oldest first), packed in the kernels' register blocks of rows: inside a block, for
        each tap and input row in turn, the block's weights one after another. */
    size_t convolution (std::vector<float>& dest, int rows, int inputs, int taps)
    {
        const size_t at = dest.size();
        const size_t count = (size_t) rows * (size_t) inputs * (size_t) taps;
        dest.resize (at + count);
        const float* src = source.data() + pos;
        const RowBlocks blocks = row_blocks (rows, height);
        for (int b = 0, r0 = 0; b < blocks.count; r0 += blocks.height (b), ++b)
        {
            const int h = blocks.height (b);
            float* block = dest.data() + at + (size_t) r0 * (size_t) inputs * (size_t) taps;
            for (int k = 0; k < taps; ++k)
                for (int i = 0; i < inputs; ++i)
                    for (int o = 0; o < h; ++o)
                        block[((size_t) k * (size_t) inputs + (size_t) i) * (size_t) h + (size_t) o]
                            = src[((size_t) (r0 + o) * (size_t) inputs + (size_t) i) * (size_t) taps + (size_t) k];
        }
        pos += count;
        return at;
    }

    /** n values as they stand. */
    std::ptrdiff_t values (std::vector<float>& dest, int n)
    {
        const size_t at = dest.size();
        dest.insert (dest.end(), source.begin() + (std::ptrdiff_t) pos, source.begin() + (std::ptrdiff_t) (pos + (size_t) n));
        pos += (size_t) n;
        return (std::ptrdiff_t) at;
    }

    float next() { return source[pos++]; }

private:
    const std::vector<float>& source;
    int height;
    size_t pos = 0;
};

class LaneConfig final : public ModelConfig
{
public:
    explicit LaneConfig (Shape s) : shape (std::move (s)) {}

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override
    {
        auto model = std::make_unique<LaneWaveNet> (shape, weights, sampleRate);
        std::vector<float>().swap (weights);
        return model;
    }

private:
    Shape shape;
};

} // namespace

//==============================================================================
LaneWaveNet::LaneWaveNet (const Shape& shape, const std::vector<float>& weights, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate)
{
    const std::uint64_t expected = shape.weightCount();
    if ((std::uint64_t) weights.size() != expected)
        throw std::runtime_error ("WaveNet: the configuration needs " + std::to_string (expected) + " weights but the file holds "
                                  + std::to_string (weights.size()));

    runTier = tierForNewModels();
    kernels = &kernelsFor (runTier);
    readWeights (shape, weights);
}

LaneWaveNet::~LaneWaveNet() = default;

LaneWaveNet::LaneWaveNet (const LaneWaveNet&) = default;

void LaneWaveNet::readWeights (const Shape& shape, const std::vector<float>& weights)
{
    // Built in a plain list first, then copied onto a cache-line boundary.
    std::vector<float> packed;
    packed.reserve (weights.size() + 64);
    Packer read (weights, kernels->tileRows);

    prewarmSamples = 1;
    maxConvRows = 1;
    arrays.resize (shape.arrays.size());
    for (size_t ai = 0; ai < shape.arrays.size(); ++ai)
    {
        const LayerArrayShape& s = shape.arrays[ai];
        Array& a = arrays[ai];
        a.channels = s.channels;
        a.bottleneck = s.bottleneck;

        a.rechannel.rows = s.channels;
        a.rechannel.inputs = s.inputSize;
        a.rechannel.weights = read.convolution (packed, s.channels, s.inputSize, 1);

        a.layers.resize (s.layers.size());
        for (size_t li = 0; li < s.layers.size(); ++li)
        {
            const LayerShape& ls = s.layers[li];
            Layer& l = a.layers[li];
            const int rows = s.convRows (ls);
            maxConvRows = std::max (maxConvRows, rows);

            l.conv.rows = rows;
            l.conv.inputs = s.channels;
            l.conv.taps = ls.kernelSize;
            l.conv.dilation = ls.dilation;
            l.conv.weights = read.convolution (packed, rows, s.channels, ls.kernelSize);
            l.conv.bias = read.values (packed, rows);
            l.conv.mixin = read.values (packed, rows);  // one condition channel

            l.mix.rows = s.channels;
            l.mix.inputs = s.bottleneck;
            l.mix.weights = read.convolution (packed, s.channels, s.bottleneck, 1);
            l.mix.bias = read.values (packed, s.channels);

            l.act = kindOf (ls.activation);
            l.slope = ls.activation.getNegativeSlope();
            if (ls.gated)
            {
                l.gate = kindOf (ls.gate);
                l.gateSlope = ls.gate.getNegativeSlope();
            }
            l.input.rows = s.channels;
            l.input.reach = (ls.kernelSize - 1) * ls.dilation;
            prewarmSamples += l.input.reach;
        }

        a.head.rows = s.headOut;
        a.head.inputs = s.bottleneck;
        a.head.taps = s.headKernel;
        a.head.dilation = s.headDilation;
        a.head.weights = read.convolution (packed, s.headOut, s.bottleneck, s.headKernel);
        if (s.headBias)
            a.head.bias = read.values (packed, s.headOut);
        a.headSum.rows = s.bottleneck;
        a.headSum.reach = (s.headKernel - 1) * s.headDilation;
        prewarmSamples += a.headSum.reach;
    }
    headScale = read.next();

    params.assign_zeros (packed.size());
    std::copy (packed.begin(), packed.end(), params.data());
}

int LaneWaveNet::GetPrewarmSamples()
{
    return prewarmSamples;
}

std::unique_ptr<DSP> LaneWaveNet::clone() const
{
    return std::make_unique<LaneWaveNet> (*this);
}

void LaneWaveNet::SetMaxBufferSize (int maxBufferSize)
{
    DSP::SetMaxBufferSize (maxBufferSize);

    // Block buffers hold a block rounded up to whole vectors of the widest tier, on cache lines.
    blockStride = (int) roundUp ((size_t) mMaxBufferSize, 16);
    size_t total = 0;
    auto place = [&total] (size_t floats)
    {
        const size_t at = total;
        total += roundUp (floats, 16);
        return at;
    };
    // A history keeps its reach, and room for its reach again and two blocks. Real captures get
    // at least 1024 frames of room, so the reach moves back to the front every 16 blocks of 64
    // frames or less often (moving a short reach costs little but a call per channel); a file of
    // thousands of channel rows keeps the two blocks only, as the generic model does.
    size_t historyRows = 0;
    for (const Array& a : arrays)
    {
        for (const Layer& l : a.layers)
            historyRows += (size_t) l.input.rows;
        historyRows += (size_t) a.headSum.rows;
    }
    constexpr size_t kGenerousRoom = 1024, kGenerousFloats = (size_t) 4 << 20;
    size_t room = 2 * (size_t) blockStride;
    if (room < kGenerousRoom && historyRows * kGenerousRoom <= kGenerousFloats)
        room = kGenerousRoom;
    auto placeRun = [&] (FrameRun& run)
    {
        run.capacity = (int) roundUp ((size_t) 2 * (size_t) run.reach + room, 16);
        run.offset = place ((size_t) run.rows * (size_t) run.capacity);
        run.pos = run.reach;
    };

    conditionAt = place ((size_t) blockStride);
    outputAt = place ((size_t) blockStride);
    convAt = place ((size_t) maxConvRows * (size_t) blockStride);
    for (size_t ai = 0; ai < arrays.size(); ++ai)
    {
        Array& a = arrays[ai];
        for (Layer& l : a.layers)
            placeRun (l.input);
        placeRun (a.headSum);
        a.out = ai + 1 < arrays.size() ? place ((size_t) a.channels * (size_t) blockStride) : 0;
    }

    // The same size again (every device reset at the same block) clears in place.
    if (state.size() == total)
        std::fill_n (state.data(), total, 0.0f);
    else
        state.assign_zeros (total);
}

void LaneWaveNet::prewarm()
{
    // The network has no feedback: a silence longer than its receptive field leaves every history
    // at one steady frame, which each frame computes alike wherever it falls. The first prewarm
    // computes it; later ones (every device preparation) fill it in.
    if (! silence.empty() && ! state.empty())
    {
        const float* frame = silence.data();
        auto fill = [&] (FrameRun& run)
        {
            if (run.reach == 0)
                return;
            for (int r = 0; r < run.rows; ++r)
                std::fill_n (state.data() + run.offset + (size_t) r * (size_t) run.capacity, run.capacity, *frame++);
            run.pos = run.reach;
        };
        for (Array& a : arrays)
        {
            for (Layer& l : a.layers)
                fill (l.input);
            fill (a.headSum);
        }
        return;
    }

    DSP::prewarm();
    std::vector<float> frames;
    auto keep = [&] (const FrameRun& run)
    {
        if (run.reach == 0)
            return;
        for (int r = 0; r < run.rows; ++r)
            frames.push_back (state[run.offset + (size_t) r * (size_t) run.capacity + (size_t) run.pos - 1]);
    };
    for (const Array& a : arrays)
    {
        for (const Layer& l : a.layers)
            keep (l.input);
        keep (a.headSum);
    }
    silence = std::move (frames);
}

void LaneWaveNet::process (float** input, float** output, int numFrames)
{
    if (numFrames <= 0)
        return;
    // Never sized: size on the spot. Longer blocks than the sized maximum run in pieces with
    // their history intact, so the audio thread never reallocates.
    if (state.empty())
        SetMaxBufferSize (numFrames);
    const int block = mMaxBufferSize;
    for (int offset = 0; offset < numFrames; offset += block)
        processBlock (input[0] + offset, output[0] + offset, std::min (block, numFrames - offset));
}

void LaneWaveNet::makeRoom (FrameRun& run, int frames) noexcept
{
    if (run.pos + frames <= run.capacity)
        return;
    if (run.reach > 0)
        for (int r = 0; r < run.rows; ++r)
        {
            float* row = state.data() + run.offset + (size_t) r * (size_t) run.capacity;
            std::memmove (row, row + run.pos - run.reach, (size_t) run.reach * sizeof (float));
        }
    run.pos = run.reach;
}

void LaneWaveNet::processBlock (const float* in, float* out, int n) noexcept
{
    const LaneKernels& k = *kernels;
    const int vectors = (n + k.lanes - 1) / k.lanes;
    // Every step computes whole vectors: the frames past n are scratch that no real frame reads
    // (a frame only reads frames before it), and the next block writes over them.
    const int span = vectors * k.lanes;
    float* const s = state.data();
    const float* const p = params.data();
    const std::ptrdiff_t stride = blockStride;

    // The input is the first array's input and every layer's condition; copied first, so the
    // caller may hand the same buffer in and out.
    float* const cond = s + conditionAt;
    std::copy (in, in + n, cond);
    std::fill (cond + n, cond + span, 0.0f);

    for (Array& a : arrays)
    {
        for (Layer& l : a.layers)
            makeRoom (l.input, span);
        makeRoom (a.headSum, span);
    }
    {
        FrameRun& first = arrays.front().headSum;
        for (int r = 0; r < first.rows; ++r)
            std::fill_n (framesOf (first) + (size_t) r * (size_t) first.capacity, span, 0.0f);
    }

    auto job = [&] (const Conv& c, const float* from, std::ptrdiff_t fromStride, float* to, std::ptrdiff_t toStride)
    {
        ConvJob j;
        j.in = from;
        j.inStride = fromStride;
        j.inputs = c.inputs;
        j.taps = c.taps;
        j.dilation = c.dilation;
        j.weights = p + c.weights;
        j.bias = c.bias >= 0 ? p + c.bias : nullptr;
        j.out = to;
        j.outStride = toStride;
        j.rows = c.rows;
        j.vectors = vectors;
        return j;
    };

    float* const z = s + convAt;
    const size_t arrayCount = arrays.size();
    for (size_t ai = 0; ai < arrayCount; ++ai)
    {
        Array& a = arrays[ai];
        const bool lastArray = ai + 1 == arrayCount;

        {
            Layer& first = a.layers.front();
            const float* from = ai == 0 ? cond : s + arrays[ai - 1].out;
            k.conv (job (a.rechannel, from, stride, framesOf (first.input), first.input.capacity));
        }

        float* const headSum = framesOf (a.headSum);
        const size_t layerCount = a.layers.size();
        for (size_t li = 0; li < layerCount; ++li)
        {
            Layer& l = a.layers[li];
            float* const h = framesOf (l.input);

            ConvJob conv = job (l.conv, h, l.input.capacity, z, stride);
            conv.mixin = p + l.conv.mixin;
            conv.cond = cond;
            if (l.act == ActKind::tanh && l.gate == ActKind::none)
            {
                // The common layer: its Tanh and head sum straight from the registers.
                conv.headSum = headSum;
                conv.headStride = a.headSum.capacity;
                k.conv (conv);
            }
            else
            {
                k.conv (conv);
                ActJob act;
                act.z = z;
                act.stride = stride;
                act.headSum = headSum;
                act.headStride = a.headSum.capacity;
                act.rows = a.bottleneck;
                act.vectors = vectors;
                act.act = l.act;
                act.gate = l.gate;
                act.slope = l.slope;
                act.gateSlope = l.gateSlope;
                k.activate (act);
            }

            // The layer's output: its input plus the 1x1 of its activation. The very last layer
            // feeds nothing but the head.
            const bool lastLayer = li + 1 == layerCount;
            if (lastLayer && lastArray)
                continue;
            float* to = lastLayer ? s + a.out : framesOf (a.layers[li + 1].input);
            const std::ptrdiff_t toStride = lastLayer ? stride : a.layers[li + 1].input.capacity;
            ConvJob mix = job (l.mix, z, stride, to, toStride);
            mix.residual = h;
            mix.residualStride = l.input.capacity;
            k.conv (mix);
        }

        // The head: its output starts the next array's head sum, or is the model's output.
        if (lastArray)
            k.conv (job (a.head, headSum, a.headSum.capacity, s + outputAt, stride));
        else
            k.conv (job (a.head, headSum, a.headSum.capacity, framesOf (arrays[ai + 1].headSum), arrays[ai + 1].headSum.capacity));
    }

    for (Array& a : arrays)
    {
        for (Layer& l : a.layers)
            l.input.pos += n;
        a.headSum.pos += n;
    }

    const float* y = s + outputAt;
    for (int t = 0; t < n; ++t)
        out[t] = headScale * y[t];
}

std::unique_ptr<ModelConfig> create_lane_config (const nlohmann::json& config, double)
{
    return std::make_unique<LaneConfig> (parse_shape (config));
}

} // namespace nam::wavenet::lane_fast
