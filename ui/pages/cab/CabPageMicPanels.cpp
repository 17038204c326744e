// The cabinet page's mic panels: each microphone's source, tone curve, read-outs and IR credits.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/Colours.h"
#include "ui/pages/cab/CabTexts.h"

#include <cmath>

namespace vorn::ui
{
using namespace cabpage;

// Resolves the tone settings of each microphone and paints its panel from them. tones() bundles a
// parameter lookup, both cabinet simulators and the bypass test; toneOf() picks the shown cab's
// tone out of that, and paintMicPanel() draws it along with the raw parameters and the IR details.
// The EQ handle code calls toneOf() too, so handles and mini curve work from the same values. The
// bundle's callbacks capture the page, so it must not outlive it.
CabTones CabPage::tones() const
{
    return CabTones (
        [this] (const juce::String& id) -> std::optional<float> {
            // An unknown id gives nullopt, so the reader can tell a missing parameter from one set
            // to 0.
            if (const auto* v = processor.apvts.getRawParameterValue (id))
                return v->load();
            return std::nullopt;
        },
        processor.cabA, processor.cabB.cab, [this] { return smartBypassActive(); });
}

// Clamps the index, so an out-of-range mic reads as the nearest valid one.
dsp::MicTone CabPage::toneOf (int mic) const
{
    mic = juce::jlimit (0, 1, mic);
    const auto t = tones();
    return shownCab() == 1 ? t.cabBTone (mic) : t.micTone (mic);
}

void CabPage::paintMicPanel (juce::Graphics& g, int i)
{
    // Mic 2's panel is the same layout moved 245 down, so each y below needs o or fo added.
    const int o = 245 * i;
    const auto fo = (float) o;
    const auto c = micColourOf (i);
    const int cab = shownCab();
    const auto t = toneOf (i);
    const auto field = [&] (const char* f) { return getParam (pid::micS (cab, i, f)); };

    // 1. The speaker the IR was taken with.
    const bool unknown = t.irSpeaker == -1 || t.irSpeaker == -2;
    drawLabel (g, "IR SPK", { 1036, 110 + o, 74, 20 }, 9.5f, unknown ? juce::Colour (0xffe8a33a) : colours::dim,
               juce::Justification::centredRight, true);
    const auto note = t.irSpeaker == -2 ? juce::String ("Bass cab IR: speaker swap does not apply")
                      : t.irSpeaker == -1 ? juce::String ("No speaker swap until you set IR SPK")
                                          : "IR: " + dsp::CabSim::sourceLabel (t.irSpeaker);
    drawLabel (g, note, { 1000, 311 + o, 264, 14 }, 9.0f, unknown ? juce::Colour (0xffe8a33a) : colours::dim,
               juce::Justification::centredRight, true);

    // 2. The outline of the mic's controls.
    g.setColour (withAlphaByte (c, 0x8c));
    g.drawRoundedRectangle (1000.0f, 156.0f + fo, 264.0f, 152.0f, 6.0f, 1.4f);
    g.setColour (withAlphaByte (c, 0x40));
    g.fillRect (1008.0f, 285.0f + fo, 248.0f, 1.0f);

    // 3. The mini tone curve of the IR EQ.
    {
        const juce::Rectangle<float> box (1064.0f, 288.0f + fo, 92.0f, 17.0f);
        g.setColour (juce::Colour (0xff0d0e10));
        g.fillRoundedRectangle (box, 3.0f);
        // The flat line sits at the middle of the 17-high box, and the fill closes along its
        // bottom edge.
        const float yMid = 296.5f + fo, yBottom = 305.0f + fo;
        juce::Path line, fill;
        fill.startNewSubPath (1064.0f, yBottom);
        // 47 points, 2 pixels apart, across the 92-wide box.
        for (int k = 0; k <= 46; ++k)
        {
            const float x = 1064.0f + 92.0f * (float) k / 46.0f;
            // Log spacing, with ln 20 and ln 1000 written out: k = 23 gives 20 * sqrt(1000), about
            // 632 Hz, and k = 46 gives 20 kHz. The first point is set to exactly 20 to avoid
            // rounding.
            const double f = k == 0 ? 20.0 : std::exp (2.99573231 + 6.9077549 * k / 46.0);
            // 15 dB maps to 6.5 pixels, so a 7.5 dB boost rises 3.25. The clamp keeps the curve
            // between 290 and 303, inside the box at 288 to 305. With the EQ off the line is flat.
            const float y = t.eqOn ? yMid - 6.5f * (float) juce::jlimit (-15.0, 15.0, dsp::CabSim::eqResponseDb (t, f)) / 15.0f
                                   : yMid;
            fill.lineTo (x, y);
            if (k == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }
        fill.lineTo (1156.0f, yBottom);
        fill.closeSubPath();
        g.setColour (t.eqOn ? withAlphaByte (c, 0x29) : withAlphaByte (colours::dim, 0x0f));
        g.fillPath (fill);
        g.setColour (t.eqOn ? c : withAlphaByte (colours::dim, 0x8c));
        g.strokePath (line, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (withAlphaByte (c, 0x40));
        g.drawRoundedRectangle (box, 3.0f, 0.8f);
    }

    // 4. Captions and read-outs.
    const auto centred = juce::Justification::centred;
    drawLabel (g, "DIST", { 1164, 289 + o, 32, 16 }, 9.5f, colours::dim, juce::Justification::centredLeft, true);
    drawLabel (g, juce::String (distIn (i), 1) + " in", { 1194, 289 + o, 62, 16 }, 11.0f, colours::text,
               juce::Justification::centredRight, true);
    drawLabel (g, "LEVEL", { 832, 218 + o, 76, 14 }, 10.0f, colours::dim, centred, true);
    drawLabel (g, "POSITION", { 912, 218 + o, 76, 14 }, 10.0f, colours::dim, centred, true);
    drawLabel (g, "PAN " + eqmic::panText (field ("Pan")), { 820, 284 + o, 66, 14 }, 9.5f, colours::dim, centred, true);
    drawLabel (g, "ALIGN " + eqmic::alignText (field ("Align")), { 876, 284 + o, 66, 14 }, 9.5f, colours::dim, centred, true);
    const float angle = field ("Angle");
    drawLabel (g, "ANGLE " + juce::String (eqmic::roundEven (angle)) + juce::String::fromUTF8 ("\xc2\xb0"),
               { 932, 284 + o, 66, 14 }, 9.5f, eqmic::angleLit (angle) ? c : colours::text, centred, true);

    // 5. The IR block: file and format copied together under the cabinet's lock.
    auto& cabSim = sim (cab);
    const auto info = cabSim.copyIrInfo (i);
    // Without a user IR the panel names the built-in cab and mic and stops here, as the credit,
    // format and align lines have nothing to describe.
    if (! cabSim.hasUserIr[i].load())
    {
        const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
        drawLabel (g, "NO IR" + kMidDot + "VORN BUILT-IN " + cabTypes()[type] + " " + micModelName (field ("Voice")),
                   { 1008, 204 + o, 250, 20 }, 11.0f, colours::dim, juce::Justification::centredLeft, true);
        drawLabel (g, "Load or drop a .wav impulse response", { 1008, 224 + o, 250, 16 }, 10.5f, colours::dim,
                   juce::Justification::centredLeft, false);
        return;
    }
    // Only the file name is needed, so the path is wrapped without JUCE's check that it is
    // absolute.
    const auto credit = eqmic::irCredit (juce::File::createFileWithoutCheckingPath (info.path).getFileName());
    drawLabel (g, credit.name, { 1008, 204 + o, 250, 20 }, 12.0f, colours::text, juce::Justification::centredLeft, true);
    // y is the top of the format line and h the height left for the align line. A credit line
    // pushes y down 16 and cuts h to 12, so the align line ends at 284 + o, just above the divider
    // at 285 + o.
    int y = 224 + o, h = 28;
    if (credit.credit.isNotEmpty())
    {
        const bool supplier = credit.credit.startsWith ("IR ");
        drawLabel (g, credit.credit, { 1008, 224 + o, 250, 16 }, supplier ? 11.0f : 10.5f,
                   supplier ? juce::Colour (0xffe8a33a) : withAlphaByte (colours::text, 0xe6),
                   juce::Justification::centredLeft, false);
        y = 240 + o;
        h = 12;
    }
    drawLabel (g, eqmic::formatText (info.numChannels, info.length, info.rate), { 1008, y, 250, 16 }, 10.5f, colours::dim,
               juce::Justification::centredLeft, false);
    const bool irOn = field ("IrOn") > 0.5f;
    drawLabel (g, irOn ? "IR REPLACES THE BUILT-IN MIC" : "IR OFF" + kMidDot + "USING BUILT-IN MIC", { 1008, y + 16, 250, 16 },
               10.0f, irOn ? c : colours::dim, juce::Justification::centredLeft, true);
    const bool autoAlignOn = getParam (cab == 1 ? "cabBMicAutoAlign" : "cabAutoAlign") > 0.5f;
    // The offset is mic 2's shift relative to mic 1, so it appears only on mic 2's panel, with IRs
    // in both slots and auto-align on.
    if (i == 1 && cabSim.hasUserIr[0].load() && autoAlignOn)
        drawLabel (g, eqmic::autoAlignText (cabSim.mic2OffsetMs.load()), { 1008, y + 32, 250, juce::jmin (h, 14) }, 10.0f,
                   juce::Colour (0xd9e8a33a), juce::Justification::centredLeft, true);
}

} // namespace vorn::ui
