#pragma once

namespace vorn::dsp
{

/** tanh in single precision without a library call: clamped to +-7.9, then x P(x^2) / Q(x^2)
    with P of degree 3 and Q of degree 4, fitted for the least largest error over [0, 7.9]. In
    float arithmetic it stays within 4.5e-7 of tanh, is odd, gives exactly 0 at 0 and never
    passes 1; a NaN stays NaN. For saturators on the audio thread, where the library's tanhf
    (an expm1f and a divide behind a call) is most of the per-sample cost. */
inline float rationalTanh (float z) noexcept
{
    constexpr float kClamp = 7.9f;
    constexpr float kP0 = 9.999994040e-01f, kP1 = 1.292269975e-01f, kP2 = 2.948525827e-03f, kP3 = 1.141481698e-05f;
    constexpr float kQ1 = 4.625582099e-01f, kQ2 = 2.380357124e-02f, kQ3 = 2.383973333e-04f, kQ4 = 2.457281880e-07f;
    float v = z;
    if (v > kClamp)
        v = kClamp;
    if (v < -kClamp)
        v = -kClamp;
    const float s = v * v;
    float p = s * kP3 + kP2;
    p = s * p + kP1;
    p = s * p + kP0;
    p = v * p;
    float q = s * kQ4 + kQ3;
    q = s * q + kQ2;
    q = s * q + kQ1;
    q = s * q + 1.0f;
    return p / q;
}

} // namespace vorn::dsp
