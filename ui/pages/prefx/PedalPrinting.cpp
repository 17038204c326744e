// Legend printing on the pedal photographs: snapped font heights, shared label fits, printed legends.
#include "ui/pages/prefx/PedalPrinting.h"

#include "ui/VornLookAndFeel.h"
#include "ui/pages/prefx/BoardGeometry.h"

#include <cstdlib>
#include <iostream>
#include <map>

namespace vorn::ui
{

namespace prefxpage
{
namespace
{
bool envSet (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0;
}

/** Advance width of one line of text, as JUCE 8 measures a string's bounds. */
float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    return line.getBoundingBox (0, -1, true).getWidth();
}

juce::Font printFont (float size, float tracking)
{
    return VornLookAndFeel::uiFont (size, true).withExtraKerningFactor (tracking);
}

/** A legend's box width (its advance width plus one font height) and where its visible ink is
    centred inside that box when the glyphs are centred in it. Both depend only on the text and
    the font, so they are measured once per text and size, not on every paint. */
struct PrintLayout
{
    float width = 0.0f, inkCentre = 0.0f;
    bool hasInk = false;
};

const PrintLayout& printLayout (const juce::Font& font, const juce::String& text, float fs, float tracking)
{
    static std::map<juce::String, PrintLayout> measured;   // message thread only
    const auto key = text + "|" + juce::String (fs, 4) + "|" + juce::String (tracking, 4);
    auto found = measured.find (key);
    if (found != measured.end())
        return found->second;
    PrintLayout layout;
    layout.width = textWidth (font, text) + fs;
    if (text.isNotEmpty())
    {
        juce::GlyphArrangement ga;
        ga.addCurtailedLineOfText (font, text, 0.0f, 0.0f, layout.width, false);
        ga.justifyGlyphs (0, ga.getNumGlyphs(), 0.0f, 0.0f, layout.width, 1.5f * fs, juce::Justification::centred);
        juce::Path ink;
        ga.createPath (ink);
        const auto b = ink.getBounds();
        layout.hasInk = b.getWidth() > 0.0f && b.getHeight() > 0.0f;
        layout.inkCentre = b.getCentreX();
    }
    return measured.emplace (key, layout).first->second;
}
} // namespace
} // namespace prefxpage
using namespace prefxpage;

float pedalFontHeight (float size, float pixelScale)
{
    const float s = juce::jmax (1.0f, pixelScale);
    return std::round (size * s) / s;
}

std::pair<float, float> pedalLabelFit (const juce::StringArray& labels, float limit)
{
    float size = 11.5f, tracking = 0.03f;
    auto widest = [&labels] (float sz, float tr) {
        float w = 0.0f;
        for (auto& label : labels)
            w = juce::jmax (w, textWidth (printFont (sz, tr), label));
        return w;
    };
    // Whole steps of 0.01 counted as integers, so the six tracking steps land exactly.
    int trackingSteps = 3;
    while (widest (size, tracking) > limit && trackingSteps > -2)
        tracking = (float) --trackingSteps * 0.01f;
    while (widest (size, tracking) > limit && size > 9.5f)
        size -= 0.25f;
    return { size, tracking };
}

/** Prints one legend onto a photograph drawn in r, anchored at art point (x, y), with a dark
    copy one unit lower as the shadow of the print. */
void pedalPrint (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float x, float y, float size,
                 float tracking, juce::Colour colour, juce::Justification just, bool optical)
{
    static const bool noPrint = envSet ("VORN_NO_PRINT");
    static const bool printLog = envSet ("VORN_PRINT_LOG");

    const float s = juce::jmax (1.0f, pixelScaleOf (g));
    const float fs = pedalFontHeight (size, s);
    const auto font = printFont (fs, tracking);
    const auto& layout = printLayout (font, text, fs, tracking);
    const float tw = layout.width;
    const float th = 1.5f * fs;
    const auto anchor = artPoint (r, x, y);
    const int flags = just.getFlags();
    float left = flags == juce::Justification::centredLeft ? anchor.x
               : flags == juce::Justification::centredRight ? anchor.x - tw
                                                             : anchor.x - tw / 2.0f;
    float top = anchor.y - 0.75f * fs;

    if (optical && flags == juce::Justification::centred && layout.hasInk)
        left = anchor.x - layout.inkCentre;
    left = std::round (left * s) / s;
    top = std::round (top * s) / s;
    const juce::Rectangle<float> box (left, top, tw, th);

    if (printLog)
    {
        juce::GlyphArrangement ga;
        ga.addCurtailedLineOfText (font, text, box.getX(), box.getY(), tw, false);
        ga.justifyGlyphs (0, ga.getNumGlyphs(), box.getX(), box.getY(), tw, th, just);
        juce::Path ink;
        ga.createPath (ink);
        const auto b = ink.getBounds();
        std::cerr << "PRINT|" << r.getX() << "|" << r.getY() << "|" << artScaleX (r) << "|" << text << "|" << anchor.x
                  << "|" << anchor.y << "|" << b.getX() << "|" << b.getRight() << "|"
                  << (flags == juce::Justification::centred ? "C" : flags == juce::Justification::centredLeft ? "L" : "R")
                  << "\n";
    }
    if (noPrint)
        return;
    g.setFont (font);
    g.setColour (juce::Colour (0x99000000));
    g.drawText (text, box.translated (0.0f, 1.0f), just, false);
    g.setColour (colour);
    g.drawText (text, box, just, false);
}

/** A pedal's knob labels, one size and tracking for all, and its name line. */
void pedalPrintStd (juce::Graphics& g, juce::Rectangle<float> r, const Pedal& p, const juce::StringArray& labels,
                    const juce::String& name)
{
    const float limit = (p.knobX[1] - p.knobX[0]) * artScaleX (r) - 8.0f;
    // The fit depends only on the labels and the spacing: measured once, not on every paint.
    static std::map<juce::String, std::pair<float, float>> fits;   // message thread only
    const auto key = labels.joinIntoString ("|") + "|" + juce::String (limit, 4);
    auto found = fits.find (key);
    if (found == fits.end())
        found = fits.emplace (key, pedalLabelFit (labels, limit)).first;
    const auto [size, tracking] = found->second;
    const bool optical = &p != &kPedal[4];
    for (int i = 0; i < labels.size(); ++i)
        pedalPrint (g, r, labels[i], p.knobX[i], p.knobY + 1.75f * p.knobR + 9.0f, size, tracking,
                    juce::Colour (0xffeeeeea), juce::Justification::centred, optical);
    pedalPrint (g, r, name, 0.5f * p.artW, p.nameY + 16.0f, 11.0f, 0.14f, juce::Colour (0xffe4e4de),
                juce::Justification::centred, optical);
}

} // namespace vorn::ui
