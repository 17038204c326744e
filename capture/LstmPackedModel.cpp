#include "LstmPackedModel.h"

#include "AlignedFloats.h"
#include "LstmCellUpdate.h"
#include "SimdSupport.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace nam::lstm::lstm_packed
{

using nam::wavenet::AlignedFloats;
using namespace nam::lstm::lstm_tanh;

namespace
{

// The same warm-up as the generic model: half a second of silence at the capture's rate.
constexpr double kPrewarmSeconds = 0.5;
constexpr double kRateWhenUnstated = 48000.0;

/** Whether gate row r of a layer of h cells (input, forget, cell, output gate in that order) goes
    through the logistic function, and so is stored halved: 1 / (1 + e^-x) = 0.5 + 0.5 tanh (x / 2)
    (see LstmCellUpdate.h). Every gate row is further divided by 32 for the scaled rational. */
constexpr bool is_logistic_gate (int r, int h) { return r / h != 2; }

// The gates and the cells' tanh take the rational of lower degree (LstmTanh.h): two
// multiply-adds fewer in each of a pass's fifteen evaluations; the gates take it scaled, their
// weights and biases stored divided by 32, so each gate's evaluation starts both its
// polynomials with an addition. What parts this model's output from the generic model's is the
// logistic function the generic model takes, not the tanh: on a random two-layer capture of
// twelve cells the error-to-signal ratio moved from -148.9 dB to -148.3 dB.

/** An LSTM of two layers of P cells whose cells of both layers, side by side, fill whole groups
    of eight lanes: lane k holds cell k % P of layer k / P.

    Each sample waits on the one before, so what bounds the speed is the arithmetic of a sample
    and how much of it can run side by side. A pass sums every group's four gate vectors (input,
    forget, cell, output for its eight lanes) in one run over the columns, then updates the
    groups' cells side by side, their tanh evaluations and divisions independent of each other.

    A pass steps the first layer for sample t and the second for sample t - 1: both read only
    the hidden values the previous pass left, so one pass of W = 2P lanes does the work of both
    steps. The second layer's gates take the first layer's hidden values as their input
    columns; each lane is summed over its own layer's columns only (a group of one layer skips
    the other's, and the group holding both sums its halves apart), so the input sample reaches
    only the first layer's lanes and a non-finite input reaches only what it reaches in the
    generic model. Twelve cells a layer so run as the three full vectors of 24 lanes instead of
    twice one and a half: the half vectors' tanh evaluations, as dear as full ones, are spared.

    A block starts with a pass whose second-layer lanes are put back afterwards and ends with
    one whose first-layer lanes are, so a block ends with both layers at its last sample, and
    every lane takes the same operations whatever the block cuts.

    Each group's weights lie column by column, a column 32 floats (the four gates' eight lanes),
    the group's columns only: column 0 the input sample, column 1 + k the hidden value of lane
    k; the group holding both layers keeps its first-layer half's columns (16 floats: four
    gates of four lanes), then its second-layer half's. The 512-bit kernels sum the same columns as input-and-forget and cell-and-output pairs of
    gates, lane by lane the same chains in the same order, so both give the same samples. Three
    groups' twelve accumulators fill the 256-bit registers, so the shapes stop at 24 lanes. */
template <int P>
class LstmPackedModel final : public DSP
{
public:
    static constexpr int L = 2;       // layers
    static constexpr int W = P * L;   // lanes of both layers
    static constexpr int NG = W / 8;  // groups of eight lanes
    static_assert (W % 8 == 0 && NG <= 3 && P % 8 == 4);

    static constexpr bool group_has_layer (int g, int l) { return (8 * g) / P <= l && l <= (8 * g + 7) / P; }
    static constexpr int first_column (int g) { return group_has_layer (g, 0) ? 0 : 1; }
    static constexpr int end_column (int g) { return group_has_layer (g, L - 1) ? 1 + W : 1 + P; }
    /** Whether a group holds the last four cells of the first layer and the first four of the
        second: its two halves are summed apart, each over its own layer's columns only. */
    static constexpr bool split (int g) { return group_has_layer (g, 0) && group_has_layer (g, 1); }
    static constexpr int group_floats (int g) { return split (g) ? 16 * (1 + P + W) : 32 * (end_column (g) - first_column (g)); }
    static constexpr int column_offset (int g) { return g == 0 ? 0 : column_offset (g - 1) + group_floats (g - 1); }
    /** Where the weight of `gate` (0 input .. 3 output) for `lane` from `column` lies. */
    static constexpr int weight_at (int lane, int gate, int column)
    {
        const int g = lane / 8;
        if (! split (g))
            return column_offset (g) + 32 * (column - first_column (g)) + 8 * gate + lane % 8;
        const int half = lane % 8 / 4;  // 0: first layer, columns 0 .. P; 1: second, columns 1 .. W
        return column_offset (g) + (half == 0 ? 16 * column : 16 * (1 + P) + 16 * (column - 1)) + 4 * gate + lane % 4;
    }
    /** Where the bias of `gate` for `lane` lies: a split group's halves one after the other. */
    static constexpr int bias_at (int lane, int gate)
    {
        const int g = lane / 8;
        return split (g) ? 32 * g + 16 * (lane % 8 / 4) + 4 * gate + lane % 4 : 32 * g + 8 * gate + lane % 8;
    }
    /** Whether a group holds lanes of the layer the head reads; and those and lanes of another. */
    static constexpr bool has_top (int g) { return group_has_layer (g, L - 1); }
    static constexpr bool top_masked (int g) { return has_top (g) && group_has_layer (g, 0); }

    LstmPackedModel (const std::vector<float>& w, double expectedSampleRate, bool wide)
        : DSP (1, 1, expectedSampleRate), wide_path (wide)
    {
        weights.assign_zeros ((size_t) column_offset (NG));
        bias.assign_zeros ((size_t) NG * 32);
        initial_hidden.assign_zeros (W);
        initial_cell.assign_zeros (W);
        hidden[0].assign_zeros (W);
        hidden[1].assign_zeros (W);
        cell.assign_zeros (W);
        saved_cell.assign_zeros (W);
        head.assign_zeros (W);
        top_layer.assign_zeros (W);
        const float ones = all_ones();

        size_t pos = 0;
        for (int li = 0; li < L; ++li)
        {
            const int inputs = li == 0 ? 1 : P;
            for (int r = 0; r < 4 * P; ++r)
            {
                const int gate = r / P, lane = li * P + r % P;
                const float scale = (is_logistic_gate (r, P) ? 0.5f : 1.0f) * scaled_constants::kScale;
                for (int c = 0; c < inputs + P; ++c)
                {
                    // The first layer's columns are the input and its own hidden values; the
                    // second's the first layer's hidden values, then its own.
                    const int column = li == 0 ? c : 1 + c;
                    weights[(size_t) weight_at (lane, gate, column)] = scale * w[pos++];
                }
            }
            for (int r = 0; r < 4 * P; ++r)
            {
                const int lane = li * P + r % P;
                bias[(size_t) bias_at (lane, r / P)] = (is_logistic_gate (r, P) ? 0.5f : 1.0f) * scaled_constants::kScale * w[pos++];
            }
            for (int i = 0; i < P; ++i)
                initial_hidden[(size_t) (li * P + i)] = w[pos++];
            for (int i = 0; i < P; ++i)
                initial_cell[(size_t) (li * P + i)] = w[pos++];
            if (li == L - 1)
                for (int i = 0; i < P; ++i)
                    top_layer[(size_t) (li * P + i)] = ones;
        }
        for (int i = 0; i < P; ++i)
            head[(size_t) ((L - 1) * P + i)] = w[pos++];
        head_bias = w[pos++];
        restart();

        const double rate = expectedSampleRate > 0.0 ? expectedSampleRate : kRateWhenUnstated;
        prewarm_samples = (int) std::lround (kPrewarmSeconds * rate);
    }

    std::unique_ptr<DSP> clone() const override { return std::make_unique<LstmPackedModel> (*this); }

    int GetPrewarmSamples() override { return prewarm_samples; }

    void SetMaxBufferSize (int maxBufferSize) override
    {
        DSP::SetMaxBufferSize (maxBufferSize);
        restart();  // a reset starts again from the state the capture was trained to start from
    }

    void process (float** input, float** output, int numFrames) override
    {
        if (numFrames <= 0)
            return;
        if (wide_path)
            run_block<true> (input[0], output[0], numFrames);
        else
            run_block<false> (input[0], output[0], numFrames);
    }

private:
    static float all_ones() noexcept
    {
        const std::uint32_t bits = 0xffffffffu;
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    void restart() noexcept
    {
        current = 0;
        std::copy (initial_hidden.data(), initial_hidden.data() + W, hidden[0].data());
        std::copy (initial_cell.data(), initial_cell.data() + W, cell.data());
    }

    /** Runs a block: pass after pass, each reading the hidden values the one before left. The
        first pass steps only the first layer and the last only the second (the other layer's
        lanes are put back), and the output of a sample follows the pass that stepped the second
        layer through it. Output may be the input buffer: sample t - 1 is written only after
        sample t is read (and the head runs later still). */
    template <bool Wide>
    inline void run_block (const float* in, float* out, int n) noexcept
    {
        // The head reads a sample's top hidden values but nothing waits on its sum, so it runs
        // over a chunk of kept rows after the passes rather than between them.
        alignas (32) float tops[kChunk * W];
        int kept = 0, from = 0;
        const auto keep = [&]
        {
            copy_row (hidden[current].data(), tops + kept * W);
            if (++kept == kChunk)
            {
                heads (tops, out + from, kept);
                from += kept;
                kept = 0;
            }
        };
        single_layer_pass<Wide> (in[0], 1);
        for (int t = 1; t < n; ++t)
        {
            pass<Wide> (in[t], hidden[current].data(), hidden[current ^ 1].data());
            current ^= 1;
            keep();
        }
        single_layer_pass<Wide> (0.0f, 0);
        keep();
        heads (tops, out + from, kept);
    }

    template <bool Wide>
    inline void pass (float x, const float* before, float* after) noexcept
    {
        if constexpr (Wide)
            pass16 (x, before, after);
        else
            pass8 (x, before, after);
    }

    /** A pass after which the lanes of layer `kept` hold what they held before it. */
    template <bool Wide>
    inline void single_layer_pass (float x, int kept) noexcept
    {
        const float* before = hidden[current].data();
        float* after = hidden[current ^ 1].data();
        std::copy (cell.data(), cell.data() + W, saved_cell.data());
        pass<Wide> (x, before, after);
        for (int i = kept * P; i < (kept + 1) * P; ++i)
        {
            after[i] = before[i];
            cell[(size_t) i] = saved_cell[(size_t) i];
        }
        current ^= 1;
    }

    //==========================================================================
    // 256-bit kernels.

    /** Every group's four gate sums in one run over the columns: bias, then the group's columns
        in order, one chain per gate vector. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline void sums8 (__m256 x, const float* before, __m256 (&acc)[NG][4]) const noexcept
    {
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                acc[g][k] = _mm256_load_ps (bias.data() + 32 * g + 8 * k);
#pragma GCC unroll 80
        for (int c = 0; c < 1 + W; ++c)
        {
            const __m256 v = c == 0 ? x : _mm256_broadcast_ss (before + c - 1);
#pragma GCC unroll 8
            for (int g = 0; g < NG; ++g)
            {
                if (split (g))
                {
                    // acc[g][0..1] the first layer's half ([input | forget], [cell | output] of
                    // four cells), acc[g][2..3] the second's.
                    const float* w = weights.data() + column_offset (g);
                    if (c <= P)
#pragma GCC unroll 2
                        for (int k = 0; k < 2; ++k)
                            acc[g][k] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 16 * c + 8 * k), acc[g][k]);
                    if (c >= 1)
#pragma GCC unroll 2
                        for (int k = 0; k < 2; ++k)
                            acc[g][2 + k] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 16 * (1 + P) + 16 * (c - 1) + 8 * k), acc[g][2 + k]);
                    continue;
                }
                if (c < first_column (g) || c >= end_column (g))
                    continue;
                const float* w = weights.data() + column_offset (g) + 32 * (c - first_column (g));
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    acc[g][k] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 8 * k), acc[g][k]);
            }
        }
    }

    __attribute__ ((target ("avx2,fma"))) void pass8 (float x, const float* before, float* after) noexcept
    {
        __m256 acc[NG][4];
        sums8 (_mm256_set1_ps (x), before, acc);
        __m256 p[NG], q[NG];
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
        {
            if (split (g))
                next_cells_side_by_side<true, true> (_mm256_permute2f128_ps (acc[g][0], acc[g][2], 0x20), _mm256_permute2f128_ps (acc[g][0], acc[g][2], 0x31),
                                         _mm256_permute2f128_ps (acc[g][1], acc[g][3], 0x20), cell.data() + 8 * g, p[g], q[g]);
            else
                next_cells_side_by_side<true, true> (acc[g][0], acc[g][1], acc[g][2], cell.data() + 8 * g, p[g], q[g]);
        }
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
            hidden_side_by_side<true, true> (split (g) ? _mm256_permute2f128_ps (acc[g][1], acc[g][3], 0x31) : acc[g][3], p[g], q[g], after + 8 * g);
    }

    static constexpr int kChunk = 32;

    static inline void copy_row (const float* from, float* to) noexcept
    {
        constexpr int top_from = 8 * ((L - 1) * P / 8);
        std::memcpy (to + top_from, from + top_from, sizeof (float) * (size_t) (W - top_from));
    }

    __attribute__ ((target ("avx2,fma"))) void heads (const float* rows, float* out, int count) const noexcept
    {
        for (int t = 0; t < count; ++t)
            out[t] = head_output (rows + t * W);
    }

    /** The head: the top layer's hidden values dotted with the head weights, plus the bias. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline float head_output (const float* h) const noexcept
    {
        __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
        {
            if (! has_top (g))
                continue;
            __m256 v = _mm256_load_ps (h + 8 * g);
            if (top_masked (g))
                v = _mm256_and_ps (v, _mm256_load_ps (top_layer.data() + 8 * g));
            acc = _mm256_fmadd_ps (v, _mm256_load_ps (head.data() + 8 * g), acc);
        }
        __m128 s = _mm_add_ps (_mm256_castps256_ps128 (acc), _mm256_extractf128_ps (acc, 1));
        s = _mm_add_ps (s, _mm_movehl_ps (s, s));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
        return _mm_cvtss_f32 (s) + head_bias;
    }

    //==========================================================================
    // 512-bit kernels: a group's sums as two vectors, the input-and-forget and the
    // cell-and-output gates, lane by lane the chains of the 256-bit kernels; the cells are then
    // updated on the same 256-bit pieces.

    /** Gate k of a split group's two halves as one vector of its eight lanes. */
    template <int k>
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"), always_inline)) static inline __m256 halves (__m512 first, __m512 second) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm512_extractf32x4_ps (first, k)), _mm512_extractf32x4_ps (second, k), 1);
    }

    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"))) void pass16 (float x, const float* before, float* after) noexcept
    {
        __m512 acc[NG][2];
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
#pragma GCC unroll 2
            for (int k = 0; k < 2; ++k)
                acc[g][k] = _mm512_load_ps (bias.data() + 32 * g + 16 * k);
        const __m512 xv = _mm512_set1_ps (x);
#pragma GCC unroll 80
        for (int c = 0; c < 1 + W; ++c)
        {
            const __m512 v = c == 0 ? xv : _mm512_set1_ps (before[c - 1]);
#pragma GCC unroll 8
            for (int g = 0; g < NG; ++g)
            {
                if (split (g))
                {
                    // acc[g][0] the first layer's half (the four gates of four cells), acc[g][1]
                    // the second's.
                    const float* w = weights.data() + column_offset (g);
                    if (c <= P)
                        acc[g][0] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * c), acc[g][0]);
                    if (c >= 1)
                        acc[g][1] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * (1 + P) + 16 * (c - 1)), acc[g][1]);
                    continue;
                }
                if (c < first_column (g) || c >= end_column (g))
                    continue;
                const float* w = weights.data() + column_offset (g) + 32 * (c - first_column (g));
#pragma GCC unroll 2
                for (int k = 0; k < 2; ++k)
                    acc[g][k] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * k), acc[g][k]);
            }
        }
        __m256 p[NG], q[NG];
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
        {
            if (split (g))
                next_cells_side_by_side<true, true> (halves<0> (acc[g][0], acc[g][1]), halves<1> (acc[g][0], acc[g][1]), halves<2> (acc[g][0], acc[g][1]),
                                         cell.data() + 8 * g, p[g], q[g]);
            else
                next_cells_side_by_side<true, true> (_mm512_castps512_ps256 (acc[g][0]), _mm512_extractf32x8_ps (acc[g][0], 1),
                                         _mm512_castps512_ps256 (acc[g][1]), cell.data() + 8 * g, p[g], q[g]);
        }
#pragma GCC unroll 8
        for (int g = 0; g < NG; ++g)
            hidden_side_by_side<true, true> (split (g) ? halves<3> (acc[g][0], acc[g][1]) : _mm512_extractf32x8_ps (acc[g][1], 1), p[g], q[g], after + 8 * g);
    }

    bool wide_path = false;
    int current = 0;  // which of the two hidden rows the last pass wrote
    AlignedFloats weights;                        // each group's columns, 32 floats a column (a split group's halves 16)
    AlignedFloats bias;                           // 32 floats a group
    AlignedFloats initial_hidden, initial_cell;   // W
    AlignedFloats hidden[2], cell, saved_cell;    // W: the running state, the hidden values in turns
    AlignedFloats head;                           // W: zero outside the top layer
    AlignedFloats top_layer;                      // W: all bits set in the lanes of the second layer
    float head_bias = 0.0f;
    int prewarm_samples = 0;
};

} // namespace

bool is_packed_shape (int hidden, int layers) noexcept
{
    if (! nam::wavenet::simd_kernels_enabled())
        return false;
    return hidden == 12 && layers == 2;
}

std::unique_ptr<DSP> create_lstm_packed (const Shape& shape, const std::vector<float>& weights, double expectedSampleRate)
{
    (void) shape;  // the one shape is_packed_shape() takes
    return std::make_unique<LstmPackedModel<12>> (weights, expectedSampleRate, nam::wavenet::avx512_kernels_enabled());
}

} // namespace nam::lstm::lstm_packed
