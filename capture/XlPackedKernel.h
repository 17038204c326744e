#pragma once

// Kernels of the narrow two-array Tanh WaveNets (arrays of 2, 4 or 8 channels: the nano and
// feather captures) on 512-bit vectors. A frame's row of C values fills only part of a vector,
// so each vector carries 16 / C consecutive frames side by side: every layer then costs a few
// vector operations per group of frames instead of per frame. The history of each layer is kept
// as compact rows in a straight buffer (moved back to its start when full), so consecutive frames
// are consecutive in memory at every tap.
//
// Lane by lane the arithmetic is that of the 256-bit kernels in XlFastKernel.h (same multiply-
// adds in the same order, the same tanh), so a model gives the same samples to the bit on either,
// and a frame's output never depends on where a block starts.

#include "AlignedFloats.h"
#include "XlFastKernel.h"
#include "XlPackedWeights.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nam::wavenet::xl_fast::packed
{

#define VORN_PACKED_TARGET __attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")))

/** The lane mask of the first `count` lanes (count from 0 to 16). */
inline __mmask16 first_lanes (int count) noexcept
{
    return (__mmask16) (count >= 16 ? 0xFFFFu : ((1u << count) - 1u));
}

/** One layer array on 512-bit vectors, 16 / C frames to a vector: kernel size 3, ungated, Tanh,
    1x1 residual with bias, head rechannel. */
template <int C, int I, int H>
class PackedArray : public PackedArrayWeights<C, I, H, 16>
{
public:
    using Base = PackedArrayWeights<C, I, H, 16>;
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
    VORN_PACKED_TARGET void process (const float* input, const float* condition, float* headAcc, float* out, float* headOut,
                                     int n) noexcept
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
    VORN_PACKED_TARGET static __m512i spread (int stride, int offset) noexcept
    {
        alignas (64) std::int32_t idx[16];
        for (int lane = 0; lane < 16; ++lane)
            idx[lane] = (lane / C) * stride + offset;
        return _mm512_load_si512 (idx);
    }

    /** The first layer's input rows: the rechannel of each frame's I inputs. */
    VORN_PACKED_TARGET void rechannel_input (const float* input, int n) noexcept
    {
        Layer& first = layers[0];
        float* row = first.history.data() + (size_t) first.pos * C;
        __m512i pick[I];
        for (int i = 0; i < I; ++i)
            pick[i] = spread (I, i);
        for (int t = 0; t < n; t += N)
        {
            const int frames = std::min (N, n - t);
            const int values = frames * I;
            const float* in = input + (size_t) t * I;
            const __m512 lo = _mm512_maskz_loadu_ps (first_lanes (values), in);
            const __m512 hi = _mm512_maskz_loadu_ps (first_lanes (values - 16 > 0 ? values - 16 : 0), in + 16);
            __m512 acc = _mm512_mul_ps (_mm512_permutex2var_ps (lo, pick[0], hi), _mm512_load_ps (rechannel.data()));
            for (int i = 1; i < I; ++i)
                acc = _mm512_fmadd_ps (_mm512_permutex2var_ps (lo, pick[i], hi), _mm512_load_ps (rechannel.data() + (size_t) i * 16), acc);
            _mm512_mask_storeu_ps (row + (size_t) t * C, first_lanes (frames * C), acc);
        }
    }

    VORN_PACKED_TARGET void run_layer (const Layer& ly, const float* condition, float* headAcc, float* dest, int n) noexcept
    {
        __m512i pick[C];
        for (int i = 0; i < C; ++i)
            pick[i] = spread (C, i);
        const __m512i perFrame = spread (1, 0);
        __m512 w[3 * C], u[C];
        for (int j = 0; j < 3 * C; ++j)
            w[j] = _mm512_load_ps (ly.conv_weights.data() + (size_t) j * 16);
        for (int i = 0; i < C; ++i)
            u[i] = _mm512_load_ps (ly.conv1x1_weights.data() + (size_t) i * 16);
        const __m512 mixin = _mm512_load_ps (ly.mixin.data()), bias = _mm512_load_ps (ly.conv_bias.data()),
                     resBias = _mm512_load_ps (ly.conv1x1_bias.data());

        const float* now = ly.history.data() + (size_t) ly.pos * C;
        const std::ptrdiff_t back = (std::ptrdiff_t) ly.dilation * C;
        for (int t = 0; t < n; t += N)
        {
            const int frames = std::min (N, n - t);
            const __mmask16 m = first_lanes (frames * C);
            const float* at = now + (size_t) t * C;
            const __m512 x[3] = { _mm512_maskz_loadu_ps (m, at - 2 * back), _mm512_maskz_loadu_ps (m, at - back),
                                  _mm512_maskz_loadu_ps (m, at) };
            const __m512 cond = _mm512_permutexvar_ps (perFrame, _mm512_maskz_loadu_ps (first_lanes (frames), condition + t));

            __m512 z = _mm512_fmadd_ps (mixin, cond, bias);
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < C; ++i)
                    z = _mm512_fmadd_ps (_mm512_permutexvar_ps (pick[i], x[k]), w[k * C + i], z);

            const __m512 act = kernel::tanh_approx (z);
            float* acc = headAcc + (size_t) t * C;
            _mm512_mask_storeu_ps (acc, m, _mm512_add_ps (_mm512_maskz_loadu_ps (m, acc), act));

            if (dest != nullptr)
            {
                __m512 res = _mm512_add_ps (x[2], resBias);
                for (int i = 0; i < C; ++i)
                    res = _mm512_fmadd_ps (_mm512_permutexvar_ps (pick[i], act), u[i], res);
                _mm512_mask_storeu_ps (dest + (size_t) t * C, m, res);
            }
        }
    }

    /** Each head output: the 256-bit kernels' dot product of eight lanes (the lanes from C on
        zero), summed in the same pairs. */
    VORN_PACKED_TARGET void head (const float* headAcc, float* headOut, int n) const noexcept
    {
        const __mmask8 row = (__mmask8) ((1u << C) - 1u);
        __m256 w[H];
        for (int h = 0; h < H; ++h)
            w[h] = _mm256_load_ps (head_weights.data() + (size_t) h * 8);
        for (int t = 0; t < n; ++t)
        {
            const __m256 x = _mm256_maskz_loadu_ps (row, headAcc + (size_t) t * C);
            for (int h = 0; h < H; ++h)
            {
                const __m256 p = _mm256_mul_ps (w[h], x);
                __m128 s = _mm_add_ps (_mm256_castps256_ps128 (p), _mm256_extractf128_ps (p, 1));
                s = _mm_add_ps (s, _mm_movehl_ps (s, s));
                s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 0x55));
                headOut[(size_t) t * H + h] = head_bias[h] + _mm_cvtss_f32 (s);
            }
        }
    }
};

/** Two arrays chained (the second reads the first's output and continues its head sum), the
    head scale, and the block buffers: the nano (4, 2) and feather (8, 4) widths, on the arrays
    of one vector width (PackedArray for 512-bit vectors, PackedArray256 for 256-bit ones). */
template <int C0, int C1, template <int, int, int> class Array = PackedArray>
class Model
{
public:
    Array<C0, 1, C1> array_0;
    Array<C1, C0, 1> array_1;
    float head_scale = 1.0f;
    int max_block = 0;
    AlignedFloats layer_out_0;  // max_block x C0
    AlignedFloats head_acc_0;   // max_block x C0
    AlignedFloats head_out_0;   // max_block x C1
    AlignedFloats head_out_1;   // max_block

    /** Sizes everything for blocks of up to maxBlock frames and clears all history. Allocates. */
    void prepare (int maxBlock)
    {
        max_block = maxBlock;
        array_1.emit_last_output = false;  // nothing reads the second array's residual output
        array_0.prepare (maxBlock);
        array_1.prepare (maxBlock);
        layer_out_0.assign_zeros ((size_t) maxBlock * C0 + 32);
        head_acc_0.assign_zeros ((size_t) maxBlock * C0 + 16);
        head_out_0.assign_zeros ((size_t) maxBlock * C1 + 16);
        head_out_1.assign_zeros ((size_t) maxBlock + 16);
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

    /** The state that silence leaves, from silence_frames() of a model of the same weights; the
        block size may differ. Allocates nothing. */
    void fill_silence (const std::vector<float>& frames) noexcept
    {
        const float* cursor = frames.data();
        array_0.fill_frames (cursor);
        array_1.fill_frames (cursor);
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

private:
    void process_block (const float* input, float* output, int n) noexcept
    {
        std::fill (head_acc_0.data(), head_acc_0.data() + (size_t) n * C0, 0.0f);
        array_0.process (input, input, head_acc_0.data(), layer_out_0.data(), head_out_0.data(), n);
        array_1.process (layer_out_0.data(), input, head_out_0.data(), nullptr, head_out_1.data(), n);
        for (int t = 0; t < n; ++t)
            output[t] = head_scale * head_out_1[(size_t) t];
    }
};

#undef VORN_PACKED_TARGET

} // namespace nam::wavenet::xl_fast::packed
