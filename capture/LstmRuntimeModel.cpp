#include "LstmRuntimeModel.h"

#include "AlignedFloats.h"
#include "LstmTanh.h"
#include "SimdSupport.h"
#include "nam/DSP.h"
#include "nam/JsonRead.h"
#include "nam/LSTM.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace nam::lstm::lstm_runtime
{

using nam::wavenet::AlignedFloats;
using namespace nam::lstm::lstm_tanh;

namespace
{

// The same warm-up as the generic model: half a second of silence at the capture's rate.
constexpr double kPrewarmSeconds = 0.5;
constexpr double kRateWhenUnstated = 48000.0;

// The gates' logistic function is 1 / (1 + e^-x) = 0.5 + 0.5 tanh (x / 2) through the tanh of
// LstmTanh.h, with the input, forget and output gates' weights and biases stored halved (exact in
// floating point), so the halving is off the chain each sample waits on.

// The cell update takes the five activations as fractions p / q and brings their five divisions
// down to two: with i = (qi + pi) / 2qi, f = (qf + pf) / 2qf, c = pc / qc (the logistic gates as
// 0.5 + 0.5 tanh) the new cell f cell + i c is
//     ((qf + pf) cell qi qc + (qi + pi) pc qf) / (2 qf qi qc),
// and the hidden value o tanh (cell) is (qo + po) p / (2 qo q), p / q the cell's tanh. A divider
// takes a new vector only every few cycles, so the four gate divisions of every cell vector had
// queued up behind each other on the chain each sample waits on. Each q lies between kB0 and 1
// on the clamped range, so the products neither underflow nor lose precision; the values differ
// from five divisions by rounding only.

/** Whether gate row r of a layer of h cells (input, forget, cell, output gate in that order) goes
    through the logistic function, and so is stored halved. */
constexpr bool is_logistic_gate (int r, int h) { return r / h != 2; }

// Accumulators of one pass over the columns, and the chains they are split into: enough
// independent multiply-adds in flight to cover the adder's latency, one register left for the
// column value (the weights come straight from memory; 16 registers at 256 bits, 32 at 512).
// Passes follow one another rather than overlap (each is a run of dependent multiply-adds as
// long as the column count), so the fewer the passes the better: twelve accumulators at 256
// bits ran 1 x 40 cells a sixth faster than eight. The chains of a pass are added at the end,
// so every sample takes the same sums in the same order whatever the block.
constexpr int kTile8 = 12, kTile16 = 16;
constexpr int chains8 (int t) { return t >= 8 ? 1 : t >= 4 ? 2 : 4; }
constexpr int chains16 (int t) { return t >= 12 ? 1 : t >= 6 ? 2 : 4; }

/** A stacked LSTM whose cell count and layer count are known only at load. Each layer's gate
    weights are stored column by column, every column one row of 4 x P floats (the input, forget,
    cell and output gates, P lanes each, P the cell count rounded up to whole 8-float vectors,
    the lanes from the cell count on zero), so a sample's gates are built as broadcast input
    values times weight rows with fused multiply-adds. The padding lanes stay zero: their gates
    see zero weights and zero bias, so their cell state decays from zero to zero and their hidden
    value is zero. Layers above the first run one sample behind the layer below, all in one
    pass over the layers per sample, so no step waits for the step below it in that pass. */
class LstmRuntimeModel final : public DSP
{
public:
    enum class Kernels
    {
        scalar,
        avx2,
        avx512
    };

    LstmRuntimeModel (const Shape& shape, const std::vector<float>& w, double expectedSampleRate)
        : DSP (1, 1, expectedSampleRate),
          hidden (shape.hiddenSize),
          lanes ((shape.hiddenSize + 7) / 8 * 8),
          row (4 * lanes),
          kernels (nam::wavenet::avx512_kernels_enabled() ? Kernels::avx512
                   : nam::wavenet::simd_kernels_enabled() ? Kernels::avx2
                                                          : Kernels::scalar)
    {
        size_t pos = 0;
        const int h = hidden;
        layers.resize ((size_t) shape.numLayers);
        for (size_t li = 0; li < layers.size(); ++li)
        {
            Layer& ly = layers[li];
            ly.inputs = li == 0 ? shape.inputSize : h;
            ly.weights.assign_zeros ((size_t) (ly.inputs + h) * (size_t) row);
            for (int r = 0; r < 4 * h; ++r)
            {
                const size_t at = (size_t) (r / h) * (size_t) lanes + (size_t) (r % h);
                const float scale = is_logistic_gate (r, h) ? 0.5f : 1.0f;
                for (int c = 0; c < ly.inputs + h; ++c)
                    ly.weights[(size_t) c * (size_t) row + at] = scale * w[pos++];
            }
            ly.bias.assign_zeros ((size_t) row);
            for (int r = 0; r < 4 * h; ++r)
                ly.bias[(size_t) (r / h) * (size_t) lanes + (size_t) (r % h)] = (is_logistic_gate (r, h) ? 0.5f : 1.0f) * w[pos++];
            ly.initial_hidden.assign_zeros ((size_t) lanes);
            for (int i = 0; i < h; ++i)
                ly.initial_hidden[(size_t) i] = w[pos++];
            ly.initial_cell.assign_zeros ((size_t) lanes);
            for (int i = 0; i < h; ++i)
                ly.initial_cell[(size_t) i] = w[pos++];
            ly.hidden.assign_zeros ((size_t) lanes);
            ly.cell.assign_zeros ((size_t) lanes);
            ly.gates.assign_zeros ((size_t) row);
        }
        head.assign_zeros ((size_t) lanes);
        for (int i = 0; i < h; ++i)
            head[(size_t) i] = w[pos++];
        head_bias = w[pos++];
        restart();

        const double rate = expectedSampleRate > 0.0 ? expectedSampleRate : kRateWhenUnstated;
        prewarm_samples = (int) std::lround (kPrewarmSeconds * rate);
    }

    std::unique_ptr<DSP> clone() const override { return std::make_unique<LstmRuntimeModel> (*this); }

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
        switch (kernels)
        {
            case Kernels::avx512:
                if constexpr (nam::wavenet::kHas512BitKernels)
                {
                    run_avx512 (input[0], output[0], numFrames);
                    break;
                }
                [[fallthrough]];
            case Kernels::avx2: run_avx2 (input[0], output[0], numFrames); break;
            case Kernels::scalar: run_scalar (input[0], output[0], numFrames); break;
        }
    }

private:
    struct Layer
    {
        int inputs = 1;
        AlignedFloats weights;  // (inputs + H) rows of 4P: column c's row at c x 4P
        AlignedFloats bias;     // 4P
        AlignedFloats initial_hidden, initial_cell;  // P
        AlignedFloats hidden, cell;                  // P: the running state
        AlignedFloats gates;                         // 4P: the sums of the sample being stepped
    };

    void restart() noexcept
    {
        for (auto& ly : layers)
        {
            std::copy (ly.initial_hidden.data(), ly.initial_hidden.data() + lanes, ly.hidden.data());
            std::copy (ly.initial_cell.data(), ly.initial_cell.data() + lanes, ly.cell.data());
        }
    }

    /** Runs the layers over a block: in pass k the layer l steps sample k - l, the top layer
        first, so each layer reads the hidden values of the layer below before that layer moves
        on to its next sample. The top layer's step gives that sample's output. Output may be
        the input buffer: sample k - l is written only after sample k is read. */
    template <class Step, class Head>
    inline void run_layers (const float* in, float* out, int n, Step&& step, Head&& head_of) noexcept
    {
        const int count = (int) layers.size();
        for (int k = 0; k < n + count - 1; ++k)
        {
            const int first = std::max (0, k - n + 1), last = std::min (k, count - 1);
            for (int l = last; l >= first; --l)
            {
                const float* below = l == 0 ? in + k : layers[(size_t) l - 1].hidden.data();
                step (layers[(size_t) l], below);
                if (l == count - 1)
                    out[k - l] = head_of (layers[(size_t) l].hidden.data());
            }
        }
    }

    //==========================================================================
    // Scalar kernels, for processors without vectors: one chain per lane, bias first, with
    // separate multiply and add.

    void run_scalar (const float* in, float* out, int n) noexcept
    {
        run_layers (
            in, out, n, [this] (Layer& ly, const float* x) { step_scalar (ly, x); },
            [this] (const float* top)
            {
                float y = 0.0f;
                for (int i = 0; i < hidden; ++i)
                    y = y + head[(size_t) i] * top[i];
                return y + head_bias;
            });
    }

    void step_scalar (Layer& ly, const float* x) noexcept
    {
        float* g = ly.gates.data();
        std::copy (ly.bias.data(), ly.bias.data() + row, g);
        const float* w = ly.weights.data();
        for (int j = 0; j < ly.inputs; ++j, w += row)
            for (int q = 0; q < row; ++q)
                g[q] = x[j] * w[q] + g[q];
        for (int j = 0; j < hidden; ++j, w += row)
            for (int q = 0; q < row; ++q)
                g[q] = ly.hidden[(size_t) j] * w[q] + g[q];
        for (int o = 0; o < hidden; ++o)
        {
            const float i = 0.5f + 0.5f * tanh_scalar (g[o]), f = 0.5f + 0.5f * tanh_scalar (g[lanes + o]),
                        c = tanh_scalar (g[2 * lanes + o]), u = 0.5f + 0.5f * tanh_scalar (g[3 * lanes + o]);
            const float cell = f * ly.cell[(size_t) o] + i * c;
            ly.cell[(size_t) o] = cell;
            ly.hidden[(size_t) o] = u * tanh_scalar (cell);
        }
    }

    //==========================================================================
    // 256-bit kernels.

    /** Gate vectors [q0, q0 + T) of a sample's sums: bias, then the input columns, then the
        hidden columns, column j going to chain j % S, the chains added at the end. */
    /** g[j % S] += values[j] x column j's row (T vectors from w), for j = 0 .. n-1; w moves past the columns. */
    template <int T, int S>
    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void add_columns8 (__m256 (&g)[S][T], const float*& w, const float* values,
                                                                                   int n, int stride) noexcept
    {
        int j = 0;
        for (; j + S <= n; j += S)
        {
#pragma GCC unroll 4
            for (int s = 0; s < S; ++s, w += stride)
            {
                const __m256 v = _mm256_broadcast_ss (values + j + s);
#pragma GCC unroll 16
                for (int q = 0; q < T; ++q)
                    g[s][q] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 8 * q), g[s][q]);
            }
        }
        for (int s = 0; j < n; ++j, ++s, w += stride)
        {
            const __m256 v = _mm256_broadcast_ss (values + j);
#pragma GCC unroll 16
            for (int q = 0; q < T; ++q)
                g[s][q] = _mm256_fmadd_ps (v, _mm256_load_ps (w + 8 * q), g[s][q]);
        }
    }

    template <int T, int S>
    __attribute__ ((target ("avx2,fma"), noinline)) static void sum_tile8 (Layer& ly, const float* x, int hiddenCount, int q0,
                                                                          int stride) noexcept
    {
        __m256 g[S][T];
        const float* bias = ly.bias.data() + 8 * q0;
#pragma GCC unroll 16
        for (int q = 0; q < T; ++q)
        {
            g[0][q] = _mm256_load_ps (bias + 8 * q);
#pragma GCC unroll 4
            for (int s = 1; s < S; ++s)
                g[s][q] = _mm256_setzero_ps();
        }
        const float* w = ly.weights.data() + 8 * q0;
        add_columns8<T, S> (g, w, x, ly.inputs, stride);
        add_columns8<T, S> (g, w, ly.hidden.data(), hiddenCount, stride);
        float* out = ly.gates.data() + 8 * q0;
#pragma GCC unroll 16
        for (int q = 0; q < T; ++q)
        {
            __m256 sum = g[0][q];
            if constexpr (S == 2)
                sum = _mm256_add_ps (g[0][q], g[1][q]);
            if constexpr (S == 4)
                sum = _mm256_add_ps (_mm256_add_ps (g[0][q], g[1][q]), _mm256_add_ps (g[2][q], g[3][q]));
            _mm256_store_ps (out + 8 * q, sum);
        }
    }

    template <int T>
    static void tile8 (Layer& ly, const float* x, int hiddenCount, int q0, int stride) noexcept
    {
        sum_tile8<T, chains8 (T)> (ly, x, hiddenCount, q0, stride);
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void activate8 (Layer& ly, int at, int lanes) noexcept
    {
        const float* g = ly.gates.data() + at;
        __m256 pi, qi, pf, qf, pc, qc, po, qo;
        tanh8_fraction (_mm256_load_ps (g), pi, qi);
        tanh8_fraction (_mm256_load_ps (g + lanes), pf, qf);
        tanh8_fraction (_mm256_load_ps (g + 2 * lanes), pc, qc);
        tanh8_fraction (_mm256_load_ps (g + 3 * lanes), po, qo);
        const __m256 qiqc = _mm256_mul_ps (qi, qc);
        const __m256 kept = _mm256_mul_ps (_mm256_add_ps (qf, pf), _mm256_load_ps (ly.cell.data() + at));
        const __m256 added = _mm256_mul_ps (_mm256_mul_ps (_mm256_add_ps (qi, pi), pc), qf);
        const __m256 cell = _mm256_div_ps (_mm256_fmadd_ps (kept, qiqc, added), _mm256_mul_ps (_mm256_add_ps (qf, qf), qiqc));
        _mm256_store_ps (ly.cell.data() + at, cell);
        __m256 p, q;
        tanh8_fraction (cell, p, q);
        _mm256_store_ps (ly.hidden.data() + at, _mm256_div_ps (_mm256_mul_ps (_mm256_add_ps (qo, po), p), _mm256_mul_ps (_mm256_add_ps (qo, qo), q)));
    }

    __attribute__ ((target ("avx2,fma"))) void step_avx2 (Layer& ly, const float* x) noexcept
    {
        const int vectors = row / 8;
        for (int q0 = 0; q0 < vectors; q0 += kTile8)
        {
            switch (std::min (kTile8, vectors - q0))
            {
                case 1: tile8<1> (ly, x, hidden, q0, row); break;
                case 2: tile8<2> (ly, x, hidden, q0, row); break;
                case 3: tile8<3> (ly, x, hidden, q0, row); break;
                case 4: tile8<4> (ly, x, hidden, q0, row); break;
                case 5: tile8<5> (ly, x, hidden, q0, row); break;
                case 6: tile8<6> (ly, x, hidden, q0, row); break;
                case 7: tile8<7> (ly, x, hidden, q0, row); break;
                case 8: tile8<8> (ly, x, hidden, q0, row); break;
                case 9: tile8<9> (ly, x, hidden, q0, row); break;
                case 10: tile8<10> (ly, x, hidden, q0, row); break;
                case 11: tile8<11> (ly, x, hidden, q0, row); break;
                default: tile8<12> (ly, x, hidden, q0, row); break;
            }
        }
        for (int at = 0; at < lanes; at += 8)
            activate8 (ly, at, lanes);
    }

    /** The head: the top layer's hidden values dotted with the head weights, plus the bias. */
    __attribute__ ((target ("avx2,fma"))) float head8 (const float* top) const noexcept
    {
        __m256 acc = _mm256_mul_ps (_mm256_load_ps (head.data()), _mm256_load_ps (top));
        for (int at = 8; at < lanes; at += 8)
            acc = _mm256_fmadd_ps (_mm256_load_ps (head.data() + at), _mm256_load_ps (top + at), acc);
        __m128 s = _mm_add_ps (_mm256_castps256_ps128 (acc), _mm256_extractf128_ps (acc, 1));
        s = _mm_add_ps (s, _mm_movehl_ps (s, s));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
        return _mm_cvtss_f32 (s) + head_bias;
    }

    __attribute__ ((target ("avx2,fma"))) void run_avx2 (const float* in, float* out, int n) noexcept
    {
        run_layers (
            in, out, n, [this] (Layer& ly, const float* x) { step_avx2 (ly, x); },
            [this] (const float* top) { return head8 (top); });
    }

    //==========================================================================
    // 512-bit kernels: the same structure on twice the lanes. The four gates' rows lie end to
    // end, 4P a multiple of 32, so the sums fill whole 512-bit vectors; the cells go 16 at a
    // time, the last 8 (when P is not a multiple of 16) on a 256-bit vector.

    /** g[j % S] += values[j] x column j's row (T vectors from w), for j = 0 .. n-1; w moves past the columns. */
    template <int T, int S>
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) static inline void add_columns16 (__m512 (&g)[S][T], const float*& w, const float* values,
                                                                                   int n, int stride) noexcept
    {
        int j = 0;
        for (; j + S <= n; j += S)
        {
#pragma GCC unroll 4
            for (int s = 0; s < S; ++s, w += stride)
            {
                const __m512 v = _mm512_set1_ps (values[j + s]);
#pragma GCC unroll 16
                for (int q = 0; q < T; ++q)
                    g[s][q] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * q), g[s][q]);
            }
        }
        for (int s = 0; j < n; ++j, ++s, w += stride)
        {
            const __m512 v = _mm512_set1_ps (values[j]);
#pragma GCC unroll 16
            for (int q = 0; q < T; ++q)
                g[s][q] = _mm512_fmadd_ps (v, _mm512_load_ps (w + 16 * q), g[s][q]);
        }
    }

    template <int T, int S>
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"), noinline)) static void sum_tile16 (Layer& ly, const float* x,
                                                                                            int hiddenCount, int q0, int stride) noexcept
    {
        __m512 g[S][T];
        const float* bias = ly.bias.data() + 16 * q0;
#pragma GCC unroll 16
        for (int q = 0; q < T; ++q)
        {
            g[0][q] = _mm512_load_ps (bias + 16 * q);
#pragma GCC unroll 4
            for (int s = 1; s < S; ++s)
                g[s][q] = _mm512_setzero_ps();
        }
        const float* w = ly.weights.data() + 16 * q0;
        add_columns16<T, S> (g, w, x, ly.inputs, stride);
        add_columns16<T, S> (g, w, ly.hidden.data(), hiddenCount, stride);
        float* out = ly.gates.data() + 16 * q0;
#pragma GCC unroll 16
        for (int q = 0; q < T; ++q)
        {
            __m512 sum = g[0][q];
            if constexpr (S == 2)
                sum = _mm512_add_ps (g[0][q], g[1][q]);
            if constexpr (S == 4)
                sum = _mm512_add_ps (_mm512_add_ps (g[0][q], g[1][q]), _mm512_add_ps (g[2][q], g[3][q]));
            _mm512_store_ps (out + 16 * q, sum);
        }
    }

    template <int T>
    static void tile16 (Layer& ly, const float* x, int hiddenCount, int q0, int stride) noexcept
    {
        sum_tile16<T, chains16 (T)> (ly, x, hiddenCount, q0, stride);
    }

    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) static inline void activate16 (Layer& ly, int at, int lanes) noexcept
    {
        const float* g = ly.gates.data() + at;
        __m512 pi, qi, pf, qf, pc, qc, po, qo;
        tanh16_fraction (_mm512_loadu_ps (g), pi, qi);
        tanh16_fraction (_mm512_loadu_ps (g + lanes), pf, qf);
        tanh16_fraction (_mm512_loadu_ps (g + 2 * lanes), pc, qc);
        tanh16_fraction (_mm512_loadu_ps (g + 3 * lanes), po, qo);
        const __m512 qiqc = _mm512_mul_ps (qi, qc);
        const __m512 kept = _mm512_mul_ps (_mm512_add_ps (qf, pf), _mm512_loadu_ps (ly.cell.data() + at));
        const __m512 added = _mm512_mul_ps (_mm512_mul_ps (_mm512_add_ps (qi, pi), pc), qf);
        const __m512 cell = _mm512_div_ps (_mm512_fmadd_ps (kept, qiqc, added), _mm512_mul_ps (_mm512_add_ps (qf, qf), qiqc));
        _mm512_storeu_ps (ly.cell.data() + at, cell);
        __m512 p, q;
        tanh16_fraction (cell, p, q);
        _mm512_storeu_ps (ly.hidden.data() + at, _mm512_div_ps (_mm512_mul_ps (_mm512_add_ps (qo, po), p), _mm512_mul_ps (_mm512_add_ps (qo, qo), q)));
    }

    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void step_avx512 (Layer& ly, const float* x) noexcept
    {
        const int vectors = row / 16;
        for (int q0 = 0; q0 < vectors; q0 += kTile16)
        {
            switch (std::min (kTile16, vectors - q0))
            {
                case 1: tile16<1> (ly, x, hidden, q0, row); break;
                case 2: tile16<2> (ly, x, hidden, q0, row); break;
                case 3: tile16<3> (ly, x, hidden, q0, row); break;
                case 4: tile16<4> (ly, x, hidden, q0, row); break;
                case 5: tile16<5> (ly, x, hidden, q0, row); break;
                case 6: tile16<6> (ly, x, hidden, q0, row); break;
                case 7: tile16<7> (ly, x, hidden, q0, row); break;
                case 8: tile16<8> (ly, x, hidden, q0, row); break;
                case 9: tile16<9> (ly, x, hidden, q0, row); break;
                case 10: tile16<10> (ly, x, hidden, q0, row); break;
                case 11: tile16<11> (ly, x, hidden, q0, row); break;
                case 12: tile16<12> (ly, x, hidden, q0, row); break;
                case 13: tile16<13> (ly, x, hidden, q0, row); break;
                case 14: tile16<14> (ly, x, hidden, q0, row); break;
                case 15: tile16<15> (ly, x, hidden, q0, row); break;
                default: tile16<16> (ly, x, hidden, q0, row); break;
            }
        }
        int at = 0;
        for (; at + 16 <= lanes; at += 16)
            activate16 (ly, at, lanes);
        if (at < lanes)
            activate8 (ly, at, lanes);
    }

    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void run_avx512 (const float* in, float* out, int n) noexcept
    {
        run_layers (
            in, out, n, [this] (Layer& ly, const float* x) { step_avx512 (ly, x); },
            [this] (const float* top) { return head8 (top); });
    }

    int hidden = 0;
    int lanes = 0;  // P
    int row = 0;    // 4P
    Kernels kernels = Kernels::scalar;
    std::vector<Layer> layers;
    AlignedFloats head;  // P
    float head_bias = 0.0f;
    int prewarm_samples = 0;
};

class LstmRuntimeConfig : public ModelConfig
{
public:
    explicit LstmRuntimeConfig (const Shape& s) : shape (s) {}

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override
    {
        // The count is checked before anything is sized: the padded rows hold at most twice the
        // weights of a layer of 8 cells or more, and a few hundred floats for fewer cells.
        const std::uint64_t expected = shape.weightCount();
        if ((std::uint64_t) weights.size() != expected)
            json_read::fail ("LSTM", "the configuration needs " + std::to_string (expected) + " weights but the file holds "
                                         + std::to_string (weights.size()));
        return std::make_unique<LstmRuntimeModel> (shape, weights, sampleRate);
    }

private:
    Shape shape;
};

} // namespace

std::unique_ptr<ModelConfig> create_lstm_runtime_config (const nlohmann::json& config, double)
{
    return std::make_unique<LstmRuntimeConfig> (parse_shape (config));
}

} // namespace nam::lstm::lstm_runtime
