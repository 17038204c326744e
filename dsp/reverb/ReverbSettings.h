#pragma once

namespace vorn::dsp
{

/** The reverb's settings for one block; the defaults are the parameters' defaults. The chain
    fills it from the parameters and the rig's values before every block. */
struct ReverbSettings
{
    int algo = 0;           // 0 HALL, 1 ROOM, 2 PLATE, 3 SPRING, 4 IR
    float decay = 2.4f;     // T60, s (0.2..20)
    float size = 0.6f;      // room size 0..1
    float pre = 20.0f;      // pre-delay, ms (0..250)
    float mix = 0.3f;       // wet/dry 0..1
    float damp = 0.4f;      // high damping 0..1
    float mod = 0.15f;      // line modulation 0..1
    float shimmer = 0.5f;   // shimmer amount 0..1
    bool shimOn = false;
    bool freeze = false;
    float bloom = 0.0f;     // carried along; the engine does not read it
    float wetHp = 0.0f;     // wet high-pass corner, Hz; 0 = off
    float wetLp = 0.0f;     // wet low-pass corner, Hz; 0 = off
    float wetLoDb = 0.0f;   // wet gain below about 200 Hz, dB; 0 = off
    int shimStyle = 0;      // 0 VIOLIN, 6 CLASSIC FB, 9 AIR
    float refDecay = 0.0f;  // reference decay for level compensation, s; 0 = off
    float refSize = 0.0f;   // reference size for level compensation
};

} // namespace vorn::dsp
