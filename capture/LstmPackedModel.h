#pragma once

#include "nam/DSP.h"
#include "nam/LSTM.h"

#include <memory>
#include <vector>

namespace nam::lstm::lstm_packed
{

/** Whether the packed kernels play an LSTM of `layers` layers of `hidden` cells on this
    processor: two layers of 12 cells, whose cells together fill three whole 8-float vectors
    where each layer alone ends on half a vector, on the AVX2 and AVX-512 tiers. */
bool is_packed_shape (int hidden, int layers) noexcept;

/** The packed model of a shape is_packed_shape() takes, from the kit's weight list (whose count
    the caller has checked). Allocates; throws std::bad_alloc. */
std::unique_ptr<DSP> create_lstm_packed (const Shape& shape, const std::vector<float>& weights, double expectedSampleRate);

} // namespace nam::lstm::lstm_packed
