#pragma once

// Fixed-size kernels of the two-array Tanh WaveNets (the "XL" shapes): every channel count,
// layer count and kernel size is a compile-time constant, weights are stored with the output
// channel fastest, and each frame's arithmetic is a fixed sequence of multiply-adds, so the
// output of a frame never depends on how the stream was cut into blocks.

#include "AlignedFloats.h"
#include "SimdSupport.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nam::wavenet::xl_fast::kernel
{

/** A per-frame vector's storage width: the channel count rounded up to whole 8-float vectors. */
constexpr int lanes (int channels) { return (channels + 7) / 8 * 8; }

/** Frames per register tile: each loaded weight row is applied to this many frames at once,
    as many as the accumulators (vectors per frame x frames) fit into 16 ymm registers. */
constexpr int tile_frames (int paddedChannels) { return paddedChannels >= 24 ? 4 : (paddedChannels >= 16 ? 6 : 8); }

// Single-precision rational approximation of tanh: clamp to +-7.9, then x P(x^2) / Q(x^2) with P
// of degree 3, Q of degree 4 and Q(0) = 1, fitted for the least largest error over [0, 7.9]. In
// float arithmetic it stays within 4.3e-7 of tanh everywhere (the kit's degree-13-over-6 form,
// which the generic model runs, within 2.6e-7), is odd, gives exactly 0 at 0 and never passes 1.
// Seven multiply-adds, two multiplies and a divide, where the kit's form needs nine
// multiply-adds and a compare and blend for small inputs besides.
namespace tanh_constants
{
constexpr float kClamp = 7.9f;
constexpr float kP0 = 9.999994040e-01f, kP1 = 1.292269975e-01f, kP2 = 2.948525827e-03f, kP3 = 1.141481698e-05f;
constexpr float kQ1 = 4.625582099e-01f, kQ2 = 2.380357124e-02f, kQ3 = 2.383973333e-04f, kQ4 = 2.457281880e-07f;
} // namespace tanh_constants

/** Scalar form; a NaN stays NaN. Compiled for the baseline instruction set, so no multiply
    and add is ever fused behind our back. */
inline float tanh_approx (float z) noexcept
{
    using namespace tanh_constants;
    float v = z;
    if (v > kClamp)
        v = kClamp;
    if (v < -kClamp)
        v = -kClamp;
    const float s = v * v;
    float p = s * kP3 + kP2;
    p = s * p + kP1;
    p = s * p + kP0;
    p = v * p;
    float q = s * kQ4 + kQ3;
    q = s * q + kQ2;
    q = s * q + kQ1;
    q = s * q + 1.0f;
    return p / q;
}

/** Eight lanes at once, with fused multiply-adds; a NaN lane stays NaN. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 tanh_approx (__m256 z) noexcept
{
    using namespace tanh_constants;
    // The input goes second: min/max return their second operand when either is NaN.
    __m256 v = _mm256_min_ps (_mm256_set1_ps (kClamp), z);
    v = _mm256_max_ps (_mm256_set1_ps (-kClamp), v);
    const __m256 s = _mm256_mul_ps (v, v);
    __m256 p = _mm256_fmadd_ps (s, _mm256_set1_ps (kP3), _mm256_set1_ps (kP2));
    p = _mm256_fmadd_ps (s, p, _mm256_set1_ps (kP1));
    p = _mm256_fmadd_ps (s, p, _mm256_set1_ps (kP0));
    p = _mm256_mul_ps (v, p);
    __m256 q = _mm256_fmadd_ps (s, _mm256_set1_ps (kQ4), _mm256_set1_ps (kQ3));
    q = _mm256_fmadd_ps (s, q, _mm256_set1_ps (kQ2));
    q = _mm256_fmadd_ps (s, q, _mm256_set1_ps (kQ1));
    q = _mm256_fmadd_ps (s, q, _mm256_set1_ps (1.0f));
    return _mm256_div_ps (p, q);
}

// GCC 12's 512-bit intrinsics start from undefined vectors that they then fully overwrite; its
// maybe-uninitialized warning about them is noise.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** Sixteen lanes at once: lane by lane the same operations as the eight-lane form. */
__attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) inline __m512 tanh_approx (__m512 z) noexcept
{
    using namespace tanh_constants;
    __m512 v = _mm512_min_ps (_mm512_set1_ps (kClamp), z);
    v = _mm512_max_ps (_mm512_set1_ps (-kClamp), v);
    const __m512 s = _mm512_mul_ps (v, v);
    __m512 p = _mm512_fmadd_ps (s, _mm512_set1_ps (kP3), _mm512_set1_ps (kP2));
    p = _mm512_fmadd_ps (s, p, _mm512_set1_ps (kP1));
    p = _mm512_fmadd_ps (s, p, _mm512_set1_ps (kP0));
    p = _mm512_mul_ps (v, p);
    __m512 q = _mm512_fmadd_ps (s, _mm512_set1_ps (kQ4), _mm512_set1_ps (kQ3));
    q = _mm512_fmadd_ps (s, q, _mm512_set1_ps (kQ2));
    q = _mm512_fmadd_ps (s, q, _mm512_set1_ps (kQ1));
    q = _mm512_fmadd_ps (s, q, _mm512_set1_ps (1.0f));
    return _mm512_div_ps (p, q);
}

/** One layer array of the two-array Tanh WaveNets: kernel size 3, Tanh, 1x1 residual with
    bias, head rechannel (one dot product per head output). Bottleneck equals Channels.
    Each capture gives its layer count at load(): the fixed shapes' counts too, so that every
    count shares one copy of the kernels.
    A gated array's convolution has twice the rows: the Tanh of the first half times the
    logistic function of the second, 0.5 + 0.5 tanh (x / 2), whose rows are stored halved
    (exact in floating point) so the sums arrive as x / 2. */
template <int Channels, int InputSize, int Bottleneck, int HeadSize, bool Gated = false>
class Array
{
public:
    static_assert (Bottleneck == Channels, "these arrays have no bottleneck");

    static constexpr int C = Channels, I = InputSize, H = HeadSize;
    static constexpr int P = lanes (C), PH = lanes (H), V = P / 8;
    static constexpr int R = Gated ? 2 * P : P, RV = R / 8;  // convolution lanes: the gate's from P on
    static constexpr int K = tile_frames (R);

    struct Layer
    {
        int dilation = 1;
        AlignedFloats conv_weights;     // 3 x C x R, index (k x C + i) x R + o; tap 0 the oldest
        AlignedFloats conv_bias;        // R
        AlignedFloats mixin;            // R
        AlignedFloats conv1x1_weights;  // C x P, index i x P + o
        AlignedFloats conv1x1_bias;     // P
        AlignedFloats history;          // R x P: the layer's input frames, R a power of two
        int mask = 0;
        int write_pos = 0;
        // The frames-in-lanes path keeps the input frames as C rows of lane_capacity frames,
        // oldest first, moved back to the start when full.
        AlignedFloats lane_history;
        int lane_capacity = 0;
        int lane_pos = 0;
    };

    AlignedFloats rechannel;            // I x P
    std::vector<Layer> layers;          // as many as load() was given
    AlignedFloats head_weights;         // H x P, index h x P + c (lanes from C on zero)
    AlignedFloats head_bias;            // H
    bool emit_last_output = true;
    bool vector_path = simd_kernels_enabled();
    bool wide_path = ! Gated && (P == 16 || P == 24) && avx512_kernels_enabled();  // rows of 16 or 24 lanes on 512-bit vectors

    /** An ungated 8-channel array with one head output (the second array of the 16/8 captures)
        fills only half a 512-bit vector with a frame's row; on 512-bit vectors it runs with the
        frames in the lanes instead: one vector holds one channel of 16 consecutive frames. */
    static constexpr bool kLanesShape = ! Gated && C == 8 && H == 1;
    bool lanes_path = kLanesShape && avx512_kernels_enabled();
    AlignedFloats lane_rows;  // a block's first-layer input rows (rows of P), before they go into lanes
    AlignedFloats lane_acc;   // the head sum with the frames in lanes: C rows of lane_acc_stride
    int lane_acc_stride = 0;

    /** Reads this array's values from the weight list (the file's order), advancing cursor.
        The caller has checked that enough values remain and that dilations holds layerCount
        entries. */
    void load (const float*& cursor, const int* dilations, bool headBiasOn, int layerCount)
    {
        layers.clear();
        layers.resize ((size_t) layerCount);
        rechannel.assign_zeros ((size_t) I * P);
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < I; ++i)
                rechannel[(size_t) i * P + o] = *cursor++;

        for (size_t l = 0; l < layers.size(); ++l)
        {
            Layer& ly = layers[l];
            ly.dilation = dilations[l];
            ly.conv_weights.assign_zeros ((size_t) 3 * C * R);
            ly.conv_bias.assign_zeros (R);
            ly.mixin.assign_zeros (R);
            ly.conv1x1_weights.assign_zeros ((size_t) C * P);
            ly.conv1x1_bias.assign_zeros (P);
            const int rows = Gated ? 2 * C : C;
            auto lane = [] (int o) { return o < C ? o : P + o - C; };
            auto scale = [] (int o) { return o < C ? 1.0f : 0.5f; };
            for (int o = 0; o < rows; ++o)
                for (int i = 0; i < C; ++i)
                    for (int k = 0; k < 3; ++k)
                        ly.conv_weights[((size_t) k * C + i) * R + lane (o)] = scale (o) * *cursor++;
            for (int o = 0; o < rows; ++o)
                ly.conv_bias[lane (o)] = scale (o) * *cursor++;
            for (int o = 0; o < rows; ++o)
                ly.mixin[lane (o)] = scale (o) * *cursor++;
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    ly.conv1x1_weights[(size_t) i * P + o] = *cursor++;
            for (int o = 0; o < C; ++o)
                ly.conv1x1_bias[o] = *cursor++;
        }

        head_weights.assign_zeros ((size_t) H * P);
        for (int h = 0; h < H; ++h)
            for (int c = 0; c < C; ++c)
                head_weights[(size_t) h * P + c] = *cursor++;
        head_bias.assign_zeros (H);
        if (headBiasOn)
            for (int h = 0; h < H; ++h)
                head_bias[h] = *cursor++;
    }

    /** Sizes and zeroes every layer's history for blocks of up to maxBlock frames. */
    void prepare (int maxBlock)
    {
        for (Layer& ly : layers)
        {
            // Strictly more than a block plus the two-dilation reach, so a block's writes never
            // land on the older frames the same block still reads.
            const std::int64_t reach = (std::int64_t) maxBlock + 2 * (std::int64_t) ly.dilation;
            std::int64_t rows = 1;
            while (rows <= reach)
                rows *= 2;
            // The same size again (every reset of a device's block) clears in place: no fresh
            // pages to fault in for the megabytes of the long dilations.
            if (ly.history.size() == (size_t) rows * P)
                std::fill_n (ly.history.data(), ly.history.size(), 0.0f);
            else
                ly.history.assign_zeros ((size_t) rows * P);
            ly.mask = (int) (rows - 1);
            ly.write_pos = 0;
            if constexpr (kLanesShape)
            {
                // The two-dilation reach plus room for several blocks before the rows move back;
                // 32 frames more for the loads of a last, partly filled tile.
                const int reach = 2 * ly.dilation;
                ly.lane_capacity = reach + 4 * maxBlock + 32;
                if (ly.lane_history.size() == (size_t) C * ly.lane_capacity + 32)
                    std::fill_n (ly.lane_history.data(), ly.lane_history.size(), 0.0f);
                else
                    ly.lane_history.assign_zeros ((size_t) C * ly.lane_capacity + 32);
                ly.lane_pos = reach;
            }
        }
        if constexpr (kLanesShape)
        {
            lane_rows.assign_zeros ((size_t) maxBlock * P + 32);
            lane_acc_stride = (maxBlock + 31) / 32 * 32 + 32;
            lane_acc.assign_zeros ((size_t) C * lane_acc_stride);
        }
    }

    /** Appends each layer's newest history frame (P floats a layer) to frames. After silence
        longer than the array's reach, every frame a layer still reads holds this one. */
    void copy_newest_frames (std::vector<float>& frames) const
    {
        for (const Layer& ly : layers)
        {
            if (uses_lanes())
            {
                for (int c = 0; c < P; ++c)
                    frames.push_back (c < C ? ly.lane_history[(size_t) c * ly.lane_capacity + (size_t) ly.lane_pos - 1] : 0.0f);
                continue;
            }
            const float* row = ly.history.data() + (size_t) ((ly.write_pos - 1) & ly.mask) * P;
            frames.insert (frames.end(), row, row + P);
        }
    }

    /** Sets every history row of each layer to that layer's frame, read from frames (as
        copy_newest_frames() wrote them) and advancing it: the state a long silence leaves. */
    void fill_frames (const float*& frames) noexcept
    {
        for (Layer& ly : layers)
        {
            for (int r = 0; r <= ly.mask; ++r)
                std::copy_n (frames, P, ly.history.data() + (size_t) r * P);
            if (kLanesShape && ly.lane_capacity > 0)
            {
                for (int c = 0; c < C; ++c)
                    std::fill_n (ly.lane_history.data() + (size_t) c * ly.lane_capacity, ly.lane_capacity, frames[c]);
                ly.lane_pos = 2 * ly.dilation;
            }
            frames += P;
        }
    }

    /** Runs one block: frame t's input is the I values at input + t x inputStride, its
        condition condition[t]; adds every activation to headAcc (rows of P), writes the last
        layer's output to out (rows of P) when emit_last_output, and the head to headOut
        (rows of PH). numFrames must not exceed the last prepare()'s block. */
    void process (const float* input, int inputStride, const float* condition, float* headAcc, float* out,
                  float* headOut, int numFrames) noexcept
    {
        if constexpr (kLanesShape && kHas512BitKernels)
        {
            if (uses_lanes())
            {
                process_lanes (input, inputStride, condition, headAcc, headOut, numFrames);
                return;
            }
        }
        if (vector_path)
            process_avx (input, inputStride, condition, headAcc, out, headOut, numFrames);
        else
            process_scalar (input, inputStride, condition, headAcc, out, headOut, numFrames);
    }

private:
    /** Rows one frame reads and writes in a layer. */
    struct FrameRows
    {
        const float* tap[3];  // the layer's input 2d back, d back, and now
        float* acc;           // head accumulator row
        float* dest;          // where the residual output goes; null when it is not needed
        float condition;
    };

    /** A tile's frames as a list of their rows, wherever the rings put them. */
    struct RowList
    {
        const FrameRows* r;
        const float* tap (int f, int k) const noexcept { return r[f].tap[k]; }
        float* acc (int f) const noexcept { return r[f].acc; }
        float* dest (int f) const noexcept { return r[f].dest; }
        bool has_dest() const noexcept { return r[0].dest != nullptr; }
        float condition (int f) const noexcept { return r[f].condition; }
    };

    /** A tile whose rows of each kind follow one another, P floats apart (no ring wraps inside
        it): the kernel reaches every frame's rows at fixed offsets from one base per kind,
        rather than loading a pointer per frame and tap. */
    struct RowRun
    {
        const float* taps[3];
        float* accs;
        float* dests;  // null when the residual output is not needed
        const float* conditions;
        const float* tap (int f, int k) const noexcept { return taps[k] + (size_t) f * P; }
        float* acc (int f) const noexcept { return accs + (size_t) f * P; }
        float* dest (int f) const noexcept { return dests + (size_t) f * P; }
        bool has_dest() const noexcept { return dests != nullptr; }
        float condition (int f) const noexcept { return conditions[f]; }
    };

    /** The rows of frames t .. t + F - 1 of layer l as one run, when no ring wraps inside them;
        false otherwise. */
    template <int F>
    bool run_for (int l, int t, const float* condition, float* headAcc, float* out, RowRun& run) noexcept
    {
        Layer& ly = layers[l];
        const float* h = ly.history.data();
        const int d = ly.dilation;
        const int cur = (ly.write_pos + t) & ly.mask;
        const int back[3] = { 2 * d, d, 0 };
        for (int k = 0; k < 3; ++k)
        {
            const int row = (cur - back[k]) & ly.mask;
            if (row + F - 1 > ly.mask)
                return false;
            run.taps[k] = h + (size_t) row * P;
        }
        run.accs = headAcc + (size_t) t * P;
        run.conditions = condition + t;
        if (l + 1 < (int) layers.size())
        {
            Layer& next = layers[l + 1];
            const int row = (next.write_pos + t) & next.mask;
            if (row + F - 1 > next.mask)
                return false;
            run.dests = next.history.data() + (size_t) row * P;
        }
        else
        {
            run.dests = emit_last_output ? out + (size_t) t * P : nullptr;
        }
        return true;
    }

    FrameRows rows_for (int l, int t, const float* condition, float* headAcc, float* out) noexcept
    {
        Layer& ly = layers[l];
        const float* h = ly.history.data();
        const int d = ly.dilation;
        const int cur = (ly.write_pos + t) & ly.mask;
        FrameRows r;
        r.tap[0] = h + (size_t) ((cur - 2 * d) & ly.mask) * P;
        r.tap[1] = h + (size_t) ((cur - d) & ly.mask) * P;
        r.tap[2] = h + (size_t) cur * P;
        r.acc = headAcc + (size_t) t * P;
        r.condition = condition[t];
        if (l + 1 < (int) layers.size())
        {
            Layer& next = layers[l + 1];
            r.dest = next.history.data() + (size_t) ((next.write_pos + t) & next.mask) * P;
        }
        else
        {
            r.dest = emit_last_output ? out + (size_t) t * P : nullptr;
        }
        return r;
    }

    //==========================================================================
    // Scalar kernels: the same sequence of operations per lane, with separate multiply and add.

    void process_scalar (const float* input, int inputStride, const float* condition, float* headAcc, float* out,
                         float* headOut, int n) noexcept
    {
        Layer& first = layers[0];
        for (int t = 0; t < n; ++t)
        {
            float* row = first.history.data() + (size_t) ((first.write_pos + t) & first.mask) * P;
            const float* in = input + (size_t) t * inputStride;
            for (int o = 0; o < P; ++o)
                row[o] = in[0] * rechannel[o];
            for (int i = 1; i < I; ++i)
                for (int o = 0; o < P; ++o)
                    row[o] = row[o] + in[i] * rechannel[(size_t) i * P + o];
        }

        for (int l = 0; l < (int) layers.size(); ++l)
        {
            const Layer& ly = layers[l];
            for (int t = 0; t < n; ++t)
            {
                const FrameRows r = rows_for (l, t, condition, headAcc, out);
                float z[R], a[P];
                for (int o = 0; o < R; ++o)
                    z[o] = ly.mixin[o] * r.condition + ly.conv_bias[o];
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < C; ++i)
                    {
                        const float x = r.tap[k][i];
                        const float* w = ly.conv_weights.data() + ((size_t) k * C + i) * R;
                        for (int o = 0; o < R; ++o)
                            z[o] = x * w[o] + z[o];
                    }
                for (int o = 0; o < P; ++o)
                {
                    a[o] = tanh_approx (z[o]);
                    if (Gated)
                        a[o] = a[o] * (0.5f + 0.5f * tanh_approx (z[P + o]));
                    r.acc[o] = r.acc[o] + a[o];
                }
                if (r.dest != nullptr)
                {
                    float res[P];
                    for (int o = 0; o < P; ++o)
                        res[o] = r.tap[2][o] + ly.conv1x1_bias[o];
                    for (int i = 0; i < C; ++i)
                    {
                        const float* u = ly.conv1x1_weights.data() + (size_t) i * P;
                        for (int o = 0; o < P; ++o)
                            res[o] = a[i] * u[o] + res[o];
                    }
                    for (int o = 0; o < P; ++o)
                        r.dest[o] = res[o];
                }
            }
        }
        for (Layer& ly : layers)
            ly.write_pos = (ly.write_pos + n) & ly.mask;

        for (int t = 0; t < n; ++t)
        {
            const float* x = headAcc + (size_t) t * P;
            float* y = headOut + (size_t) t * PH;
            for (int h = 0; h < H; ++h)
            {
                const float* w = head_weights.data() + (size_t) h * P;
                float s = w[0] * x[0];
                for (int c = 1; c < C; ++c)
                    s = s + w[c] * x[c];
                y[h] = head_bias[h] + s;
            }
            for (int h = H; h < PH; ++h)
                y[h] = 0.0f;
        }
    }

    //==========================================================================
    // Vector kernels: 8 output channels per register, frames in tiles of K.

    __attribute__ ((target ("avx2,fma"))) static float horizontal_sum (__m256 v) noexcept
    {
        __m128 s = _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        s = _mm_add_ps (s, _mm_movehl_ps (s, s));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
        return _mm_cvtss_f32 (s);
    }

    /** F frames of one layer. A tile and a single frame run the same operations in the same
        order for each frame; only how many frames share a loaded weight row differs. */
    template <int F, typename Rows>
    __attribute__ ((target ("avx2,fma"))) static void frames_avx (const Layer& ly, const Rows& r) noexcept
    {
        __m256 z[F][RV];
#pragma GCC unroll 8
        for (int f = 0; f < F; ++f)
        {
            const __m256 cond = _mm256_set1_ps (r.condition (f));
#pragma GCC unroll 8
            for (int v = 0; v < RV; ++v)
                z[f][v] = _mm256_fmadd_ps (_mm256_load_ps (ly.mixin.data() + 8 * v), cond,
                                           _mm256_load_ps (ly.conv_bias.data() + 8 * v));
        }

        for (int k = 0; k < 3; ++k)
        {
            const float* w = ly.conv_weights.data() + (size_t) k * C * R;
            for (int i = 0; i < C; ++i, w += R)
            {
                __m256 wv[RV];
#pragma GCC unroll 8
                for (int v = 0; v < RV; ++v)
                    wv[v] = _mm256_load_ps (w + 8 * v);
#pragma GCC unroll 8
                for (int f = 0; f < F; ++f)
                {
                    const __m256 x = _mm256_broadcast_ss (r.tap (f, k) + i);
#pragma GCC unroll 8
                    for (int v = 0; v < RV; ++v)
                        z[f][v] = _mm256_fmadd_ps (x, wv[v], z[f][v]);
                }
            }
        }

        alignas (32) float a[F][P];
        if constexpr (Gated)
        {
            const __m256 half = _mm256_set1_ps (0.5f);
#pragma GCC unroll 8
            for (int f = 0; f < F; ++f)
            {
#pragma GCC unroll 4
                for (int v = 0; v < V; ++v)
                {
                    const __m256 act = _mm256_mul_ps (tanh_approx (z[f][v]), _mm256_fmadd_ps (half, tanh_approx (z[f][V + v]), half));
                    _mm256_store_ps (a[f] + 8 * v, act);
                    _mm256_store_ps (r.acc (f) + 8 * v, _mm256_add_ps (_mm256_load_ps (r.acc (f) + 8 * v), act));
                }
            }
        }
        else if constexpr (V == 1 && C <= 4 && F % 2 == 0)
        {
            // Arrays of up to 4 channels use half a vector per frame: two frames share one tanh
            // (it works lane by lane, so each value is the same as in a frame of its own). The
            // unused lanes of the activation are zero, which is what tanh gives them.
#pragma GCC unroll 4
            for (int f = 0; f < F; f += 2)
            {
                const __m256 both = tanh_approx (_mm256_permute2f128_ps (z[f][0], z[f + 1][0], 0x20));
                const __m256 act[2] = { _mm256_permute2f128_ps (both, both, 0x80), _mm256_permute2f128_ps (both, both, 0x81) };
                for (int g = 0; g < 2; ++g)
                {
                    _mm256_store_ps (a[f + g], act[g]);
                    _mm256_store_ps (r.acc (f + g), _mm256_add_ps (_mm256_load_ps (r.acc (f + g)), act[g]));
                }
            }
        }
        else
        {
#pragma GCC unroll 8
            for (int f = 0; f < F; ++f)
            {
#pragma GCC unroll 4
                for (int v = 0; v < V; ++v)
                {
                    const __m256 act = tanh_approx (z[f][v]);
                    _mm256_store_ps (a[f] + 8 * v, act);
                    _mm256_store_ps (r.acc (f) + 8 * v, _mm256_add_ps (_mm256_load_ps (r.acc (f) + 8 * v), act));
                }
            }
        }

        if (! r.has_dest())
            return;

        __m256 res[F][V];
#pragma GCC unroll 8
        for (int f = 0; f < F; ++f)
        {
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                res[f][v] = _mm256_add_ps (_mm256_load_ps (r.tap (f, 2) + 8 * v), _mm256_load_ps (ly.conv1x1_bias.data() + 8 * v));
        }
        const float* u = ly.conv1x1_weights.data();
        for (int i = 0; i < C; ++i, u += P)
        {
            __m256 uv[V];
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                uv[v] = _mm256_load_ps (u + 8 * v);
#pragma GCC unroll 8
            for (int f = 0; f < F; ++f)
            {
                const __m256 x = _mm256_broadcast_ss (a[f] + i);
#pragma GCC unroll 4
                for (int v = 0; v < V; ++v)
                    res[f][v] = _mm256_fmadd_ps (x, uv[v], res[f][v]);
            }
        }
#pragma GCC unroll 8
        for (int f = 0; f < F; ++f)
        {
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                _mm256_store_ps (r.dest (f) + 8 * v, res[f][v]);
        }
    }

    /** The same frames on 512-bit vectors, for rows of 16 lanes (one vector each) or 24 (one
        512-bit vector and one 256-bit vector). Per lane the operations and their order are
        those of frames_avx, so the results are identical. Rows of 24 lanes are only 32-byte
        aligned, so every access here is an unaligned one. */
    template <int F>
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) static void frames_avx512 (const Layer& ly, const FrameRows* r) noexcept
    {
        static_assert (P == 16 || P == 24, "rows of one 512-bit vector, or one 512-bit and one 256-bit");
        constexpr bool Tail = P == 24;  // lanes 16 to 23 in a 256-bit vector
        __m512 z[F];
        __m256 zt[F];
        {
            const __m512 mixin = _mm512_loadu_ps (ly.mixin.data()), bias = _mm512_loadu_ps (ly.conv_bias.data());
#pragma GCC unroll 16
            for (int f = 0; f < F; ++f)
                z[f] = _mm512_fmadd_ps (mixin, _mm512_set1_ps (r[f].condition), bias);
            if constexpr (Tail)
            {
                const __m256 mixinT = _mm256_load_ps (ly.mixin.data() + 16), biasT = _mm256_load_ps (ly.conv_bias.data() + 16);
#pragma GCC unroll 16
                for (int f = 0; f < F; ++f)
                    zt[f] = _mm256_fmadd_ps (mixinT, _mm256_set1_ps (r[f].condition), biasT);
            }
        }

        for (int k = 0; k < 3; ++k)
        {
            const float* w = ly.conv_weights.data() + (size_t) k * C * P;
            for (int i = 0; i < C; ++i, w += P)
            {
                const __m512 wv = _mm512_loadu_ps (w);
#pragma GCC unroll 16
                for (int f = 0; f < F; ++f)
                {
                    const __m512 x = _mm512_set1_ps (r[f].tap[k][i]);
                    z[f] = _mm512_fmadd_ps (x, wv, z[f]);
                    if constexpr (Tail)
                        zt[f] = _mm256_fmadd_ps (_mm512_castps512_ps256 (x), _mm256_load_ps (w + 16), zt[f]);
                }
            }
        }

        alignas (64) float a[F][P];
#pragma GCC unroll 16
        for (int f = 0; f < F; ++f)
        {
            const __m512 act = tanh_approx (z[f]);
            _mm512_storeu_ps (a[f], act);
            _mm512_storeu_ps (r[f].acc, _mm512_add_ps (_mm512_loadu_ps (r[f].acc), act));
            if constexpr (Tail)
            {
                const __m256 actT = tanh_approx (zt[f]);
                _mm256_store_ps (a[f] + 16, actT);
                _mm256_store_ps (r[f].acc + 16, _mm256_add_ps (_mm256_load_ps (r[f].acc + 16), actT));
            }
        }

        if (r[0].dest == nullptr)
            return;

        __m512 res[F];
        __m256 rest[F];
        {
            const __m512 resBias = _mm512_loadu_ps (ly.conv1x1_bias.data());
#pragma GCC unroll 16
            for (int f = 0; f < F; ++f)
                res[f] = _mm512_add_ps (_mm512_loadu_ps (r[f].tap[2]), resBias);
            if constexpr (Tail)
            {
                const __m256 resBiasT = _mm256_load_ps (ly.conv1x1_bias.data() + 16);
#pragma GCC unroll 16
                for (int f = 0; f < F; ++f)
                    rest[f] = _mm256_add_ps (_mm256_load_ps (r[f].tap[2] + 16), resBiasT);
            }
        }
        const float* u = ly.conv1x1_weights.data();
        for (int i = 0; i < C; ++i, u += P)
        {
            const __m512 uv = _mm512_loadu_ps (u);
#pragma GCC unroll 16
            for (int f = 0; f < F; ++f)
            {
                const __m512 x = _mm512_set1_ps (a[f][i]);
                res[f] = _mm512_fmadd_ps (x, uv, res[f]);
                if constexpr (Tail)
                    rest[f] = _mm256_fmadd_ps (_mm512_castps512_ps256 (x), _mm256_load_ps (u + 16), rest[f]);
            }
        }
#pragma GCC unroll 16
        for (int f = 0; f < F; ++f)
        {
            _mm512_storeu_ps (r[f].dest, res[f]);
            if constexpr (Tail)
                _mm256_store_ps (r[f].dest + 16, rest[f]);
        }
    }

    /** The layer loop on 512-bit vectors: tiles of 8 frames, the rest one at a time (32 vector
        registers hold a tile's sums even for rows of 24 lanes). */
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void layers_avx512 (const float* condition, float* headAcc, float* out, int n) noexcept
    {
        if constexpr (! Gated && (P == 16 || P == 24))
        {
            constexpr int K16 = 8;
            for (int l = 0; l < (int) layers.size(); ++l)
            {
                const Layer& ly = layers[l];
                FrameRows r[K16];
                int t = 0;
                for (; t + K16 <= n; t += K16)
                {
                    for (int f = 0; f < K16; ++f)
                        r[f] = rows_for (l, t + f, condition, headAcc, out);
                    frames_avx512<K16> (ly, r);
                }
                for (; t < n; ++t)
                {
                    r[0] = rows_for (l, t, condition, headAcc, out);
                    frames_avx512<1> (ly, r);
                }
            }
        }
    }

    __attribute__ ((target ("avx2,fma"))) void process_avx (const float* input, int inputStride, const float* condition,
                                                             float* headAcc, float* out, float* headOut, int n) noexcept
    {
        Layer& first = layers[0];
        for (int t = 0; t < n; ++t)
        {
            float* row = first.history.data() + (size_t) ((first.write_pos + t) & first.mask) * P;
            const float* in = input + (size_t) t * inputStride;
            for (int v = 0; v < V; ++v)
            {
                __m256 acc = _mm256_mul_ps (_mm256_set1_ps (in[0]), _mm256_load_ps (rechannel.data() + 8 * v));
                for (int i = 1; i < I; ++i)
                    acc = _mm256_fmadd_ps (_mm256_set1_ps (in[i]), _mm256_load_ps (rechannel.data() + (size_t) i * P + 8 * v), acc);
                _mm256_store_ps (row + 8 * v, acc);
            }
        }

        for (int l = 0; l < (int) layers.size() && ! wide_path; ++l)
        {
            const Layer& ly = layers[l];
            FrameRows r[K];
            int t = 0;
            for (; t + K <= n; t += K)
            {
                RowRun run;
                if (run_for<K> (l, t, condition, headAcc, out, run))
                {
                    frames_avx<K> (ly, run);
                    continue;
                }
                for (int f = 0; f < K; ++f)
                    r[f] = rows_for (l, t + f, condition, headAcc, out);
                frames_avx<K> (ly, RowList { r });
            }
            for (; t < n; ++t)
            {
                r[0] = rows_for (l, t, condition, headAcc, out);
                frames_avx<1> (ly, RowList { r });
            }
        }
        if constexpr (kHas512BitKernels)
            if (wide_path)
                layers_avx512 (condition, headAcc, out, n);
        for (Layer& ly : layers)
            ly.write_pos = (ly.write_pos + n) & ly.mask;

        for (int t = 0; t < n; ++t)
        {
            const float* x = headAcc + (size_t) t * P;
            float* y = headOut + (size_t) t * PH;
            for (int h = 0; h < H; ++h)
            {
                const float* w = head_weights.data() + (size_t) h * P;
                __m256 acc = _mm256_mul_ps (_mm256_load_ps (w), _mm256_load_ps (x));
                for (int v = 1; v < V; ++v)
                    acc = _mm256_fmadd_ps (_mm256_load_ps (w + 8 * v), _mm256_load_ps (x + 8 * v), acc);
                y[h] = head_bias[h] + horizontal_sum (acc);
            }
            for (int h = H; h < PH; ++h)
                y[h] = 0.0f;
        }
    }

    //==========================================================================
    // Frames in lanes (ungated 8-channel arrays with one head output, on 512-bit vectors). Per
    // frame and channel the operations and their order are those of frames_avx: the same sums,
    // the same tanh, so the samples are the same to the bit.

    bool uses_lanes() const noexcept { return kLanesShape && lanes_path && vector_path && ! emit_last_output && ! lane_acc.empty(); }

    /** Rows of 8 channels (rows of P floats, n of them) into C lane rows of the given stride. */
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) static void rows_to_lanes (const float* rows, float* lanes, int stride,
                                                                                      int n) noexcept
    {
        int t = 0;
        for (; t + 8 <= n; t += 8)
        {
            // The classic 8 x 8 transpose: eight frames' rows become eight channels' runs.
            __m256 r[8];
            for (int j = 0; j < 8; ++j)
                r[j] = _mm256_load_ps (rows + (size_t) (t + j) * P);
            const __m256 a0 = _mm256_unpacklo_ps (r[0], r[1]), a1 = _mm256_unpackhi_ps (r[0], r[1]);
            const __m256 a2 = _mm256_unpacklo_ps (r[2], r[3]), a3 = _mm256_unpackhi_ps (r[2], r[3]);
            const __m256 a4 = _mm256_unpacklo_ps (r[4], r[5]), a5 = _mm256_unpackhi_ps (r[4], r[5]);
            const __m256 a6 = _mm256_unpacklo_ps (r[6], r[7]), a7 = _mm256_unpackhi_ps (r[6], r[7]);
            const __m256 b0 = _mm256_shuffle_ps (a0, a2, 0x44), b1 = _mm256_shuffle_ps (a0, a2, 0xEE);
            const __m256 b2 = _mm256_shuffle_ps (a1, a3, 0x44), b3 = _mm256_shuffle_ps (a1, a3, 0xEE);
            const __m256 b4 = _mm256_shuffle_ps (a4, a6, 0x44), b5 = _mm256_shuffle_ps (a4, a6, 0xEE);
            const __m256 b6 = _mm256_shuffle_ps (a5, a7, 0x44), b7 = _mm256_shuffle_ps (a5, a7, 0xEE);
            const __m256 c[8] = { _mm256_permute2f128_ps (b0, b4, 0x20), _mm256_permute2f128_ps (b1, b5, 0x20),
                                  _mm256_permute2f128_ps (b2, b6, 0x20), _mm256_permute2f128_ps (b3, b7, 0x20),
                                  _mm256_permute2f128_ps (b0, b4, 0x31), _mm256_permute2f128_ps (b1, b5, 0x31),
                                  _mm256_permute2f128_ps (b2, b6, 0x31), _mm256_permute2f128_ps (b3, b7, 0x31) };
            for (int ch = 0; ch < C; ++ch)
                _mm256_storeu_ps (lanes + (size_t) ch * stride + t, c[ch]);
        }
        for (; t < n; ++t)
            for (int ch = 0; ch < C; ++ch)
                lanes[(size_t) ch * stride + t] = rows[(size_t) t * P + ch];
    }

    /** T vectors of 16 frames of one layer: `now` is channel 0's frame of the tile in the
        layer's lane rows (capacity apart), acc the head sum's (lane_acc_stride apart), dest the
        next layer's (destCapacity apart) or null. */
    template <int T>
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) static void lanes_tile (const Layer& ly, const float* now, int capacity,
                                                                                   const float* condition, float* acc, int accStride,
                                                                                   float* dest, int destCapacity, const __mmask16* m) noexcept
    {
        __m512 z[C][T];
        {
            __m512 cond[T];
#pragma GCC unroll 4
            for (int v = 0; v < T; ++v)
                cond[v] = _mm512_maskz_loadu_ps (m[v], condition + 16 * v);
#pragma GCC unroll 8
            for (int o = 0; o < C; ++o)
            {
                const __m512 mixin = _mm512_set1_ps (ly.mixin[o]), bias = _mm512_set1_ps (ly.conv_bias[o]);
#pragma GCC unroll 4
                for (int v = 0; v < T; ++v)
                    z[o][v] = _mm512_fmadd_ps (mixin, cond[v], bias);
            }
        }

        const std::ptrdiff_t d = ly.dilation;
        for (int k = 0; k < 3; ++k)
        {
            const float* tap = now - (2 - k) * d;
            const float* w = ly.conv_weights.data() + (size_t) k * C * R;
#pragma GCC unroll 8
            for (int i = 0; i < C; ++i, w += R)
            {
                __m512 x[T];
#pragma GCC unroll 4
                for (int v = 0; v < T; ++v)
                    x[v] = _mm512_maskz_loadu_ps (m[v], tap + (size_t) i * capacity + 16 * v);
#pragma GCC unroll 8
                for (int o = 0; o < C; ++o)
                {
                    const __m512 wv = _mm512_set1_ps (w[o]);
#pragma GCC unroll 4
                    for (int v = 0; v < T; ++v)
                        z[o][v] = _mm512_fmadd_ps (x[v], wv, z[o][v]);
                }
            }
        }

#pragma GCC unroll 8
        for (int o = 0; o < C; ++o)
        {
#pragma GCC unroll 4
            for (int v = 0; v < T; ++v)
            {
                z[o][v] = tanh_approx (z[o][v]);
                float* a = acc + (size_t) o * accStride + 16 * v;
                _mm512_mask_storeu_ps (a, m[v], _mm512_add_ps (_mm512_maskz_loadu_ps (m[v], a), z[o][v]));
            }
        }

        if (dest == nullptr)
            return;
#pragma GCC unroll 8
        for (int o = 0; o < C; ++o)
        {
            const __m512 resBias = _mm512_set1_ps (ly.conv1x1_bias[o]);
            __m512 res[T];
#pragma GCC unroll 4
            for (int v = 0; v < T; ++v)
                res[v] = _mm512_add_ps (_mm512_maskz_loadu_ps (m[v], now + (size_t) o * capacity + 16 * v), resBias);
#pragma GCC unroll 8
            for (int i = 0; i < C; ++i)
            {
                const __m512 u = _mm512_set1_ps (ly.conv1x1_weights[(size_t) i * P + o]);
#pragma GCC unroll 4
                for (int v = 0; v < T; ++v)
                    res[v] = _mm512_fmadd_ps (z[i][v], u, res[v]);
            }
#pragma GCC unroll 4
            for (int v = 0; v < T; ++v)
                _mm512_mask_storeu_ps (dest + (size_t) o * destCapacity + 16 * v, m[v], res[v]);
        }
    }

    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void process_lanes (const float* input, int inputStride, const float* condition,
                                                                               float* headAcc, float* headOut, int n) noexcept
    {
        for (Layer& ly : layers)
        {
            // Keep the reach and this block in one straight run of frames.
            if (ly.lane_pos + n > ly.lane_capacity - 32)
            {
                const int reach = 2 * ly.dilation;
                for (int c = 0; c < C; ++c)
                {
                    float* row = ly.lane_history.data() + (size_t) c * ly.lane_capacity;
                    std::memmove (row, row + ly.lane_pos - reach, (size_t) reach * sizeof (float));
                }
                ly.lane_pos = reach;
            }
        }

        // The first layer's input: each frame's row exactly as the row kernels make it.
        for (int t = 0; t < n; ++t)
        {
            const float* in = input + (size_t) t * inputStride;
            __m256 row = _mm256_mul_ps (_mm256_set1_ps (in[0]), _mm256_load_ps (rechannel.data()));
            for (int i = 1; i < I; ++i)
                row = _mm256_fmadd_ps (_mm256_set1_ps (in[i]), _mm256_load_ps (rechannel.data() + (size_t) i * P), row);
            _mm256_store_ps (lane_rows.data() + (size_t) t * P, row);
        }
        {
            Layer& first = layers[0];
            rows_to_lanes (lane_rows.data(), first.lane_history.data() + first.lane_pos, first.lane_capacity, n);
        }
        rows_to_lanes (headAcc, lane_acc.data(), lane_acc_stride, n);

        constexpr int T = 2;  // 32 frames a tile: 16 sums of 16 lanes stay in registers
        const int last = (int) layers.size() - 1;
        for (int l = 0; l <= last; ++l)
        {
            const Layer& ly = layers[(size_t) l];
            Layer* next = l < last ? &layers[(size_t) l + 1] : nullptr;
            const float* now = ly.lane_history.data() + ly.lane_pos;
            float* dest = next != nullptr ? next->lane_history.data() + next->lane_pos : nullptr;
            const int destCapacity = next != nullptr ? next->lane_capacity : 0;
            for (int t = 0; t < n; t += 16 * T)
            {
                __mmask16 m[T];
                for (int v = 0; v < T; ++v)
                {
                    const int left = n - t - 16 * v;
                    m[v] = (__mmask16) (left >= 16 ? 0xFFFFu : (left <= 0 ? 0u : (1u << left) - 1u));
                }
                lanes_tile<T> (ly, now + t, ly.lane_capacity, condition + t, lane_acc.data() + t, lane_acc_stride,
                               dest != nullptr ? dest + t : nullptr, destCapacity, m);
            }
        }
        for (Layer& ly : layers)
            ly.lane_pos += n;

        // The head: the row kernels' dot product, its pairs summed in the same order.
        const __m512 w[8] = { _mm512_set1_ps (head_weights[0]), _mm512_set1_ps (head_weights[1]), _mm512_set1_ps (head_weights[2]),
                              _mm512_set1_ps (head_weights[3]), _mm512_set1_ps (head_weights[4]), _mm512_set1_ps (head_weights[5]),
                              _mm512_set1_ps (head_weights[6]), _mm512_set1_ps (head_weights[7]) };
        const __m512 bias = _mm512_set1_ps (head_bias[0]);
        for (int t = 0; t < n; t += 16)
        {
            const __mmask16 m = (__mmask16) (n - t >= 16 ? 0xFFFFu : (1u << (n - t)) - 1u);
            __m512 p[8];
            for (int c = 0; c < 8; ++c)
            {
                p[c] = _mm512_mul_ps (w[c], _mm512_maskz_loadu_ps (m, lane_acc.data() + (size_t) c * lane_acc_stride + t));
                // Rounded on its own, as the row kernels' product is: never fused into the sums below.
                asm ("" : "+v"(p[c]));
            }
            const __m512 s0 = _mm512_add_ps (p[0], p[4]), s1 = _mm512_add_ps (p[1], p[5]), s2 = _mm512_add_ps (p[2], p[6]),
                         s3 = _mm512_add_ps (p[3], p[7]);
            const __m512 y = _mm512_add_ps (bias, _mm512_add_ps (_mm512_add_ps (s0, s2), _mm512_add_ps (s1, s3)));
            alignas (64) float ys[16];
            _mm512_store_ps (ys, y);
            const int frames = std::min (16, n - t);
            for (int f = 0; f < frames; ++f)
            {
                float* out = headOut + (size_t) (t + f) * PH;
                out[0] = ys[f];
                for (int h = 1; h < PH; ++h)
                    out[h] = 0.0f;
            }
        }
    }
};

/** Two arrays chained (the second reads the first's output and continues its head sum), the
    head scale, and the block buffers; each array takes its layer count at load. */
template <int C0, int C1, bool Gated = false>
class Model
{
public:
    using First = Array<C0, 1, C0, C1, Gated>;
    using Second = Array<C1, C0, C1, 1, Gated>;
    static constexpr int P0 = First::P, P1 = Second::P;

    First array_0;
    Second array_1;
    float head_scale = 1.0f;
    int max_block = 0;
    AlignedFloats layer_out_0;  // max_block x P0
    AlignedFloats head_acc_0;   // max_block x P0
    AlignedFloats head_out_0;   // max_block x P1
    AlignedFloats head_out_1;   // max_block x 8

    /** Sizes everything for blocks of up to maxBlock frames and clears all history. Allocates. */
    void prepare (int maxBlock)
    {
        max_block = maxBlock;
        array_1.emit_last_output = false;  // nothing reads the second array's residual output
        array_0.prepare (maxBlock);
        array_1.prepare (maxBlock);
        layer_out_0.assign_zeros ((size_t) maxBlock * P0);
        head_acc_0.assign_zeros ((size_t) maxBlock * P0);
        head_out_0.assign_zeros ((size_t) maxBlock * P1);
        head_out_1.assign_zeros ((size_t) maxBlock * 8);
    }

    /** One mono block; output may be input. Longer blocks than max_block run in pieces. */
    void process (const float* input, float* output, int numFrames) noexcept
    {
        if (max_block <= 0)
            return;
        while (numFrames > max_block)
        {
            process_block (input, output, max_block);
            input += max_block;
            output += max_block;
            numFrames -= max_block;
        }
        if (numFrames > 0)
            process_block (input, output, numFrames);
    }

    /** Every layer's newest history frame, both arrays: after a silence longer than the
        receptive field, the value every history row it still reads holds. */
    std::vector<float> silence_frames() const
    {
        std::vector<float> frames;
        array_0.copy_newest_frames (frames);
        array_1.copy_newest_frames (frames);
        return frames;
    }

    /** The state that silence leaves, from silence_frames() of a model of the same weights and
        kernels; the block size may differ. Allocates nothing. */
    void fill_silence (const std::vector<float>& frames) noexcept
    {
        const float* cursor = frames.data();
        array_0.fill_frames (cursor);
        array_1.fill_frames (cursor);
    }

    /** Chooses the scalar or the vector kernels for both arrays (the latter only where the
        processor has them). */
    void set_vector_path (bool on) noexcept
    {
        array_0.vector_path = array_1.vector_path = on && cpu_has_avx2_fma();
        array_0.wide_path = ! Gated && (First::P == 16 || First::P == 24) && on && avx512_kernels_enabled();
        array_1.wide_path = ! Gated && (Second::P == 16 || Second::P == 24) && on && avx512_kernels_enabled();
        array_0.lanes_path = First::kLanesShape && on && avx512_kernels_enabled();
        array_1.lanes_path = Second::kLanesShape && on && avx512_kernels_enabled();
    }

private:
    void process_block (const float* input, float* output, int n) noexcept
    {
        std::fill (head_acc_0.data(), head_acc_0.data() + (size_t) n * P0, 0.0f);
        array_0.process (input, 1, input, head_acc_0.data(), layer_out_0.data(), head_out_0.data(), n);
        array_1.process (layer_out_0.data(), P0, input, head_out_0.data(), nullptr, head_out_1.data(), n);
        for (int t = 0; t < n; ++t)
            output[t] = head_scale * head_out_1[(size_t) t * 8];
    }
};

} // namespace nam::wavenet::xl_fast::kernel
