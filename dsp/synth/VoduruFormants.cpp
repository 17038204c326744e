// Formant filters: the formant banks and the vowel position that designs them.
#include "VoduruEngine.h"

#include "VoduruFormantTable.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

// Colours the sound with five parallel band-pass formants per channel and moves them between
// neighbouring vowels as the melody envelope and an LFO change. setVowel slews the vowel position
// and rewrites the gains and filter designs; run applies them sample by sample, so a bank needs a
// design before its output has meaning. With mix 0 the input passes unchanged, with mix 1 only the
// scaled formant sum remains. The body filter advances only while its level is above zero, and
// clear leaves the gains as they are.
float Engine::FormantBank::run (int channel, float x, float mix, float bodyLevel) noexcept
{
    Svf* f = channel == 0 ? left : right;
    float sum = 0.0f;
    for (int n = 0; n < 5; ++n)
        sum += gain[n] * f[n].step (x).bpUnit;
    if (bodyLevel > 0.0f)
        sum += bodyLevel * body[channel].step (x).lp;
    return x + mix * (2.2f * sum - x);
}

void Engine::FormantBank::clear() noexcept
{
    for (int n = 0; n < 5; ++n)
    {
        left[n].clear();
        right[n].clear();
    }
    body[0].clear();
    body[1].clear();
}

void Engine::setVowel (const Patch& p) noexcept
{
    const auto& melody = voices[0].ampEnv;
    const float a = melody.stage == 0 ? 0.0f : std::min (melody.level, 1.0f);
    // The position counts table rows, 0 to 4. A quiet melody pulls it down: vowel 2, vowelOpen 1
    // and envelope 0.25 give 2 - 0.75 = 1.25 before the LFO.
    const float target = std::clamp (p.vowel - p.vowelOpen * (1.0f - a) + p.vowelLfoA * lfoA, 0.0f, 4.0f);
    const float before = vowelPos;
    // A negative position means none has been set, so the first call jumps to the target instead
    // of sliding there.
    if (vowelPos < 0.0f)
        vowelPos = target;
    else
        vowelPos += (target - vowelPos) * 0.004f;
    const bool lfoShift = p.choirMode > 0 && p.formantLfoB > 0.0f;
    // Redesigning is costly, so it stops once a step falls below 1e-5, at 0.0025 from the target.
    // The LFO shift moves formants even at a fixed vowel and rules out the shortcut.
    if (std::abs (vowelPos - before) < 1e-5f && ! vowelDirty && ! lfoShift)
        return;
    vowelDirty = false;
    // Row stops at 3 because row + 1 is read too; position 4 becomes row 3 with t = 1, exactly the
    // last vowel.
    const int row = std::min ((int) vowelPos, 3);
    const float t = vowelPos - (float) row;
    const double sr = sampleRate;

    // Designs one bank from a table; scale1 moves the first formant, scaleUp the others.
    auto design = [&] (FormantBank& bank, const FormantTable& table, float scale1, float scaleUp, float ratio, bool clampToRate)
    {
        float f1 = 0.0f;
        for (int n = 0; n < 5; ++n)
        {
            const float fa = table.f[row][n], fb = table.f[row + 1][n];
            // Centres move by ratio, so 400 to 800 Hz passes 566 Hz at the halfway point;
            // bandwidths and levels move linearly.
            const float f = fa * std::pow (fb / fa, t);
            const float bw = (table.bw[row][n] + t * (table.bw[row + 1][n] - table.bw[row][n])) * p.formantBwScale;
            float db = table.db[row][n] + t * (table.db[row + 1][n] - table.db[row][n]);
            if (n >= 2)
                db += p.upperFormantDb;
            bank.gain[n] = std::pow (10.0f, db / 20.0f);
            float fl = f * (n == 0 ? scale1 : scaleUp);
            if (clampToRate)
                fl = std::min (fl, (float) (0.45 * sr));
            bank.left[n].design (fl, fl / bw, sr);
            bank.right[n].design (ratio * fl, ratio * fl / bw, sr);
            // Taken before scaling, so the body resonance follows the vowel but not the formant
            // shifts.
            if (n == 0)
                f1 = f;
        }
        bank.body[0].designK (0.8 * f1, 1.0 / 0.6, sr);
        bank.body[1].designK (0.8 * f1 * ratio, 1.0 / 0.6, sr);
    };

    if (p.choirMode <= 0)
    {
        design (formantA, formantTable (FormantVoice::alto), 1.0f, 1.0f, 1.025f, false);
        return;
    }
    const float shift = p.formantLfoB > 0.0f ? std::exp2 (p.formantLfoB * lfoB) : 1.0f;
    const float scale1 = shift * p.formantScale;
    // Without an upper scale of its own, the whole set moves together by scale1.
    const float scaleUp = p.upperFormantScale > 0.0f ? p.upperFormantScale * shift : scale1;
    const float ratio = 1.0f + p.choirSpread;
    const bool bass = p.choirMode == 2;
    design (formantA, formantTable (bass ? FormantVoice::bass : FormantVoice::soprano), scale1, scaleUp, ratio, true);
    design (formantB, formantTable (bass ? FormantVoice::bass : FormantVoice::tenor), scale1, scaleUp, ratio, true);
}
} // namespace vorn::dsp::voduru
