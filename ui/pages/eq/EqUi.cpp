// Pieces that several parts of the EQ page share: the TEN ids and display mapping, value texts, the change hash.
#include "EqUi.h"

#include "engine/Params.h"

#include <cmath>

namespace vorn::ui::equi
{

juce::String teqId (const char* field, int band) { return pid::teq (field, band); }

/** "+2.5 dB", "-3.0 dB", "0.0 dB": the sign only beyond 0.04. */
juce::String signedDb (float g, bool unit)
{
    const juce::String sign = g > 0.04f ? "+" : (g < -0.04f ? "-" : "");
    return sign + juce::String (std::abs (g), 1) + (unit ? " dB" : "");
}

juce::String qText (float q) { return juce::String (q, q < 10.0f ? 2 : 1); }

float xOf (float f, juce::Rectangle<float> d)
{
    const float l = f < 20.0f ? 0.0f : std::log (juce::jmin (f, 20000.0f) / 20.0f);
    return d.getX() + l * d.getWidth() / kLn1000;
}
float yOf (float db, juce::Rectangle<float> d, float range)
{
    const float y0 = d.getY() + d.getHeight() / 2.0f, half = d.getHeight() / 2.0f - 6.0f;
    return y0 - db * half / range;
}

float cellLeft (int b) { return 98.4f + 108.8f * (float) b; }

juce::uint64 stepHash (juce::uint64 h, float v)
{
    const auto r = (juce::int64) std::llround ((double) v * 1000.0);
    return (h ^ (juce::uint64) r) * 1099511628211ull;
}

const juce::StringArray kFingerprintHead { "teqOn", "teqMode", "teqShelfLo", "teqShelfHi", "teqHpfOn",
                                           "teqHpf", "teqLpfOn", "teqLpf", "teqOut" };
const char* const kBandFields[5] = { "G", "F", "Q", "Dyn", "Thr" };

} // namespace vorn::ui::equi
