#pragma once

// What the narrow frames-in-lanes arrays share whatever their vector width: the weights, each
// repeated once per frame a vector carries, and the layers' straight history buffers. The
// 512-bit (XlPackedKernel.h) and 256-bit (XlPackedKernel256.h) arrays add only their process().

#include "AlignedFloats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nam::wavenet::xl_fast::packed
{

/** One layer array's weights and history: C channels, I inputs per frame, H head outputs, and
    W lanes per vector, so that N = W / C consecutive frames sit side by side in one vector. Rows
    of the input, the head sum and the outputs are compact (C, I or H values per frame, frames
    one after another). */
template <int C, int I, int H, int W>
class PackedArrayWeights
{
public:
    static_assert (C == 2 || C == 4 || C == 8, "whole frames per vector");
    static_assert (W == 8 || W == 16, "256-bit or 512-bit vectors");
    static_assert (H <= 8 && C <= 8, "heads and rows of up to 8 lanes");
    static constexpr int N = W / C;  // frames per vector
    static_assert (N * I <= 2 * W, "a vector's frames of input fit two vectors");

    struct Layer
    {
        int dilation = 1;
        AlignedFloats conv_weights;     // 3 x C vectors: (k x C + i) x W + lane, the weight into lane % C
        AlignedFloats conv_bias;        // W, repeated per frame
        AlignedFloats mixin;            // W
        AlignedFloats conv1x1_weights;  // C vectors: i x W + lane
        AlignedFloats conv1x1_bias;     // W
        AlignedFloats history;          // capacity x C: the layer's input frames, oldest first
        int capacity = 0;               // rows
        int pos = 0;                    // row of the next frame
    };

    AlignedFloats rechannel;  // I vectors: i x W + lane, the weight from input i into lane % C
    std::vector<Layer> layers;
    AlignedFloats head_weights;  // H x 8, lanes from C on zero
    float head_bias[8] = {};
    bool emit_last_output = true;

    /** Reads this array's values from the weight list in the file's order, advancing cursor. */
    void load (const float*& cursor, const int* dilations, bool headBiasOn, int layerCount)
    {
        layers.clear();
        layers.resize ((size_t) layerCount);
        rechannel.assign_zeros ((size_t) I * W);
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < I; ++i)
                repeat (rechannel.data() + (size_t) i * W, o, *cursor++);

        for (size_t l = 0; l < layers.size(); ++l)
        {
            Layer& ly = layers[l];
            ly.dilation = dilations[l];
            ly.conv_weights.assign_zeros ((size_t) 3 * C * W);
            ly.conv_bias.assign_zeros (W);
            ly.mixin.assign_zeros (W);
            ly.conv1x1_weights.assign_zeros ((size_t) C * W);
            ly.conv1x1_bias.assign_zeros (W);
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    for (int k = 0; k < 3; ++k)
                        repeat (ly.conv_weights.data() + ((size_t) k * C + i) * W, o, *cursor++);
            for (int o = 0; o < C; ++o)
                repeat (ly.conv_bias.data(), o, *cursor++);
            for (int o = 0; o < C; ++o)
                repeat (ly.mixin.data(), o, *cursor++);
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    repeat (ly.conv1x1_weights.data() + (size_t) i * W, o, *cursor++);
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
            // The two-dilation reach plus room for several blocks before the buffer moves back;
            // a vector more at the end for the loads of a last, partly filled group of frames.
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

protected:
    /** Before a block of n frames: keeps each layer's reach and the block in one straight run. */
    void make_room (int n) noexcept
    {
        for (Layer& ly : layers)
        {
            if (ly.pos + n > ly.capacity)
            {
                const int reach = 2 * ly.dilation;
                std::memmove (ly.history.data(), ly.history.data() + (size_t) (ly.pos - reach) * C, (size_t) reach * C * sizeof (float));
                ly.pos = reach;
            }
        }
    }

    /** Where layer l's residual output goes: the next layer's history, the array's output for
        the last one (null when it is not wanted). */
    float* destination (int l, float* out) noexcept
    {
        const int last = (int) layers.size() - 1;
        if (l < last)
            return layers[(size_t) l + 1].history.data() + (size_t) layers[(size_t) l + 1].pos * C;
        return emit_last_output ? out : nullptr;
    }

    /** After a block of n frames. */
    void advance (int n) noexcept
    {
        for (Layer& ly : layers)
            ly.pos += n;
    }

    static void repeat (float* row, int lane, float value) noexcept
    {
        for (int f = 0; f < N; ++f)
            row[f * C + lane] = value;
    }
};

} // namespace nam::wavenet::xl_fast::packed
