#pragma once

namespace vorn::dsp::voduru
{

/** Five formants (centre Hz, level dB, bandwidth Hz) of the vowels u, o, a, e, i (rows). */
struct FormantTable
{
    float f[5][5];
    float db[5][5];
    float bw[5][5];
};

enum class FormantVoice
{
    alto,
    soprano,
    tenor,
    bass
};

/** The published singing formants of one voice type. */
const FormantTable& formantTable (FormantVoice voice) noexcept;

} // namespace vorn::dsp::voduru
