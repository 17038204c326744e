/*
 * Translates parameter values into the tone settings of four microphones, two on each cabinet. For
 * either cabinet a base function describes a microphone with its cabinet alone on the amp's tap,
 * and a second function adds the other cabinet's load. The second functions call only base
 * functions of the other cabinet, and cab B's base calls cab A's; keep that direction, or the
 * calls go round in a circle. A missing parameter leaves the default of the tone in place.
 */
#include "CabTones.h"

#include "Params.h"
#include "dsp/cab/SpeakerLoad.h"
#include "dsp/cab/SpeakerTable.h"

#include <cmath>

namespace vorn
{

namespace
{
// EQ corner and Q defaults: values within a host's rounding of them count as the defaults, so a
// saved rig that drifted by a float step still needs no bake.
void snapEqDefaults (dsp::MicTone& t)
{
    // For example 120.008 becomes exactly 120, while 120.02 is kept as a real setting.
    if (std::abs (t.lowHz - 120.0f) <= 0.01f)
        t.lowHz = 120.0f;
    if (std::abs (t.highHz - 4500.0f) <= 0.1f)
        t.highHz = 4500.0f;
    if (std::abs (t.midQ - 0.9f) <= 1e-4f)
        t.midQ = 0.9f;
}
} // namespace

CabTones::CabTones (Values v, const dsp::CabSim& a, const dsp::CabSim& b, FullRigCapture f)
    : values (std::move (v)), cabA (a), cabB (b), fullRig (std::move (f))
{
}

int CabTones::ampZoutPct (std::optional<float> ampModel) noexcept
{
    if (! ampModel.has_value())
        return 200;
    // VADUDA's low-impedance output, the two tube heads' high one, captures and DIVEZI DO in between.
    switch ((int) *ampModel)
    {
        case 0: return 25;
        case 1: case 2: return 200;
        default: return 100;
    }
}

bool CabTones::bassOn() const
{
    const auto v = values ("bassOn");
    return v.has_value() && *v > 0.5f;
}

// Menu entries 1 to 7 become a table row plus one, because 0 is taken for no choice. An absent,
// zero or larger value gives 0.
int CabTones::speakerChoice (const char* id) const
{
    const auto v = values (id);
    const int i = v.has_value() ? (int) *v : 0;
    return i >= 1 && i <= 7 ? kSpkMenuRows[i - 1] + 1 : 0;
}

// Without a user response the answer is 1; with one, it is worked out from the file's name without
// folder and extension.
int CabTones::irSpeakerOf (const dsp::CabSim& cab, int mic) const
{
    if (! cab.hasUserIr[mic].load())
        return 1;
    return dsp::CabSim::speakerSourceFor (juce::File (cab.copyIrInfo (mic).path).getFileNameWithoutExtension());
}

// The menu overrides the detected speaker, except that 0 leaves it alone and a detected -2 is kept
// whatever the menu says. Entries 1 to 7 give the plain table row, without the plus one of
// speakerChoice; higher ones give -1.
int CabTones::applyIrSpeakerChoice (int irSpeaker, const juce::String& id) const
{
    const auto v = values (id);
    const int i = v.has_value() ? (int) *v : 0;
    if (i >= 1 && irSpeaker != -2)
        return i <= 7 ? kSpkMenuRows[i - 1] : -1;
    return irSpeaker;
}

dsp::MicTone CabTones::micToneBase (int k) const
{
    k = juce::jlimit (0, 1, k);
    dsp::MicTone t;
    auto take = [this, k] (const char* field, float& out) {
        if (const auto v = values (pid::mic (k, field)))
            out = *v;
    };
    take ("Dist", t.distIn);
    if (const auto v = values (pid::mic (k, "EqOn")))
        t.eqOn = *v > 0.5f;
    take ("EqLc", t.lowCutHz);
    take ("EqLow", t.lowDb);
    take ("EqMid", t.midDb);
    take ("EqFreq", t.midHz);
    take ("EqHigh", t.highDb);
    take ("EqHc", t.highCutHz);
    take ("EqLowHz", t.lowHz);
    take ("EqHighHz", t.highHz);
    take ("EqQ", t.midQ);
    // Has to follow the reads above, since it corrects the values they stored.
    snapEqDefaults (t);
    take ("Angle", t.angleDeg);

    t.speaker = speakerChoice ("cabSpk2");

    // A full-rig capture already carries its cabinet: with the smart bypass no load is modelled.
    const auto cabAuto = values ("cabAuto");
    const auto model = values ("ampModel");
    const bool bypass = cabAuto.has_value() && *cabAuto > 0.5f && model.has_value() && (int) *model == 3
                        && fullRig != nullptr && fullRig();
    const auto tap = values ("ampTap");
    const auto cab = values ("cabOhms");
    // When this fails, both impedances keep the tone's defaults. The output impedance below is set
    // either way.
    if (! bassOn() && tap.has_value() && cab.has_value() && ! bypass)
    {
        t.ampTapOhms = dsp::SpeakerLoad::ohms (*tap);
        t.cabOhms = dsp::SpeakerLoad::ohms (*cab);
    }
    t.ampZoutPct = ampZoutPct (model);

    t.irSpeaker = applyIrSpeakerChoice (irSpeakerOf (cabA, k), pid::cabSpkSrc[k]);
    return t;
}

dsp::MicTone CabTones::micTone (int k) const
{
    auto t = micToneBase (k);
    const auto on = values ("cabBOn");
    const auto bOhms = values ("cabBOhms");
    if (on.has_value() && *on > 0.5f && bOhms.has_value() && ! bassOn())
    {
        t.otherCabOhms = dsp::SpeakerLoad::ohms (*bOhms);
        // Uses cab B's base tone for its load row; cabBTone would add cab A's load again.
        t.otherCabRow = cabBToneBase (0).loadRow();
        const auto wiring = values ("cabWiring");
        t.seriesWiring = wiring.has_value() && *wiring > 0.5f;
    }
    return t;
}

dsp::MicTone CabTones::cabBToneBase (int k) const
{
    k = juce::jlimit (0, 1, k);
    dsp::MicTone t;
    const auto a = micToneBase (0);
    // Both cabinets hang on the same amp, so tap and output impedance come from cab A's tone. Cab
    // B's own impedance is then set equal to the tap, which makes it a matched load until cabBTone
    // puts in the real one.
    t.ampTapOhms = a.ampTapOhms;
    t.ampZoutPct = a.ampZoutPct;
    t.cabOhms = t.ampTapOhms;
    t.speaker = 0;
    t.irSpeaker = 1;

    // Unlike for cab A, the user response's speaker counts only while the response is switched on.
    const auto irOn = values (pid::micB (k, "IrOn"));
    if (irOn.has_value() && *irOn > 0.5f)
        t.irSpeaker = irSpeakerOf (cabB, k);
    t.speaker = speakerChoice ("cabBSpeaker");
    t.irSpeaker = applyIrSpeakerChoice (t.irSpeaker, pid::micB (k, "SpkSrc"));

    auto take = [this, k] (const char* field, float& out) {
        if (const auto v = values (pid::micB (k, field)))
            out = *v;
    };
    take ("Dist", t.distIn);
    take ("Angle", t.angleDeg);

    // Values within a float step of their start value keep it exactly.
    auto near = [this, k] (const char* field, float& out) {
        // The tolerance grows with the start value: 4500 absorbs a drift of 0.45, while a start
        // value below 1 absorbs 0.0001.
        if (const auto v = values (pid::micB (k, field)))
            if (std::abs (*v - out) > std::max (std::abs (out), 1.0f) * 1e-4f)
                out = *v;
    };
    auto gain = [this, k] (const char* field, float& out) {
        // Gains are compared with zero itself, so a tiny leftover becomes an exact 0 dB.
        if (const auto v = values (pid::micB (k, field)))
            out = std::abs (*v) <= 1e-4f ? 0.0f : *v;
    };
    if (const auto v = values (pid::micB (k, "EqOn")))
        t.eqOn = std::abs (*v - 1.0f) <= 1e-4f || *v > 0.5f;
    near ("EqLc", t.lowCutHz);
    gain ("EqLow", t.lowDb);
    gain ("EqMid", t.midDb);
    near ("EqFreq", t.midHz);
    gain ("EqHigh", t.highDb);
    near ("EqHc", t.highCutHz);
    near ("EqLowHz", t.lowHz);
    near ("EqHighHz", t.highHz);
    near ("EqQ", t.midQ);
    snapEqDefaults (t);
    return t;
}

dsp::MicTone CabTones::cabBTone (int k) const
{
    auto t = cabBToneBase (k);
    const auto bOhms = values ("cabBOhms");
    if (bOhms.has_value() && ! bassOn())
    {
        // The mirror of micTone: here cab A is the other load, with its impedance and row taken
        // from its base tone.
        const auto a = micToneBase (0);
        t.cabOhms = dsp::SpeakerLoad::ohms (*bOhms);
        t.otherCabOhms = a.cabOhms;
        t.otherCabRow = a.loadRow();
        const auto wiring = values ("cabWiring");
        t.seriesWiring = wiring.has_value() && *wiring > 0.5f;
    }
    return t;
}

} // namespace vorn
