// The cabinet page's state stamp and refresh: what makes it redraw, and the texts, toggles and dimming the state gives its controls.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/pages/cab/ComboTexts.h"
#include "ui/pages/cab/MenuTextCombo.h"

#include <cmath>

namespace vorn::ui
{
using namespace cabpage;

namespace
{
// What the stamp folds: cab A and what both cabs share; angles, the dual cab and impedances;
// cab B's own mic panels (folded only while cab B is edited).
const char* const kFold1[] { "cabType", "cabOn", "cabAuto", "mic1Pos", "mic2Pos", "mic1On", "mic2On", "mic1IrOn",
                             "mic2IrOn", "ampModel", "bassOn", "cabAutoAlign", "mic1Inv", "mic2Inv", "mic1Align",
                             "mic2Align", "mic1Pan", "mic2Pan", "mic1EqOn", "mic2EqOn", "mic1EqLc", "mic2EqLc",
                             "mic1EqLow", "mic2EqLow", "mic1EqMid", "mic2EqMid", "mic1EqFreq", "mic2EqFreq",
                             "mic1EqHigh", "mic2EqHigh", "mic1EqHc", "mic2EqHc", "cabTimeAlign", "mic1Voice",
                             "mic2Voice", "mic1EqLowHz", "mic2EqLowHz", "mic1EqHighHz", "mic2EqHighHz", "mic1EqQ",
                             "mic2EqQ" };
// mic1Dist and mic2Dist are in none of the three lists. They reach the stamp through the eased
// sideDist values, so the page keeps redrawing while a mic glides.
const char* const kFold2[] { "mic1Angle", "mic2Angle", "cabBOn", "cabBType", "cabBVoice", "cabBPos", "cabBDist",
                             "cabBAngle", "cabBLevel", "cabALevel", "cabBPan", "cabBInv", "cabBAlign",
                             "cabBAutoAlign", "cabBAutoLevel", "cabBMatch", "cabBBlend", "cabBIrOn", "cabAInv",
                             "cabBOhms", "cabWiring", "cabOhms", "ampTap", "cabSpkSrc", "cabSpkSrc2" };
const char* const kFold3[] { "cabBm1On", "cabBm2On", "cabBm1Level", "cabBm2Level", "cabBm2Pos", "cabBm2IrOn",
                             "cabBm1Inv", "cabBm2Inv", "cabBm1Align", "cabBm2Align", "cabBm1Pan", "cabBm2Pan",
                             "cabBm2Dist", "cabBm2Voice", "cabBm2Angle", "cabBMicBlend", "cabBMicAutoAlign",
                             "cabBSpeaker", "cabBm1SpkSrc", "cabBm2SpkSrc", "cabBm1EqOn", "cabBm2EqOn", "cabBm1EqLc",
                             "cabBm2EqLc", "cabBm1EqLow", "cabBm2EqLow", "cabBm1EqMid", "cabBm2EqMid", "cabBm1EqFreq",
                             "cabBm2EqFreq", "cabBm1EqHigh", "cabBm2EqHigh", "cabBm1EqHc", "cabBm2EqHc",
                             "cabBm1EqLowHz", "cabBm2EqLowHz", "cabBm1EqHighHz", "cabBm2EqHighHz", "cabBm1EqQ",
                             "cabBm2EqQ" };

// Hashes the values in the manner of FNV-1a, xor and then multiply, so the order of the ids
// matters. Each value is rounded to thousandths first: 0.5 enters as 500, and a change too small
// to alter that number does not show. A missing parameter counts as 0.
template <size_t N>
juce::uint64 fold (const PageBase& page, const char* const (&ids)[N])
{
    juce::uint64 h = 1469598103934665603ull;
    for (const auto* value : page.rawValuesOf (ids, N))
    {
        const double v = value != nullptr ? (double) value->load() : 0.0;
        h = (h ^ (juce::uint64) (juce::int64) std::llround (1000.0 * v)) * 1099511628211ull;
    }
    return h;
}

/** To the nearest integer, ties to even, as a 32-bit value widened with its sign. */
juce::uint64 r32 (double x)
{
    // The sign is kept so that negative offsets add and subtract correctly in the 64-bit sums. The
    // input must fit 32 bits; the callers scale by 1000 or 4000 at most.
    return (juce::uint64) (juce::int64) (juce::int32) std::nearbyint (x);
}

// Hashes the path text, not the contents, so a file replaced under the same name gives the same
// value. An empty path gives 0, and "ab" gives 97 * 101 + 98 = 9895.
juce::uint64 pathHash (const juce::File& file)
{
    juce::uint64 h = 0;
    const auto path = file.getFullPathName();
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        h = 101u * h + (juce::uint64) *p;
    return h;
}
} // namespace

// Condenses what the page shows into one number; a different number means that something changed.
// It is more than a query: each call moves the side view's distances one step and may take over a
// new analysis, so extra calls would speed up the glide.
juce::int64 CabPage::stateStamp()
{
    // 1. The side view's drawn distances ease toward their parameters; a mic dragged there
    //    follows the pointer at once.
    const int shown = shownCab();
    for (int m = 0; m < 2; ++m)
    {
        const float target = distNormC (shown, m);
        // Jumps straight to the target on first use, during a drag, or within 0.002, so that the
        // easing ends and the stamp settles. Otherwise a way from 0 to 1 goes 0.38, 0.62, 0.76 and
        // so on.
        if (sideDist[m] < 0.0f || m == sideDragMic || std::abs (target - sideDist[m]) < 0.002f)
            sideDist[m] = target;
        else
            sideDist[m] += 0.38f * (target - sideDist[m]);
    }

    const auto h1 = fold (*this, kFold1);
    const auto h2 = fold (*this, kFold2);

    // 3. Cab B's alignment in ms as the chain applies it.
    dsp::DualCab::Analysis read;
    if (processor.cabB.readAnalysis (read))
        analysis = read;   // a result being published right now is taken next tick
    const auto settings = processor.dualCabSettings();
    const double a = juce::jlimit (-3.0, 3.0, (double) settings.bAlignMs);
    const double rate = processor.cabB.rate.load();
    // The measured part counts only with auto align on, a valid result and a known rate, which
    // also guards the division. 48 samples at 48000 Hz give 1 ms; with 0.5 ms set by hand, t
    // becomes 1500.
    const double d = settings.autoAlign && analysis.valid && rate > 0.0 ? analysis.alignSamples * 1000.0 / rate : 0.0;
    const double t = juce::jlimit (-6.0, 6.0, a + d) * 1000.0;

    const auto sB0 = pathHash (irFile (1, 0)), sB1 = pathHash (irFile (1, 1));
    const auto sA0 = pathHash (irFile (0, 0)), sA1 = pathHash (irFile (0, 1));
    const juce::uint64 b0 = hasIr (1, 0) ? 1 : 0, b1 = hasIr (1, 1) ? 1 : 0;
    const juce::uint64 a0 = hasIr (0, 0) ? 1 : 0, a1 = hasIr (0, 1) ? 1 : 0;

    const bool dualOn = getParam ("cabBOn") > 0.5f;
    const juce::uint64 e = (juce::uint64) (dualOn ? editCab : 0);
    // Cab B's own panels count only while they are on screen, so changing them from elsewhere does
    // not move the stamp while cab A is edited.
    const juce::uint64 D = dualOn && editCab == 1
                               ? 131u * fold (*this, kFold3) + r32 (1000.0 * processor.cabB.cab.mic2OffsetMs.load())
                               : 0u;
    // Distances enter in steps of 1/4000, finer than the 0.002 at which the easing ends, so its
    // steps show up in the stamp.
    const juce::uint64 A = ((juce::uint64) (juce::int64) view * 131u + r32 (4000.0 * sideDist[0])) * 131u
                           + r32 (4000.0 * sideDist[1]);
    // Packs the hovered and the dragged handle into one number. With every index at -1 the sum is
    // (-1 - 7) * 61 - 8 = -496, and adding 496 brings that to 0.
    const auto U = (juce::uint64) (juce::uint32) ((eqHover.handle + 7 * eqHover.mic) * 61 + (eqDrag.handle + 7 * eqDrag.mic) + 496);
    const juce::uint64 B = 31u * h2 + (b0 << 44) + sB0 + r32 (t);

    // The shifts move small flags into high bits, away from the low-valued terms. The factor 2 on
    // sA1 matters: with a plain xor the same file in both slots of cab A would cancel out to 0,
    // and swapping two files would go unnoticed.
    const juce::uint64 stamp = ((juce::uint64) (smartBypassActive() ? 1 : 0) << 43) ^ sA0 ^ (2u * sA1) ^ h1 ^ (U << 50)
                               ^ (A << 3) ^ (e << 46) ^ (b1 << 47) ^ (7u * sB1) ^ D ^ (a0 << 41) ^ (a1 << 42)
                               ^ (r32 (1000.0 * processor.cabA.mic2OffsetMs.load()) << 20) ^ B;
    return (juce::int64) stamp;
}

// Brings the controls in line with the state. The rig check has to come first, because it can
// reset editCab and view, which the texts, visibility and dimming further down depend on.
void CabPage::refresh()
{
    auto& state = processor.apvts.state;

    // 1. Another rig: back to cab A, and with the dual cab off out of the DUAL CAB view.
    const auto rigKind = state.getProperty ("rigKind").toString();
    const auto key = rigKind + "|" + state.getProperty ("rigName").toString() + "|"
                     + ((bool) state.getProperty ("rigEdited", false) ? "e" : "");
    if (key != lastRigKey)
    {
        // The first run only records the key, so opening the page does not reset anything. Marking
        // a rig as edited changes the key too, but the test below then keeps the current cab and
        // view.
        const bool first = lastRigKey.isEmpty();
        lastRigKey = key;
        if (! first && ! (bool) state.getProperty ("rigEdited", false))
        {
            if (getParam ("cabBOn") >= 0.5f)
            {
                editCab = 0;
            }
            else
            {
                // With the dual cab off, a factory rig must not keep an IR that an earlier rig
                // left on cab B.
                if (rigKind == "factory" && hasIr (1, 0))
                    processor.clearIrB (0);
                if (view == 2)
                {
                    view = 0;
                    for (int k = 0; k < 3; ++k)
                        setToggle (viewTab[k], k == 0);
                    updateVis();
                    repaint();
                }
                editCab = 0;
            }
        }
    }

    const bool dualOn = getParam ("cabBOn") > 0.5f;

    // 2. The impedance combos name their cab as far as the width allows.
    for (int E = 0; E < 2; ++E)
    {
        if (ohmsCombo[E] == nullptr)
            continue;
        const int type = juce::jlimit (0, 2, (int) getParam (E == 0 ? "cabType" : "cabBType"));
        const auto T = cabTypes()[type];
        const juce::String L = E == 0 ? "A" : "B";
        const auto text = dualOn ? fitText (*ohmsCombo[E], { "CAB " + L + " " + T + " 16" + kOhm, L + " " + T + " 16" + kOhm,
                                                             "CAB " + L + " 16" + kOhm, L + " 16" + kOhm })
                                 : fitText (*ohmsCombo[E], { T + " 16" + kOhm, "CAB 16" + kOhm });
        // The width is tested with "16", the longest of the three values. Cutting at the last "16"
        // leaves digits in the cabinet name alone, and "CAB A 16" becomes "CAB A 4", "CAB A 8" and
        // "CAB A 16".
        const auto prefix = text.substring (0, text.lastIndexOf ("16"));
        setComboTexts (*ohmsCombo[E], juce::StringArray { prefix + "4" + kOhm, prefix + "8" + kOhm, prefix + "16" + kOhm });
    }

    // 3. The speaker combo's STOCK item names the IRs' own speaker when both mics agree on it.
    const CabTones tones (
        [this] (const juce::String& id) -> std::optional<float> {
            if (const auto* v = processor.apvts.getRawParameterValue (id))
                return v->load();
            return std::nullopt;
        },
        processor.cabA, processor.cabB.cab,
        [this] {
            // A capture counts as a full rig when it is declared as one, or when it was guessed
            // and the stored answer is 1.
            const auto rig = processor.ampCaptureFullRig();
            return rig.hasCapture && (rig.declared || (rig.guessed && rig.answer == 1));
        });
    const auto sourceOf = [&tones] (int cab, int mic) {
        return cab == 1 ? tones.cabBTone (mic).irSpeaker : tones.micTone (mic).irSpeaker;
    };
    for (int E = 0; E < 2; ++E)
    {
        if (speakerCombo[E] == nullptr)
            continue;
        int onCount = 0, source = 0;
        bool known = true;
        for (int m = 0; m < 2; ++m)
        {
            const auto* on = processor.apvts.getRawParameterValue (pid::micS (E, m, "On"));
            if (on == nullptr || on->load() < 0.5f)
                continue;
            const int s = sourceOf (E, m);
            // Stays true only if each mic that is on has an IR with a known speaker, the same for
            // both. Sources 2 and 2 name the speaker; 2 and 3, or one mic without an IR, fall back
            // to plain STOCK.
            const bool sourceKnown = s >= 0 && hasIr (E, m);
            known = known && sourceKnown && (onCount == 0 || s == source);
            source = s;
            ++onCount;
        }
        juce::StringArray items;
        for (int i = 0; i < speakerCombo[E]->getNumItems(); ++i)
            items.add (speakerCombo[E]->getItemText (i));
        const auto first = known && onCount > 0
                               ? fitText (*speakerCombo[E], { dsp::CabSim::sourceLabel (source) + " (STOCK)", "STOCK" })
                               : juce::String ("STOCK");
        if (items.isEmpty())
            items.add (first);
        else
            items.set (0, first);
        setComboTexts (*speakerCombo[E], items);
    }

    // 4. The type buttons light the shown type; the 8x10 button while the VODOVE 810 shows.
    const int v = (int) getParam ("cabType");
    const bool bass = bassArt();
    const bool guitar = ! bass;
    // The open comparisons at both ends light a button even if the type is out of range.
    setToggle (curCabTypeBtn[0], v <= 0 && guitar);
    setToggle (curCabTypeBtn[1], v == 1 && guitar);
    setToggle (curCabTypeBtn[2], v >= 2 && guitar);
    setToggle (curCabTypeBtn[3], bass && ! processor.cabArtIs4x10());
    const int w = (int) getParam ("cabBType");
    for (int i = 0; i < 3; ++i)
    {
        const bool on = i == 0 ? w <= 0 : i == 1 ? w == 1 : w >= 2;
        setToggle (dualTypeBtn[i], on);
        setToggle (cabTypeBtn[1][i], on);
    }
    updateVis();

    // 5. Dimming: the DUAL CAB view while the smart bypass holds; the impedance controls in
    //    bass mode or while both mics play bass-cab IRs (no load to model).
    const float bypassDim = smartBypassActive() ? 0.32f : 1.0f;
    for (auto* control : dualControls)
        if (control->getAlpha() != bypassDim)
            control->setAlpha (bypassDim);
    float bassDim = 1.0f;
    if (getParam ("bassOn") > 0.5f)
        bassDim = 0.32f;
    else
    {
        const int toneCab = dualOn && editCab == 1 ? 1 : 0;
        if (sourceOf (toneCab, 0) == -2 && sourceOf (toneCab, 1) == -2)
            bassDim = 0.32f;
    }
    // The smaller value, not the product: with both reasons present the controls stay at 0.32
    // instead of sinking to 0.10.
    const float dim = juce::jmin (bassDim, bypassDim);
    for (auto* control : controls)
    {
        auto id = control->getProperties()["pid"].toString();
        if (id.isEmpty())
            id = control->getProperties()["comboPid"].toString();
        const bool impedance = id == "cabOhms" || id == "ampTap" || id == "cabBOhms";
        const auto bounds = control->getBounds();
        const float target = impedance ? dim : (view == 2 && bounds.getY() >= 474 && bounds.getRight() < 803 ? bypassDim : 1.0f);
        // A component stores its alpha as a byte, so 0.32 comes back as 82 / 255 = 0.3216.
        // Comparing bytes avoids seeing a difference on each refresh.
        const auto byte = [] (float alpha) { return juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)); };
        // A control above y = 474 that is not an impedance control and needs no dimming is left
        // alone, so an alpha set elsewhere survives.
        if (byte (control->getAlpha()) != byte (target) && (impedance || target < 1.0f || bounds.getY() >= 474))
            control->setAlpha (target);
    }
}

} // namespace vorn::ui
