// The texts of the cabinet page's mic panels and drawer: frequencies, levels, IR credits, wiring and status lines.

#include "ui/pages/cab/CabTexts.h"

#include "engine/CaptureCatalog.h"

#include <cmath>

namespace vorn::ui::eqmic
{

namespace
{
// Turns raw mic, IR and dual-cab values into the strings the page shows. The functions keep no
// state and depend only on their arguments, so they can be called in any order. Numbers pass
// through fixed for decimals or roundEven for whole values, and the on/off limits live in small
// predicates that several texts share, which keeps the wording and the handle positions in step.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}
} // namespace

// v must be finite and fit an int, since the result goes straight through a cast.
int roundEven (double v)
{
    // The default floating-point rounding mode rounds halves to even.
    return (int) std::nearbyint (v);
}

// The returned reference points into a static table and stays valid for the whole run. Both cuts
// have a null gain and q, so test those before using them as field names.
const BandIds& bandIds (int band)
{
    static const BandIds rows[5] {
        { "EqLc", nullptr, nullptr, "LC", "LOW CUT" },
        { "EqLowHz", "EqLow", nullptr, "L", "LOW" },
        { "EqFreq", "EqMid", "EqQ", "M", "MID" },
        { "EqHighHz", "EqHigh", nullptr, "H", "HIGH" },
        { "EqHc", nullptr, nullptr, "HC", "HIGH CUT" },
    };
    return rows[juce::jlimit (0, 4, band)];
}

// The unit is chosen before rounding: 1500 gives "1.50 kHz", 12500 gives "12.5 kHz" and 850 gives
// "850 Hz".
juce::String hzText (float hz)
{
    if (hz >= 1000.0f)
        return fixed (hz / 1000.0, hz >= 10000.0f ? 1 : 2) + " kHz";
    return juce::String (roundEven (hz)) + " Hz";
}

// The negated comparison makes a NaN count as off; highCutOff does the same.
bool lowCutOff (float hz) { return ! (hz > 20.5f); }
bool highCutOff (float hz) { return ! (hz < 19950.0f); }

// On the eqX axis 30 Hz lies about 20 units in from the left edge and 16 kHz about 11 units from
// the right, so the handle of a cut that is off stays clear of the ends.
float handleHz (const dsp::MicTone& t, int band)
{
    switch (juce::jlimit (0, 4, band))
    {
        case 0: return lowCutOff (t.lowCutHz) ? 30.0f : t.lowCutHz;
        case 1: return t.lowHz;
        case 2: return t.midHz;
        case 3: return t.highHz;
        default: return highCutOff (t.highCutHz) ? 16000.0f : t.highCutHz;
    }
}

// Only the plus is added by hand, as a negative number brings its own minus and zero takes no
// sign.
juce::String signedDb (float db)
{
    return (db > 0.0f ? "+" : "") + fixed (db, 1) + " dB";
}

// The order of the six entries is the contract with the caller. The mid frequency has one decimal
// here, "1.5 kHz" where hzText gives "1.50 kHz", and the high cut is in kHz even below 1000 Hz.
juce::StringArray eqReadouts (const dsp::MicTone& t)
{
    const auto lc = lowCutOff (t.lowCutHz) ? juce::String ("OFF") : juce::String (roundEven (t.lowCutHz)) + " Hz";
    const auto freq = t.midHz >= 1000.0f ? fixed (t.midHz / 1000.0, 1) + " kHz"
                                          : juce::String (roundEven (t.midHz)) + " Hz";
    const auto hc = highCutOff (t.highCutHz) ? juce::String ("OFF") : fixed (t.highCutHz / 1000.0, 1) + " kHz";
    return { lc, signedDb (t.lowDb), signedDb (t.midDb), freq, signedDb (t.highDb), hc };
}

juce::String infoLine1 (const dsp::MicTone& t, int band)
{
    band = juce::jlimit (0, 4, band);
    juce::String f;
    switch (band)
    {
        case 0: f = lowCutOff (t.lowCutHz) ? juce::String ("OFF") : hzText (t.lowCutHz); break;
        case 1: f = hzText (t.lowHz); break;
        case 2: f = hzText (t.midHz); break;
        case 3: f = hzText (t.highHz); break;
        default: f = highCutOff (t.highCutHz) ? juce::String ("OFF") : hzText (t.highCutHz); break;
    }
    return juce::String (bandIds (band).longLabel) + "  " + f;
}

// Bands 0 and 4 share the default case, as a cut has a slope but no gain.
juce::String infoLine2 (const dsp::MicTone& t, int band)
{
    switch (juce::jlimit (0, 4, band))
    {
        case 1: return signedDb (t.lowDb) + " shelf";
        case 2: return signedDb (t.midDb) + kDot + "Q " + fixed (t.midQ, 2);
        case 3: return signedDb (t.highDb) + " shelf";
        default: return "12 dB/oct";
    }
}

IrCredit irCredit (const juce::String& fileName)
{
    IrCredit r;
    r.name = juce::File::createFileWithoutCheckingPath ("/" + fileName).getFileNameWithoutExtension();
    // For "Room 4x12 (Someone, CC0)" the name becomes "Room 4x12" and the credit "by Someone" and
    // "CC0" with a dot between. Only the last bracket is taken, so earlier ones stay in the name.
    if (r.name.endsWith (")") && r.name.contains ("("))
    {
        const auto open = r.name.lastIndexOf ("(");
        const auto after = r.name.substring (open + 1);
        const auto inner = after.length() < 2 ? juce::String() : after.dropLastCharacters (1);
        r.name = r.name.substring (0, open).trimEnd();
        if (inner.contains (", "))
        {
            const auto comma = inner.indexOf (", ");
            r.credit = "by " + inner.substring (0, comma) + juce::String::fromUTF8 ("  \xc2\xb7  ")
                       + inner.substring (comma + 2);
        }
        else if (inner.containsIgnoreCase ("Dravik"))
            r.credit = "by VORN";
        else
            r.credit = "by " + publicText (inner);
    }
    // From here on a match overwrites any credit read from the brackets, and a later match beats
    // an earlier one. The prefix tests see the name with its bracket already removed.
    if (fileName.containsIgnoreCase ("Harrowick") || r.name.startsWith ("Emerald 4x12")
        || r.name.startsWith ("Brutal 4x12"))
        r.credit = "IR courtesy of Harrowick Productions";
    if (fileName.containsIgnoreCase ("Ostrelwerk") || r.name.startsWith ("Ostrel "))
        r.credit = "IR courtesy of Ostrelwerk LLC";
    if (r.name.startsWith ("QB "))
        r.credit = "IR by Quillbrook";
    return r;
}

// Unlike irCredit this needs no closing bracket: "Amp (a) (b)" gives "Amp (a)".
juce::String irSourceName (const juce::String& nameWithoutExtension)
{
    const auto cut = nameWithoutExtension.lastIndexOf (" (");
    if (cut < 0)
        return nameWithoutExtension;
    const auto head = nameWithoutExtension.substring (0, cut);
    return head.isEmpty() ? nameWithoutExtension : head;
}

// The negated test also rejects a NaN rate before it is used as a divisor. 24000 samples at 48000
// Hz give "500.0 ms".
juce::String formatText (int numChannels, juce::int64 lengthInSamples, double sampleRate)
{
    if (lengthInSamples < 1 || ! (sampleRate > 0.0))
        return {};
    return juce::String (numChannels == 1 ? "MONO" : "STEREO") + kDot + fixed (sampleRate / 1000.0, 1) + " kHz"
           + kDot + fixed ((double) lengthInSamples * 1000.0 / sampleRate, 1) + " ms";
}

// The small dead zone makes 0.004 read "C" instead of "R0".
juce::String panText (float pan)
{
    if (std::abs (pan) < 0.005f)
        return "C";
    return juce::String (pan < 0.0f ? "L" : "R") + juce::String (roundEven (std::abs (pan) * 100.0));
}

juce::String alignText (float ms)
{
    if (std::abs (ms) < 0.005f)
        return "0";
    return (ms > 0.0f ? "+" : "") + fixed (ms, 2);
}

bool angleLit (float degrees) { return ! (degrees < 0.05f); }

juce::String autoAlignText (float ms)
{
    const auto v = std::abs (ms) < 0.001f ? juce::String ("already in phase (0 ms)")
                                          : (ms > 0.0f ? "+" : "") + fixed (ms, 3) + " ms";
    return "AUTO-ALIGNED TO MIC 1" + kDot + v;
}

// Inches become metres, then milliseconds at a speed of sound of 343 m/s: 12 in gives 0.89 ms.
// Negative distances count as 0.
juce::String airText (float inches, bool timeAligned)
{
    const auto ms = juce::jmax (inches, 0.0f) * 0.0254 / 343.0 * 1000.0;
    return fixed (ms, 2) + " ms air" + kDot + (timeAligned ? "aligned" : "arrives late");
}

// Halves go to even, so 0.25 lights 2 squares and 0.75 lights 8.
int airSquares (float normalisedDistance)
{
    return juce::jlimit (0, 10, roundEven (normalisedDistance * 10.0));
}

int ohmsOf (float index)
{
    const auto k = roundEven (index);
    return k <= 0 ? 4 : (k == 1 ? 8 : 16);
}

juce::String combinedOhmsText (int ohmsA, int ohmsB, bool series)
{
    const double a = ohmsA, b = ohmsB;
    // Parallel is product over sum: 4 and 16 ohms give 64 / 20 = 3.2. The sum is tested first to
    // avoid dividing by zero.
    const double z = series ? a + b : (a + b > 0.0 ? a * b / (a + b) : 0.0);
    return z == std::floor (z) ? juce::String ((int) z) : fixed (z, 1);
}

juce::String wiringText (int ohmsA, int ohmsB, bool series)
{
    return juce::String::fromUTF8 ("AMP \xe2\x86\x92 CAB A + CAB B") + kDot + (series ? "series" : "parallel")
           + ", amp sees " + combinedOhmsText (ohmsA, ohmsB, series)
           + juce::String::fromUTF8 (" \xce\xa9") + kDot + "zero added latency";
}

// Each limit belongs to the upper zone, so 0.2 is already "cap-edge" and 0.6 is "edge".
juce::String positionText (float pos)
{
    return pos < 0.2f ? "cap" : (pos < 0.6f ? "cap-edge" : "edge");
}

// Uses the same 0.05 degree limit as angleLit.
juce::String dualAngleText (float degrees)
{
    return degrees < 0.05f ? juce::String ("on-axis") : juce::String (roundEven (degrees)) + juce::String::fromUTF8 ("\xc2\xb0");
}

juce::String dualLevelText (float db)
{
    return signedDb (db);
}

juce::String dualAlignText (float ms)
{
    if (std::abs (ms) < 0.005f)
        return "0.00 ms";
    return (ms > 0.0f ? "+" : "") + fixed (ms, 2) + " ms";
}

// Cab A's share is taken from B's rounded one, so the two always add up to 100: 0.125 gives "88 /
// 12".
juce::String blendText (float blend)
{
    const auto b = roundEven (blend * 100.0);
    return juce::String (100 - b) + " / " + juce::String (b);
}

juce::String dualStatusText (const DualStatusIn& in)
{
    if (! in.cabBOn)
        return "CAB B is off: this cab plays alone (bit-identical to single cab)";
    if (! in.valid)
        return "measuring...";
    juce::String s;
    if (in.autoLevel)
    {
        // A ratio of 0.5 gives -6.0 dB. Zero or less has no logarithm and reads as the -100 dB
        // floor.
        const auto level = in.levelRatio > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) in.levelRatio)) : -100.0;
        s << "AUTO LEVEL " << (level > 0.0 ? "+" : "") << fixed (level, 1) << " dB" << kDot;
    }
    const auto autoMs = in.autoAlign && in.hostRate > 0.0 ? in.delaySamples * 1000.0 / in.hostRate : 0.0;
    // The manual align is limited to 3 ms before the measured delay is added, then the sum to 6
    // ms. With 2 ms and 24 samples at 48 kHz the net is 2 + 0.5 = 2.5 ms, shown as cab B delayed;
    // a negative net names cab A.
    const auto net = juce::jlimit (-6.0, 6.0, juce::jlimit (-3.0, 3.0, (double) in.alignMs) + autoMs);
    // Half of the last printed digit, so a delay is never shown as "0.000 ms".
    if (std::abs (net) < 0.0005)
        s << "both cabs in time";
    else
        s << "CAB " << (net > 0.0 ? "B" : "A") << " delayed " << fixed (std::abs (net), 3) << " ms";
    return s;
}

// Exactly -6 dB doesn't warn yet. meterText asks this too, so its wording agrees with the warning.
bool combWarning (float worstDb) { return worstDb < -6.0f; }

juce::String meterText (float corr, float worstDb, float worstHz)
{
    const auto f = worstHz >= 1000.0f ? fixed (worstHz / 1000.0, 1) + "k" : juce::String (roundEven (worstHz));
    return juce::String (combWarning (worstDb) ? "COMB " : "IN PHASE ") + juce::String::fromUTF8 ("\xc2\xb7 corr ")
           + fixed (corr, 2) + kDot + "worst " + fixed (worstDb, 1) + " dB @ " + f;
}

} // namespace vorn::ui::eqmic
