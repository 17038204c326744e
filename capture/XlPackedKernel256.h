#pragma once

// The narrow frames-in-lanes arrays (XlPackedKernel.h) on 256-bit vectors with fused multiply-
// add, for processors without 512-bit ones: 8 / C consecutive frames side by side in a vector
// (four frames of the nano's 2-channel array, two of a 4-channel one, one of an 8-channel one).
// Lane by lane the operations are those of the 512-bit arrays, so a model gives the same samples
// to the bit on either. Lanes only ever meet lanes of their own frame, so the lanes of a last,
// partly filled group of frames are loaded as they lie and simply not stored.

#include "XlFastKernel.h"
#include "XlPackedKernel.h"
#include "XlPackedWeights.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace nam::wavenet::xl_fast::packed
{

#define VORN_PACKED256_TARGET __attribute__ ((target ("avx2,fma")))

/** The mask (sign bits) of the first `count` of eight lanes. */
VORN_PACKED256_TARGET inline __m256i first_lanes8 (int count) noexcept
{
    return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
}

/** One layer array on 256-bit vectors, 8 / C frames to a vector: kernel size 3, ungated, Tanh,
    1x1 residual with bias, head rechannel. */
template <int C, int I, int H>
class PackedArray256 : public PackedArrayWeights<C, I, H, 8>
{
public:
    using Base = PackedArrayWeights<C, I, H, 8>;
    using typename Base::Layer;
    using Base::N;
    using Base::layers;
    using Base::rechannel;
    using Base::head_weights;
    using Base::head_bias;

    /** Runs one block of n frames (at most the last prepare()'s block): frame t's inputs at
        input + t x I, its condition condition[t]; adds every activation to headAcc (rows of C),
        writes the last layer's output to out (rows of C) when emit_last_output, and the head to
        headOut (rows of H). */
    VORN_PACKED256_TARGET void process (const float* input, const float* condition, float* headAcc, float* out,
                                        float* headOut, int n) noexcept
    {
        this->make_room (n);
        rechannel_input (input, n);
        for (int l = 0; l < (int) layers.size(); ++l)
            run_layer (layers[(size_t) l], condition, headAcc, this->destination (l, out), n);
        this->advance (n);
        head (headAcc, headOut, n);
    }

private:
    /** Lane index vector: lane -> (lane / C) x stride + offset. */
    VORN_PACKED256_TARGET static __m256i spread (int stride, int offset) noexcept
    {
        alignas (32) std::int32_t idx[8];
        for (int lane = 0; lane < 8; ++lane)
            idx[lane] = (lane / C) * stride + offset;
        return _mm256_load_si256 ((const __m256i*) idx);
    }

    /** Stores the first `lanes` lanes of v; the whole vector when they are all of them. */
    VORN_PACKED256_TARGET static void store (float* to, __m256 v, int lanes) noexcept
    {
        if (lanes >= 8)
            _mm256_storeu_ps (to, v);
        else
            _mm256_maskstore_ps (to, first_lanes8 (lanes), v);
    }

    /** The lanes `pick` names from lo (indices 0 to 7) and hi (8 to 15; fromHigh marks them). */
    template <bool TwoVectors>
    VORN_PACKED256_TARGET static __m256 gather (__m256 lo, __m256 hi, __m256i pick, __m256 fromHigh) noexcept
    {
        const __m256 fromLo = _mm256_permutevar8x32_ps (lo, pick);  // reads the index's low three bits
        if constexpr (TwoVectors)
            return _mm256_blendv_ps (fromLo, _mm256_permutevar8x32_ps (hi, pick), fromHigh);
        else
            return fromLo;
    }

    /** The first layer's input rows: the rechannel of each frame's I inputs. The inputs are read
        only as far as the block goes (the first array's are the caller's samples). */
    VORN_PACKED256_TARGET void rechannel_input (const float* input, int n) noexcept
    {
        constexpr bool kTwoVectors = N * I > 8;
        Layer& first = this->layers[0];
        float* row = first.history.data() + (size_t) first.pos * C;
        __m256i pick[I];
        __m256 fromHigh[I];
        for (int i = 0; i < I; ++i)
        {
            pick[i] = spread (I, i);
            fromHigh[i] = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (pick[i], _mm256_set1_epi32 (7)));
        }
        for (int t = 0; t < n; t += N)
        {
            const int frames = std::min (N, n - t);
            const int values = frames * I;
            const float* in = input + (size_t) t * I;
            const __m256 lo = _mm256_maskload_ps (in, first_lanes8 (values));
            const __m256 hi = kTwoVectors ? _mm256_maskload_ps (in + 8, first_lanes8 (values - 8)) : lo;
            __m256 acc = _mm256_mul_ps (gather<kTwoVectors> (lo, hi, pick[0], fromHigh[0]), _mm256_load_ps (rechannel.data()));
            for (int i = 1; i < I; ++i)
                acc = _mm256_fmadd_ps (gather<kTwoVectors> (lo, hi, pick[i], fromHigh[i]), _mm256_load_ps (rechannel.data() + (size_t) i * 8), acc);
            store (row + (size_t) t * C, acc, frames * C);
        }
    }

    /** Lane i of each frame's row in v, across that frame's lanes. Rows of up to 4 channels
        stay inside a 128-bit half, where the in-half shuffle (two a cycle) does it; an 8-channel
        row is one frame, whose value is broadcast from memory instead. */
    VORN_PACKED256_TARGET static __m256 lane_of (__m256 v, const float* row, __m256i pick, int i) noexcept
    {
        if constexpr (C == 8)
            return _mm256_broadcast_ss (row + i);
        else
            return _mm256_permutevar_ps (v, pick);  // reads each index's low two bits
    }

    /** G consecutive whole groups of N frames from frame t. The groups share every weight load
        and their sums run side by side; each group's operations are those of a group alone. */
    template <int G>
    VORN_PACKED256_TARGET void groups (const Layer& ly, const __m256i* pick, __m256i perFrame, const float* condition,
                                       float* headAcc, float* dest, int t, int lanes) noexcept
    {
        const float* w = ly.conv_weights.data();
        const float* u = ly.conv1x1_weights.data();
        const float* now = ly.history.data() + (size_t) ly.pos * C;
        const std::ptrdiff_t back = (std::ptrdiff_t) ly.dilation * C;
        const __m256 mixin = _mm256_load_ps (ly.mixin.data()), bias = _mm256_load_ps (ly.conv_bias.data());

        const float* at[G][3];
        __m256 x[G][3], z[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
        {
            const int f = t + g * N;
            const float* a = now + (size_t) f * C;
            at[g][0] = a - 2 * back;
            at[g][1] = a - back;
            at[g][2] = a;
            for (int k = 0; k < 3; ++k)
                x[g][k] = _mm256_loadu_ps (at[g][k]);
            const __m256 cond = _mm256_permutevar8x32_ps (_mm256_maskload_ps (condition + f, first_lanes8 (lanes / C)), perFrame);
            z[g] = _mm256_fmadd_ps (mixin, cond, bias);
        }
        for (int k = 0; k < 3; ++k)
#pragma GCC unroll 8
            for (int i = 0; i < C; ++i)
            {
                const __m256 wv = _mm256_load_ps (w + (size_t) (k * C + i) * 8);
#pragma GCC unroll 8
                for (int g = 0; g < G; ++g)
                    z[g] = _mm256_fmadd_ps (lane_of (x[g][k], at[g][k], pick[i], i), wv, z[g]);
            }

        alignas (32) float act[G][8];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
        {
            const __m256 a = kernel::tanh_approx (z[g]);
            _mm256_store_ps (act[g], a);
            float* acc = headAcc + (size_t) (t + g * N) * C;
            if (lanes >= 8)
                _mm256_storeu_ps (acc, _mm256_add_ps (_mm256_loadu_ps (acc), a));
            else
                _mm256_maskstore_ps (acc, first_lanes8 (lanes), _mm256_add_ps (_mm256_maskload_ps (acc, first_lanes8 (lanes)), a));
        }
        if (dest == nullptr)
            return;

        const __m256 resBias = _mm256_load_ps (ly.conv1x1_bias.data());
        __m256 res[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            res[g] = _mm256_add_ps (x[g][2], resBias);
#pragma GCC unroll 8
        for (int i = 0; i < C; ++i)
        {
            const __m256 uv = _mm256_load_ps (u + (size_t) i * 8);
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                res[g] = _mm256_fmadd_ps (lane_of (_mm256_load_ps (act[g]), act[g], pick[i], i), uv, res[g]);
        }
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            store (dest + (size_t) (t + g * N) * C, res[g], lanes);
    }

    VORN_PACKED256_TARGET void run_layer (const Layer& ly, const float* condition, float* headAcc, float* dest, int n) noexcept
    {
        // Enough groups side by side to hide the multiply-add latency of each group's one sum.
        constexpr int kGroups = C == 8 ? 8 : 4;
        __m256i pick[C];
        for (int i = 0; i < C; ++i)
            pick[i] = spread (C, i);
        const __m256i perFrame = spread (1, 0);
        int t = 0;
        for (; t + kGroups * N <= n; t += kGroups * N)
            groups<kGroups> (ly, pick, perFrame, condition, headAcc, dest, t, 8);
        for (; t < n; t += N)
            groups<1> (ly, pick, perFrame, condition, headAcc, dest, t, std::min (N, n - t) * C);
    }

    /** Each head output: the dot product of eight lanes (the lanes from C on zero), summed in the
        same pairs as the other kernels. */
    VORN_PACKED256_TARGET void head (const float* headAcc, float* headOut, int n) const noexcept
    {
        const __m256i row = first_lanes8 (C);
        __m256 hw[H];
        for (int h = 0; h < H; ++h)
            hw[h] = _mm256_load_ps (head_weights.data() + (size_t) h * 8);
        for (int t = 0; t < n; ++t)
        {
            const __m256 x = _mm256_maskload_ps (headAcc + (size_t) t * C, row);
            for (int h = 0; h < H; ++h)
            {
                const __m256 p = _mm256_mul_ps (hw[h], x);
                __m128 s = _mm_add_ps (_mm256_castps256_ps128 (p), _mm256_extractf128_ps (p, 1));
                s = _mm_add_ps (s, _mm_movehl_ps (s, s));
                s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
                headOut[(size_t) t * H + h] = head_bias[h] + _mm_cvtss_f32 (s);
            }
        }
    }
};

#undef VORN_PACKED256_TARGET

} // namespace nam::wavenet::xl_fast::packed
