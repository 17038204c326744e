#include "A2FastModel.h"

#include "AlignedFloats.h"
#include "ShapeRead.h"
#include "SimdSupport.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace nam::wavenet::a2_fast
{

using json = nlohmann::json;
using namespace shape_read;

namespace
{

constexpr int kHeadTaps = 16;
constexpr float kLeakySlope = 0.01f;

bool all_none_strings (const json& value)
{
    if (! value.is_array())
        return false;
    for (const json& e : value)
        if (! e.is_string() || e.get_ref<const std::string&>() != "none")
            return false;
    return true;
}

bool all_null (const json& value)
{
    if (! value.is_array())
        return false;
    for (const json& e : value)
        if (! e.is_null())
            return false;
    return true;
}

bool film_inactive (const json& la, const char* key)
{
    if (! la.contains (key))
        return true;
    const json& film = la.at (key);
    if (film.is_null())
        return true;
    if (film.is_boolean())
        return ! film.get<bool>();
    if (film.is_object())
        return bool_or (film, "active", false) == false;
    return false;
}

bool absent_or_null (const json& obj, const char* key)
{
    return ! obj.contains (key) || obj.at (key).is_null();
}

/** A list of exactly kLayerCount JSON integers equal to the table. */
bool matches_table (const json& la, const char* key, const std::int32_t* table)
{
    if (! la.contains (key))
        return false;
    const json& list = la.at (key);
    if (! list.is_array() || list.size() != (size_t) kLayerCount)
        return false;
    for (int i = 0; i < kLayerCount; ++i)
    {
        const json& e = list.at ((size_t) i);
        if (! e.is_number_integer() || e.get<std::int64_t>() != table[i])
            return false;
    }
    return true;
}

bool leaky_relu_everywhere (const json& la)
{
    if (! la.contains ("activation"))
        return false;
    const json& list = la.at ("activation");
    if (! list.is_array() || list.size() != (size_t) kLayerCount)
        return false;
    for (const json& a : list)
    {
        if (! a.is_object() || string_or (a, "type", std::string()) != "LeakyReLU")
            return false;
        // The slope is compiled in; only files that state the same one may run here.
        const auto slope = number_or (a, "negative_slope", 0.0);
        if (! slope || ! (std::fabs ((float) *slope - kLeakySlope) <= 1e-7f))
            return false;
    }
    return true;
}

/** Reads the weight list front to back, refusing to run past its end. */
class WeightStream
{
public:
    explicit WeightStream (const std::vector<float>& w) : list (w) {}

    float next()
    {
        if (pos >= list.size())
            throw std::runtime_error ("WaveNet: the weight list ends early");
        return list[pos++];
    }

    size_t remaining() const noexcept { return list.size() - pos; }

private:
    const std::vector<float>& list;
    size_t pos = 0;
};

/** The smallest power of two that is at least n. */
int ring_size_for (int n)
{
    int s = 1;
    while (s < n)
        s *= 2;
    return s;
}

template <int C>
class A2FastModel final : public DSP
{
public:
    struct Layer
    {
        int kernel_size = 0;
        int dilation = 0;
        int span = 0;
        AlignedFloats conv_weights;        // K x C x C, index (k x C + i) x C + o; tap 0 the oldest
        float conv_bias[C] {};
        float mixin[C] {};
        float conv1x1_weights[C * C] {};   // index i x C + o
        float conv1x1_bias[C] {};
        AlignedFloats history;             // (B + S) x C: ring of S frames, then a copy of its first B
        float silence[C] {};
        int ring_size = 0;
        int ring_mask = 0;
        int write_pos = 0;
    };

    explicit A2FastModel (double expectedSampleRate) : DSP (1, 1, expectedSampleRate)
    {
        prewarm_length = kHeadTaps;
        for (int l = 0; l < kLayerCount; ++l)
        {
            Layer& ly = layers[l];
            ly.kernel_size = kKernelSizes[l];
            ly.dilation = kDilations[l];
            ly.span = ly.dilation * (ly.kernel_size - 1);
            ly.conv_weights.assign_zeros ((size_t) ly.kernel_size * C * C);
            prewarm_length += ly.span;
        }
    }

    ~A2FastModel() override = default;

    std::unique_ptr<DSP> clone() const override
    {
        return std::make_unique<A2FastModel> (*this);
    }

    /** Fills the weights in the file's order; throws on a short or long list. */
    void load (const std::vector<float>& list)
    {
        WeightStream in (list);
        for (int o = 0; o < C; ++o)
            rechannel[o] = in.next();
        for (Layer& ly : layers)
        {
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    for (int k = 0; k < ly.kernel_size; ++k)
                        ly.conv_weights[((size_t) k * C + i) * C + o] = in.next();
            for (int o = 0; o < C; ++o)
                ly.conv_bias[o] = in.next();
            for (int o = 0; o < C; ++o)
                ly.mixin[o] = in.next();
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    ly.conv1x1_weights[i * C + o] = in.next();
            for (int o = 0; o < C; ++o)
                ly.conv1x1_bias[o] = in.next();
        }
        for (int i = 0; i < C; ++i)
            for (int k = 0; k < kHeadTaps; ++k)
                head_weights[k * C + i] = in.next();
        head_bias = in.next();
        head_scale = in.next();
        if (in.remaining() > 0)
            throw std::runtime_error ("WaveNet: " + std::to_string (in.remaining()) + " weights are left over");
    }

    void prewarm() override
    {
        if (silence_cache_valid && ! residual.empty())
        {
            // The silent steady state is the same constant frame at every position of a ring.
            for (Layer& ly : layers)
            {
                fill_frames (ly.history, ly.silence);
                ly.write_pos = ly.span;
            }
            fill_frames (head_ring, head_silence);
            head_write_pos = kHeadTaps - 1;
            return;
        }

        DSP::prewarm();
        for (Layer& ly : layers)
            std::copy_n (ly.history.data() + (size_t) ((ly.write_pos - 1) & ly.ring_mask) * C, C, ly.silence);
        std::copy_n (head_ring.data() + (size_t) ((head_write_pos - 1) & head_ring_mask) * C, C, head_silence);
        silence_cache_valid = true;
    }

    void process (float** input, float** output, int n) override
    {
        if (n <= 0)
            return;
        // Never sized: size on the spot. A block longer than the sized maximum runs in pieces
        // with its history intact, so the audio thread never reallocates and the sound never
        // restarts from silence.
        if (mMaxBufferSize <= 0)
            SetMaxBufferSize (n);
        const float* in = input[0];
        float* out = output[0];
        for (int done = 0; done < n; done += mMaxBufferSize)
            process_chunk (in + done, out + done, std::min (mMaxBufferSize, n - done));
    }

    int GetPrewarmSamples() override { return prewarm_length; }

    void SetMaxBufferSize (int maxBufferSize) override
    {
        DSP::SetMaxBufferSize (maxBufferSize);
        const int b = mMaxBufferSize;
        residual.assign_zeros ((size_t) b * C);
        head_sum.assign_zeros ((size_t) b * C);
        convolution_scratch.assign_zeros ((size_t) b * C);
        input_copy.assign_zeros ((size_t) b);
        output_buffer.assign_zeros ((size_t) b);
        for (Layer& ly : layers)
        {
            ly.ring_size = ring_size_for (b + ly.span);
            ly.ring_mask = ly.ring_size - 1;
            ly.history.assign_zeros ((size_t) (b + ly.ring_size) * C);
            ly.write_pos = ly.span;
        }
        head_ring_size = ring_size_for (b + kHeadTaps - 1);
        head_ring_mask = head_ring_size - 1;
        head_ring.assign_zeros ((size_t) (b + head_ring_size) * C);
        head_write_pos = kHeadTaps - 1;
    }

    Layer layers[kLayerCount];
    float rechannel[C] {};
    float head_weights[kHeadTaps * C] {};  // index k x C + i; tap 15 is the newest frame
    float head_bias = 0.0f;
    float head_scale = 1.0f;
    AlignedFloats head_ring;
    float head_silence[C] {};
    int head_ring_size = 0;
    int head_ring_mask = 0;
    int head_write_pos = 0;
    AlignedFloats residual;             // B x C
    AlignedFloats head_sum;             // B x C
    AlignedFloats convolution_scratch;  // B x C
    AlignedFloats input_copy;           // B
    AlignedFloats output_buffer;        // B
    int prewarm_length = 0;
    bool silence_cache_valid = false;
    bool vector_path = (C == 8 || C == 3) && simd_kernels_enabled();
    bool wide_path = C == 8 && avx512_kernels_enabled();  // two frames per 512-bit vector

private:
    /** One block of at most the sized maximum. The input is copied first and the output written
        last, so in and out may be one buffer. */
    void process_chunk (const float* in, float* out, int n) noexcept
    {
        float* x = input_copy.data();
        float* h = residual.data();
        for (int t = 0; t < n; ++t)
        {
            x[t] = in[t];
            for (int o = 0; o < C; ++o)
                h[t * C + o] = rechannel[o] * x[t];
        }
        std::fill_n (head_sum.data(), (size_t) n * C, 0.0f);

        for (Layer& ly : layers)
        {
            const int p = write_frames (ly.history, ly.ring_size, ly.ring_mask, ly.write_pos, h, n);
            int q[15];
            for (int k = 0; k < ly.kernel_size; ++k)
                q[k] = (p - ly.dilation * (ly.kernel_size - 1 - k)) & ly.ring_mask;

            if (ly.kernel_size == 6)
                run_layer<6> (ly, q, n);
            else
                run_layer<15> (ly, q, n);
        }

        const int p = write_frames (head_ring, head_ring_size, head_ring_mask, head_write_pos, head_sum.data(), n);
        run_head (p, n);
        std::copy_n (output_buffer.data(), n, out);
    }

    void fill_frames (AlignedFloats& ring, const float* frame)
    {
        for (size_t f = 0; f < ring.size() / C; ++f)
            std::copy_n (frame, C, ring.data() + f * C);
    }

    /** Writes n frames at the ring's write position, keeps the copied tail (frames S .. S+B-1
        mirror 0 .. B-1) current for the frames written, and returns the old write position. */
    int write_frames (AlignedFloats& ring, int size, int mask, int& pos, const float* frames, int n) noexcept
    {
        const int start = pos;
        const int first = std::min (size - start, n);
        float* r = ring.data();
        std::copy_n (frames, (size_t) first * C, r + (size_t) start * C);
        std::copy_n (frames + (size_t) first * C, (size_t) (n - first) * C, r);
        mirror (r, size, start, start + first);
        mirror (r, size, 0, n - first);
        pos = (start + n) & mask;
        return start;
    }

    void mirror (float* ring, int size, int from, int to) noexcept
    {
        to = std::min (to, mMaxBufferSize);
        if (from < to)
            std::copy (ring + (size_t) from * C, ring + (size_t) to * C, ring + (size_t) (size + from) * C);
    }

    template <int K>
    void run_layer (Layer& ly, const int* q, int n) noexcept
    {
        if constexpr (C == 8)
        {
            if constexpr (kHas512BitKernels)
            {
                if (wide_path)
                {
                    run_layer_avx512<K> (ly, q, n);
                    return;
                }
            }
            if (vector_path)
            {
                run_layer_avx<K> (ly, q, n);
                return;
            }
        }
        if constexpr (C == 3)
        {
            if (vector_path)
            {
                run_layer_lite_avx<K> (ly, q, n);
                return;
            }
        }
        run_layer_scalar<K> (ly, q, 0, n);
    }

    /** Tap by tap over frames t0 .. n-1 in the scratch: the oldest tap starts each frame from
        the bias, the middle taps add to it, the newest is fused with the mixin, the activation,
        the head sum and the 1x1 step. Per frame: bias, taps oldest first (channels in order),
        mixin. */
    template <int K>
    void run_layer_scalar (Layer& ly, const int* q, int t0, int n) noexcept
    {
        const float* ring = ly.history.data();
        const float* w = ly.conv_weights.data();
        float* z = convolution_scratch.data();
        float* h = residual.data();
        float* hs = head_sum.data();
        const float* x = input_copy.data();

        for (int t = t0; t < n; ++t)
            for (int o = 0; o < C; ++o)
                z[t * C + o] = ly.conv_bias[o];
        for (int k = 0; k < K - 1; ++k)
        {
            const float* wk = w + (size_t) k * C * C;
            for (int t = t0; t < n; ++t)
            {
                const float* f = ring + (size_t) (q[k] + t) * C;
                for (int i = 0; i < C; ++i)
                    for (int o = 0; o < C; ++o)
                        z[t * C + o] = z[t * C + o] + f[i] * wk[i * C + o];
            }
        }
        const float* wl = w + (size_t) (K - 1) * C * C;
        for (int t = t0; t < n; ++t)
        {
            const float* f = ring + (size_t) (q[K - 1] + t) * C;
            float a[C];
            for (int o = 0; o < C; ++o)
            {
                float v = z[t * C + o];
                for (int i = 0; i < C; ++i)
                    v = v + f[i] * wl[i * C + o];
                v = v + ly.mixin[o] * x[t];
                a[o] = v < 0.0f ? kLeakySlope * v : v;
                hs[t * C + o] = hs[t * C + o] + a[o];
            }
            for (int o = 0; o < C; ++o)
            {
                float r = h[t * C + o] + ly.conv1x1_bias[o];
                for (int i = 0; i < C; ++i)
                    r = r + a[i] * ly.conv1x1_weights[i * C + o];
                h[t * C + o] = r;
            }
        }
    }

    /** F frames (4, or 1 for the rest of a block) of an 8-channel layer, one frame per
        register, all taps summed in registers. The same sequence per frame either way. */
    template <int K, int F>
    __attribute__ ((target ("avx2,fma"))) void frames_avx (const Layer& ly, const int* q, int t0) noexcept
    {
        const float* ring = ly.history.data();
        const float* w = ly.conv_weights.data();
        float* h = residual.data() + (size_t) t0 * 8;
        float* hs = head_sum.data() + (size_t) t0 * 8;
        const float* x = input_copy.data() + t0;

        __m256 z[F];
        const __m256 bias = _mm256_loadu_ps (ly.conv_bias);
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
            z[f] = bias;

        for (int k = 0; k < K; ++k)
        {
            const float* frame = ring + (size_t) (q[k] + t0) * 8;
            const float* wk = w + (size_t) k * 64;
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
            {
                const __m256 wv = _mm256_load_ps (wk + i * 8);
#pragma GCC unroll 4
                for (int f = 0; f < F; ++f)
                    z[f] = _mm256_fmadd_ps (_mm256_broadcast_ss (frame + f * 8 + i), wv, z[f]);
            }
        }

        const __m256 mixin = _mm256_loadu_ps (ly.mixin);
        const __m256 c = _mm256_loadu_ps (ly.conv1x1_bias);
        const __m256 slope = _mm256_set1_ps (kLeakySlope);
        alignas (32) float a[F][8];
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
        {
            const __m256 v = _mm256_fmadd_ps (mixin, _mm256_set1_ps (x[f]), z[f]);
            // Ordered compare: a NaN is not below zero and passes through as NaN.
            const __m256 act = _mm256_blendv_ps (v, _mm256_mul_ps (v, slope), _mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_LT_OQ));
            _mm256_store_ps (a[f], act);
            _mm256_storeu_ps (hs + f * 8, _mm256_add_ps (_mm256_loadu_ps (hs + f * 8), act));
        }
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
        {
            __m256 r = _mm256_add_ps (_mm256_loadu_ps (h + f * 8), c);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                r = _mm256_fmadd_ps (_mm256_broadcast_ss (a[f] + i), _mm256_loadu_ps (ly.conv1x1_weights + i * 8), r);
            _mm256_storeu_ps (h + f * 8, r);
        }
    }

    /** The same frames two to a 512-bit vector, one per half: F pairs from frame t0, the last
        pair holding `lastCount` frames (1 or 2). Per frame the operations and their order are
        those of frames_avx, so the samples are the same to the bit. */
    template <int K, int F>
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"))) void pairs_avx512 (const Layer& ly, const int* q, int t0,
                                                                                      int lastCount) noexcept
    {
        const float* ring = ly.history.data();
        const float* w = ly.conv_weights.data();
        float* h = residual.data() + (size_t) t0 * 8;
        float* hs = head_sum.data() + (size_t) t0 * 8;
        const float* x = input_copy.data() + t0;

        // Lane l of a pair reads channel i of its own frame: index (l / 8) x 8 + i.
        const __m512i half = _mm512_set_epi32 (8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m512i perFrame = _mm512_srli_epi32 (half, 3);
        __mmask16 lanes[F];
        __mmask16 values[F];
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
        {
            const bool full = f + 1 < F || lastCount == 2;
            lanes[f] = full ? (__mmask16) 0xFFFF : (__mmask16) 0x00FF;
            values[f] = full ? (__mmask16) 0x3 : (__mmask16) 0x1;
        }

        __m512 z[F];
        const __m512 bias = _mm512_broadcast_f32x8 (_mm256_loadu_ps (ly.conv_bias));
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
            z[f] = bias;

        for (int k = 0; k < K; ++k)
        {
            const float* frame = ring + (size_t) (q[k] + t0) * 8;
            const float* wk = w + (size_t) k * 64;
            __m512 taps[F];
#pragma GCC unroll 4
            for (int f = 0; f < F; ++f)
                taps[f] = _mm512_maskz_loadu_ps (lanes[f], frame + f * 16);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
            {
                const __m512 wv = _mm512_broadcast_f32x8 (_mm256_load_ps (wk + i * 8));
                const __m512i pick = _mm512_add_epi32 (half, _mm512_set1_epi32 (i));
#pragma GCC unroll 4
                for (int f = 0; f < F; ++f)
                    z[f] = _mm512_fmadd_ps (_mm512_permutexvar_ps (pick, taps[f]), wv, z[f]);
            }
        }

        const __m512 mixin = _mm512_broadcast_f32x8 (_mm256_loadu_ps (ly.mixin));
        const __m512 c = _mm512_broadcast_f32x8 (_mm256_loadu_ps (ly.conv1x1_bias));
        const __m512 slope = _mm512_set1_ps (kLeakySlope);
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
        {
            const __m512 xin = _mm512_permutexvar_ps (perFrame, _mm512_maskz_loadu_ps (values[f], x + f * 2));
            const __m512 v = _mm512_fmadd_ps (mixin, xin, z[f]);
            // Ordered compare: a NaN is not below zero and passes through as NaN.
            const __m512 act = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (v, _mm512_setzero_ps(), _CMP_LT_OQ), v,
                                                     _mm512_mul_ps (v, slope));
            _mm512_mask_storeu_ps (hs + f * 16, lanes[f], _mm512_add_ps (_mm512_maskz_loadu_ps (lanes[f], hs + f * 16), act));

            __m512 r = _mm512_add_ps (_mm512_maskz_loadu_ps (lanes[f], h + f * 16), c);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                r = _mm512_fmadd_ps (_mm512_permutexvar_ps (_mm512_add_epi32 (half, _mm512_set1_epi32 (i)), act),
                                     _mm512_broadcast_f32x8 (_mm256_loadu_ps (ly.conv1x1_weights + i * 8)), r);
            _mm512_mask_storeu_ps (h + f * 16, lanes[f], r);
        }
    }

    template <int K>
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"))) void run_layer_avx512 (Layer& ly, const int* q, int n) noexcept
    {
        int t = 0;
        for (; t + 8 <= n; t += 8)
            pairs_avx512<K, 4> (ly, q, t, 2);
        for (; t < n; t += 2)
            pairs_avx512<K, 1> (ly, q, t, std::min (2, n - t));
    }

    template <int K>
    void run_layer_avx (Layer& ly, const int* q, int n) noexcept
    {
        int t = 0;
        for (; t + 4 <= n; t += 4)
            frames_avx<K, 4> (ly, q, t);
        for (; t < n; ++t)
            frames_avx<K, 1> (ly, q, t);
    }

    //==========================================================================
    // The 3-channel (lite) layers on 256-bit vectors: eight frames to a vector, one vector per
    // channel, so each weight is applied to eight frames at once. Per frame the operations are
    // the scalar kernel's, multiply then add, each rounded on its own (the function is built
    // without fused multiply-add, so none can be formed), and the samples are the same to the
    // bit; a block's last frames short of eight go through the scalar kernel.

    /** The three channels of 8 frames stored one after another (24 floats from p), one
        vector per channel. */
    __attribute__ ((target ("avx2"), always_inline)) static inline void split_channels (const float* p, __m256 (&ch)[3]) noexcept
    {
        // Channel c of frame f sits at 3f + c: in the first, second or third vector of the
        // 24 floats at lane (3f + c) % 8, and those lanes differ across the three vectors.
        const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8), c = _mm256_loadu_ps (p + 16);
        ch[0] = _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x92), c, 0x24),
                                          _mm256_setr_epi32 (0, 3, 6, 1, 4, 7, 2, 5));
        ch[1] = _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x24), c, 0x49),
                                          _mm256_setr_epi32 (1, 4, 7, 2, 5, 0, 3, 6));
        ch[2] = _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x49), c, 0x92),
                                          _mm256_setr_epi32 (2, 5, 0, 3, 6, 1, 4, 7));
    }

    /** The inverse of split_channels: stores the three channel vectors of 8 frames as 24
        floats, frame by frame. */
    __attribute__ ((target ("avx2"), always_inline)) static inline void join_channels (const __m256 (&ch)[3], float* p) noexcept
    {
        const __m256 q0 = _mm256_permutevar8x32_ps (ch[0], _mm256_setr_epi32 (0, 3, 6, 1, 4, 7, 2, 5));
        const __m256 q1 = _mm256_permutevar8x32_ps (ch[1], _mm256_setr_epi32 (5, 0, 3, 6, 1, 4, 7, 2));
        const __m256 q2 = _mm256_permutevar8x32_ps (ch[2], _mm256_setr_epi32 (2, 5, 0, 3, 6, 1, 4, 7));
        _mm256_storeu_ps (p, _mm256_blend_ps (_mm256_blend_ps (q0, q1, 0x92), q2, 0x24));
        _mm256_storeu_ps (p + 8, _mm256_blend_ps (_mm256_blend_ps (q0, q1, 0x24), q2, 0x49));
        _mm256_storeu_ps (p + 16, _mm256_blend_ps (_mm256_blend_ps (q0, q1, 0x49), q2, 0x92));
    }

    /** G groups of 8 frames from frame t0, side by side (their sums are independent chains). */
    template <int K, int G>
    __attribute__ ((target ("avx2"))) void lite_groups_avx (const Layer& ly, const int* q, int t0) noexcept
    {
        static_assert (C == 3, "the lite width");
        const float* ring = ly.history.data();
        const float* w = ly.conv_weights.data();

        __m256 z[G][3];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            for (int o = 0; o < 3; ++o)
                z[g][o] = _mm256_set1_ps (ly.conv_bias[o]);

        for (int k = 0; k < K; ++k)
        {
            const float* wk = w + (size_t) k * 9;
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                __m256 f[3];
                split_channels (ring + (size_t) (q[k] + t0 + 8 * g) * 3, f);
                for (int i = 0; i < 3; ++i)
                    for (int o = 0; o < 3; ++o)
                        z[g][o] = _mm256_add_ps (z[g][o], _mm256_mul_ps (f[i], _mm256_set1_ps (wk[i * 3 + o])));
            }
        }

        const __m256 slope = _mm256_set1_ps (kLeakySlope);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
        {
            const int t = t0 + 8 * g;
            const __m256 x = _mm256_loadu_ps (input_copy.data() + t);
            __m256 a[3], sum[3], res[3];
            split_channels (head_sum.data() + (size_t) t * 3, sum);
            for (int o = 0; o < 3; ++o)
            {
                const __m256 v = _mm256_add_ps (z[g][o], _mm256_mul_ps (_mm256_set1_ps (ly.mixin[o]), x));
                // Ordered compare: a NaN is not below zero and passes through as NaN.
                a[o] = _mm256_blendv_ps (v, _mm256_mul_ps (slope, v), _mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_LT_OQ));
                sum[o] = _mm256_add_ps (sum[o], a[o]);
            }
            join_channels (sum, head_sum.data() + (size_t) t * 3);

            split_channels (residual.data() + (size_t) t * 3, res);
            for (int o = 0; o < 3; ++o)
            {
                __m256 r = _mm256_add_ps (res[o], _mm256_set1_ps (ly.conv1x1_bias[o]));
                for (int i = 0; i < 3; ++i)
                    r = _mm256_add_ps (r, _mm256_mul_ps (a[i], _mm256_set1_ps (ly.conv1x1_weights[i * 3 + o])));
                res[o] = r;
            }
            join_channels (res, residual.data() + (size_t) t * 3);
        }
    }

    template <int K>
    void run_layer_lite_avx (Layer& ly, const int* q, int n) noexcept
    {
        int t = 0;
        for (; t + 16 <= n; t += 16)
            lite_groups_avx<K, 2> (ly, q, t);
        for (; t + 8 <= n; t += 8)
            lite_groups_avx<K, 1> (ly, q, t);
        if (t < n)
            run_layer_scalar<K> (ly, q, t, n);
    }

    /** The 16-tap head over the head-sum history, per sample, oldest tap first. */
    void run_head (int p, int n) noexcept
    {
        const float* ring = head_ring.data();
        float* out = output_buffer.data();
        for (int t = 0; t < n; ++t)
        {
            float y = head_bias;
            for (int k = 0; k < kHeadTaps; ++k)
            {
                const float* f = ring + (size_t) ((p + t - (kHeadTaps - 1) + k) & head_ring_mask) * C;
                for (int i = 0; i < C; ++i)
                    y = y + head_weights[k * C + i] * f[i];
            }
            out[t] = y * head_scale;
        }
    }
};

/** Values of the weight list in the order load() reads them: rechannel, per layer its
    convolution, bias, mixin and 1x1 with bias, then the head taps, head bias and head scale. */
std::uint64_t weights_needed (int c)
{
    const std::uint64_t C = (std::uint64_t) c;
    std::uint64_t n = C;
    for (int l = 0; l < kLayerCount; ++l)
        n += (std::uint64_t) kKernelSizes[l] * C * C + C + C + C * C + C;
    return n + C * (std::uint64_t) kHeadTaps + 2;
}

class A2FastConfig : public ModelConfig
{
public:
    explicit A2FastConfig (int c) : channels (c) {}

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override
    {
        // Counted before anything is read, so a wrong count is told in numbers, as the generic
        // model tells it.
        const std::uint64_t needed = weights_needed (channels);
        if ((std::uint64_t) weights.size() != needed)
            throw std::runtime_error ("WaveNet: the configuration needs " + std::to_string (needed)
                                      + " weights but the file holds " + std::to_string (weights.size()));

        std::vector<float> list = std::move (weights);
        std::unique_ptr<DSP> model;
        if (channels == 8)
            model = build<8> (list, sampleRate);
        else
            model = build<3> (list, sampleRate);
        std::vector<float>().swap (list);
        return model;
    }

private:
    template <int C>
    static std::unique_ptr<DSP> build (const std::vector<float>& list, double sampleRate)
    {
        auto model = std::make_unique<A2FastModel<C>> (sampleRate);
        model->load (list);
        return model;
    }

    std::int32_t channels;
};

} // namespace

bool is_a2_shape (const json& config, int* channels)
{
    if (! config.is_object() || ! config.contains ("layers"))
        return false;
    const json& layers = config.at ("layers");
    if (! layers.is_array() || layers.size() != 1)
        return false;
    const json& la = layers.at (0);
    if (! la.is_object())
        return false;

    if (! absent_or_null (config, "head") || ! absent_or_null (config, "condition_dsp"))
        return false;
    if (! config.contains ("head_scale") || ! config.at ("head_scale").is_number())
        return false;
    if (whole_or (config, "in_channels", 1) != 1)
        return false;

    if (whole_or (la, "input_size", 0) != 1 || whole_or (la, "condition_size", 0) != 1)
        return false;
    const auto channels_read = whole_or (la, "channels", 0);
    if (! channels_read)
        return false;
    const int c = *channels_read;
    if (whole_or (la, "bottleneck", 0) != c || (c != 8 && c != 3))
        return false;

    if (! matches_table (la, "kernel_sizes", kKernelSizes) || ! matches_table (la, "dilations", kDilations))
        return false;
    if (! leaky_relu_everywhere (la))
        return false;

    if (! absent_or_null (la, "gating_mode")
        && ! (all_none_strings (la.at ("gating_mode")) && la.at ("gating_mode").size() == (size_t) kLayerCount))
        return false;
    if (la.contains ("gated") && la.at ("gated").is_boolean() && la.at ("gated").get<bool>())
        return false;
    if (! absent_or_null (la, "secondary_activation")
        && ! (all_null (la.at ("secondary_activation")) && la.at ("secondary_activation").size() == (size_t) kLayerCount))
        return false;
    if (la.contains ("head1x1") && la.at ("head1x1").is_object() && bool_or (la.at ("head1x1"), "active", false) != false)
        return false;

    if (! la.contains ("layer1x1") || ! la.at ("layer1x1").is_object())
        return false;
    const json& layer1x1 = la.at ("layer1x1");
    if (bool_or (layer1x1, "active", false) != true || whole_or (layer1x1, "groups", 1) != 1)
        return false;

    if (! la.contains ("head") || ! la.at ("head").is_object())
        return false;
    const json& head = la.at ("head");
    if (whole_or (head, "out_channels", 0) != 1 || whole_or (head, "kernel_size", 0) != kHeadTaps
        || whole_or (head, "head_dilation", 1) != 1 || bool_or (head, "bias", false) != true)
        return false;

    for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                             "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
        if (! film_inactive (la, key))
            return false;

    if (whole_or (la, "groups_input", 1) != 1 || whole_or (la, "groups_input_mixin", 1) != 1)
        return false;
    if (! absent_or_null (la, "slimmable"))
        return false;

    if (channels != nullptr)
        *channels = c;
    return true;
}

std::unique_ptr<ModelConfig> create_a2_fast_config (const json& config, double)
{
    int channels = 0;
    if (! is_a2_shape (config, &channels))
        throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
    return std::make_unique<A2FastConfig> (channels);
}

} // namespace nam::wavenet::a2_fast
