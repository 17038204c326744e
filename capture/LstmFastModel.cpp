#include "LstmFastModel.h"

#include "AlignedFloats.h"
#include "LstmCellUpdate.h"
#include "LstmPackedModel.h"
#include "LstmTanh.h"
#include "ShapeRead.h"
#include "SimdSupport.h"
#include "nam/DSP.h"
#include "nam/JsonRead.h"
#include "nam/LSTM.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nam::lstm::lstm_fast
{

using json = nlohmann::json;
using namespace nam::wavenet::shape_read;
using nam::wavenet::AlignedFloats;
using namespace nam::lstm::lstm_tanh;

namespace
{

constexpr int kMinHidden = 8, kMaxHidden = 32, kMaxLayers = 2;

// An LSTM forgets its start-up state within a fraction of a second: the same warm-up as the
// generic model, half a second of silence at the capture's rate.
constexpr double kPrewarmSeconds = 0.5;
constexpr double kRateWhenUnstated = 48000.0;

// The gates' logistic function through the cell's tanh (LstmTanh.h):
// 1 / (1 + e^-x) = 0.5 + 0.5 tanh (x / 2). The input, forget and output gates' weights and
// biases are stored halved (exact in floating point), so their sums arrive as x / 2 already and
// the halving multiply is off the chain each sample waits on.
inline float sigmoid_of_half (float halfX) noexcept
{
    return 0.5f + 0.5f * tanh_scalar (halfX);
}

/** Whether gate row r of a layer of h cells (input, forget, cell, output gate in that order) goes
    through the logistic function, and so is stored halved. */
constexpr bool is_logistic_gate (int r, int h) { return r / h != 2; }

/** A stacked LSTM of one or two layers whose cell count fits P lanes (P a multiple of 4). Each
    layer's gate weights are stored column by column, every column one row of 4 x P floats, so a
    sample's gates are built as broadcast input values times weight rows with fused
    multiply-adds. The first 8V cells' gates lie gate by gate (input, forget, cell, output), V
    vectors each; when P leaves four cells over, their gates follow in two vectors, input and
    forget, then cell and output, a half vector each. Twelve cells so fill six vectors where
    sixteen lanes took eight, a quarter of the multiply-adds of every sample spared. Lanes from
    the cell count on are zero: their gates see zero weights and zero bias, so their cell state
    decays from zero to zero and their hidden value is zero. */
template <int P>
class LstmFastModel final : public DSP
{
public:
    static constexpr int V = P / 8, H = P % 8 / 4, G = 4 * P, NQ = G / 8;
    static constexpr int PS = (P + 7) / 8 * 8;  // a row of the block buffers, in whole vectors
    static_assert (P % 4 == 0 && V >= 1);

    /** Where the gate sum of `gate` (0 input .. 3 output) for `cell` lies in a row. */
    static constexpr int slot (int gate, int cell)
    {
        return cell < 8 * V ? gate * 8 * V + cell : 32 * V + gate / 2 * 8 + gate % 2 * 4 + (cell - 8 * V);
    }

    LstmFastModel (const Shape& shape, const std::vector<float>& w, double expectedSampleRate)
        : DSP (1, 1, expectedSampleRate), hidden (shape.hiddenSize), layer_count (shape.numLayers)
    {
        size_t pos = 0;
        const int h = hidden;
        for (int li = 0; li < layer_count; ++li)
        {
            Layer& ly = layers[li];
            ly.inputs = li == 0 ? 1 : h;
            ly.weights.assign_zeros ((size_t) (ly.inputs + h) * G);
            for (int r = 0; r < 4 * h; ++r)
            {
                const int gate = r / h, cell = r % h;
                const float scale = is_logistic_gate (r, h) ? 0.5f : 1.0f;
                for (int c = 0; c < ly.inputs + h; ++c)
                    ly.weights[(size_t) c * G + (size_t) slot (gate, cell)] = scale * w[pos++];
            }
            ly.bias.assign_zeros (G);
            for (int r = 0; r < 4 * h; ++r)
                ly.bias[(size_t) slot (r / h, r % h)] = (is_logistic_gate (r, h) ? 0.5f : 1.0f) * w[pos++];
            ly.initial_hidden.assign_zeros (P);
            for (int i = 0; i < h; ++i)
                ly.initial_hidden[i] = w[pos++];
            ly.initial_cell.assign_zeros (P);
            for (int i = 0; i < h; ++i)
                ly.initial_cell[i] = w[pos++];
            ly.hidden.assign_zeros (P);
            ly.cell.assign_zeros (P);
        }
        head.assign_zeros (P);
        for (int i = 0; i < h; ++i)
            head[i] = w[pos++];
        head_bias = w[pos++];
        restart();

        const double rate = expectedSampleRate > 0.0 ? expectedSampleRate : kRateWhenUnstated;
        prewarm_samples = (int) std::lround (kPrewarmSeconds * rate);
    }

    int GetPrewarmSamples() override { return prewarm_samples; }

    std::unique_ptr<DSP> clone() const override
    {
        return std::make_unique<LstmFastModel> (*this);
    }

    void SetMaxBufferSize (int maxBufferSize) override
    {
        DSP::SetMaxBufferSize (maxBufferSize);
        restart();  // a reset starts again from the state the capture was trained to start from
    }

    void process (float** input, float** output, int numFrames) override
    {
        const float* in = input[0];
        float* out = output[0];
        if constexpr (nam::wavenet::kHas512BitKernels)
        {
            if (wide_path)
            {
                if (layer_count == 1)
                    run_avx512<1> (in, out, numFrames);
                else
                    run_avx512<2> (in, out, numFrames);
                return;
            }
        }
        if (vector_path)
        {
            if (layer_count == 1)
                run_avx<1> (in, out, numFrames);
            else
                run_avx<2> (in, out, numFrames);
        }
        else
        {
            for (int t = 0; t < numFrames; ++t)
                out[t] = sample_scalar (in[t]);
        }
    }

    bool vector_path = nam::wavenet::simd_kernels_enabled();
    bool wide_path = nam::wavenet::avx512_kernels_enabled();  // gate sums on 512-bit vectors

private:
    struct Layer
    {
        int inputs = 1;
        AlignedFloats weights;  // (inputs + H) x 4P: column c's row at c x 4P
        AlignedFloats bias;     // 4P
        AlignedFloats initial_hidden, initial_cell;  // P
        AlignedFloats hidden, cell;                  // P: the running state
    };

    void restart() noexcept
    {
        for (int li = 0; li < layer_count; ++li)
        {
            Layer& ly = layers[li];
            std::copy (ly.initial_hidden.data(), ly.initial_hidden.data() + P, ly.hidden.data());
            std::copy (ly.initial_cell.data(), ly.initial_cell.data() + P, ly.cell.data());
        }
    }

    //==========================================================================
    // Scalar kernels: per lane the same sequence as the vector ones, with separate multiply and add.

    static void step_scalar (Layer& ly, const float* x, int hiddenCount) noexcept
    {
        float g[G];
        for (int q = 0; q < G; ++q)
            g[q] = ly.bias[q];
        const float* w = ly.weights.data();
        for (int j = 0; j < ly.inputs; ++j, w += G)
            for (int q = 0; q < G; ++q)
                g[q] = x[j] * w[q] + g[q];
        for (int j = 0; j < hiddenCount; ++j, w += G)
            for (int q = 0; q < G; ++q)
                g[q] = ly.hidden[j] * w[q] + g[q];
        for (int o = 0; o < P; ++o)
        {
            const float i = sigmoid_of_half (g[slot (0, o)]), f = sigmoid_of_half (g[slot (1, o)]), c = tanh_scalar (g[slot (2, o)]),
                        u = sigmoid_of_half (g[slot (3, o)]);
            const float cell = f * ly.cell[o] + i * c;
            ly.cell[o] = cell;
            ly.hidden[o] = u * tanh_scalar (cell);
        }
    }

    float sample_scalar (float x) noexcept
    {
        const float* below = &x;
        for (int li = 0; li < layer_count; ++li)
        {
            step_scalar (layers[li], below, hidden);
            below = layers[li].hidden.data();
        }
        float y = head[0] * below[0];
        for (int i = 1; i < hidden; ++i)
            y = y + head[i] * below[i];
        return y + head_bias;
    }

    //==========================================================================
    // Vector kernels: 8 cells per register, all four gates of a sample summed in registers.

    /** g[c] += values[j] x column j's row (its QN vectors from w), for j = 0 .. count-1, column j
        going to chain j % S (an odd last column to chain 0). */
    template <int S, int QN>
    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void add_columns (__m256 (&g)[S][QN], const float* w,
                                                                                       const float* values, int count) noexcept
    {
        int j = 0;
        for (; j + S <= count; j += S)
        {
#pragma GCC unroll 2
            for (int c = 0; c < S; ++c, w += G)
            {
                const __m256 v = _mm256_broadcast_ss (values + j + c);
#pragma GCC unroll 16
                for (int q = 0; q < QN; ++q)
                    g[c][q] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 8 * q), g[c][q]);
            }
        }
        for (; j < count; ++j, w += G)
        {
            const __m256 v = _mm256_broadcast_ss (values + j);
#pragma GCC unroll 16
            for (int q = 0; q < QN; ++q)
                g[0][q] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 8 * q), g[0][q]);
        }
    }

    /** Gate vectors Q0 .. Q0 + QN - 1 of a sample's sums: bias, then every column in order, in
        S chains added at the end. A pass keeps only its own accumulators in registers. */
    template <int S, int Q0, int QN>
    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void sum_gates (const Layer& ly, const float* x, int hiddenCount,
                                                                                     __m256 (&out)[NQ]) noexcept
    {
        __m256 g[S][QN];
#pragma GCC unroll 16
        for (int q = 0; q < QN; ++q)
        {
            g[0][q] = _mm256_load_ps (ly.bias.data() + 8 * (Q0 + q));
            if (S == 2)
                g[S - 1][q] = _mm256_setzero_ps();
        }
        const float* w = ly.weights.data() + 8 * Q0;
        add_columns<S, QN> (g, w, x, ly.inputs);
        add_columns<S, QN> (g, w + (size_t) ly.inputs * G, ly.hidden.data(), hiddenCount);
#pragma GCC unroll 16
        for (int q = 0; q < QN; ++q)
            out[Q0 + q] = S == 2 ? _mm256_add_ps (g[0][q], g[S - 1][q]) : g[0][q];
    }

    /** Three vectors of cells take the side-by-side form of the cell update (LstmCellUpdate.h):
        their updates are independent, so the units rather than the chain each sample waits on
        are what is short, and that form takes fewer operations; with the rational of lower
        degree (LstmTanh.h), two multiply-adds fewer in each of the fifteen evaluations, which
        moved a random 24-cell capture's error-to-signal ratio against the generic model from
        -127.6 dB to -125.5 dB. Fewer vectors keep the shorter chain; whole 512-bit vectors (16
        and 32 cells) keep their own form. */
    static constexpr bool kSideBySide = V == 3;

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void cells_of (__m256 gi, __m256 gf, __m256 gc, float* cell, __m256& p,
                                                                                    __m256& q) noexcept
    {
        if constexpr (kSideBySide)
            next_cells_side_by_side<true> (gi, gf, gc, cell, p, q);
        else
            next_cells (gi, gf, gc, cell, p, q);
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void hidden_of (__m256 go, __m256 p, __m256 q, float* hidden) noexcept
    {
        if constexpr (kSideBySide)
            hidden_side_by_side<true> (go, p, q, hidden);
        else
            hidden_of_cells (go, p, q, hidden);
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void step_avx (Layer& ly, const float* x, int hiddenCount) noexcept
    {
        // The gate sums are one long chain of multiply-adds per vector, and each sample waits
        // for the one before. With few vectors per sample (up to 16 cells) the columns
        // alternate between two chains, added at the end: twice the independent work in
        // flight, the same gates up to rounding. Passes over the columns follow one another
        // rather than overlap, so each takes as many accumulators as leave a register for the
        // column value (the weights come straight from memory): twelve in one chain (24 cells
        // in one pass, 32 in two), four in two chains (16 cells in two). Each lane's chain is
        // the same whatever the passes. Twelve cells (six vectors) take one pass of two chains.
        constexpr int Q = NQ, S = Q <= 8 ? 2 : 1;
        constexpr int QC = S == 1 ? 12 : Q == 6 ? 6 : 4;
        __m256 g[NQ];
        if constexpr (Q <= QC)
            sum_gates<S, 0, Q> (ly, x, hiddenCount, g);
        else
        {
            sum_gates<S, 0, QC> (ly, x, hiddenCount, g);
            if constexpr (Q <= 2 * QC)
                sum_gates<S, QC, Q - QC> (ly, x, hiddenCount, g);
            else
            {
                sum_gates<S, QC, QC> (ly, x, hiddenCount, g);
                sum_gates<S, 2 * QC, Q - 2 * QC> (ly, x, hiddenCount, g);
            }
        }
        // Every vector's cell state before any vector's hidden values: the cell states are what
        // the next sample waits on, the output gates nothing yet.
        __m256 p[V], q[V];
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
            cells_of (g[v], g[V + v], g[2 * V + v], ly.cell.data() + 8 * v, p[v], q[v]);
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
            hidden_of (g[3 * V + v], p[v], q[v], ly.hidden.data() + 8 * v);
        if constexpr (H == 1)
            update_cells (_mm256_castps256_ps128 (g[4 * V]), _mm256_extractf128_ps (g[4 * V], 1), _mm256_castps256_ps128 (g[4 * V + 1]),
                          _mm256_extractf128_ps (g[4 * V + 1], 1), ly.cell.data() + 8 * V, ly.hidden.data() + 8 * V);
    }

    // The samples of a block run in chunks of kChunk: the recurrence first, keeping the top
    // layer's hidden values of each sample, then the head over the whole chunk, off the chain
    // each sample waits on. In a two-layer model the first layer runs one sample ahead of the
    // second (which reads a copy of its hidden values), so the two layers' independent steps
    // sit side by side.
    static constexpr int kChunk = 32;

    template <int Layers>
    __attribute__ ((target ("avx2,fma"))) void run_avx (const float* in, float* out, int n) noexcept
    {
        alignas (32) float tops[kChunk * PS];
        alignas (32) float below[2][PS];
        for (int start = 0; start < n; start += kChunk)
        {
            const int count = std::min (kChunk, n - start);
            const float* x = in + start;
            if constexpr (Layers == 1)
            {
                for (int t = 0; t < count; ++t)
                {
                    step_avx (layers[0], x + t, hidden);
                    copy_row (layers[0].hidden.data(), tops + t * PS);
                }
            }
            else
            {
                step_avx (layers[0], x, hidden);
                copy_row (layers[0].hidden.data(), below[0]);
                for (int t = 0; t < count; ++t)
                {
                    if (t + 1 < count)
                        step_avx (layers[0], x + t + 1, hidden);
                    step_avx (layers[1], below[t & 1], hidden);
                    if (t + 1 < count)
                        copy_row (layers[0].hidden.data(), below[(t + 1) & 1]);
                    copy_row (layers[1].hidden.data(), tops + t * PS);
                }
            }
            for (int t = 0; t < count; ++t)
                out[start + t] = head_output (tops + t * PS);
        }
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void copy_row (const float* from, float* to) noexcept
    {
        for (int v = 0; v < V; ++v)
            _mm256_store_ps (to + 8 * v, _mm256_load_ps (from + 8 * v));
        if constexpr (H == 1)
            _mm_store_ps (to + 8 * V, _mm_load_ps (from + 8 * V));
    }

    /** The head: the top layer's hidden values dotted with the head weights, plus the bias. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline float head_output (const float* top) const noexcept
    {
        __m256 acc = _mm256_mul_ps (_mm256_load_ps (head.data()), _mm256_load_ps (top));
        for (int v = 1; v < V; ++v)
            acc = _mm256_fmadd_ps (_mm256_load_ps (head.data() + 8 * v), _mm256_load_ps (top + 8 * v), acc);
        __m128 s = _mm_add_ps (_mm256_castps256_ps128 (acc), _mm256_extractf128_ps (acc, 1));
        if constexpr (H == 1)
            s = _mm_fmadd_ps (_mm_load_ps (head.data() + 8 * V), _mm_load_ps (top + 8 * V), s);
        s = _mm_add_ps (s, _mm_movehl_ps (s, s));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
        return _mm_cvtss_f32 (s) + head_bias;
    }

    //==========================================================================
    // 512-bit kernels: the gate sums of a sample on half as many vectors (the four gates' rows
    // lie end to end, so any cell count fills whole 512-bit vectors). Each lane sees the same
    // chains in the same order as in the 256-bit kernels, and the gates are then taken apart
    // into the 256-bit pieces those use, so the samples are the same to the bit.

    static constexpr int Z = G / 16;

    template <int S>
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"), always_inline)) static inline void
        add_columns_512 (__m512 (&g)[S][Z], const float* w, const float* values, int count) noexcept
    {
        int j = 0;
        for (; j + S <= count; j += S)
        {
#pragma GCC unroll 2
            for (int c = 0; c < S; ++c, w += G)
            {
                const __m512 v = _mm512_set1_ps (values[j + c]);
#pragma GCC unroll 8
                for (int q = 0; q < Z; ++q)
                    g[c][q] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * q), g[c][q]);
            }
        }
        for (; j < count; ++j, w += G)
        {
            const __m512 v = _mm512_set1_ps (values[j]);
#pragma GCC unroll 8
            for (int q = 0; q < Z; ++q)
                g[0][q] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * q), g[0][q]);
        }
    }

    /** The k-th run of 8 lanes of the gate sums. */
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"), always_inline)) static inline __m256 piece (const __m512* g, int k) noexcept
    {
        return (k & 1) == 0 ? _mm512_castps512_ps256 (g[k / 2]) : _mm512_extractf32x8_ps (g[k / 2], 1);
    }

    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"), always_inline)) static inline void
        step_avx512 (Layer& ly, const float* x, int hiddenCount) noexcept
    {
        constexpr int S = NQ <= 8 ? 2 : 1;  // the 256-bit kernel's chains
        __m512 g[S][Z];
#pragma GCC unroll 8
        for (int q = 0; q < Z; ++q)
        {
            g[0][q] = _mm512_load_ps (ly.bias.data() + 16 * q);
            if (S == 2)
                g[S - 1][q] = _mm512_setzero_ps();
        }
        const float* w = ly.weights.data();
        add_columns_512<S> (g, w, x, ly.inputs);
        add_columns_512<S> (g, w + (size_t) ly.inputs * G, ly.hidden.data(), hiddenCount);
        if (S == 2)
        {
#pragma GCC unroll 8
            for (int q = 0; q < Z; ++q)
                g[0][q] = _mm512_add_ps (g[0][q], g[S - 1][q]);
        }
        if constexpr (V % 2 == 0)
        {
            // Whole gates in 512-bit vectors (the first 16 or 32 cells).
            constexpr int U = V / 2;
#pragma GCC unroll 2
            for (int v = 0; v < U; ++v)
                update_cells (g[0][v], g[0][U + v], g[0][2 * U + v], g[0][3 * U + v], ly.cell.data() + 16 * v, ly.hidden.data() + 16 * v);
        }
        else
        {
            __m256 p[V], q[V];
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                cells_of (piece (g[0], v), piece (g[0], V + v), piece (g[0], 2 * V + v), ly.cell.data() + 8 * v, p[v], q[v]);
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                hidden_of (piece (g[0], 3 * V + v), p[v], q[v], ly.hidden.data() + 8 * v);
        }
        if constexpr (H == 1)
        {
            // The four cells left over, from their two half-vector pairs of gates.
            const __m256 a = piece (g[0], 4 * V), b = piece (g[0], 4 * V + 1);
            update_cells (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1), _mm256_castps256_ps128 (b), _mm256_extractf128_ps (b, 1),
                          ly.cell.data() + 8 * V, ly.hidden.data() + 8 * V);
        }
    }

    template <int Layers>
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"))) void run_avx512 (const float* in, float* out, int n) noexcept
    {
        alignas (32) float tops[kChunk * PS];
        alignas (32) float below[2][PS];
        for (int start = 0; start < n; start += kChunk)
        {
            const int count = std::min (kChunk, n - start);
            const float* x = in + start;
            if constexpr (Layers == 1)
            {
                for (int t = 0; t < count; ++t)
                {
                    step_avx512 (layers[0], x + t, hidden);
                    copy_row (layers[0].hidden.data(), tops + t * PS);
                }
            }
            else
            {
                step_avx512 (layers[0], x, hidden);
                copy_row (layers[0].hidden.data(), below[0]);
                for (int t = 0; t < count; ++t)
                {
                    if (t + 1 < count)
                        step_avx512 (layers[0], x + t + 1, hidden);
                    step_avx512 (layers[1], below[t & 1], hidden);
                    if (t + 1 < count)
                        copy_row (layers[0].hidden.data(), below[(t + 1) & 1]);
                    copy_row (layers[1].hidden.data(), tops + t * PS);
                }
            }
            for (int t = 0; t < count; ++t)
                out[start + t] = head_output (tops + t * PS);
        }
    }

    int hidden = 0;
    int layer_count = 0;
    Layer layers[kMaxLayers];
    AlignedFloats head;  // P
    float head_bias = 0.0f;
    int prewarm_samples = 0;
};

class LstmFastConfig : public ModelConfig
{
public:
    explicit LstmFastConfig (const Shape& s) : shape (s) {}

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override
    {
        const std::uint64_t expected = shape.weightCount();
        if ((std::uint64_t) weights.size() != expected)
            json_read::fail ("LSTM", "the configuration needs " + std::to_string (expected) + " weights but the file holds "
                                         + std::to_string (weights.size()));
        if (lstm_packed::is_packed_shape (shape.hiddenSize, shape.numLayers))
            return lstm_packed::create_lstm_packed (shape, weights, sampleRate);
        const int lanes = (shape.hiddenSize + 3) / 4 * 4;
        switch (lanes)
        {
            case 8: return std::make_unique<LstmFastModel<8>> (shape, weights, sampleRate);
            case 12: return std::make_unique<LstmFastModel<12>> (shape, weights, sampleRate);
            case 20: return std::make_unique<LstmFastModel<20>> (shape, weights, sampleRate);
            case 28: return std::make_unique<LstmFastModel<28>> (shape, weights, sampleRate);
            case 16: return std::make_unique<LstmFastModel<16>> (shape, weights, sampleRate);
            case 24: return std::make_unique<LstmFastModel<24>> (shape, weights, sampleRate);
            case 32: return std::make_unique<LstmFastModel<32>> (shape, weights, sampleRate);
            default: throw std::runtime_error ("lstm_fast: unsupported shape");
        }
    }

private:
    Shape shape;
};

} // namespace

bool is_fast_lstm_shape (const json& config, int* hidden_size, int* num_layers)
{
    if (! config.is_object())
        return false;
    const auto inputs = whole_or (config, "input_size", 1);
    const auto hidden = whole_or (config, "hidden_size", 0);
    const auto count = whole_or (config, "num_layers", 0);
    if (inputs != 1 || ! hidden || ! count)
        return false;
    if (*hidden < kMinHidden || *hidden > kMaxHidden || *count < 1 || *count > kMaxLayers)
        return false;
    if (hidden_size != nullptr)
        *hidden_size = *hidden;
    if (num_layers != nullptr)
        *num_layers = *count;
    return true;
}

std::unique_ptr<ModelConfig> create_lstm_fast_config (const json& config, double)
{
    if (! is_fast_lstm_shape (config, nullptr, nullptr))
        throw std::runtime_error ("lstm_fast: not a fast LSTM shape");
    return std::make_unique<LstmFastConfig> (parse_shape (config));
}

} // namespace nam::lstm::lstm_fast
