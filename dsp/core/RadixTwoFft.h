#pragma once

#include <complex>
#include <vector>

namespace vorn::dsp
{

/** Forward complex FFT of a power-of-two size, unnormalised, lock- and allocation-free once
    prepared: the whistle trap runs it on the audio thread. */
class RadixTwoFft
{
public:
    /** Sizes the tables for 2^order points (order 1..20). Allocates; never on the audio thread. */
    void prepare (int order);

    /** out[k] = sum over n of in[n] e^(-2 pi i n k / size). in and out must not overlap. */
    void perform (const std::complex<float>* in, std::complex<float>* out) const noexcept;

    int getSize() const noexcept { return size; }

private:
    int size = 0;
    std::vector<int> bitReversed;                // where input n lands before the butterflies
    std::vector<std::complex<float>> twiddles;   // e^(-2 pi i k / size), k < size / 2
};

} // namespace vorn::dsp
