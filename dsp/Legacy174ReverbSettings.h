#pragma once

namespace vorn::dsp::legacy174
{

/** The older reverb engine's settings for one block: the fields of the current engine's record
    in the same order. Only styles 0 (the string tank) and 6 (CLASSIC FB) reach it; it does not
    read `bloom`. */
struct ReverbSettings
{
    int algo = 0;
    float decay = 2.4f, size = 0.6f, pre = 20.0f, mix = 0.3f, damp = 0.4f, mod = 0.15f, shimmer = 0.5f;
    bool shimOn = false, freeze = false;
    float bloom = 0.0f, wetHp = 0.0f, wetLp = 0.0f, wetLoDb = 0.0f;
    int shimStyle = 0;
    float refDecay = 0.0f, refSize = 0.0f;
};

} // namespace vorn::dsp::legacy174
