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

/** One layer array: C channels, I inputs per frame, H head outputs; kernel size 3, ungated,
    Tanh, 1x1 residual with bias, head rechannel. Rows of the input, the head sum and the outputs
    are compact (C, I or H values per frame, frames one after another). */
template <int C, int I, int H>
class PackedArray
{
public:
    static_assert (C == 2 || C == 4 || C == 8, "16 / C frames per 512-bit vector");
    static_assert (H <= 8 && C <= 8, "heads and rows of up to 8 lanes");
    static constexpr int N = 16 / C;  // frames per vector
    static_assert (N * I <= 32, "a vector's frames of input fit two vectors");

    struct Layer
    {
        int dilation = 1;
        AlignedFloats conv_weights;     // 3 x C vectors: (k x C + i) x 16 + lane, the weight into lane % C
        AlignedFloats conv_bias;        // 16, repeated per frame
        AlignedFloats mixin;            // 16
        AlignedFloats conv1x1_weights;  // C vectors: i x 16 + lane
        AlignedFloats conv1x1_bias;     // 16
        AlignedFloats history;          // capacity x C: the layer's input frames, oldest first
        int capacity = 0;               // rows
        int pos = 0;                    // row of the next frame
    };

    AlignedFloats rechannel;  // I vectors: i x 16 + lane, the weight from input i into lane % C
    std::vector<Layer> layers;
    AlignedFloats head_weights;  // H x 8, lanes from C on zero
    float head_bias[8] = {};
    bool emit_last_output = true;

    /** Reads this array's values from the weight list in the file's order, advancing cursor. */
    void load (const float*& cursor, const int* dilations, bool headBiasOn, int layerCount)
    {
        layers.clear();
        layers.resize ((size_t) layerCount);
        rechannel.assign_zeros ((size_t) I * 16);
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < I; ++i)
                repeat (rechannel.data() + (size_t) i * 16, o, *cursor++);

        for (size_t l = 0; l < layers.size(); ++l)
        {
            Layer& ly = layers[l];
            ly.dilation = dilations[l];
            ly.conv_weights.assign_zeros ((size_t) 3 * C * 16);
            ly.conv_bias.assign_zeros (16);
            ly.mixin.assign_zeros (16);
            ly.conv1x1_weights.assign_zeros ((size_t) C * 16);
            ly.conv1x1_bias.assign_zeros (16);
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    for (int k = 0; k < 3; ++k)
                        repeat (ly.conv_weights.data() + ((size_t) k * C + i) * 16, o, *cursor++);
            for (int o = 0; o < C; ++o)
                repeat (ly.conv_bias.data(), o, *cursor++);
            for (int o = 0; o < C; ++o)
                repeat (ly.mixin.data(), o, *cursor++);
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    repeat (ly.conv1x1_weights.data() + (size_t) i * 16, o, *cursor++);
            for (int o = 0; o < C; ++o)
                repeat (ly.conv1x1_bias.data(), o, *cursor++);
        }

        head_weights.assign_zeros ((size_t) H * 8);
        for (int h = 0; h < H; ++h)
            for (int c = 0; c < C; ++c)
                head_weights[(size_t) h * 8 + c] = *cursor++;
        for (float& b : head_bias)
            b = 0.0f;
        if (headBiasOn)
            for (int h = 0; h < H; ++h)
                head_bias[h] = *cursor++;
    }

    /** Sizes and zeroes every layer's history for blocks of up to maxBlock frames. Allocates. */
    void prepare (int maxBlock)
    {
        for (Layer& ly : layers)
        {
            // The two-dilation reach plus room for several blocks before the buffer moves back.
            const int reach = 2 * ly.dilation;
            ly.capacity = reach + 4 * maxBlock + 16;
            ly.history.assign_zeros ((size_t) ly.capacity * C + 16);
            ly.pos = reach;
        }
    }

    /** Appends each layer's newest history frame (C floats a layer) to frames. After silence
        longer than the array's reach, every frame a layer still reads holds this one. */
    void copy_newest_frames (std::vector<float>& frames) const
    {
        for (const Layer& ly : layers)
        {
            const float* row = ly.history.data() + (size_t) (ly.pos - 1) * C;
            frames.insert (frames.end(), row, row + C);
        }
    }

    /** Sets every history row of each layer to that layer's frame, read from frames (as
        copy_newest_frames() wrote them) and advancing it: the state a long silence leaves. */
    void fill_frames (const float*& frames) noexcept
    {
        for (Layer& ly : layers)
        {
            for (int r = 0; r < ly.capacity; ++r)
                std::copy_n (frames, C, ly.history.data() + (size_t) r * C);
            ly.pos = 2 * ly.dilation;
            frames += C;
        }
    }

    /** Runs one block of n frames (at most the last prepare()'s block): frame t's inputs at
        input + t x I, its condition condition[t]; adds every activation to headAcc (rows of C),
        writes the last layer's output to out (rows of C) when emit_last_output, and the head to
        headOut (rows of H). */
    VORN_PACKED_TARGET void process (const float* input, const float* condition, float* headAcc, float* out, float* headOut,
                                     int n) noexcept
    {
        for (Layer& ly : layers)
        {
            // Keep the reach and this block in one straight run of rows.
            if (ly.pos + n > ly.capacity)
            {
                const int reach = 2 * ly.dilation;
                std::memmove (ly.history.data(), ly.history.data() + (size_t) (ly.pos - reach) * C, (size_t) reach * C * sizeof (float));
                ly.pos = reach;
            }
        }

        rechannel_input (input, n);

        const int last = (int) layers.size() - 1;
        for (int l = 0; l <= last; ++l)
        {
            const Layer& ly = layers[l];
            float* dest = l < last ? layers[(size_t) l + 1].history.data() + (size_t) layers[(size_t) l + 1].pos * C
                                   : (emit_last_output ? out : nullptr);
            run_layer (ly, condition, headAcc, dest, n);
        }
        for (Layer& ly : layers)
            ly.pos += n;

        head (headAcc, headOut, n);
    }

private:
    static void repeat (float* row, int lane, float value) noexcept
    {
        for (int f = 0; f < N; ++f)
            row[f * C + lane] = value;
    }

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
    head scale, and the block buffers: the nano (4, 2) and feather (8, 4) widths. */
template <int C0, int C1>
class Model
{
public:
    PackedArray<C0, 1, C1> array_0;
    PackedArray<C1, C0, 1> array_1;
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
