#include "RadixTwoFft.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void RadixTwoFft::prepare (int order)
{
    order = std::clamp (order, 1, 20);
    // The tables depend on the size alone: a slot prepared again at the same rate keeps them.
    if (size == 1 << order && bitReversed.size() == (size_t) size && twiddles.size() == (size_t) (size / 2))
        return;
    size = 1 << order;
    bitReversed.resize ((size_t) size);
    for (int n = 0; n < size; ++n)
    {
        int r = 0;
        for (int b = 0; b < order; ++b)
            r |= ((n >> b) & 1) << (order - 1 - b);
        bitReversed[(size_t) n] = r;
    }
    twiddles.resize ((size_t) (size / 2));
    for (int k = 0; k < size / 2; ++k)
    {
        // Twiddles in double, rounded once, keep the error flat across large sizes.
        const double angle = -2.0 * 3.14159265358979323846 * k / size;
        twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
}

void RadixTwoFft::perform (const std::complex<float>* in, std::complex<float>* out) const noexcept
{
    for (int n = 0; n < size; ++n)
        out[bitReversed[(size_t) n]] = in[n];

    for (int half = 1; half < size; half *= 2)
    {
        const int stride = size / (2 * half);
        for (int start = 0; start < size; start += 2 * half)
            for (int j = 0; j < half; ++j)
            {
                const auto t = twiddles[(size_t) (j * stride)] * out[start + j + half];
                const auto u = out[start + j];
                out[start + j] = u + t;
                out[start + j + half] = u - t;
            }
    }
}

} // namespace vorn::dsp
