#pragma once

#include <cstdint>

namespace nam::limits
{

// Every size a capture file states is checked against these before anything is allocated,
// so a damaged or hostile file ends in a load error instead of a multi-gigabyte allocation.
// The largest real captures (two 24-channel arrays of 22 layers, dilations up to 2048,
// A2 heads of 16 taps, LSTMs of a few dozen units) sit far inside them.

/** Largest capture file read, in bytes. */
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
/** Most weights a capture may hold. */
constexpr std::uint64_t kMaxWeights = 16u * 1024u * 1024u;
/** Channels of a WaveNet layer array (also its bottleneck and head widths). */
constexpr int kMaxChannels = 512;
/** Taps of a dilated or head convolution. */
constexpr int kMaxKernelSize = 256;
/** Dilation of a single layer, in samples (about 0.17 s at 48 kHz): four times the longest any
    trainer writes. Each warm-up pushes the dilations' sum of silence through the model, so a tiny
    capture with one dilation of 65,536 held a load for seconds. */
constexpr int kMaxDilation = 8192;
/** Layers in one WaveNet layer array, and layer arrays in one WaveNet. */
constexpr int kMaxLayers = 256;
constexpr int kMaxLayerArrays = 16;
/** Floats of history the receptive field of a whole WaveNet may need (64 MB). */
constexpr std::uint64_t kMaxHistoryValues = 16u * 1024u * 1024u;
/** LSTM hidden units per layer and stacked layers. */
constexpr int kMaxLstmHidden = 1024;
constexpr int kMaxLstmLayers = 16;
/** Submodels of a slimmable container, and channel choices of a slimmable layer array. */
constexpr int kMaxSubmodels = 16;
constexpr int kMaxSlimmableSizes = 64;

/** Sample rates a capture may state, in Hz: below telephone quality or above the fastest
    interfaces nothing plays as recorded, and a tiny rate would ask for hours of warm-up. */
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 384000.0;

/** Work a capture may ask for. Every weight of these models is used once per sample, so the
    weight count is the multiply-adds per sample; the warm-up pushes the receptive field of
    silence through once per reset, and a load resets each instance several times. The largest
    real captures use about 70 thousand weights and warm up for under 25 thousand samples (an
    LSTM's half second at 48 kHz), so these limits sit more than ten times above them and
    keep a load within a few seconds. */
constexpr std::uint64_t kMaxWeightsPerSample = 1u << 20;
constexpr std::uint64_t kMaxPrewarmSamples = 1u << 18;
constexpr std::uint64_t kMaxPrewarmWork = std::uint64_t (1) << 32;

} // namespace nam::limits
