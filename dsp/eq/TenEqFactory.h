#pragma once

#include <cstdint>

namespace vorn::dsp
{

/** One factory setting of the TEN EQ. Applied in graphic mode: every band on its fixed
    frequency with Q 1 and both shelves on. */
struct TenFactoryPreset
{
    const char* name;
    float gainDb[10];         // bands 1..10
    std::uint32_t dynMask;    // bit i: band i + 1 is dynamic
    float thresholdDb;        // the dynamic threshold of every band
    bool hpfOn;
    float hpfHz;
    bool lpfOn;
    float lpfHz;
};

inline constexpr int kTenEqFactoryCount = 12;

/** The TEN EQ's factory presets, in the order the preset bar steps through them. */
extern const TenFactoryPreset kTenEqFactory[kTenEqFactoryCount];

} // namespace vorn::dsp
