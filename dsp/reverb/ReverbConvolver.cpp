/*
 * Filters stereo input with a direct head plus block-transform stages whose outputs are summed.
 * `setResponse` cuts up the response and transforms its partitions; `process` then feeds each
 * chunk to the head's history and the stages' windows, mixes the head with what the stages had
 * ready at their last boundary, and moves their work on. A stage's job passes from window to
 * spectrum ring, accumulators, `next` and finally `out`: `step` does one piece, `stepUpTo` paces
 * it, and `boundary` closes one job and opens the next. This relies on all stage positions
 * starting together.
 */
#include "ReverbConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::dsp
{
namespace
{
// Partition sizes of the stages after the head. Each stage starts at twice its partition size
// and ends where the next one starts; the head covers twice the smallest. 4096 at the top keeps
// the dearest step (one real transform of 8192) a few percent of a 64-sample period at 48 kHz,
// while the products of a 20 s response stay a few percent of a core.
constexpr int kStageParts[] = { 64, 512, 4096 };
// The head has to stop exactly where the first stage begins, at tap 2 * 64 = 128. A gap would drop
// taps from the response and an overlap would play them twice.
static_assert (kStageParts[0] * 2 == ReverbConvolver::kHeadLength);
} // namespace

void ReverbConvolver::setResponse (const juce::AudioBuffer<float>& ir)
{
    length = std::max (0, ir.getNumSamples());
    const int channels = ir.getNumChannels();
    auto taps = [&] (int c) { return ir.getReadPointer (channels > 1 ? c : 0); };

    headTaps = std::min (length, kHeadLength);
    for (int c = 0; c < 2; ++c)
    {
        head[(size_t) c].assign ((size_t) kHeadLength, 0.0f);
        if (channels > 0)
            std::copy (taps (c), taps (c) + headTaps, head[(size_t) c].begin());
        history[(size_t) c].assign ((size_t) (2 * kHeadLength), 0.0f);
    }

    stages.clear();
    const int numParts = (int) std::size (kStageParts);
    for (int s = 0; s < numParts && channels > 0; ++s)
    {
        const int part = kStageParts[s];
        const int start = 2 * part;
        if (length <= start)
            break;
        // The last stage in use takes whatever is left. A response of 5000 samples gives the 64
        // stage taps 128 to 1023 in 14 partitions and the 512 stage taps 1024 to 4999 in 8, the
        // last one partly zeros; the 4096 stage would start at 8192 and is not built.
        const int end = s + 1 < numParts ? std::min (length, 2 * kStageParts[s + 1]) : length;

        Stage st;
        st.part = part;
        st.order = juce::roundToInt (std::log2 ((double) (2 * part)));
        st.count = (end - start + part - 1) / part;
        st.bins = part + 1;
        st.fft = std::make_unique<juce::dsp::FFT> (st.order);
        const size_t spectra = (size_t) st.count * 2 * (size_t) st.bins;
        st.filterRe.assign (spectra, 0.0f);
        st.filterIm.assign (spectra, 0.0f);
        st.inputRe.assign (spectra, 0.0f);
        st.inputIm.assign (spectra, 0.0f);
        st.scratch.assign ((size_t) (4 * part + 4), 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            st.window[(size_t) c].assign ((size_t) (2 * part), 0.0f);
            st.job[(size_t) c].assign ((size_t) (2 * part), 0.0f);
            st.next[(size_t) c].assign ((size_t) part, 0.0f);
            st.accRe[(size_t) c].assign ((size_t) st.bins, 0.0f);
            st.accIm[(size_t) c].assign ((size_t) st.bins, 0.0f);
            st.out[(size_t) c].assign ((size_t) part, 0.0f);
        }

        // Each filter partition: `part` taps, zero-padded to the transform size.
        for (int k = 0; k < st.count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                std::fill (st.scratch.begin(), st.scratch.end(), 0.0f);
                const int from = start + k * part;
                const int n = std::min (part, end - from);
                std::copy (taps (c) + from, taps (c) + from + n, st.scratch.begin());
                // The flag asks for the non-negative frequencies alone. For real input the others
                // are their conjugates, which is why part + 1 bins are enough.
                st.fft->performRealOnlyForwardTransform (st.scratch.data(), true);
                float* re = st.slot (st.filterRe, k, c);
                float* im = st.slot (st.filterIm, k, c);
                for (int b = 0; b < st.bins; ++b)
                {
                    re[b] = st.scratch[(size_t) (2 * b)];
                    im[b] = st.scratch[(size_t) (2 * b + 1)];
                }
            }
        stages.push_back (std::move (st));
    }
    reset();
}

// `job` keeps its old contents: with `running` false no step reads it until `boundary` has filled
// it. All positions return to 0 together, so the larger stages' boundaries again fall on those of
// the smallest.
void ReverbConvolver::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    for (auto& st : stages)
    {
        std::fill (st.inputRe.begin(), st.inputRe.end(), 0.0f);
        std::fill (st.inputIm.begin(), st.inputIm.end(), 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            std::fill (st.window[(size_t) c].begin(), st.window[(size_t) c].end(), 0.0f);
            std::fill (st.accRe[(size_t) c].begin(), st.accRe[(size_t) c].end(), 0.0f);
            std::fill (st.accIm[(size_t) c].begin(), st.accIm[(size_t) c].end(), 0.0f);
            std::fill (st.out[(size_t) c].begin(), st.out[(size_t) c].end(), 0.0f);
            std::fill (st.next[(size_t) c].begin(), st.next[(size_t) c].end(), 0.0f);
        }
        st.newest = 0;
        st.pos = 0;
        st.stepsDone = 0;
        st.running = false;
    }
}

// Steps have to run in index order: 0 and 1 transform the two sides, 2 to count + 1 add up the
// products, and the last two go back to time. The product for j = 0 reads the spectrum just
// written, and the inverse needs the finished sums. With 14 partitions that makes 18 steps.
void ReverbConvolver::Stage::step (int index) noexcept
{
    float* buf = scratch.data();
    if (index < 2)
    {
        // The newest input spectrum of one side.
        const int c = index;
        std::copy (job[(size_t) c].begin(), job[(size_t) c].end(), buf);
        std::fill (buf + 2 * part, buf + 4 * part + 4, 0.0f);
        fft->performRealOnlyForwardTransform (buf, true);
        float* xr = slot (inputRe, newest, c);
        float* xi = slot (inputIm, newest, c);
        for (int b = 0; b < bins; ++b)
        {
            xr[b] = buf[2 * b];
            xi[b] = buf[2 * b + 1];
        }
        return;
    }
    if (index < count + 2)
    {
        // Filter partition j times the input spectrum j partitions older than the newest.
        const int j = index - 2;
        // Adding count keeps the index from going negative: with count 14, newest 2 and j 5 the
        // slot is 11.
        const int from = (newest - j + count) % count;
        for (int c = 0; c < 2; ++c)
        {
            const float* hr = slot (filterRe, j, c);
            const float* hi = slot (filterIm, j, c);
            const float* xr = slot (inputRe, from, c);
            const float* xi = slot (inputIm, from, c);
            float* ar = accRe[(size_t) c].data();
            float* ai = accIm[(size_t) c].data();
            for (int b = 0; b < bins; ++b)
            {
                ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
                ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
            }
        }
        return;
    }
    // Back to time on one side. Overlap-save: the second half of the circular result is the
    // linear convolution of the newest partition.
    const int c = index - count - 2;
    float* ar = accRe[(size_t) c].data();
    float* ai = accIm[(size_t) c].data();
    for (int b = 0; b < bins; ++b)
    {
        buf[2 * b] = ar[b];
        buf[2 * b + 1] = ai[b];
    }
    std::fill (ar, ar + bins, 0.0f);
    std::fill (ai, ai + bins, 0.0f);
    fft->performRealOnlyInverseTransform (buf);
    std::copy (buf + part, buf + 2 * part, next[(size_t) c].begin());
}

void ReverbConvolver::Stage::stepUpTo (int target) noexcept
{
    for (; running && stepsDone < target; ++stepsDone)
        step (stepsDone);
}

void ReverbConvolver::Stage::boundary() noexcept
{
    // The running job's output is due now; then the partition that just filled starts its own.
    if (running)
    {
        // Steps still left are finished here, so `next` is complete before the swap and before
        // `newest` moves, since the steps find their ring slots through it. At the first boundary
        // after a reset nothing runs and `out` stays zero, which is right: the stage's first tap
        // lies two periods deep.
        stepUpTo (steps());
        for (int c = 0; c < 2; ++c)
            std::swap (out[(size_t) c], next[(size_t) c]);
    }
    // The job gets its own copy because `process` writes new input into the window while the steps
    // are still to run. The newer half then becomes the past that overlap-save needs in front of
    // the next partition.
    for (int c = 0; c < 2; ++c)
    {
        auto& win = window[(size_t) c];
        std::copy (win.begin(), win.end(), job[(size_t) c].begin());
        std::copy (win.begin() + part, win.end(), win.begin());
    }
    newest = (newest + 1) % count;
    stepsDone = 0;
    running = true;
    pos = 0;
}

void ReverbConvolver::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    const float* in[2] { inL, inR };
    float* out[2] { outL, outR };
    constexpr int keep = kHeadLength - 1;
    int done = 0;
    while (done < numSamples)
    {
        // Chunks end on the smallest stage's boundaries, which are every stage's boundaries too.
        int chunk = std::min (numSamples - done, kHeadLength);
        if (! stages.empty())
            chunk = std::min (chunk, stages.front().part - stages.front().pos);

        // Both inputs are stored before either output is written, which is what lets the outputs
        // share the inputs' memory.
        for (int c = 0; c < 2; ++c)
        {
            float* h = history[(size_t) c].data();
            std::copy (in[c] + done, in[c] + done + chunk, h + keep);
            for (auto& st : stages)
                std::copy (in[c] + done, in[c] + done + chunk, st.window[(size_t) c].data() + st.part + st.pos);
        }

        for (int c = 0; c < 2; ++c)
        {
            const float* h = history[(size_t) c].data();
            const float* taps = head[(size_t) c].data();
            float* y = out[c] + done;
            for (int i = 0; i < chunk; ++i)
                y[i] = 0.0f;
            // Tap k reads k samples back, so tap 127 starts at the oldest stored sample.
            for (int k = 0; k < headTaps; ++k)
            {
                const float tap = taps[k];
                const float* x = h + keep - k;
                for (int i = 0; i < chunk; ++i)
                    y[i] += tap * x[i];
            }
            for (auto& st : stages)
            {
                const float* o = st.out[(size_t) c].data() + st.pos;
                for (int i = 0; i < chunk; ++i)
                    y[i] += o[i];
            }
            float* hist = history[(size_t) c].data();
            std::memmove (hist, hist + chunk, sizeof (float) * (size_t) keep);
        }

        for (auto& st : stages)
        {
            st.pos += chunk;
            // Positions move after the mix, which reads `out` at the old position. Short of a
            // boundary the target is steps * pos / part, rounded up. In a 4096 stage with 12
            // partitions, so 16 steps, the first 64 samples call for 0.25 steps, taken as 1; the
            // second is due once pos passes 256.
            if (st.pos == st.part)
                st.boundary();
            else
                st.stepUpTo ((int) (((long long) st.steps() * st.pos + st.part - 1) / st.part));
        }
        done += chunk;
    }
}

} // namespace vorn::dsp
