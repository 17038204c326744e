// The DUAL CAB view: the wiring, cab B's read-outs, the status line and the blend meter.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/Colours.h"
#include "ui/pages/cab/CabTexts.h"

namespace vorn::ui
{
using namespace cabpage;

// Paints cab B's panel and the blend meter from live parameters, the cab's IR slot and the last
// stored analysis. Parameter values go through the eqmic text helpers to become label strings, and
// the cabBOn switch picks lit or dimmed colours along the way. The analysis feeds two places: the
// status line, together with the processor's dual-cab settings, and the correlation meter, which
// shows figures only when cab B is on and the analysis is valid. Labels are drawn after the panel
// backgrounds, since a later fill would cover them.
void CabPage::drawDualCab (juce::Graphics& g)
{
    // The smart-bypass note lies over everything this view draws, whichever way it ends.
    struct CapNote
    {
        juce::Graphics& g;
        bool on;
        // Runs when drawDualCab's scope ends, so the note is painted after every other draw call,
        // early returns included. The bypass state is sampled once, when capNote is built.
        ~CapNote()
        {
            if (on)
                drawCapNote (g);
        }
    } capNote { g, smartBypassActive() };

    const bool bOn = getParam ("cabBOn") > 0.5f;
    const bool series = getParam ("cabWiring") > 0.5f;
    drawLabel (g, eqmic::wiringText (eqmic::ohmsOf (getParam ("cabOhms")), eqmic::ohmsOf (getParam ("cabBOhms")), series),
               { 430, 451, 352, 26 }, 9.0f, withAlphaByte (colours::dim, 0xcc), juce::Justification::centredRight, false);

    const juce::Colour amberB (0xffe8a33a);
    g.setColour (juce::Colour (0xd90b0b0d));
    g.fillRoundedRectangle (34.0f, 486.0f, 486.0f, 214.0f, 5.0f);
    // Same RGB as amberB with a different alpha: 0xb2 is about 70 % for a cab that is on, 0x4c
    // about 30 % for one that is off.
    g.setColour (juce::Colour (bOn ? 0xb2e8a33a : 0x4ce8a33a));
    g.drawRoundedRectangle (34.0f, 486.0f, 486.0f, 214.0f, 5.0f, 1.3f);
    drawLabel (g, "CAB B", { 44, 492, 50, 18 }, 12.0f, bOn ? amberB : colours::dim, juce::Justification::centredLeft, true);

    juce::String name;
    // An empty File stands in when mic slot 0 of cab B has no IR, and the built-in branch below
    // never reads it.
    const auto file = hasIr (1, 0) ? irFile (1, 0) : juce::File();
    if (hasIr (1, 0))
        name = eqmic::irSourceName (file.getFileNameWithoutExtension());
    else
        name = "VORN built-in " + cabTypes()[juce::jlimit (0, 2, (int) getParam ("cabBType"))] + kMidDot
               + micModelName (getParam ("cabBVoice"));
    // The cleaned-up source name can come back empty for an IR; the raw file name then keeps the
    // label from being blank. The built-in branch never gets here with an empty name.
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    drawLabel (g, name, { 168, 522, 214, 24 }, 10.0f, withAlphaByte (colours::text, 0xd9), juce::Justification::centredLeft, false);

    const float pan = getParam ("cabBPan");
    const juce::String values[6] { eqmic::positionText (getParam ("cabBPos")), eqmic::dualAngleText (getParam ("cabBAngle")),
                                   juce::String (getParam ("cabBDist"), 1) + " in", eqmic::dualLevelText (getParam ("cabBLevel")),
                                   eqmic::panText (pan), eqmic::dualAlignText (getParam ("cabBAlign")) };
    static const char* const kCaptions[6] { "POSITION", "ANGLE", "DISTANCE", "LEVEL", "PAN", "ALIGN" };
    for (int k = 0; k < 6; ++k)
    {
        // Six 76-wide columns at an 80 pitch: k = 0 starts at 35 and k = 5 at 435, ending at 511,
        // inside the panel's right edge at 520.
        const int x = 35 + 80 * k;
        drawLabel (g, kCaptions[k], { x, 604, 76, 12 }, 9.0f, colours::dim, juce::Justification::centred, true);
        drawLabel (g, values[k], { x, 617, 76, 14 }, 10.5f, bOn ? colours::text : colours::dim, juce::Justification::centred, false);
    }

    // The last analysis read whole (see the stamp), never field by field.
    const auto settings = processor.dualCabSettings();
    // levelRatio and delaySamples are measured results from the analysis, whereas the auto flags
    // and alignMs are what the processor is set to; the text helper needs both kinds.
    eqmic::DualStatusIn in;
    in.cabBOn = bOn;
    in.valid = analysis.valid;
    in.levelRatio = analysis.levelGain;
    in.autoLevel = settings.autoLevel;
    in.autoAlign = settings.autoAlign;
    in.alignMs = settings.bAlignMs;
    in.delaySamples = (float) analysis.alignSamples;
    in.hostRate = processor.cabB.rate.load();
    drawLabel (g, eqmic::dualStatusText (in), { 130, 674, 384, 18 }, 9.5f, bOn ? juce::Colour (0xe6e8a33a) : colours::dim,
               juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xd90b0b0d));
    g.fillRoundedRectangle (530.0f, 486.0f, 252.0f, 214.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.drawRoundedRectangle (530.0f, 486.0f, 252.0f, 214.0f, 5.0f, 1.2f);
    // Green stands for cab A in the labels and also for a meter reading without a comb warning.
    const juce::Colour green (0xff4cd964);
    drawLabel (g, "CAB BLEND", { 540, 490, 120, 16 }, 10.5f, colours::text, juce::Justification::centredLeft, true);
    drawLabel (g, "CAB A", { 534, 564, 56, 12 }, 9.0f, green, juce::Justification::centred, true);
    drawLabel (g, "A", { 540, 614, 16, 18 }, 12.0f, green, juce::Justification::centred, true);
    drawLabel (g, "B", { 760, 614, 16, 18 }, 12.0f, amberB, juce::Justification::centred, true);
    drawLabel (g, eqmic::blendText (getParam ("cabBBlend")), { 540, 638, 232, 14 }, 11.0f, colours::text,
               juce::Justification::centred, true);

    // With cab B off or no valid analysis, the correlation and notch figures are not drawn; the
    // else branch says which of the two is the reason.
    if (bOn && analysis.valid)
    {
        const bool comb = eqmic::combWarning (analysis.notchDb);
        const juce::Colour red (0xffff6b5a);
        if (comb)
            drawLabel (g, juce::String::fromUTF8 ("try AUTO ALIGN, \xc3\x98 INVERT or ALIGN"), { 540, 672, 232, 14 }, 9.0f, red,
                       juce::Justification::centred, false);
        drawLabel (g, eqmic::meterText (analysis.correlation, analysis.notchDb, analysis.notchHz), { 536, 656, 240, 14 }, 9.0f,
                   comb ? red : green, juce::Justification::centred, false);
    }
    else
        drawLabel (g, bOn ? "measuring..." : "turn CAB B ON to blend", { 536, 656, 240, 14 }, 9.0f, colours::dim,
                   juce::Justification::centred, false);
}

} // namespace vorn::ui
