/*
 * Runs the page for one or two guitar cabinets with two microphones each: a photograph stage with
 * draggable mics, a drawer with three views below it, and a right-hand column of mic panels. The
 * constructor builds matching control sets for cab A and cab B on the same spots, and updateVis()
 * shows the set of shownCab(). Edits go to the processor's parameters and IR loaders; stateStamp()
 * folds what is shown into one number, and refresh() brings texts, lights and dimming up to date.
 * Painting and hit testing share geometry helpers, so both move together when one of these
 * changes.
 */
#include "CabPage.h"

#include "ComboTexts.h"
#include "MenuTextCombo.h"
#include "SnapDistSlider.h"
#include "CabTexts.h"
#include "engine/CabTones.h"
#include "engine/Params.h"
#include "store/ContentFolders.h"
#include "ui/Art.h"
#include "ui/ArtGeometry.h"
#include "ui/Colours.h"
#include "ui/PageConstants.h"
#include "ui/PanelBox.h"
#include "ui/VornLookAndFeel.h"
#include "ui/library/Library.h"

#include "VornArt.h"

#include <cmath>
#include <complex>
#include <map>

namespace vorn::ui
{
namespace
{
// Wildcards for the file chooser. Dropped files are tested separately in isIrExtension(), so a new
// format has to be entered in both places.
const char* const kIrPattern = "*.wav;*.aif;*.aiff;*.flac";
// These two names are joined to the factory folder as they stand, so they must match the installed
// files letter for letter. vodove810() loads both, and bassArt() uses the first one to find out
// whether the bass IRs are installed.
const char* const kBass8x10Dynamic = "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav";
const char* const kBass8x10Ribbon = "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav";
// A space and the code point U+03A9, built from its number so that the encoding of this source
// does not matter. The leading space is part of it: "CAB 16" + kOhm needs no separator.
const juce::String kOhm = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x03a9);

// What the stamp folds: cab A and what both cabs share; angles, the dual cab and impedances;
// cab B's own mic panels (folded only while cab B is edited).
const char* const kFold1[] { "cabType", "cabOn", "cabAuto", "mic1Pos", "mic2Pos", "mic1On", "mic2On", "mic1IrOn",
                             "mic2IrOn", "ampModel", "bassOn", "cabAutoAlign", "mic1Inv", "mic2Inv", "mic1Align",
                             "mic2Align", "mic1Pan", "mic2Pan", "mic1EqOn", "mic2EqOn", "mic1EqLc", "mic2EqLc",
                             "mic1EqLow", "mic2EqLow", "mic1EqMid", "mic2EqMid", "mic1EqFreq", "mic2EqFreq",
                             "mic1EqHigh", "mic2EqHigh", "mic1EqHc", "mic2EqHc", "cabTimeAlign", "mic1Voice",
                             "mic2Voice", "mic1EqLowHz", "mic2EqLowHz", "mic1EqHighHz", "mic2EqHighHz", "mic1EqQ",
                             "mic2EqQ" };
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

// Hashes the current raw values of a list of parameters, with N taken from the array itself, so a
// list can grow without a count to keep in step. The order of the ids matters to the result, and a
// caller can do no more with it than compare it with an earlier one.
template <size_t N>
juce::uint64 fold (const PageBase& page, const char* const (&ids)[N])
{
    juce::uint64 h = 1469598103934665603ull;
    for (const auto* value : page.rawValuesOf (ids, N))
    {
        // An id without a parameter has no value pointer and counts as 0, so the fold still runs
        // to the end of the list.
        const double v = value != nullptr ? (double) value->load() : 0.0;
        // Values enter in thousandths: 0.35 becomes 350, and a move from 0.3500 to 0.3504 still
        // gives 350 and leaves the hash as it was. The multiplication after the xor spreads the
        // change over the higher bits, so two parameters that swap values do not cancel out.
        h = (h ^ (juce::uint64) (juce::int64) std::llround (1000.0 * v)) * 1099511628211ull;
    }
    return h;
}

/** To the nearest integer, ties to even, as a 32-bit value widened with its sign. */
juce::uint64 r32 (double x)
{
    // The sign is widened on purpose: -1 becomes a word with all 64 bits set, so a negative offset
    // also reaches the upper half of the stamp. Ties go to even in the default rounding mode, 2.5
    // giving 2 and 3.5 giving 4.
    return (juce::uint64) (juce::int64) (juce::int32) std::nearbyint (x);
}

// A polynomial hash over the characters of the full path, wrapping in 64 bits. An empty path gives
// 0, which is what irFile() leads to when a mic has no usable path; upper and lower case count as
// different.
juce::uint64 pathHash (const juce::File& file)
{
    juce::uint64 h = 0;
    const auto path = file.getFullPathName();
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        h = 101u * h + (juce::uint64) *p;
    return h;
}

// Eight hex digits in the order alpha, red, green, blue, the form in which the accent and tint
// properties carry a colour: 0xff4cd964 becomes "ff4cd964". The padding keeps the leading zeros of
// a colour whose alpha is below 0x10, and the step to 64 bits keeps a high alpha from reading as a
// negative number.
juce::String hexOf (juce::uint32 argb) { return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8); }

// Null is let through as nothing to do, and a control that already has the wanted state is left
// alone, because updateVis() walks over the whole control set on every refresh.
void setVisibleIfChanged (juce::Component* c, bool visible)
{
    if (c != nullptr && c->isVisible() != visible)
        c->setVisible (visible);
}

// Mirrors a state into a button without a notification. The state comes from a parameter or the
// current view, so it must not run as if the user had pressed the button.
void setToggle (juce::Button* b, bool on)
{
    if (b != nullptr && b->getToggleState() != on)
        b->setToggleState (on, juce::dontSendNotification);
}

// A picture that is absent or empty in the binary data gives an invalid image instead of an error;
// the painting code asks isValid() before it draws. The cache lets repeated requests for the same
// data share one decoded image.
juce::Image loadArt (const char* data, int size)
{
    return data != nullptr && size > 0 ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

/** The pack a factory IR belongs to: its name before the first " - ", else "Cabs". */
juce::String packOf (const juce::File& file)
{
    // "VORN Bass 8x10 - Dynamic (VORN original, CC0)" belongs to "VORN Bass 8x10". The separator
    // includes its spaces, so a plain hyphen inside a name does not split it.
    const auto name = file.getFileNameWithoutExtension();
    return name.contains (" - ") ? name.upToFirstOccurrenceOf (" - ", false, false) : juce::String ("Cabs");
}

// Goes by the extension alone, without regard to case; the file is not opened here. A file that
// has the right ending but cannot be read is reported later through the error text of the loader.
bool isIrExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav") || file.hasFileExtension ("aif;aiff;flac");
}

// Replaces the alpha rather than scaling it. The cast picks the overload that takes a byte;
// without it an int would leave the choice between the byte and the float overload open.
juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// Takes alpha as a fraction and clamps it before rounding, since the shadow formulas multiply
// several factors: 0.62 gives 158 of 255.
juce::Colour black (float alpha)
{
    return juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

// Dashes and gaps have equal length. JUCE returns the dashes as closed outlines, so the result is
// filled and not stroked a second time.
void strokeDashed (juce::Graphics& g, const juce::Path& path, float width, float dash)
{
    juce::Path dashed;
    const float pattern[] { dash, dash };
    juce::PathStrokeType (width).createDashedStroke (dashed, path, pattern, 2);
    g.fillPath (dashed);
}
} // namespace

//==============================================================================
CabPage::CabPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices), distParams (distParamsOf (processorToEdit))
{
    /** The DUAL CAB header's PHASE button: its own LED and state text; the button text only
        names it. */
    class PhaseBtn : public juce::Button
    {
    public:
        PhaseBtn() : juce::Button ("PHASE") {}
        ~PhaseBtn() override = default;

        // The toggle state stands for the inverted polarity: on is amber and reads OUT OF PHASE,
        // off is green and reads IN PHASE. Since the wording is drawn here, the button text
        // "PHASE" does not appear on the face.
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override
        {
            const bool on = getToggleState();
            const juce::Colour c (on ? 0xffffb000 : 0xff4cd964);
            const float w = (float) getWidth(), h = (float) getHeight();
            // The size is held at zero or above, so a button that has not been laid out yet draws
            // an empty frame instead of one with a negative width.
            const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
            const float cy = 1.0f + juce::jmax (h - 2.0f, 0.0f) / 2.0f;
            g.setColour (withAlphaByte (c, down ? 0x4c : highlighted ? 0x38 : 0x24));
            g.fillRoundedRectangle (r, 5.0f);
            g.setColour (withAlphaByte (c, 0xd9));
            g.drawRoundedRectangle (r, 5.0f, 1.2f);
            // Halo and core of the LED share one centre: 5.5 + 6 and 8 + 3.5 are both 11.5, and
            // both are centred on cy. The label starts at x = 19, just right of the halo, which
            // ends at 17.5.
            g.setColour (withAlphaByte (c, 0x59));
            g.fillEllipse (5.5f, cy - 6.0f, 12.0f, 12.0f);
            g.setColour (c);
            g.fillEllipse (8.0f, cy - 3.5f, 7.0f, 7.0f);
            g.setFont (VornLookAndFeel::uiFont (9.5f, true));
            VornLookAndFeel::drawFitted (g, on ? "OUT OF PHASE" : "IN PHASE",
                                         { 19, 1, juce::roundToInt (juce::jmax (w - 20.0f, 0.0f)),
                                           juce::roundToInt (juce::jmax (h - 2.0f, 0.0f)) },
                                         juce::Justification::centred, 1);
        }
    };

    // 2. The photographs.
    art[0] = loadArt (VornArt::cab_4x12_jpg, VornArt::cab_4x12_jpgSize);
    art[1] = loadArt (VornArt::cab_2x12_jpg, VornArt::cab_2x12_jpgSize);
    art[2] = loadArt (VornArt::cab_1x12_jpg, VornArt::cab_1x12_jpgSize);
    art[3] = loadArt (VornArt::cab_vodove810_jpg, VornArt::cab_vodove810_jpgSize);
    art[4] = loadArt (VornArt::cab_b410_jpg, VornArt::cab_b410_jpgSize);
    // Double-size pictures are loaded for the two bass cabs, index 3 for the 8x10 and 4 for the
    // 4x10. Entries 0 to 2 stay invalid, and paint() then falls back to the normal picture of the
    // same index; those first three indices are the values of cabType.
    art2x[3] = loadArt (VornArt::cab_vodove810_2x_jpg, VornArt::cab_vodove810_2x_jpgSize);
    art2x[4] = loadArt (VornArt::cab_b410_2x_jpg, VornArt::cab_b410_2x_jpgSize);

    // The menu order 4, 8, 16 is the order in which the AMP and CAB combos number their items, and
    // setComboTexts() is given its three texts in the same order. Changing it in one place would
    // put the wrong label on a stored value.
    const juce::StringArray ohmsMenu { "4 ohms", "8 ohms", "16 ohms" };
    const juce::String ohmsNote =
        "Match AMP and CAB ohms for the normal sound. CAB above the AMP tap (8 on 4, 16 on 8): the power stage breaks "
        "up a little sooner and the speaker's bass bump and top end flatten (tighter, a touch darker). CAB below the "
        "tap: more sag and more bass bump and top end (looser, brighter). Strongest on amps with little negative "
        "feedback; bass rigs ignore it";

    // Some parameters get two buttons through this helper, for example cabBOn in the drawer and in
    // the stage header. They are tied together by the parameter and not by code on this page.
    const auto toggle = [this] (const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds) {
        auto* b = addToggle (id, new juce::ToggleButton (text));
        b->setBounds (bounds);
        return b;
    };
    // Builds a slider bound to a parameter. With a null s it makes a plain horizontal one without
    // a text box; a caller that needs its own slider class, such as the distance sliders, passes
    // the object in.
    const auto slider = [this] (const juce::String& id, juce::Rectangle<int> bounds, double reset, juce::Slider* s) {
        if (s == nullptr)
            s = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s->setBounds (bounds);
        controls.add (s);
        addAndMakeVisible (s);
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.apvts, id, *s));
        s->getProperties().set ("bipolar", true);
        // This has to follow the attachment, because the JUCE attachment sets its own double-click
        // value from the parameter's default. The value is in plain units, and Alt with a single
        // click resets as well.
        s->setDoubleClickReturnValue (true, reset, juce::ModifierKeys::altModifier);
        return s;
    };
    // Gives a knob from addSmallKnob() its own reset value in plain units, for controls whose
    // resting point depends on the cab or mic.
    const auto resetTo = [] (juce::Slider* s, double value) {
        s->setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
    };

    // 3. The cab header row and the two mic panels, for cab A then cab B.
    for (int c = 0; c < 2; ++c)
    {
        // Both rounds of the loop place their controls on the same coordinates. What goes into
        // this list belongs to one cab and is hidden while the other is shown; a control left out
        // of it, such as CAB ON or SMART BYPASS, stays visible for both.
        auto& list = cabControls[(size_t) c];
        // Builds the parameter id of one field of mic m on the cab of this round. Controls made
        // with it stay tied to that cab, whichever one is being edited later.
        const auto id = [c] (int m, const char* field) { return pid::micS (c, m, field); };

        for (int i = 0; i < 3; ++i)
        {
            // Cab A goes through cabATypeAction(), which first takes bass-cab IRs off the cab; cab
            // B just sets its parameter. Both c and i are captured by value, as the action runs
            // long after the loop has ended.
            auto* b = addButton (cabTypes()[i], { 830 + 56 * i, 49, 52, 28 }, [this, c, i] {
                if (c == 0)
                    cabATypeAction (i);
                else
                    setParam ("cabBType", (float) i);
            });
            cabTypeBtn[c][i] = b;
            list.push_back (b);
        }
        // The 8x10 belongs to cab A alone, so cab B gets no fourth type button, and updateVis()
        // falls back to cab A's for that column. Its x of 998 continues the row: 830 + 56 * 3.
        if (c == 0)
        {
            auto* b = addButton ("8x10", { 998, 49, 52, 28 }, [this] { vodove810(); });
            b->setTooltip ("VODOVE 810: VORN's own 8x10 bass cab (dynamic + ribbon mic IRs)");
            cabTypeBtn[0][3] = b;
            list.push_back (b);
            toggle ("cabOn", "CAB ON", { 1054, 49, 90, 28 });
        }

        // menuTexts keeps the full list of names, while refresh() rewrites the item texts, for
        // instance to name the IR's own speaker in front of "(STOCK)". It is set before addCombo()
        // takes the combo over.
        auto* spk = new MenuTextCombo();
        spk->menuTexts = speakerNames();
        addCombo (c == 0 ? "cabSpk2" : "cabBSpeaker", { 1136, 23, 114, 22 }, spk);
        speakerCombo[c] = spk;
        list.push_back (spk);

        // Same split as the speaker combo: the menu lists plain impedances, and the item texts get
        // a prefix naming the cab in refresh().
        auto* ohms = new MenuTextCombo();
        ohms->menuTexts = ohmsMenu;
        addCombo (c == 0 ? "cabOhms" : "cabBOhms", { 986, 23, 96, 22 }, ohms);
        ohmsCombo[c] = ohms;
        list.push_back (ohms);

        if (c == 0)
        {
            // One amp tap serves both cabs, so this combo is made once and kept out of the per-cab
            // list; updateVis() decides on it separately. Its texts do not depend on the cab and
            // are therefore set here once.
            ampTapCombo = new MenuTextCombo();
            ampTapCombo->menuTexts = ohmsMenu;
            addCombo ("ampTap", { 888, 23, 88, 22 }, ampTapCombo);
            ampTapCombo->setTooltip ("AMP: the amp's output tap (ohms). " + ohmsNote);
            setComboTexts (*ampTapCombo, juce::StringArray { "AMP 4" + kOhm, "AMP 8" + kOhm, "AMP 16" + kOhm });
        }
        ohms->setTooltip ("CAB: this cab's impedance (ohms; the cab named here, CAB A when DUAL CAB is on). " + ohmsNote);
        spk->setTooltip (
            "Speaker: re-voices the cab to another speaker type (all cones, both mics). STOCK = the IR exactly as "
            "captured (named when the IR's own speaker is known from its name / pack docs or your IR SPK setting). "
            "Celestion / Jensen / EV types follow the makers' published response curves; SILVER WOLF, DV-77 and "
            "ROCKDRIVER JR come from licensed real IRs. Zero latency.");
        if (c == 0)
            toggle ("cabAuto", "SMART BYPASS", { 1148, 49, 120, 28 });

        for (int m = 0; m < 2; ++m)
        {
            // The lower panel repeats the upper one 245 units further down. paint() uses the same
            // step for the panel frames, and handleFileDrop() splits the column at 345 = 100 +
            // 245, so the three have to change together.
            const int dy = 245 * m;
            const auto accent = hexOf (kMicColour[m]);
            const juce::String number (m + 1);
            const auto add = [&list] (juce::Component* control) {
                list.push_back (control);
                return control;
            };
            // The captures by reference are fine because the helper is called within this round of
            // the loop and is not stored. Actions that outlive it, such as those of the arrow
            // buttons, capture by value.
            const auto knob = [&] (const char* field, juce::Rectangle<int> bounds, bool bipolar) {
                auto* k = addSmallKnob (id (m, field), bounds, bipolar);
                k->getProperties().set ("accent", accent);
                add (k);
                return k;
            };

            add (toggle (id (m, "On"), "ON", { 1188, 132 + dy, 70, 22 }));
            knob ("Level", { 842, 160 + dy, 56, 56 }, false);
            knob ("Pos", { 922, 160 + dy, 56, 56 }, false);

            // The arrows pass just the mic; stepIr() asks shownCab() for the cab at the moment of
            // the click. That fits because the buttons of the cab that is not shown are hidden.
            // The tri property gives the direction of the arrow, -1 for back.
            auto* prev = addButton ({}, { 1008, 164 + dy, 28, 28 }, [this, m] { stepIr (m, -1); });
            prev->getProperties().set ("tri", -1);
            prev->setTooltip ("Previous IR (every factory IR in menu order, across all packs)");
            prevIrBtn[c][m] = prev;
            add (prev);

            auto* load = addButton ("LOAD IR", { 1040, 164 + dy, 80, 28 }, [this, m] { loadIr (m); });
            load->getProperties().set ("tint", accent);
            load->getProperties().set ("accent", accent);
            loadIrBtn[c][m] = load;
            add (load);

            auto* next = addButton ({}, { 1124, 164 + dy, 28, 28 }, [this, m] { stepIr (m, 1); });
            next->getProperties().set ("tri", 1);
            next->setTooltip ("Next IR (every factory IR in menu order, across all packs)");
            nextIrBtn[c][m] = next;
            add (next);

            // Unlike the arrows, this action keeps its cab, since cab A and cab B have separate
            // clear calls. updateVis() shows the button while its mic has an IR loaded.
            auto* clear = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7), { 1158, 164 + dy, 28, 28 },
                                     [this, c, m] {
                                         if (c == 1)
                                             processor.clearIrB (m);
                                         else
                                             processor.clearIr (m);
                                     });
            clearIrBtn[c][m] = clear;
            add (clear);

            add (toggle (id (m, "IrOn"), "USE IR", { 1190, 164 + dy, 72, 28 }));

            auto* pan = knob ("Pan", { 830, 236 + dy, 46, 46 }, true);
            // Cab A's mics reset to hard left and hard right, so the pair opens up in stereo at
            // once. Cab B resets to the centre for both mics.
            resetTo (pan, c == 1 ? 0.0 : (m == 0 ? -1.0 : 1.0));
            pan->setTooltip (c == 0 ? "PAN: where this mic sits in STEREO (mono sum unchanged). Double-click: Mic 1 left / Mic 2 right"
                                    : "PAN: moves CAB B in the STEREO mix (CAB B stays one cab; mono sum unchanged). Double-click: centre");
            auto* align = knob ("Align", { 886, 236 + dy, 46, 46 }, true);
            resetTo (align, 0.0);
            align->setTooltip ("Fine-tune Mic " + number + " timing by hand, " + juce::String::charToString ((juce::juce_wchar) 0x00b1) + "2 ms");
            auto* angle = knob ("Angle", { 942, 236 + dy, 46, 46 }, false);
            resetTo (angle, 0.0);
            // The text holds UTF-8 bytes for the degree sign. CharPointer_UTF8 tells JUCE so; a
            // plain char pointer is taken as ASCII and would give wrong characters.
            angle->setTooltip (juce::CharPointer_UTF8 (
                "ANGLE: turn the mic off-axis, 0\xc2\xb0 (straight at the cone) to 90\xc2\xb0 (15-30\xc2\xb0 is subtle, as "
                "measured). Rolls off the top / cone fizz like a real angled SM57 (fitted to a real on-axis + angled "
                "capture pair). Double-click: on-axis"));

            auto* inv = toggle (id (m, "Inv"), juce::CharPointer_UTF8 ("\xc3\x98 INVERT"), { 1080, 132 + dy, 104, 22 });
            inv->setTooltip ("Flips Mic " + number + " polarity, try it if the blend sounds thin");
            add (inv);

            // The drawer's IR EQ view has a second button for the same EqOn parameter. This one
            // stays visible in the panel whatever view is open.
            auto* eq = toggle (id (m, "EqOn"), "EQ", { 1008, 287 + dy, 50, 20 });
            eq->getProperties().set ("amberRing", true);
            eq->setTooltip ("IR EQ for Mic " + number + ": printed into the IR (no extra CPU, no added latency)");
            add (eq);

            auto* voice = addCombo (id (m, "Voice"), { 892, 110 + dy, 140, 24 });
            voice->getProperties().set ("micThumbs", true);
            voice->setTooltip ("Built-in mic for Mic " + number + " (a loaded IR replaces it)");
            add (voice);

            // Cab A's ids for the IR speaker come from a table, because they do not follow the
            // pattern that micS() builds; the fold list shows them as cabSpkSrc and cabSpkSrc2.
            // Cab B's do follow a per-mic pattern.
            auto* src = addCombo (c == 0 ? juce::String (pid::cabSpkSrc[m]) : pid::micB (m, "SpkSrc"),
                                  { 1114, 110 + dy, 144, 20 });
            src->setTooltip ("IR speaker: the speaker this IR was recorded with. AUTO reads it from the IR name / pack "
                             "docs. If it is UNKNOWN, SPEAKER swaps are off for this mic until you set it here.");
            add (src);
        }
    }

    // 4. The drawer's view tabs.
    const char* const tabTexts[] { "MIC DISTANCE", "IR EQ", "DUAL CAB" };
    // The position in these arrays is the view number used across the page: 0 for MIC DISTANCE, 1
    // for IR EQ, 2 for DUAL CAB. updateVis(), the drawer and the mouse code test these numbers
    // directly.
    const juce::Rectangle<int> tabRects[] { { 46, 451, 132, 26 }, { 184, 451, 84, 26 }, { 274, 451, 100, 26 } };
    for (int k = 0; k < 3; ++k)
        viewTab[k] = addButton (tabTexts[k], tabRects[k], [this, k] { setView (k); });
    viewTab[2]->setTooltip ("ONE AMP INTO TWO CABS: add CAB B (its own cab, mic, position, angle) in parallel with this cab");

    // 5. The DUAL CAB view.
    const auto dual = [this] (juce::Component* control) {
        // Registers a control as part of the DUAL CAB view. Membership does two things:
        // updateVis() shows the control in view 2, and refresh() dims it while the smart bypass
        // holds.
        dualControls.push_back (control);
        return control;
    };
    const juce::String amberText = "ffe8a33a";
    for (int i = 0; i < 3; ++i)
    {
        // These three set cab B's type whichever cab is being edited, and refresh() lights them
        // together with cab B's buttons in the right column.
        dualTypeBtn[i] = addButton (cabTypes()[i], { 96 + 52 * i, 492, 48, 22 }, [this, i] { setParam ("cabBType", (float) i); });
        dualTypeBtn[i]->getProperties().set ("accent", amberText);
        dual (dualTypeBtn[i]);
    }
    // Tooltips are an interface of their own in JUCE and not part of Component, hence the cast. A
    // control without that interface is passed through without a tooltip.
    const auto tip = [] (juce::Component* c, const juce::String& text) {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
            client->setTooltip (text);
        return c;
    };
    tip (dual (addCombo ("cabBVoice", { 264, 493, 150, 20 })), "CAB B built-in mic (a loaded IR replaces it)");
    tip (dual (toggle ("cabBOn", "CAB B ON", { 422, 492, 92, 22 })),
         "DUAL CAB: the amp also feeds CAB B, in parallel (zero added latency)");
    // The DUAL CAB view handles cab B's first mic alone: loading goes through loadIrB() and
    // clearing through clearIrB (0). The second mic is reached from the right column after
    // clicking cab B.
    dualLoadIrBtn = addButton ("LOAD IR", { 44, 522, 90, 24 }, [this] { loadIrB(); });
    dualLoadIrBtn->getProperties().set ("tint", amberText);
    dualLoadIrBtn->getProperties().set ("accent", amberText);
    dual (dualLoadIrBtn);
    dualClearIrBtn = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7), { 138, 522, 24, 24 },
                                [this] { processor.clearIrB (0); });
    dual (dualClearIrBtn);
    dual (toggle ("cabBIrOn", "USE IR", { 422, 523, 92, 22 }));

    // One row of this table makes one knob in the drawer. The order must stay that of the captions
    // and values in drawDualCab(), which are matched by position.
    struct BKnob
    {
        const char* id;
        bool bipolar;
        double reset;
        const char* tip;
    };
    const BKnob bKnobs[] {
        { "cabBPos", false, 0.35, "POSITION: centre of the cone (bright) to the edge (dark)" },
        { "cabBAngle", false, 0.0, "ANGLE: off-axis 0 to 90 degrees (rolls off the top like a real angled mic)" },
        { "cabBDist", false, 1.0, "DISTANCE from the grille, 0-12 in (proximity bass and top; time of flight is aligned)" },
        { "cabBLevel", true, 0.0, "CAB B LEVEL (on top of AUTO LEVEL)" },
        { "cabBPan", true, 0.0, "CAB B PAN in STEREO (mono sum unchanged)" },
        { "cabBAlign", true, 0.0, "ALIGN: fine timing of CAB B against CAB A, +-3 ms (+ = B later), on top of AUTO ALIGN" },
    };
    // Knob k is centred at 50 + 80k + 23 = 73 + 80k, and its caption, 76 wide from 35 + 80k, has
    // the same centre. Moving the row means changing both formulas.
    for (int k = 0; k < 6; ++k)
    {
        auto* knob = addSmallKnob (bKnobs[k].id, { 50 + 80 * k, 556, 46, 46 }, bKnobs[k].bipolar);
        knob->getProperties().set ("accent", amberText);
        resetTo (knob, bKnobs[k].reset);
        knob->setTooltip (bKnobs[k].tip);
        dual (knob);
    }
    tip (dual (toggle ("cabBInv", juce::CharPointer_UTF8 ("B \xc3\x98 PHASE"), { 44, 672, 112, 22 })),
         "Flips CAB B polarity (click-free). Against CAB A: lows and the matching mids cancel = a hollow, distinct blend");
    tip (dual (addCombo ("cabBOhms", { 44, 644, 92, 20 })),
         "CAB B impedance. Both cabs share the amp's OUTPUT TAP: parallel 16+16 = 8, 8+16 = 5.3, 8+8 = 4 ohm");
    tip (dual (addCombo ("cabWiring", { 142, 644, 104, 20 })),
         "How the two cabs share the tap. PARALLEL: the amp's two jacks (a real head's outputs are wired in parallel), "
         "same voltage on both. SERIES: a series cable / box, the voltage splits by each cab's impedance");
    {
        auto* aLevel = addSmallKnob ("cabALevel", { 544, 516, 46, 46 }, true);
        aLevel->getProperties().set ("accent", "ff4cd964");
        resetTo (aLevel, 0.0);
        aLevel->setTooltip ("CAB A LEVEL");
        dual (aLevel);
    }
    tip (dual (toggle ("cabAInv", juce::CharPointer_UTF8 ("A \xc3\x98 PHASE"), { 612, 584, 112, 22 })),
         "Flips CAB A polarity (click-free)");
    tip (dual (addCombo ("cabOhms", { 532, 584, 72, 20 })),
         "CAB A impedance (the same control as the CABINET page's CAB OHMS)");
    tip (dual (toggle ("cabBAutoAlign", "AUTO ALIGN", { 612, 512, 160, 22 })),
         "Lines CAB B up with CAB A (cross-correlation of the two IRs as they play). The earlier cab is delayed inside "
         "the cab: zero added latency");
    tip (dual (toggle ("cabBAutoLevel", "AUTO LEVEL", { 612, 536, 160, 22 })), "Matches CAB B to CAB A over 200 Hz-5 kHz");
    tip (dual (toggle ("cabBMatch", "LOUDNESS MATCH", { 612, 560, 160, 22 })),
         "CAB BLEND changes tone, not level (A alone, B alone and every blend at the same loudness)");
    // The blend has a second slider in the stage header, bound to the same parameter and resetting
    // to the same 0.5, so A and B can be mixed with the drawer on another view.
    tip (dual (slider ("cabBBlend", { 560, 610, 192, 26 }, 0.5, nullptr)), "CAB BLEND: A to B");

    // 6. TIME ALIGN.
    timeAlignBtn = toggle ("cabTimeAlign", "TIME ALIGN", { 630, 453, 150, 22 });
    // TIME ALIGN is one setting for the whole page, so it joins neither the per-cab lists nor the
    // DUAL CAB list; updateVis() shows it with the MIC DISTANCE view.
    timeAlignBtn->getProperties().set ("amberRing", true);
    timeAlignBtn->setTooltip ("TIME ALIGN on: moving a mic back changes its tone and level only, both mics stay in phase.\n"
                              "Off: the farther mic also arrives later (real time of flight, sound travels 1 ft per ~0.9 ms). "
                              "No added latency either way.");

    // 7. The drawer's per-mic controls and the bottom of the right column, cab A then cab B.
    const int eqKnobX[2][6] { { 51, 109, 165, 223, 279, 337 }, { 427, 485, 541, 599, 655, 713 } };
    // The order is that of the read-outs in drawEqPanel(). The uneven x values above put each knob
    // over its column: the first is centred at 51 + 21 = 72 and its column at 44 + 28.5 = 72.5.
    const char* const eqFields[] { "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc" };
    for (int c = 0; c < 2; ++c)
    {
        auto& list = cabControls[(size_t) c];
        for (int m = 0; m < 2; ++m)
        {
            const auto accent = hexOf (kMicColour[m]);
            const auto distId = pid::micS (c, m, "Dist");
            auto* dist = new eqmic::SnapDistSlider();
            slider (distId, { 540, 522 + 106 * m, 228, 22 }, 1.0, dist);
            // JUCE's attachment installs its own text function when it is built inside slider(),
            // so this one must be set afterwards or it would be overwritten.
            dist->textFromValueFunction = [] (double v) { return juce::String (v, 1) + " in"; };   // after the attachment's own
            // slider() marks what it makes as bipolar. A distance starts at the grille and has no
            // middle, so the mark is taken off again.
            dist->getProperties().remove ("bipolar");
            dist->getProperties().set ("accent", accent);
            // The id is left on the slider as a property, the place where refresh() looks for the
            // parameter behind a control.
            dist->getProperties().set ("pid", distId);
            dist->setTooltip ("Mic " + juce::String (m + 1)
                              + " distance from the grille, 0 to 12 in: back = less proximity bass, slightly smoother "
                                "top, lower level. Snaps to 0, 1, 2, 4, 6, 8, 12 in; hold Alt for in-between. Double-click: 1 in (as captured)");
            distSlider[c][m] = dist;
            list.push_back (dist);

            auto* eq = toggle (pid::micS (c, m, "EqOn"), "EQ", { 338 + 376 * m, 491, 52, 20 });
            eq->getProperties().set ("amberRing", true);
            eqOnBtn[c][m] = eq;
            list.push_back (eq);

            for (int k = 0; k < 6; ++k)
            {
                // Fields 1, 2 and 4 are the gains of LOW, MID and HIGH, which go both ways from 0
                // dB. The other three are frequencies and fill from one end.
                const bool bipolar = k == 1 || k == 2 || k == 4;
                auto* knob = addSmallKnob (pid::micS (c, m, eqFields[k]), { eqKnobX[m][k], 613, 42, 42 }, bipolar);
                knob->getProperties().set ("accent", accent);
                eqKnob[c][m][k] = knob;
                list.push_back (knob);
            }
        }
        // The two cabs have separate switches for lining up their own mics. These are not the AUTO
        // ALIGN of the DUAL CAB view, which lines cab B up with cab A.
        auto* align = toggle (c == 0 ? "cabAutoAlign" : "cabBMicAutoAlign", "AUTO ALIGN", { 1136, 594, 126, 24 });
        align->setTooltip ("Auto Align: lines up Mic 2 with Mic 1 so the blend sounds full, not thin or phasey.");
        list.push_back (align);
        list.push_back (slider (c == 0 ? "micBlend" : "cabBMicBlend", { 890, 626, 310, 26 }, 0.5, nullptr));
    }

    // 8. STEREO and DEFAULT CAB.
    toggle ("cabStereo", "STEREO  (MIC PAN)", { 842, 670, 260, 26 });
    // DEFAULT CAB works on cab A's IRs, so it is listed with cab A and disappears while cab B is
    // edited. STEREO above it is not listed and stays.
    cabControls[0].push_back (addButton ("DEFAULT CAB", { 1118, 670, 134, 26 }, [this] { defaultCab(); }));

    // 9. The DUAL CAB header over the photograph.
    dualBtn = toggle ("cabBOn", "DUAL CAB", { 24, 12, 118, 26 });
    dualBtn->setTooltip ("DUAL CAB: one amp into two cabs. Click a cab to edit it; switch off to go back to one cab");
    blendSlider = slider ("cabBBlend", { 318, 14, 180, 22 }, 0.5, nullptr);
    blendSlider->setTooltip ("CAB BLEND: CAB A to CAB B (loudness matched: tone changes, not level). Double-click: 50 / 50");
    // This button and the drawer's B PHASE toggle share cabBInv, so a flip in either place changes
    // the sound in the same way.
    phaseBtn = addToggle ("cabBInv", new PhaseBtn());
    phaseBtn->setBounds (700, 12, 104, 26);
    phaseBtn->setTooltip ("PHASE: click to flip CAB B's polarity against CAB A (click-free). Green = in phase, amber = "
                          "out of phase (hollow, thinner blend)");

    // 10. Start on cab A's MIC DISTANCE view.
    editCab = 0;
    view = 0;
    for (int k = 0; k < 3; ++k)
        setToggle (viewTab[k], k == 0);
    // updateVis() has to run before the first refresh(): it fills curCabTypeBtn, which refresh()
    // uses to light the type buttons before it calls updateVis() itself.
    updateVis();
    repaint();
    refresh();
}

CabPage::~CabPage() = default;

//==============================================================================
dsp::CabSim& CabPage::sim (int cab) const
{
    // Hands out the live cabinet model that the processor owns, not a copy. Fields that may change
    // meanwhile are read through load() or copyIrInfo().
    return cab == 1 ? processor.cabB.cab : processor.cabA;
}

int CabPage::shownCab() const
{
    // editCab keeps its value when the dual cab is switched off, so it must not be read alone to
    // find the cab on show. With the switch off the answer is cab A, and after switching on again
    // the earlier choice returns.
    return getParam ("cabBOn") > 0.5f ? editCab : 0;
}

int CabPage::paintedCab() const
{
    // While paintDualStage() draws the mics of one cab, drawCab names that cab; at other times it
    // is -1 and the shown cab counts. The geometry helpers ask here, which lets the same code draw
    // the cab that is not being edited.
    return drawCab >= 0 ? drawCab : shownCab();
}

bool CabPage::smartBypassActive() const
{
    // Both conditions must hold before the capture is looked at: the switch is on and the amp
    // model has the value 3.
    if (getParam ("cabAuto") <= 0.5f || (int) getParam ("ampModel") != 3)
        return false;
    // A capture declared as a full rig is enough by itself. One that was merely guessed to be a
    // full rig counts after the answer 1; without it the cab keeps playing.
    const auto rig = processor.ampCaptureFullRig();
    return rig.hasCapture && (rig.declared || (rig.guessed && rig.answer == 1));
}

bool CabPage::hasIr (int cab, int mic) const
{
    // The mic index is clamped, so a value outside 0 to 1 answers for the nearest mic. The flag is
    // atomic and is read without the lock that the path needs.
    return sim (cab).hasUserIr[juce::jlimit (0, 1, mic)].load();
}

juce::File CabPage::irFile (int cab, int mic) const
{
    // A copy taken under the cabinet's lock: a load on another path may replace it meanwhile.
    const auto path = sim (cab).copyIrInfo (juce::jlimit (0, 1, mic)).path;
    // juce::File expects an absolute path, so an empty or relative text gives an empty File.
    // Callers compare with juce::File() to see that there is nothing on disk to refer to.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

float CabPage::norm (const juce::String& id) const
{
    // The value as the host sees it, 0 to 1, in contrast to getParam(), whose results are used in
    // plain units here. An unknown id reads as 0.
    auto* q = processor.apvts.getParameter (id);
    return q != nullptr ? q->getValue() : 0.0f;
}

void CabPage::writeNorm (const juce::String& id, float normalised)
{
    // Takes the normalised value, so plain units go through convertTo0to1() first. A difference of
    // up to 0.000001 counts as no change, which keeps mouse moves that end on the same snapped
    // value from being sent to the host again.
    if (auto* q = processor.apvts.getParameter (id))
        if (std::abs (q->getValue() - normalised) > 1.0e-6f)
            q->setValueNotifyingHost (normalised);
}

void CabPage::beginGesture (const juce::String& id)
{
    // A begin needs an end with the same id, or the host goes on treating the parameter as held.
    // mouseDown() and mouseUp() form such pairs, as do the wheel and double-click handlers within
    // one call.
    if (auto* q = processor.apvts.getParameter (id))
        q->beginChangeGesture();
}

void CabPage::endGesture (const juce::String& id)
{
    if (auto* q = processor.apvts.getParameter (id))
        q->endChangeGesture();
}

//==============================================================================
void CabPage::updateVis()
{
    // Decides visibility from scratch on each call, from the shown cab, the view, the loaded IRs
    // and the bass picture. It can therefore be called after a change to one of these without
    // knowing what was visible before.
    const int s = shownCab();
    if (s != visCab)
    {
        // The table of current type buttons is rebuilt just when the shown cab changes. Cab B has
        // no 8x10 button, so that entry falls back to cab A's, which stays hidden with the rest of
        // cab A's list.
        visCab = s;
        for (int i = 0; i < 4; ++i)
            curCabTypeBtn[i] = cabTypeBtn[s][i] != nullptr ? cabTypeBtn[s][i] : cabTypeBtn[0][i];
    }
    const bool guitar = ! bassArt();

    for (int c = 0; c < 2; ++c)
        for (auto* control : cabControls[(size_t) c])
        {
            // Belonging to the shown cab is the first condition, and the tests below can take
            // visibility away again but not grant it to the other cab. Cab A's impedance combo
            // also goes while a bass cab is pictured.
            bool visible = c == s;
            if (visible && control == ohmsCombo[c])
                visible = c == 1 || guitar;
            // A control is recognised by comparing pointers. One that matches nothing here, such
            // as a level knob, keeps the visibility it has from its cab; both loops stop as soon
            // as the control turns out hidden.
            for (int m = 0; m < 2 && visible; ++m)
            {
                if (control == distSlider[c][m])
                    visible = view == 0;
                else if (control == eqOnBtn[c][m])
                    visible = view == 1;
                else if (control == clearIrBtn[c][m])
                    visible = hasIr (c, m);
                for (int k = 0; k < 6 && visible; ++k)
                    if (control == eqKnob[c][m][k])
                        visible = view == 1;
            }
            setVisibleIfChanged (control, visible);
        }

    // The amp tap is of no use while a bass cab is shown, as bass rigs ignore the impedances. With
    // cab B shown it stays, because cab B is a guitar cab.
    setVisibleIfChanged (ampTapCombo, s == 1 || guitar);
    // The clear button needs both the open view and an IR on cab B's first mic; the other controls
    // of this list need the view alone.
    for (auto* control : dualControls)
        setVisibleIfChanged (control, view == 2 && (control != dualClearIrBtn || hasIr (1, 0)));
    setVisibleIfChanged (timeAlignBtn, view == 0);
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    setVisibleIfChanged (dualBtn, dualOn);
    setVisibleIfChanged (blendSlider, dualOn);
    setVisibleIfChanged (phaseBtn, dualOn);
}

void CabPage::setView (int k)
{
    // The tabs are plain buttons, so lighting one and putting out the others is done by hand here.
    // Control visibility follows at once and the drawer is redrawn by the repaint.
    view = k;
    for (int t = 0; t < 3; ++t)
        setToggle (viewTab[t], t == k);
    updateVis();
    repaint();
}

//==============================================================================
juce::int64 CabPage::stateStamp()
{
    // 1. The side view's drawn distances ease toward their parameters; a mic dragged there
    //    follows the pointer at once.
    const int shown = shownCab();
    // Besides returning the stamp, this method moves the page's own state: it advances the drawn
    // distances by one step and takes over a new analysis. Calling it twice in a row therefore
    // moves the mics twice.
    for (int m = 0; m < 2; ++m)
    {
        const float target = distNormC (shown, m);
        // A negative value means that nothing has been drawn yet, so the first call jumps to the
        // target. Otherwise each call covers 38 % of what is left: from 0 towards 1 it reads 0.38,
        // 0.62, 0.76. Within 0.002 it lands exactly, so the movement ends and the stamp comes to
        // rest.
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
    // The manual part is limited to 3 ms either way and the sum with the automatic part to 6 ms,
    // then counted in microseconds.
    const double a = juce::jlimit (-3.0, 3.0, (double) settings.bAlignMs);
    const double rate = processor.cabB.rate.load();
    // 96 samples at a rate of 48000 are 2 ms. Without a valid analysis or with a rate of 0 the
    // automatic part is left out, which also avoids a division by zero.
    const double d = settings.autoAlign && analysis.valid && rate > 0.0 ? analysis.alignSamples * 1000.0 / rate : 0.0;
    const double t = juce::jlimit (-6.0, 6.0, a + d) * 1000.0;

    // The paths count as well as the flags: stepping from one IR to the next leaves the flag set,
    // and the name on the panel would otherwise stay the old one.
    const auto sB0 = pathHash (irFile (1, 0)), sB1 = pathHash (irFile (1, 1));
    const auto sA0 = pathHash (irFile (0, 0)), sA1 = pathHash (irFile (0, 1));
    const juce::uint64 b0 = hasIr (1, 0) ? 1 : 0, b1 = hasIr (1, 1) ? 1 : 0;
    const juce::uint64 a0 = hasIr (0, 0) ? 1 : 0, a1 = hasIr (0, 1) ? 1 : 0;

    const bool dualOn = getParam ("cabBOn") > 0.5f;
    const juce::uint64 e = (juce::uint64) (dualOn ? editCab : 0);
    // Cab B's own mic settings enter while cab B is on show. With cab A shown its panels are
    // hidden, and a change there gives no reason to redraw them.
    const juce::uint64 D = dualOn && editCab == 1
                               ? 131u * fold (*this, kFold3) + r32 (1000.0 * processor.cabB.cab.mic2OffsetMs.load())
                               : 0u;
    // Packs the view and the two drawn distances, the latter in steps of 1/4000 of the travel.
    // Since the distances ease, the stamp differs from call to call until both mics have arrived.
    const juce::uint64 A = ((juce::uint64) (juce::int64) view * 131u + r32 (4000.0 * sideDist[0])) * 131u
                           + r32 (4000.0 * sideDist[1]);
    // Hovered and dragged handle go into one number, with 7 per mic so that the five bands of one
    // mic do not run into those of the other. With handle and mic at -1 in both pairs the sum is
    // -8 * 61 - 8 + 496 = 0.
    const auto U = (juce::uint64) (juce::uint32) ((eqHover.handle + 7 * eqHover.mic) * 61 + (eqDrag.handle + 7 * eqDrag.mic) + 496);
    const juce::uint64 B = 31u * h2 + (b0 << 44) + sB0 + r32 (t);

    // Shifts and odd factors keep equal parts from cancelling in the xor: the same IR on both mics
    // gives equal path hashes, and the factor 2 on the second keeps them apart. The result serves
    // for comparison alone; its size and order mean nothing.
    const juce::uint64 stamp = ((juce::uint64) (smartBypassActive() ? 1 : 0) << 43) ^ sA0 ^ (2u * sA1) ^ h1 ^ (U << 50)
                               ^ (A << 3) ^ (e << 46) ^ (b1 << 47) ^ (7u * sB1) ^ D ^ (a0 << 41) ^ (a1 << 42)
                               ^ (r32 (1000.0 * processor.cabA.mic2OffsetMs.load()) << 20) ^ B;
    return (juce::int64) stamp;
}

void CabPage::refresh()
{
    auto& state = processor.apvts.state;

    // 1. Another rig: back to cab A, and with the dual cab off out of the DUAL CAB view.
    const auto rigKind = state.getProperty ("rigKind").toString();
    const auto key = rigKind + "|" + state.getProperty ("rigName").toString() + "|"
                     + ((bool) state.getProperty ("rigEdited", false) ? "e" : "");
    // The key joins kind, name and edited mark. A change that leaves the rig marked as edited just
    // stores the new key, and so does the very first call, when there is no earlier rig to compare
    // with.
    if (key != lastRigKey)
    {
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
                // A factory rig with the dual cab off also drops the IR that an earlier rig left
                // on cab B. For other kinds of rig the IR stays where it is.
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
        // The combo texts are built from the longest case, 16 ohms, so the prefix that fits there
        // fits for 4 and 8 as well.
        if (ohmsCombo[E] == nullptr)
            continue;
        const int type = juce::jlimit (0, 2, (int) getParam (E == 0 ? "cabType" : "cabBType"));
        const auto T = cabTypes()[type];
        const juce::String L = E == 0 ? "A" : "B";
        // The candidates run from the fullest wording to the shortest. With the dual cab on, each
        // one keeps the cab's letter, as both cabs have an impedance then.
        const auto text = dualOn ? fitText (*ohmsCombo[E], { "CAB " + L + " " + T + " 16" + kOhm, L + " " + T + " 16" + kOhm,
                                                             "CAB " + L + " 16" + kOhm, L + " 16" + kOhm })
                                 : fitText (*ohmsCombo[E], { T + " 16" + kOhm, "CAB 16" + kOhm });
        // The last "16" is the impedance, whatever digits the type name has. From "CAB A 4x12 16"
        // the prefix "CAB A 4x12 " remains, and the three items become that prefix with 4, 8 and
        // 16.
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
            const auto rig = processor.ampCaptureFullRig();
            return rig.hasCapture && (rig.declared || (rig.guessed && rig.answer == 1));
        });
    // Yields the speaker that an IR was recorded with. Values from 0 up name a known speaker, -1
    // stands for unknown and -2 for a bass-cab IR, as the notes in paintMicPanel() show.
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
            // Mics that are switched off are skipped. Each one that is on must have a loaded IR
            // with a known speaker, and the second must agree with the first; a single mic that is
            // on is enough. With no mic on, the plain word STOCK stays.
            const bool sourceKnown = s >= 0 && hasIr (E, m);
            known = known && sourceKnown && (onCount == 0 || s == source);
            source = s;
            ++onCount;
        }
        // The present texts are read back and just the first item is replaced, so the names of the
        // other speakers come through unchanged.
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
    // The outer comparisons take in values outside the range, so a type below 0 lights the first
    // button and one above 2 the third. While a bass cab is pictured none of the three guitar
    // types is lit.
    setToggle (curCabTypeBtn[0], v <= 0 && guitar);
    setToggle (curCabTypeBtn[1], v == 1 && guitar);
    setToggle (curCabTypeBtn[2], v >= 2 && guitar);
    setToggle (curCabTypeBtn[3], bass && ! processor.cabArtIs4x10());
    const int w = (int) getParam ("cabBType");
    // This loop must follow the four lines above: with cab B shown, curCabTypeBtn holds cab B's
    // buttons, which have just been set from cab A's type and get their own state here.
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
        // The tone source is taken from the cab being edited. The controls dim when both of its
        // mics report -2, a bass-cab IR; one such mic alone is not enough.
        const int toneCab = dualOn && editCab == 1 ? 1 : 0;
        if (sourceOf (toneCab, 0) == -2 && sourceOf (toneCab, 1) == -2)
            bassDim = 0.32f;
    }
    const float dim = juce::jmin (bassDim, bypassDim);
    for (auto* control : controls)
    {
        // Sliders and other controls carry their parameter id under pid, combos under comboPid. A
        // control with neither gets an empty id and counts as no impedance control.
        auto id = control->getProperties()["pid"].toString();
        if (id.isEmpty())
            id = control->getProperties()["comboPid"].toString();
        const bool impedance = id == "cabOhms" || id == "ampTap" || id == "cabBOhms";
        const auto bounds = control->getBounds();
        // Impedance controls take the stronger of both dimmings. Others are dimmed by their place:
        // inside the drawer, from y = 474 down and ending left of 803, and while the DUAL CAB view
        // is open.
        const float target = impedance ? dim : (view == 2 && bounds.getY() >= 474 && bounds.getRight() < 803 ? bypassDim : 1.0f);
        // JUCE stores a component's alpha as a byte, so 0.32 comes back as 82 / 255, about 0.3216.
        // Compared as floats the two would differ at each refresh; compared as bytes both are 82.
        const auto byte = [] (float alpha) { return juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)); };
        // A control above the drawer that is no impedance control is left alone here, so an alpha
        // given to it elsewhere survives the refresh.
        if (byte (control->getAlpha()) != byte (target) && (impedance || target < 1.0f || bounds.getY() >= 474))
            control->setAlpha (target);
    }
}

//==============================================================================
CabPage::ArtXf CabPage::xf (int cab) const
{
    // Maps points of the cabinet picture to the page: page = k * art + (dx, dy). With one cab the
    // picture of 800 x 720 units fills the 480 x 432 rectangle at (168, 2) in which paint() draws
    // it.
    if (getParam ("cabBOn") <= 0.5f)
        return { 0.6f, 168.0f, 2.0f };
    const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
    const auto body = kArtBody[(size_t) type];
    const float k = 0.47f;
    const float X = cab == 1 ? 602.0f : 214.0f;
    // In the dual stage the body is centred on X and its bottom is put at y = 388, the line where
    // the painted floor begins. Taller and shorter cabs thus stand on the same ground.
    return { k, X - k * (body.getX() + body.getWidth() / 2.0f), 388.0f - k * (body.getY() + body.getHeight()) };
}

float CabPage::geoK() const
{
    // Size of the painted cab against the single view: 1 there and 0.47 / 0.6, about 0.78, on the
    // dual stage. Radii and distances given in page units of the single view are multiplied by it.
    return xf (paintedCab()).k / 0.6f;
}

bool CabPage::bassArt() const
{
    // During painting drawCab decides, otherwise the cab being edited, so cab A can be drawn as
    // the cab it is while cab B is the one on show.
    if (drawCab == 1 || (drawCab == -1 && getParam ("cabBOn") > 0.5f && editCab != 0))
        return false;   // cab B is always a guitar cab

    if (hasIr (0, 0) && VornProcessor::isBassCabIr (irFile (0, 0)))
        return true;
    // Mic 2 decides when mic 1 holds no bass IR: a guitar IR on mic 1 with a bass IR on mic 2
    // still gives the bass picture.
    if (hasIr (0, 1))
        return VornProcessor::isBassCabIr (irFile (0, 1));
    if (hasIr (0, 0))
        return false;   // a guitar IR on mic 1 shows the guitar cab
    if (getParam ("bassOn") >= 0.5f)
    {
        // Bass mode plays the VODOVE 810 from the factory IRs when installed; without them it
        // still shows a bass cab. Asked once per process.
        static const bool factoryBass = ContentFolders::factoryDir (Library::irs).getChildFile (kBass8x10Dynamic).existsAsFile();
        return ! factoryBass;
    }
    return false;
}

juce::Point<float> CabPage::speaker (int mic) const
{
    // The result is in units of the picture and has to go through xf() before it can be drawn or
    // compared with the mouse. Bass and guitar cabs have their own tables of speaker centres, one
    // entry per mic.
    mic = juce::jlimit (0, 1, mic);
    if (bassArt())
    {
        const auto& spk = processor.cabArtIs4x10() ? kBass4x10Spk : kBass8x10Spk;
        return { spk[(size_t) mic][0], spk[(size_t) mic][1] };
    }
    const int type = juce::jlimit (0, 2, (int) getParam (paintedCab() == 1 ? "cabBType" : "cabType"));
    return { kSpk[(size_t) type][(size_t) mic][0], kSpk[(size_t) type][(size_t) mic][1] };
}

juce::String CabPage::gmid (int mic, const char* field) const
{
    // The id for the cab being painted, which can differ from the one being edited. Painting
    // helpers use this one, while mouse code builds ids from shownCab().
    return paintedCab() == 1 ? pid::micB (mic, field) : pid::mic (mic, field);
}

juce::Point<float> CabPage::micPoint (int mic) const
{
    // On a guitar cab the position covers 100 picture units from the speaker centre to the edge:
    // 0.5 on mic 1 puts it 50 units to the left, 30 on the page at a scale of 0.6. mouseDrag()
    // runs this backwards with the same radii of 52 and 100.
    const auto s = speaker (mic);
    float pos = getParam (gmid (mic, "Pos"));
    if (mic == 0)
        pos = -pos;   // mic 1 moves left of its speaker centre, mic 2 right
    const float r = bassArt() ? 52.0f : 100.0f;
    const auto t = xf (paintedCab());
    return { t.k * (s.x + r * pos) + t.dx, t.k * s.y + t.dy };
}

// Looks the four distance parameters up once, in the order cab A mic 1, cab A mic 2, cab B mic 1,
// cab B mic 2. It depends on the processor alone, so the constructor can use it in its initialiser
// list. A missing parameter stays null.
std::array<juce::RangedAudioParameter*, 4> CabPage::distParamsOf (VornProcessor& p)
{
    std::array<juce::RangedAudioParameter*, 4> found {};
    for (int mic = 0; mic < 2; ++mic)
    {
        found[(size_t) mic] = p.apvts.getParameter (pid::mic (mic, "Dist"));
        found[(size_t) (2 + mic)] = p.apvts.getParameter (pid::micB (mic, "Dist"));
    }
    return found;
}

float CabPage::distNormC (int cab, int mic) const
{
    if (mic < 0 || mic > 1)
        return 0.0f;
    // The index follows the layout of distParamsOf(), cab B starting at 2. A null entry reads as
    // 0, which puts the mic at the grille.
    const auto* q = distParams[(size_t) ((cab == 1 ? 2 : 0) + mic)];
    return q != nullptr ? q->getValue() : 0.0f;
}

// The eased value belongs to the cab being shown. For the other cab on the dual stage, or before
// the first easing step, the parameter is read directly.
float CabPage::shownU (int mic) const
{
    const int painted = paintedCab();
    if (painted == shownCab() && sideDist[mic] >= 0.0f)
        return sideDist[mic];
    return distNormC (painted, mic);
}

// Each mic has its own height in the side view, 560 and 586, so the two stay apart even at the
// same distance.
juce::Point<float> CabPage::sideMic (int mic) const
{
    const float d = sideDist[mic] >= 0.0f ? sideDist[mic] : distNormC (shownCab(), mic);
    return { sideX (d), mic == 0 ? 560.0f : 586.0f };
}

// The travel is 362 units wide, from 140 at the grille to 502. The drag in the side view inverts
// this with the same two numbers.
float CabPage::sideX (float u)
{
    return 140.0f + 362.0f * juce::jlimit (0.0f, 1.0f, u);
}

// The bubble is 96 wide, so its right edge ends at 408 + 96 = 504, inside the side view that ends
// at 510.
float CabPage::sideBubbleLeft (float micX)
{
    return juce::jlimit (134.0f, 408.0f, micX - 6.0f);
}

// One segment per device pixel across the 342 units of the plot. A scale below 1 does not reduce
// the count.
int CabPage::eqCurveSegments (float scale)
{
    return (int) std::ceil (342.0f * juce::jmax (scale, 1.0f));
}

// The box is 118 x 34 and stands 14 to the right of the handle, or as far to its left where it
// would pass panelX + 358. With the panel at 34 and a handle at x = 300, 432 exceeds 392 and the
// box starts at 168. The clamps then keep it inside the panel.
juce::Point<float> CabPage::eqInfoBoxAt (juce::Point<float> p, float panelX)
{
    float bx = p.x + 132.0f > panelX + 358.0f ? p.x - 132.0f : p.x + 14.0f;
    float by = p.y - 44.0f;
    bx = juce::jmax (panelX + 4.0f, juce::jmin (bx, panelX + 240.0f));
    by = juce::jmax (490.0f, juce::jmin (by, 662.0f));
    return { bx, by };
}

// Inches for the cab being edited, the exact parameter value and not the eased one. drawMics()
// therefore uses it just for the active cab.
float CabPage::distIn (int mic) const
{
    return getParam (pid::micS (shownCab(), mic, "Dist"));
}

// Centimetres up to 100 cm, metres above: 1 in reads 2.5 cm and 12 in reads 30.5 cm.
juce::String CabPage::distText (float inches)
{
    const double cm = inches * 2.54;
    return cm < 100.0 ? juce::String (cm, 1) + " cm" : juce::String (cm / 100.0, 2) + " m";
}

juce::Point<float> CabPage::bodyPoint (int mic) const
{
    // The curve moves the drawn mic faster near the grille, where a small change matters more to
    // the eye: half of the travel gives 0.5 * (1.35 - 0.175) = 0.5875. In the single view that is
    // an offset of about (15, 56) from the aim point.
    const float dn = juce::jlimit (0.0f, 1.0f, shownU (mic));
    const float u = dn * (1.35f - 0.35f * dn);   // 0 at the grille, 1 at 12 in
    const float bs = bassArt() ? 0.85f : 1.0f;
    return micPoint (mic) + juce::Point<float> (26.0f, 96.0f) * (geoK() * bs * u);
}

// The mic shrinks by up to a quarter as it moves away. The factor per cab type applies to drawing
// and to micHit() alike, so the clickable outline follows the drawn size.
float CabPage::micSpriteScale (int mic) const
{
    float factor = 0.32f;
    if (bassArt())
        factor = processor.cabArtIs4x10() ? 0.30f : 0.24f;
    else
    {
        const int type = juce::jlimit (0, 2, (int) getParam (paintedCab() == 1 ? "cabBType" : "cabType"));
        factor = type == 0 ? 0.32f : type == 1 ? 0.30f : 0.27f;
    }
    return geoK() * factor * (1.0f - 0.25f * shownU (mic));
}

bool CabPage::micHit (int mic, juce::Point<float> p) const
{
    const float k = geoK();
    // B is where the mic's body is drawn and H the point on the speaker it aims at. Both take a
    // press within a circle, which leaves a target even when the picture of the mic is missing.
    const auto B = bodyPoint (mic), H = micPoint (mic);
    if (B.getDistanceFrom (p) < 20.0f * k || H.getDistanceFrom (p) < 14.0f * k)
        return true;

    const float s = micSpriteScale (mic);
    const int kind = (int) getParam (gmid (mic, "Voice"));
    const auto& sprite = art::micSpr (kind, mic);
    if (s <= 0.0f || ! sprite.isValid())
        return false;
    const int aimX = micSprAim[(size_t) juce::jlimit (0, 8, kind)][(size_t) mic];
    // Turns the page point into a pixel of the mic picture, the inverse of the transform in
    // drawMics(). The aim pixel of the picture lies on B, which is why it is added after the
    // division by the scale.
    const int lx = (int) ((p.x - B.x) / s + (float) aimX), ly = (int) ((p.y - B.y) / s + (float) kMicSprAimY);
    if (lx < 0 || ly < 0 || lx >= sprite.getWidth() || ly >= sprite.getHeight())
        return false;
    // Nine pixels in a 3 x 3 pattern, 4 apart, are tried, so a press just beside a thin part of
    // the mic still counts. An alpha of 201 or more means solid; soft edges and shadows do not
    // answer.
    for (int oy : { -4, 0, 4 })
        for (int ox : { -4, 0, 4 })
        {
            const int x = lx + ox, y = ly + oy;
            if (x >= 0 && y >= 0 && x < sprite.getWidth() && y < sprite.getHeight() && sprite.getPixelAt (x, y).getAlpha() >= 201)
                return true;
        }
    return false;
}

void CabPage::drawMics (juce::Graphics& g, bool bypassed, bool active)
{
    const int painted = paintedCab();
    for (int i = 0; i < 2; ++i)
    {
        if (painted == 1 && i == 1 && getParam (pid::micB (1, "On")) < 0.5f)
            continue;   // cab B's second mic is not there while it is off

        const juce::Colour mc (kMicColour[i]);
        // A mic that is off, or a cab that is not heard, is drawn in the dim colour but keeps its
        // place and can be moved. On the cab that is not being edited the colour is toned down as
        // well.
        const bool lit = getParam (gmid (i, "On")) > 0.5f && ! bypassed;
        juce::Colour C = colours::dim;
        if (lit)
            C = active ? mc : mc.withMultipliedSaturation (0.55f).withMultipliedBrightness (0.8f);
        const auto H = micPoint (i), B = bodyPoint (i);
        // d is the distance from 0 at the grille to 1 at the far end and drives ring, shadow and
        // size together; k adapts them to the scale of the stage.
        const float d = shownU (i), k = geoK();
        const float r = 15.0f * k * (1.0f - 0.42f * d);
        const float side = i == 0 ? -1.0f : 1.0f;

        // Shadow on the cabinet, larger and fainter as the mic moves off.
        {
            // Offset, size and strength of the shadow all depend on d. At the grille it lies 0.12
            // r away with a width of 1.05 r; at full distance 1.42 r away, 3.45 r wide and at 28 %
            // of its strength.
            const float o = (0.12f + 1.3f * d) * r;
            const juce::Point<float> S (H.x + 0.55f * o, H.y + o);
            const float W = (1.05f + 2.4f * d) * r;
            const float a = 1.0f - 0.72f * d;
            if (W > 0.0f)
            {
                juce::ColourGradient shadow (black (0.62f * a), S, juce::Colours::transparentBlack, S.translated (W, 0.0f), true);
                shadow.addColour (0.45, black (0.38f * a));
                g.setGradientFill (shadow);
                g.fillEllipse (S.x - W, S.y - 0.8f * W, 2.0f * W, 1.6f * W);
            }
        }

        // Off the grille the mic no longer covers the spot it aims at, so that spot gets a ring
        // and a cross, and a dashed line leads to the body.
        if (d > 0.01f)
        {
            const float R = 62.0f * d * k + r + 4.0f * k;
            g.setColour (C.withAlpha (juce::jlimit (0.0f, 1.0f, 0.04f * (1.0f - 0.5f * d))));
            g.fillEllipse (H.x - R, H.y - R, 2.0f * R, 2.0f * R);
            juce::Path ring;
            ring.addEllipse (H.x - R, H.y - R, 2.0f * R, 2.0f * R);
            g.setColour (withAlphaByte (C, 0x47));
            strokeDashed (g, ring, 1.2f, 4.0f);

            // Brings cross and line in gradually: they reach full strength at d = 1/12, so nothing
            // pops up when the mic leaves the grille.
            const float fade = juce::jmin (1.0f, 12.0f * d);
            g.setColour (C.withAlpha (0.8f * fade));
            g.drawLine (H.x - 4.0f, H.y, H.x + 4.0f, H.y, 1.2f);
            g.drawLine (H.x, H.y - 4.0f, H.x, H.y + 4.0f, 1.2f);
            if (H.getDistanceFrom (B) > 1.0f)
            {
                juce::Path lead;
                lead.startNewSubPath (H);
                lead.lineTo (B);
                g.setColour (C.withAlpha (0.75f * fade));
                strokeDashed (g, lead, 1.4f, 3.0f);
            }
        }

        const float angle = getParam (gmid (i, "Angle"));
        if (angle >= 0.5f)
        {
            // The angle counts from straight up, and side mirrors it, so mic 1 turns to the left
            // and mic 2 to the right. The wedge reaches 0.12 rad to either side of the line.
            const float th = juce::degreesToRadians (angle), L = r + 16.0f;
            juce::Path wedge;
            wedge.addTriangle (B, { B.x + side * L * std::sin (th - 0.12f), B.y - L * std::cos (th - 0.12f) },
                               { B.x + side * L * std::sin (th + 0.12f), B.y - L * std::cos (th + 0.12f) });
            g.setColour (withAlphaByte (C, 0x59));
            g.fillPath (wedge);
            g.setColour (withAlphaByte (C, 0xe6));
            g.drawLine (B.x, B.y, B.x + side * L * std::sin (th), B.y - L * std::cos (th), 1.6f);
        }

        const float s = micSpriteScale (i);
        const int kind = (int) getParam (gmid (i, "Voice"));
        const auto& sprite = art::micSpr (kind, i);
        if (sprite.isValid())
        {
            const int aimX = micSprAim[(size_t) juce::jlimit (0, 8, kind)][(size_t) i];
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.setOpacity (lit ? 1.0f : 0.8f);
            // Scaled first and then shifted by the scaled aim pixel, so that pixel comes to lie on
            // B at any size. micHit() undoes exactly this order.
            g.drawImageTransformed (sprite, juce::AffineTransform::scale (s).translated (B.x - s * (float) aimX,
                                                                                        B.y - (float) kMicSprAimY * s));
        }

        g.setColour (withAlphaByte (C, 0xd9));
        g.drawEllipse (B.x - 3.5f * k, B.y - 3.5f * k, 7.0f * k, 7.0f * k, 1.2f);

        const juce::Point<float> badge (B.x + side * (r + 6.0f), B.y + r + 6.0f);
        g.setColour (juce::Colour (0xee101012));
        g.fillEllipse (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f);
        g.setColour (lit ? mc : colours::dim);
        g.drawEllipse (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f, 1.0f);
        drawLabel (g, juce::String (i + 1), juce::Rectangle<float> (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f).toNearestInt(),
                   9.0f, colours::text, juce::Justification::centred, true);

        // The read-outs belong to the cab being edited, because distIn() reads that one. On the
        // other cab the numbers would be those of the wrong mics.
        if (! active)
            continue;
        const auto text = juce::String (distIn (i), 1) + " in";
        // With the MIC DISTANCE view open the number stands in a pill below the mic; in the other
        // views it is a faint text above it, and at the grille it is left out.
        if (view == 0)
        {
            const juce::Rectangle<float> pill (B.x - 23.0f, B.y + r + 14.5f, 46.0f, 15.0f);
            g.setColour (juce::Colour (0xe0101012));
            g.fillRoundedRectangle (pill, 7.0f);
            g.setColour (withAlphaByte (C, 0xe6));
            g.drawRoundedRectangle (pill, 7.0f, 1.0f);
            drawLabel (g, text, pill.toNearestInt(), 9.5f, lit ? mc : colours::dim, juce::Justification::centred, true);
        }
        else if (d > 0.01f)
        {
            drawLabel (g, text, juce::Rectangle<float> (B.x - 23.0f, B.y - r - 18.5f, 46.0f, 13.0f).toNearestInt(), 9.0f,
                       withAlphaByte (lit ? mc : colours::dim, 0x8c), juce::Justification::centred, true);
        }
    }
}

//==============================================================================
bool CabPage::inCabArt (int cab, juce::Point<float> p, float margin) const
{
    const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
    const auto body = kArtBody[(size_t) type];
    const auto t = xf (cab);
    // The margin widens the body on all four sides in page units. The right and bottom edges do
    // not belong to the area.
    const float x = t.k * body.getX() + t.dx - margin, y = t.k * body.getY() + t.dy - margin;
    const float w = juce::jmax (t.k * body.getWidth() + 2.0f * margin, 0.0f);
    const float h = juce::jmax (t.k * body.getHeight() + 2.0f * margin, 0.0f);
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

void CabPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // IR EQ handles: a gesture in progress and a press on a handle are taken here, before the
    // microphones.
    if (eqMouseDown (eqPointer (e)))
        return;

    // Microphones on the photograph: mic 2 first, it is drawn on top.
    dragMic = -1;
    sideDragMic = -1;
    const int shown = shownCab();
    for (int mic : { 1, 0 })
    {
        if (shown == 1 && mic == 1 && getParam (pid::micB (1, "On")) < 0.5f)
            continue;
        if (! micHit (mic, p))
            continue;
        // The start point and both start values are kept, so the drag works with differences and
        // the mic does not jump to the pointer. Both gestures open here because a single drag can
        // change position and distance together.
        dragMic = mic;
        dragStart = p;
        dragStartPos = getParam (pid::micS (shown, mic, "Pos"));
        dragStartDist = getParam (pid::micS (shown, mic, "Dist"));
        beginGesture (pid::micS (shown, mic, "Pos"));
        beginGesture (pid::micS (shown, mic, "Dist"));
        return;
    }

    // The dual stage: a click on a cab (or its label) edits that cab.
    if (getParam ("cabBOn") > 0.5f)
    {
        int picked = -1;
        // Cab A is tried first, by its body with 6 units around it or by its caption, whose
        // rectangle is the 184 x 22 pill drawn in paintDualStage().
        if (inCabArt (0, p, 6.0f) || (p.x >= 122.0f && p.x < 306.0f && p.y >= 406.0f && p.y < 428.0f))
            picked = 0;
        else if (inCabArt (1, p, 6.0f) || (p.x >= 510.0f && p.x < 694.0f && p.y >= 406.0f && p.y < 428.0f))
            picked = 1;
        if (picked >= 0)
        {
            if (picked != editCab)
            {
                // refresh() swaps the control sets and texts to the newly chosen cab before the
                // repaint draws its panels.
                editCab = picked;
                refresh();
                repaint();
            }
            // A press on the cab already being edited ends here too and does not go on to the side
            // view.
            return;
        }
    }

    // The MIC DISTANCE side view.
    if (view == 0 && p.x >= 34.0f && p.x < 510.0f && p.y >= 486.0f && p.y < 698.0f)
        for (int mic : { 1, 0 })
            if (sideMic (mic).getDistanceFrom (p) < 18.0f)
            {
                sideDragMic = mic;
                beginGesture (pid::micS (shown, mic, "Dist"));
                return;
            }
}

void CabPage::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // IR EQ handles: a gesture in progress moves its handle and nothing else.
    if (eqDrag.mic >= 0)
    {
        eqMouseDrag (eqPointer (e));
        return;
    }

    const int shown = shownCab();
    if (dragMic >= 0)
    {
        // Mic 1 moves left as its position grows, see micPoint(), so its horizontal movement is
        // turned round before it is used.
        float dx = p.x - dragStart.x;
        if (dragMic == 0)
            dx = -dx;
        const float r = bassArt() ? 52.0f : 100.0f;
        const float k = xf (shown).k;
        const auto posId = pid::micS (shown, dragMic, "Pos"), distId = pid::micS (shown, dragMic, "Dist");
        // In the single view with a guitar cab k * r is 60 units, so a drag of 30 changes the
        // position by 0.5. The result is held between the centre and the edge of the speaker.
        const float pos = juce::jlimit (0.0f, 1.0f, dragStartPos + dx / (k * r));
        if (auto* q = processor.apvts.getParameter (posId))
            writeNorm (posId, q->convertTo0to1 (pos));

        // Down moves the mic away from the grille: 7 page units per inch in the single view.
        const float dy = p.y - dragStart.y;
        // 14 units down add 2 in at a scale of 1. On the smaller dual stage an inch takes about
        // 5.5 units, so the mic keeps pace with the picture. Alt turns the snapping off.
        const double dist = eqmic::snapInches (dragStartDist + dy / (7.0f * geoK()), e.mods.isAltDown());
        if (auto* q = processor.apvts.getParameter (distId))
            writeNorm (distId, q->convertTo0to1 ((float) dist));
        return;
    }
    if (sideDragMic >= 0)
    {
        // The side view takes the pointer's place as it is, not a difference, with the numbers of
        // sideX(). The fraction is turned into inches for the snapping and back, as the
        // parameter's range need not be linear.
        const float t = juce::jlimit (0.0f, 1.0f, (p.x - 140.0f) / 362.0f);
        if (auto* q = processor.apvts.getParameter (pid::micS (shown, sideDragMic, "Dist")))
        {
            const double dist = eqmic::snapInches (juce::jlimit (0.0f, 12.0f, q->convertFrom0to1 (t)), e.mods.isAltDown());
            q->setValueNotifyingHost (q->convertTo0to1 ((float) dist));
        }
    }
}

void CabPage::mouseUp (const juce::MouseEvent& e)
{
    // IR EQ handles: the release of a pinch or of the handle gesture.
    if (eqDrag.mic >= 0)
    {
        eqMouseUp (eqPointer (e));
        return;
    }

    const int shown = shownCab();
    if (dragMic >= 0)
    {
        // Both gestures opened on the photograph are closed, also when the drag changed one of the
        // two values or none.
        endGesture (pid::micS (shown, dragMic, "Pos"));
        endGesture (pid::micS (shown, dragMic, "Dist"));
    }
    if (sideDragMic >= 0)
        endGesture (pid::micS (shown, sideDragMic, "Dist"));
    dragMic = -1;
    sideDragMic = -1;
}

//==============================================================================
juce::Array<juce::File> CabPage::factoryRing()
{
    std::map<juce::String, juce::Array<juce::File>> packs;   // case-sensitive order of pack names
    for (const auto& file : ContentFolders::factoryFiles (Library::irs))
        packs[packOf (file)].add (file);
    // The packs are joined in the order of their names, and inside a pack the files keep the order
    // of the listing. The steps of the arrow buttons walk through this one list.
    juce::Array<juce::File> ring;
    for (const auto& pack : packs)
        ring.addArray (pack.second);
    return ring;
}

// Returns the loader's error text, empty when the load went well. The two loaders take their
// arguments in opposite order, so calls go through here to have one form.
juce::String CabPage::loadOn (int cab, int mic, const juce::File& file)
{
    return cab == 1 ? processor.loadIrB (file, mic) : processor.loadIr (mic, file);
}

void CabPage::stepIr (int mic, int dir)
{
    // A negative direction steps back, and everything else, zero included, steps forward.
    const int s = dir < 0 ? -1 : 1;
    const int cab = shownCab();
    const auto current = hasIr (cab, mic) ? irFile (cab, mic) : juce::File();
    const auto fdir = ContentFolders::factoryDir (Library::irs);
    juce::File next;
    bool stepped = false;

    // The player's own IR: the next file of its folder tree, round and round.
    if (current != juce::File() && current.existsAsFile() && ! (fdir != juce::File() && current.isAChildOf (fdir))
        && current.getParentDirectory().getFileName() != "VORN-builtin")
    {
        // Inside the user's IR folder the walk covers that whole folder; a file from elsewhere
        // walks the folder it lies in.
        const auto userDir = ContentFolders::userIrDir();
        const auto folder = userDir != juce::File() && current.isAChildOf (userDir) ? userDir : current.getParentDirectory();
        const auto list = ContentFolders::userIrs (folder);
        const int i = list.indexOf (current), n = list.size();
        // A folder with one file, or a list that lacks the current file, has nowhere to step to,
        // so the search goes on in the factory ring.
        if (i >= 0 && n > 1)
        {
            // Adding n before the second remainder keeps the index from going negative: with 5
            // files and the first one current, a step back gives (5 + (-1)) % 5 = 4, the last.
            next = list[(n + (i + s) % n) % n];
            stepped = true;
        }
    }

    if (! stepped)
    {
        const auto list = factoryRing();
        const int n = list.size();
        int i = list.indexOf (current);
        // When the exact path is not in the ring, the file name alone is tried, so a factory IR
        // held in another place still finds its neighbours.
        if (i < 0 && current != juce::File())
            for (int j = 0; j < n && i < 0; ++j)
                if (list[j].getFileName() == current.getFileName())
                    i = j;
        // With no match at all, a step back starts at the last factory IR and a step forward at
        // the first. An empty ring leaves next empty, which leads to the message below.
        if (i >= 0)
            next = list[(n + (i + s) % n) % n];
        else if (n > 0)
            next = s < 0 ? list.getLast() : list.getFirst();
    }

    processor.cabLogEvent ("USER pressed IR " + juce::String (s < 0 ? "PREV" : "NEXT") + " arrow (mic " + juce::String (mic + 1)
                           + "): " + (next != juce::File() ? next.getFileName() : juce::String()));
    if (next == juce::File())
    {
        services.toast ("No factory IRs installed");
        return;
    }
    const auto err = loadOn (cab, mic, next);
    services.toast (err.isNotEmpty() ? err : "IR loaded on mic " + juce::String (mic + 1) + ": " + next.getFileName());
}

// The cab comes as an argument and is not asked for here: it is the one that was shown when LOAD
// IR was pressed, even if the user has clicked the other cab since.
void CabPage::pickIr (int cab, int mic, const juce::File& file)
{
    processor.cabLogEvent ("USER picked IR from LOAD IR: " + file.getFileName());
    const auto err = loadOn (cab, mic, file);
    services.toast (err.isNotEmpty() ? err
                                     : "IR loaded on " + juce::String (cab == 1 ? "CAB B " : "") + "mic " + juce::String (mic + 1)
                                           + ": " + file.getFileName());
}

void CabPage::loadIr (int mic)
{
    const int cab = shownCab();
    processor.cabLogEvent ("USER pressed LOAD IR (" + juce::String (cab == 1 ? "CAB B " : "CAB A ") + "mic "
                           + juce::String (mic + 1) + ")");
    auto* anchor = loadIrBtn[cab][mic];
    if (anchor == nullptr)
        return;
    // The menu and the chooser answer later: the page may be gone by then.
    const juce::Component::SafePointer<CabPage> safe (this);
    // The first function receives a file picked from the menu, the second runs when the user wants
    // to browse and opens the chooser, whose answer arrives later still. Each stage therefore
    // tests the pointer again.
    Library::showMenu (
        *anchor, Library::irs,
        [safe, cab, mic] (const juce::File& file) {
            if (safe != nullptr)
                safe->pickIr (cab, mic, file);
        },
        [safe, cab, mic] {
            if (safe != nullptr)
                safe->services.chooseFile ("Load an impulse response (.wav)", kIrPattern, [safe, cab, mic] (const juce::File& file) {
                    if (safe != nullptr)
                        safe->pickIr (cab, mic, file);
                });
        },
        {}, {});
}

void CabPage::loadIrB()
{
    if (dualLoadIrBtn == nullptr)
        return;
    const juce::Component::SafePointer<CabPage> safe (this);
    // One function serves the menu and the chooser. It is captured by value, as both may call it
    // after loadIrB() has returned, and it loads onto cab B's first mic.
    const auto pick = [safe] (const juce::File& file) {
        if (safe == nullptr)
            return;
        const auto err = safe->processor.loadIrB (file, 0);
        safe->services.toast (err.isNotEmpty() ? err : "IR loaded on CAB B: " + file.getFileName());
    };
    Library::showMenu (
        *dualLoadIrBtn, Library::irs, pick,
        [safe, pick] {
            if (safe != nullptr)
                safe->services.chooseFile ("Load an impulse response for CAB B (.wav)", kIrPattern, pick);
        },
        {}, {});
}

bool CabPage::handleFileDrop (const juce::File& file, juce::Point<int> point)
{
    // False says that the page did not take the file. From here on the answer is true even when
    // loading fails, since the user then gets the loader's error as a message.
    if (! isIrExtension (file))
        return false;

    const auto p = point.toFloat();
    int cab = shownCab();
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    // Left of 818 lie the stage and the drawer. A drop on one of the two cabs also selects it for
    // editing, so the panels show where the IR went; a drop beside them goes to the cab already
    // shown.
    if (dualOn && p.x < 818.0f)
    {
        if (inCabArt (0, p, 8.0f))
            cab = 0;
        if (inCabArt (1, p, 8.0f))
            cab = 1;
        if (cab != editCab)
        {
            editCab = cab;
            refresh();
            repaint();
        }
    }

    // On the art an IR fills the free mic first; in the right column the panel under it.
    const int free2 = hasIr (cab, 0) && ! hasIr (cab, 1) ? 1 : 0;
    // free2 is 1 when mic 1 has an IR and mic 2 has none; with both taken it is 0 and mic 1 is
    // replaced. With one cab the right part of the stage means mic 2; in the right column y = 345
    // is the top of the MIC 2 panel.
    int mic = 0;
    if (p.x < 818.0f)
        mic = dualOn || p.x < 401.0f ? free2 : 1;
    else
        mic = p.y >= 345.0f ? 1 : 0;

    processor.cabLogEvent ("USER dropped IR on the CAB page (mic " + juce::String (mic + 1) + "): " + file.getFileName());
    const auto err = loadOn (cab, mic, file);
    services.toast (err.isNotEmpty() ? err : "IR loaded on mic " + juce::String (mic + 1) + ": " + file.getFileName());
    return true;
}

void CabPage::defaultCab()
{
    juce::String outcome;
    // Decides which half of the toggle is due. With built-in IRs on both mics and something
    // stashed, the press brings the user's IRs back; otherwise it loads the built-in cab.
    const bool builtInNow = VornProcessor::isBuiltInCabIr (processor.irPaths[0]) && VornProcessor::isBuiltInCabIr (processor.irPaths[1]);
    const auto anyStashed = [this] { return processor.stashedIrPaths[0].isNotEmpty() || processor.stashedIrPaths[1].isNotEmpty(); };
    // The stash is asked again after loading, since loadDefaultCab() may have filled it. When a
    // load succeeds and nothing is stashed, no message appears.
    if (builtInNow && anyStashed())
    {
        processor.restoreUserIrs();
        outcome = "Your IR is back";
    }
    else if (! processor.loadDefaultCab (true))
        outcome = "No default cab IRs in this build";
    else if (anyStashed())
        outcome = "Built-in cab loaded. Press DEFAULT CAB again to get your IR back";
    if (outcome.isNotEmpty())
        services.toast (outcome);
}

void CabPage::vodove810()
{
    const auto d = ContentFolders::factoryDir (Library::irs);
    // Both loads are tried even if the first one fails. The first error found is the one that is
    // shown.
    const auto err1 = processor.loadIr (0, d.getChildFile (kBass8x10Dynamic));
    const auto err2 = processor.loadIr (1, d.getChildFile (kBass8x10Ribbon));
    setParam ("cabOn", 1.0f);
    setParam ("cabStereo", 1.0f);   // mic 1 left, mic 2 right
    // A load that failed is reported as such, not as a loaded cab.
    const auto err = err1.isNotEmpty() ? err1 : err2;
    services.toast (err.isNotEmpty() ? err : "VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
}

void CabPage::cabATypeAction (int type)
{
    // A guitar cab was asked for: bass-cab IRs leave cab A, even on the current type.
    for (int m = 0; m < 2; ++m)
        if (hasIr (0, m) && VornProcessor::isBassCabIr (irFile (0, m)))
            processor.clearIr (m);
    // The type is set after the bass IRs have gone. Those IRs decide on the picture before cabType
    // does, so the button would otherwise seem to do nothing.
    setParam ("cabType", (float) type);
}

//==============================================================================
void CabPage::drawCapNote (juce::Graphics& g)
{
    // The first rectangle darkens the drawer's contents below the tabs, which stay bright; the
    // strip with the text lies above the drawer, on the lower edge of the stage.
    g.setColour (juce::Colour (0x99000000));
    g.fillRect (20, 474, 782, 224);
    g.setColour (juce::Colour (0xc7000000));
    g.fillRoundedRectangle (40.0f, 404.0f, 560.0f, 22.0f, 4.0f);
    g.setColour (withAlphaByte (colours::amber, 0xe6));
    g.drawRoundedRectangle (40.5f, 404.5f, 559.0f, 21.0f, 4.0f, 1.0f);
    drawLabel (g, juce::CharPointer_UTF8 ("CAB INCLUDED IN CAPTURE \xc2\xb7 CAB A / CAB B INACTIVE (SMART BYPASS)"),
               { 40, 404, 560, 22 }, 10.5f, colours::amber, juce::Justification::centred, true);
}

void CabPage::paintStageBackground (juce::Graphics& g)
{
    const juce::Colour floor (0xff050506);
    g.setColour (floor);
    g.fillRect (8, 0, 800, 440);
    // A radial glow behind the cabs, centred at x = 408, the middle of the 800 units that start at
    // 8. The wall ends at 388, where the floor gradient takes over and runs down to 440.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), 408.0f, 120.0f, floor, 878.0f, 120.0f, true));
    g.fillRect (8, 0, 800, 388);
    {
        juce::ColourGradient fade (juce::Colour (0xff17181a), 408.0f, 388.0f, floor, 408.0f, 440.0f, false);
        fade.addColour (0.25, juce::Colour (0xff0e0f10));
        g.setGradientFill (fade);
        g.fillRect (8, 388, 800, 52);
    }
    {
        // The line between wall and floor fades out to both sides. It is 1 unit high and starts at
        // 387.5, so its middle lies on 388.
        juce::ColourGradient line (juce::Colours::white.withAlpha ((juce::uint8) 0), 8.0f, 388.0f,
                                   juce::Colours::white.withAlpha ((juce::uint8) 0), 808.0f, 388.0f, false);
        line.addColour (0.5, juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.setGradientFill (line);
        g.fillRect (juce::Rectangle<float> (8.0f, 387.5f, 800.0f, 1.0f));
    }

}

// Draws what stays the same between frames for one cab, from back to front: ground shadow,
// reflection, glow, photograph and frame. Its result is kept in a layer, so anything new that it
// reads has to go into the key in paintDualStage() too.
void CabPage::paintCabStatic (juce::Graphics& g, int n, bool cabSilent)
{
    const int active = shownCab();
    const int type = juce::jlimit (0, 2, (int) getParam (n == 1 ? "cabBType" : "cabType"));
    const auto t = xf (n);
    const auto body = kArtBody[(size_t) type];
    const juce::Rectangle<float> B (t.dx + t.k * body.getX(), t.dy + t.k * body.getY(), t.k * body.getWidth(),
                                    t.k * body.getHeight());
    const float cx = B.getCentreX(), bottom = B.getBottom();
    const bool isActive = n == active;

    const float shadowAlpha[] { 0x38, 0x2f, 0x26, 0x1d, 0x14 };
    const float shadowW[] { 1.02f, 1.08f, 1.14f, 1.20f, 1.26f };
    const float shadowH[] { 10.0f, 17.0f, 24.0f, 31.0f, 38.0f };
    // Five ellipses, each wider and fainter than the one before, add up to a soft shadow that is
    // darkest close to the cab.
    for (int i = 0; i < 5; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) shadowAlpha[i]));
        const float w = B.getWidth() * shadowW[i];
        g.fillEllipse (cx - w / 2.0f, bottom + 1.0f - shadowH[i] / 2.0f, w, shadowH[i]);
    }

    // The reflection is 0.32 of the cab's height, but ends at the bottom of the stage: with the
    // cab standing at 388 at most 52 units remain.
    const float rh = juce::jmin (440.0f - bottom, 0.32f * B.getHeight());
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (B.getX(), bottom, B.getWidth(), juce::jmax (rh, 0.0f)).toNearestInt());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.setOpacity (0x1a / 255.0f);
        // Mirrors the picture at the cab's lower edge: a point drawn at y lands at 2 * bottom - y.
        // The gradient after it lets the reflection sink into the floor colour.
        if (art[(size_t) type].isValid())
            g.drawImageTransformed (art[(size_t) type], juce::AffineTransform (t.k, 0.0f, t.dx, 0.0f, -t.k, 2.0f * bottom - t.dy));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x000e0f10), 0.0f, bottom, juce::Colour (0xff060607), 0.0f,
                                                 bottom + rh, false));
        g.fillRect (juce::Rectangle<float> (B.getX(), bottom, B.getWidth(), juce::jmax (rh, 0.0f)));
    }

    if (isActive)
    {
        // The glow spreads well past the cab, so its rectangle is cut to the stage from 8 to 808
        // and ends just below the floor line.
        const float x0 = juce::jmax (8.0f, B.getX() - 0.3f * B.getWidth());
        const float x1 = juce::jmin (808.0f, B.getX() + 1.3f * B.getWidth());
        const float y0 = juce::jmax (0.0f, B.getY() - 40.0f), y1 = juce::jmin (394.0f, B.getBottom() + 40.0f);
        if (x1 - x0 >= 0.0f && y1 - y0 >= 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (withAlphaByte (colours::amber, 0x29), cx, B.getCentreY(),
                                                     withAlphaByte (colours::amber, 0x00), cx + 0.78f * B.getWidth(),
                                                     B.getCentreY(), true));
            g.fillRect (juce::Rectangle<float> (x0, y0, x1 - x0, y1 - y0));
        }
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The picture holds more than the cabinet, and the clip keeps its surroundings from
        // covering the floor and the other cab.
        g.reduceClipRegion (B.toNearestInt());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setColour (juce::Colours::white);
        if (art[(size_t) type].isValid())
            g.drawImageTransformed (art[(size_t) type], juce::AffineTransform (t.k, 0.0f, t.dx, 0.0f, t.k, t.dy));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x12), cx, B.getY(),
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), cx,
                                                 B.getY() + 0.55f * B.getHeight(), false));
        g.fillRect (B);
    }

    if (isActive)
    {
        const struct { float grow; int alpha; float corner, thickness; } rings[] {
            { 9.0f, 0x1a, 12.0f, 2.0f }, { 7.0f, 0x33, 10.0f, 2.0f }, { 5.0f, 0x4c, 8.0f, 2.0f }, { 3.0f, 0xf2, 6.0f, 1.6f }
        };
        // Drawn from the outer ring to the inner one, with growing alpha, which reads as a glow
        // around a firm frame.
        for (const auto& ring : rings)
        {
            g.setColour (withAlphaByte (colours::amber, ring.alpha));
            g.drawRoundedRectangle ({ B.getX() - ring.grow, B.getY() - ring.grow, juce::jmax (0.0f, B.getWidth() + 2.0f * ring.grow),
                                      juce::jmax (0.0f, B.getHeight() + 2.0f * ring.grow) },
                                    ring.corner, ring.thickness);
        }
    }
    else
    {
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (B, 3.0f);
        g.setColour (juce::Colour (0x0fffffff));
        g.drawRoundedRectangle ({ B.getX() + 0.5f, B.getY() + 0.5f, juce::jmax (0.0f, B.getWidth() - 1.0f),
                                  juce::jmax (0.0f, B.getHeight() - 1.0f) },
                                4.0f, 1.0f);
    }
    if (cabSilent)
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (B, 3.0f);
    }

}

void CabPage::paintDualStage (juce::Graphics& g, bool cabSilent)
{
    // What stands still between frames (the floor, each cabinet's photograph, reflection, glow
    // and frame) is rendered once per look and display scale: cab A over the floor in one layer,
    // cab B in a transparent layer over it, the microphones and badges of each cab drawn live
    // between and over them in the painting order of the stage.
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int active = shownCab();
    // The key lists what the layers depend on: display scale, both types, the cab being edited and
    // whether the cabs are silent. Mic positions are not in it, as the mics are drawn anew each
    // time.
    const auto key = juce::String (scale) + "|" + juce::String ((int) getParam ("cabType")) + "|"
                     + juce::String ((int) getParam ("cabBType")) + "|" + juce::String (active) + "|" + (cabSilent ? "s" : "");
    if (key != stageKey)
    {
        stageKey = key;
        const juce::Rectangle<float> area (8.0f, 0.0f, 800.0f, 440.0f);
        for (int n = 0; n < 2; ++n)
        {
            auto& layer = stageLayer[(size_t) n];
            layer = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale),
                                 juce::roundToInt (area.getHeight() * scale), true);
            juce::Graphics lg (layer);
            // Page coordinates are kept inside the layer: the stage's origin (8, 0) moves to the
            // corner, and the scale brings the units to device pixels. At a scale of 2 a layer is
            // 1600 x 880 pixels.
            lg.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
            if (n == 0)
                paintStageBackground (lg);
            paintCabStatic (lg, n, cabSilent);
        }
    }

    for (int n = 0; n < 2; ++n)
    {
        g.setOpacity (1.0f);   // images take the current colour's alpha
        g.drawImage (stageLayer[(size_t) n], { 8.0f, 0.0f, 800.0f, 440.0f });
        const int type = juce::jlimit (0, 2, (int) getParam (n == 1 ? "cabBType" : "cabType"));
        const bool isActive = n == active;

        // Points the geometry helpers at cab n while its mics are drawn. It has to return to -1
        // afterwards, since paintedCab() and bassArt() also serve the mouse code.
        drawCab = n;
        drawMics (g, cabSilent, isActive);
        drawCab = -1;

        const float bx = n == 0 ? 122.0f : 510.0f;
        g.setColour (juce::Colour (0xf0101012));
        g.fillRoundedRectangle (bx, 406.0f, 184.0f, 22.0f, 11.0f);
        g.setColour (isActive ? colours::amber : juce::Colour (0xff4a4b50));
        g.drawRoundedRectangle (bx + 0.5f, 406.5f, 183.0f, 21.0f, 11.0f, isActive ? 1.6f : 1.0f);
        g.setColour (isActive ? colours::amber : juce::Colour (0xff3a3b40));
        g.fillEllipse (bx + 4.0f, 408.0f, 18.0f, 18.0f);
        const juce::String letter = n == 0 ? "A" : "B";
        drawLabel (g, letter, juce::Rectangle<float> (bx + 4.0f, 408.0f, 18.0f, 18.0f).toNearestInt(), 11.0f,
                   isActive ? juce::Colour (0xff141416) : withAlphaByte (colours::text, 0xcc), juce::Justification::centred, true);

        juce::String tail;
        // The tail of the caption tells what is heard: two mics, the IR on mic 1, or the built-in
        // mic by name. The IR counts just while USE IR is on.
        if (getParam (pid::micS (n, 0, "On")) > 0.5f && getParam (pid::micS (n, 1, "On")) > 0.5f)
            tail = "2 MICS";
        else if (hasIr (n, 0) && getParam (pid::micS (n, 0, "IrOn")) > 0.5f)
            tail = "IR";
        else
            tail = micModelNames[juce::jlimit (0, 8, (int) getParam (pid::micS (n, 0, "Voice")))];
        const juce::String dot = juce::CharPointer_UTF8 ("  \xc2\xb7  ");
        drawLabel (g, "CAB " + letter + dot + cabTypes()[type] + dot + tail,
                   juce::Rectangle<float> (bx + 26.0f, 406.0f, 150.0f, 22.0f).toNearestInt(), 10.5f,
                   isActive ? colours::amber : withAlphaByte (colours::text, 0x99), juce::Justification::centred, false);
    }

    drawLabel (g, "click a cab to edit it", { 150, 12, 170, 26 }, 9.5f, withAlphaByte (colours::dim, 0xd9),
               juce::Justification::centredLeft, false);
    drawLabel (g, "CAB BLEND", { 358, 34, 100, 12 }, 8.5f, withAlphaByte (colours::dim, 0xe6), juce::Justification::centred, false);
    drawLabel (g, "A", { 300, 12, 16, 26 }, 10.5f, active == 0 ? colours::amber : withAlphaByte (colours::text, 0xb2),
               juce::Justification::centred, true);
    drawLabel (g, "B", { 500, 12, 16, 26 }, 10.5f, active == 1 ? colours::amber : withAlphaByte (colours::text, 0xb2),
               juce::Justification::centred, true);
}

void CabPage::paint (juce::Graphics& g)
{
    g.fillAll (colours::bg);
    const bool smart = smartBypassActive();
    const bool cabSilent = getParam ("cabOn") < 0.5f || smart;
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    const bool bass = bassArt();
    const bool fourByTen = bass && processor.cabArtIs4x10();
    const juce::String dot = juce::CharPointer_UTF8 ("\xc2\xb7");

    if (dualOn)
    {
        paintDualStage (g, cabSilent);
    }
    else
    {
        // The index into the art tables: 4 and 3 for the bass cabs, otherwise the guitar type. The
        // rectangle below is the same for both picture sizes, so the mic geometry does not depend
        // on which one is found.
        const int kind = fourByTen ? 4 : bass ? 3 : juce::jlimit (0, 2, (int) getParam ("cabType"));
        const auto& picture = art2x[(size_t) kind].isValid() ? art2x[(size_t) kind] : art[(size_t) kind];
        if (picture.isValid())
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (picture, { 168.0f, 2.0f, 480.0f, 432.0f }, juce::RectanglePlacement::stretchToFit);
        }
        if (cabSilent)
        {
            g.setColour (juce::Colour (0x8c000000));
            g.fillRect (168, 2, 480, 432);
            drawLabel (g, smart ? "CAB BYPASSED " + dot + " FULL-RIG CAPTURE ALREADY INCLUDES A CAB" : juce::String ("CAB OFF"),
                       { 8, 200, 800, 40 }, 16.0f, colours::amber, juce::Justification::centred, true);
        }
        drawMics (g, cabSilent, true);
    }

    // The right-hand column.
    const auto title = fourByTen ? "CABINET  " + dot + "  B4x10" : bass ? "CABINET  " + dot + "  VODOVE 810" : juce::String ("OHMS");
    panelBox (g, { 818.0f, 8.0f, 454.0f, 80.0f }, title, 11.0f);
    drawLabel (g, "SPEAKER", { 1082, 23, 50, 22 }, 9.5f, colours::dim, juce::Justification::centredRight, true);
    if (! bass)
        drawLabel (g, juce::CharPointer_UTF8 ("\xe2\x86\x92"), { 976, 23, 10, 22 }, 10.0f, colours::dim,
                   juce::Justification::centred, true);
    for (int i = 0; i < 2; ++i)
    {
        panelBox (g, { 818.0f, 100.0f + 245.0f * (float) i, 454.0f, 230.0f }, i == 0 ? "MIC 1" : "MIC 2", 4.0f);
        paintMicPanel (g, i);
    }
    panelBox (g, { 818.0f, 588.0f, 454.0f, 76.0f }, "MIC BLEND", 0.0f);
    drawLabel (g, "MIC 1", { 840, 632, 42, 14 }, 10.0f, withAlphaByte (colours::text, 0xbf), juce::Justification::centredLeft, true);
    drawLabel (g, "MIC 2", { 1208, 632, 42, 14 }, 10.0f, withAlphaByte (colours::text, 0xbf), juce::Justification::centredRight, true);

    if (dualOn)
    {
        const juce::String badge = shownCab() == 1 ? "CAB B" : "CAB A";
        // Four badges on the upper edges of the four panels, so that it is clear which cab the
        // right column is editing while two are on.
        for (float y : { 2.0f, 94.0f, 338.0f, 582.0f })
        {
            g.setColour (juce::Colour (0xff141416));
            g.fillRoundedRectangle (1016.0f, y - 0.5f, 58.0f, 15.0f, 4.0f);
            g.setColour (withAlphaByte (colours::amber, 0xe6));
            g.drawRoundedRectangle (1016.5f, y, 57.0f, 14.0f, 4.0f, 1.0f);
            drawLabel (g, badge, juce::Rectangle<float> (1016.0f, y, 58.0f, 15.0f).toNearestInt(), 9.5f, colours::amber,
                       juce::Justification::centred, true);
        }
    }

    drawDrawer (g);
}

} // namespace vorn::ui

//==============================================================================
// Mic panels and the drawer.
namespace vorn::ui
{

namespace
{
const juce::String kMidDot = juce::String::fromUTF8 (" \xc2\xb7 ");

juce::Colour micColourOf (int mic) { return juce::Colour (CabPage::kMicColour[juce::jlimit (0, 1, mic)]); }

juce::String micModelName (float voice) { return micModelNames[juce::jlimit (0, 8, (int) voice)]; }

/** A hairline's centre on a device pixel centre. */
float snapPx (float v, float s) { return s > 0.0f ? (std::floor (v * s) + 0.5f) / s : v; }

// A logarithmic axis with three decades over 342 units: 20 Hz at x0, 200 Hz 114 units further and
// 20 kHz at the right edge. The lower limit of 1 Hz keeps the logarithm defined for 0.
float eqX (float x0, float hz)
{
    return x0 + 342.0f * (std::log (juce::jmax (hz, 1.0f)) - std::log (20.0f)) / std::log (1000.0f);
}

// 3 units per dB around 561, so +12 dB lies at 525, on a line of the grid. Beyond 15 dB either way
// the curve stays at the edge of its range. The drag in eqMouseDrag() divides by the same 3.
float eqY (double db) { return db < -15.0 ? 606.0f : db > 15.0 ? 516.0f : (float) (561.0 - 3.0 * db); }

void plainText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float size, bool bold,
                juce::Colour c, juce::Justification j)
{
    g.setColour (c);
    g.setFont (VornLookAndFeel::uiFont (size, bold));
    g.drawText (text, r, j, true);
}
} // namespace

CabTones CabPage::tones() const
{
    // Built anew on each call, and its functions read the parameters when they are asked, so the
    // tones match the present settings. An unknown id answers with no value rather than with 0.
    return CabTones (
        [this] (const juce::String& id) -> std::optional<float> {
            if (const auto* v = processor.apvts.getRawParameterValue (id))
                return v->load();
            return std::nullopt;
        },
        processor.cabA, processor.cabB.cab, [this] { return smartBypassActive(); });
}

dsp::MicTone CabPage::toneOf (int mic) const
{
    mic = juce::jlimit (0, 1, mic);
    const auto t = tones();
    return shownCab() == 1 ? t.cabBTone (mic) : t.micTone (mic);
}

void CabPage::eqHandlePos (int mic, int band, juce::Point<float>& p) const
{
    // With the EQ off, p is left as the caller made it, so callers test eqOn first. The height is
    // the response of the whole EQ at that frequency and not the band's own gain, which keeps the
    // handle on the drawn curve when bands overlap.
    const auto t = toneOf (mic);
    if (! t.eqOn)
        return;
    const float hz = eqmic::handleHz (t, band);
    p = { eqX (44.0f + 376.0f * (float) juce::jlimit (0, 1, mic), hz), eqY (dsp::CabSim::eqResponseDb (t, hz)) };
}

void CabPage::paintMicPanel (juce::Graphics& g, int i)
{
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
    // The two special sources get a warning colour and a note on what they mean for speaker swaps:
    // -2 is a bass-cab IR, -1 an unknown speaker that the user can still set.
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
        const float yMid = 296.5f + fo, yBottom = 305.0f + fo;
        juce::Path line, fill;
        fill.startNewSubPath (1064.0f, yBottom);
        for (int k = 0; k <= 46; ++k)
        {
            const float x = 1064.0f + 92.0f * (float) k / 46.0f;
            // The two constants are the logarithms of 20 and 1000, so 47 points, 2 units apart,
            // run from 20 Hz to 20 kHz. The first is set to 20 directly and does not depend on
            // rounding.
            const double f = k == 0 ? 20.0 : std::exp (2.99573231 + 6.9077549 * k / 46.0);
            // 15 dB move the line by 6.5 units, which leaves 2 units of the 17 high box free at
            // either edge. With the EQ off it is a flat line in the middle.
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
    if (! cabSim.hasUserIr[i].load())
    {
        // Without an IR the panel names the built-in mic and cab and stops here; the lines below
        // all describe a loaded file.
        const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
        drawLabel (g, "NO IR" + kMidDot + "VORN BUILT-IN " + cabTypes()[type] + " " + micModelName (field ("Voice")),
                   { 1008, 204 + o, 250, 20 }, 11.0f, colours::dim, juce::Justification::centredLeft, true);
        drawLabel (g, "Load or drop a .wav impulse response", { 1008, 224 + o, 250, 16 }, 10.5f, colours::dim,
                   juce::Justification::centredLeft, false);
        return;
    }
    const auto credit = eqmic::irCredit (juce::File::createFileWithoutCheckingPath (info.path).getFileName());
    drawLabel (g, credit.name, { 1008, 204 + o, 250, 20 }, 12.0f, colours::text, juce::Justification::centredLeft, true);
    // A credit line pushes the format text down by 16 and leaves 12 units for the last line, which
    // then ends at 284, just above the separator at 285.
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
    // Shown on the second mic, the one whose offset is measured, and just when both mics have an
    // IR and the shown cab's auto align is on. Mic 2's own IR is certain here because of the early
    // return above.
    if (i == 1 && cabSim.hasUserIr[0].load() && autoAlignOn)
        drawLabel (g, eqmic::autoAlignText (cabSim.mic2OffsetMs.load()), { 1008, y + 32, 250, juce::jmin (h, 14) }, 10.0f,
                   juce::Colour (0xd9e8a33a), juce::Justification::centredLeft, true);
}

void CabPage::drawDrawer (juce::Graphics& g)
{
    panelBox (g, { 16.0f, 444.0f, 784.0f, 268.0f }, {}, 0.0f);
    if (view == 2)
    {
        drawDualCab (g);
        return;
    }
    if (view == 0)
    {
        drawLabel (g, "Drag a mic or its slider", { 280, 451, 220, 26 }, 9.5f, withAlphaByte (colours::dim, 0xcc),
                   juce::Justification::centredLeft, false);
        drawSideView (g);
        const int cab = shownCab();
        const bool aligned = getParam ("cabTimeAlign") > 0.5f;
        for (int m = 0; m < 2; ++m)
        {
            const int o = 106 * m;
            const auto c = micColourOf (m);
            const auto n = getParam (pid::micS (cab, m, "On")) > 0.5f ? c : colours::dim;
            const float d = toneOf (m).distIn;
            const auto dimD9 = withAlphaByte (colours::dim, 0xd9);
            drawLabel (g, "MIC " + juce::String (m + 1), { 540, 492 + o, 40, 14 }, 10.5f, n, juce::Justification::centredLeft, true);
            drawLabel (g, "DISTANCE", { 584, 492 + o, 80, 14 }, 9.5f, colours::dim, juce::Justification::centredLeft, true);
            drawLabel (g, juce::String (d, 1) + " in", { 676, 490 + o, 92, 16 }, 13.0f, colours::text, juce::Justification::centredRight, true);
            drawLabel (g, distText (d), { 676, 506 + o, 92, 12 }, 9.0f, colours::dim, juce::Justification::centredRight, false);
            drawLabel (g, "GRILLE", { 534, 546 + o, 60, 12 }, 8.5f, dimD9, juce::Justification::centredLeft, false);
            drawLabel (g, "3 in", { 582, 546 + o, 40, 12 }, 8.5f, dimD9, juce::Justification::centred, false);
            drawLabel (g, "6 in", { 634, 546 + o, 40, 12 }, 8.5f, dimD9, juce::Justification::centred, false);
            drawLabel (g, "12 in", { 714, 546 + o, 60, 12 }, 8.5f, dimD9, juce::Justification::centredRight, false);
            drawLabel (g, "AIR", { 534, 562 + o, 28, 12 }, 9.0f, colours::dim, juce::Justification::centredLeft, true);
            // The row of squares follows the eased distance like the mic in the side view, while
            // the numbers beside it show the parameter at once.
            const float u = sideDist[m] >= 0.0f ? sideDist[m] : distNormC (cab, m);
            const int lit = eqmic::airSquares (u);
            static constexpr int kAlpha[10] { 0x59, 0x6a, 0x7a, 0x8b, 0x9c, 0xac, 0xbd, 0xcd, 0xde, 0xee };
            for (int i = 0; i < 10; ++i)
            {
                // Square i lights when at least i + 1 are due, and the lit ones grow brighter to
                // the right.
                g.setColour (lit >= i + 1 ? withAlphaByte (n, kAlpha[i]) : juce::Colour (0xff222226));
                g.fillRoundedRectangle (566.0f + 11.0f * (float) i, 564.0f + (float) o, 8.0f, 8.0f, 1.5f);
            }
            drawLabel (g, eqmic::airText (d, aligned), { 680, 560 + o, 88, 14 }, 8.5f, colours::dim,
                       juce::Justification::centredRight, false);
            if (m == 0)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
                g.fillRect (534, 586, 238, 1);
            }
        }
        return;
    }

    // The IR EQ view.
    drawLabel (g, juce::String::fromUTF8 ("drag \xe2\x86\x94 frequency \xc2\xb7 drag \xe2\x86\x95 gain \xc2\xb7 scroll / pinch = Q \xc2\xb7 double-click = reset band"),
               { 290, 451, 492, 26 }, 9.0f, withAlphaByte (colours::dim, 0xcc), juce::Justification::centredRight, false);
    const float s = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
    for (int m = 0; m < 2; ++m)
        drawEqPanel (g, m, s);
}

void CabPage::drawEqPanel (juce::Graphics& g, int m, float s)
{
    const int cab = shownCab();
    const auto c = micColourOf (m);
    const auto t = toneOf (m);
    const float X = 34.0f + 376.0f * (float) m, x0 = X + 10.0f;
    const int Xi = (int) X;

    // 1. Panel and title with the mic's source.
    g.setColour (juce::Colour (0xd90b0b0d));
    g.fillRoundedRectangle (X, 486.0f, 362.0f, 214.0f, 5.0f);
    g.setColour (withAlphaByte (c, 0x8c));
    g.drawRoundedRectangle (X, 486.0f, 362.0f, 214.0f, 5.0f, 1.3f);
    drawLabel (g, "MIC " + juce::String (m + 1) + " IR", { Xi + 10, 492, 60, 16 }, 10.5f, c, juce::Justification::centredLeft, true);
    juce::String source;
    if (hasIr (cab, m))
        source = eqmic::irSourceName (irFile (cab, m).getFileNameWithoutExtension());
    else
        source = "VORN built-in " + cabTypes()[juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"))] + kMidDot
                 + micModelName (getParam (pid::micS (cab, m, "Voice")));
    drawLabel (g, source, { Xi + 72, 492, 222, 16 }, 10.0f, withAlphaByte (colours::text, 0xd9), juce::Justification::centredLeft, false);

    // 2. Plot and grid.
    const juce::Rectangle<float> plot (x0, 514.0f, 342.0f, 94.0f);
    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRoundedRectangle (plot, 4.0f);
    // Grid lines are one device pixel wide, so they stay equally thin at higher display scales;
    // snapPx() centres them on a pixel to keep them sharp.
    const float hair = 1.0f / juce::jmax (s, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        g.fillRect (juce::Rectangle<float> (snapPx (eqX (x0, f), s) - hair * 0.5f, 514.0f, hair, 94.0f));
    for (float y : { 525.0f, 543.0f, 579.0f, 597.0f })
        g.fillRect (juce::Rectangle<float> (x0, snapPx (y, s) - hair * 0.5f, 342.0f, hair));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.fillRect (juce::Rectangle<float> (x0, snapPx (561.0f, s) - hair * 0.5f, 342.0f, hair));
    const auto axis = withAlphaByte (colours::dim, 0xcc);
    plainText (g, "+12", { x0 + 3.0f, 524.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centredLeft);
    plainText (g, "-12", { x0 + 3.0f, 588.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centredLeft);
    const std::pair<float, const char*> ticks[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (auto [f, text] : ticks)
        plainText (g, text, { eqX (x0, f) - 12.0f, 597.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centred);

    // 3. The curve: one segment per device pixel, the EQ designed once for all of them.
    const int n = eqCurveSegments (s);
    std::vector<dsp::Biquad> eq;
    // The filters are designed once for a rate of 48000, whatever rate the host runs at, and the
    // loop then evaluates them at each point.
    if (t.eqOn)
        dsp::CabSim::designEq (t, 48000.0, eq);
    juce::Path curve, boost, cut;
    boost.startNewSubPath (x0, 561.0f);
    cut.startNewSubPath (x0, 561.0f);
    for (int i = 0; i <= n; ++i)
    {
        const double f = std::exp (std::log (20.0) + std::log (1000.0) * i / n);
        double db = 0.0;
        if (t.eqOn)
        {
            // As the cabinet evaluates its IR EQ for drawing.
            const double w = 2.0 * juce::MathConstants<double>::pi * f / 48000.0;
            // The response of a biquad on the unit circle, with a0 taken as 1. The decibels of the
            // bands add up because the filters run in series, and the 1e-12 keeps the logarithm
            // finite where the response is zero.
            const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
            for (const auto& b : eq)
                db += 20.0 * std::log10 (std::abs ((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2)) + 1e-12);
        }
        const float x = x0 + 342.0f * (float) i / (float) n, y = eqY (db);
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
        // Splits the area along the 0 dB line: one path follows the curve above it and one below.
        // Each is closed along 561, so the fill lies between curve and line and not down to the
        // bottom of the plot.
        boost.lineTo (x, juce::jmin (561.0f, y));
        cut.lineTo (x, juce::jmax (561.0f, y));
    }
    boost.lineTo (x0 + 342.0f, 561.0f);
    boost.closeSubPath();
    cut.lineTo (x0 + 342.0f, 561.0f);
    cut.closeSubPath();
    boost.addPath (cut);
    const auto k = t.eqOn ? c : withAlphaByte (colours::dim, 0x8c);
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (plot, 4.0f);
        g.reduceClipRegion (clip);
        g.setColour (k.withAlpha ((juce::uint8) (t.eqOn ? 0x2e : 0x0f)));
        g.fillPath (boost);
        g.setColour (k);
        g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // 4. Handles, only with the EQ on.
    const int active = eqDrag.mic == m ? eqDrag.handle : eqHover.mic == m ? eqHover.handle : -1;
    if (t.eqOn)
    {
        for (int b = 0; b < 5; ++b)
        {
            juce::Point<float> p;
            eqHandlePos (m, b, p);
            if (s > 0.0f)
                p = { snapPx (p.x, s), snapPx (p.y, s) };
            if (b == active)
            {
                // The dragged handle is drawn a little larger than a hovered one, 13 against 11
                // units.
                const float d = eqDrag.mic == m ? 13.0f : 11.0f;
                const float r = 1.4f * d;
                g.setGradientFill (juce::ColourGradient (withAlphaByte (c, 0x59), p, c.withAlpha ((juce::uint8) 0), p.translated (r, 0.0f), true));
                g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
                g.setColour (c);
                g.fillEllipse (p.x - d * 0.5f, p.y - d * 0.5f, d, d);
                // Moves each channel towards white by about 29 % of what is missing: a channel of
                // 115 becomes 255 - 140 / 1.4 = 155.
                const auto bright = juce::Colour::fromRGBA ((juce::uint8) (255 - (255 - c.getRed()) / 1.4),
                                                            (juce::uint8) (255 - (255 - c.getGreen()) / 1.4),
                                                            (juce::uint8) (255 - (255 - c.getBlue()) / 1.4), c.getAlpha());
                const float od = juce::jmax (d - 1.2f, 0.0f);
                g.setColour (bright);
                g.drawEllipse (p.x - od * 0.5f, p.y - od * 0.5f, od, od, 1.2f);
                if (eqDrag.mic == m)
                {
                    const float e = d * 0.5f + 5.0f;
                    juce::Path arrows;
                    arrows.addTriangle (p.x - e - 4.0f, p.y, p.x - e, p.y - 3.2f, p.x - e, p.y + 3.2f);
                    arrows.addTriangle (p.x + e + 4.0f, p.y, p.x + e, p.y - 3.2f, p.x + e, p.y + 3.2f);
                    // The arrows show which ways the handle can go. The three middle bands have a
                    // gain and move up and down too; the two cuts change in frequency alone.
                    if (b >= 1 && b <= 3)
                    {
                        arrows.addTriangle (p.x, p.y - e - 4.0f, p.x - 3.2f, p.y - e, p.x + 3.2f, p.y - e);
                        arrows.addTriangle (p.x, p.y + e + 4.0f, p.x - 3.2f, p.y + e, p.x + 3.2f, p.y + e);
                    }
                    g.setColour (withAlphaByte (c, 0xe6));
                    g.fillPath (arrows);
                    // Leaves out the short label, which would lie under the upper arrow; the info
                    // box names the band during the drag.
                    continue;
                }
            }
            else
            {
                g.setColour (juce::Colour (0xffe8e8ea));
                g.fillEllipse (p.x - 4.5f, p.y - 4.5f, 9.0f, 9.0f);
                g.setColour (juce::Colour (0xff101012));
                g.drawEllipse (p.x - 3.9f, p.y - 3.9f, 7.8f, 7.8f, 1.2f);
            }
            plainText (g, eqmic::bandIds (b).shortLabel, { p.x - 12.0f, p.y - 16.0f, 24.0f, 10.0f }, 8.0f, true,
                       withAlphaByte (colours::text, b == active ? 0xf2 : 0xb2), juce::Justification::centred);
        }
    }

    // 5. Readouts.
    static const char* const kNames[6] { "LOW CUT", "LOW", "MID", "FREQ", "HIGH", "HIGH CUT" };
    const auto values = eqmic::eqReadouts (t);
    for (int col = 0; col < 6; ++col)
    {
        // Six columns of 57 units fill the 342 of the plot, the first centred at 28.5. The knobs
        // above them are placed on the same centres.
        const int cx = eqmic::roundEven (x0 + 28.5f + 57.0f * (float) col);
        drawLabel (g, kNames[col], { cx - 30, 656, 60, 12 }, 9.0f, colours::dim, juce::Justification::centred, true);
        drawLabel (g, values[col], { cx - 30, 670, 60, 14 }, 10.0f, t.eqOn ? colours::text : colours::dim,
                   juce::Justification::centred, false);
    }

    // 6. The info box of the active band.
    if (active >= 0 && t.eqOn)
    {
        juce::Point<float> p;
        // The position is computed again without the pixel snapping used for drawing the handles,
        // and the box is drawn last so that it covers handles and labels.
        eqHandlePos (m, active, p);
        const auto box = eqInfoBoxAt (p, X);
        const float bx = box.x, by = box.y;
        g.setColour (juce::Colour (0xf0121214));
        g.fillRoundedRectangle (bx, by, 118.0f, 34.0f, 5.0f);
        g.setColour (withAlphaByte (c, 0xf2));
        g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, 117.0f, 33.0f, 5.0f, 1.2f);
        plainText (g, eqmic::infoLine1 (t, active), { bx, by + 2.0f, 118.0f, 17.0f }, 10.5f, true, c, juce::Justification::centred);
        plainText (g, eqmic::infoLine2 (t, active), { bx, by + 15.0f, 118.0f, 17.0f }, 10.0f, false, colours::text,
                   juce::Justification::centred);
    }
}
void CabPage::drawSideView (juce::Graphics& g)
{
    // Uses the eased distances for the mics and the parameters for the numbers, so a mic glides
    // while its text is already right.
    const int cab = shownCab();
    g.setColour (juce::Colour (0xff09090b));
    g.fillRoundedRectangle (34.0f, 486.0f, 476.0f, 212.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawRoundedRectangle (34.5f, 486.5f, 475.0f, 211.0f, 5.0f, 1.0f);
    const auto dimCc = withAlphaByte (colours::dim, 0xcc);
    drawLabel (g, "SIDE VIEW", { 42, 491, 80, 12 }, 8.5f, dimCc, juce::Justification::centredLeft, false);
    drawLabel (g, "CLOSE MIC", { 438, 491, 64, 12 }, 8.5f, dimCc, juce::Justification::centredRight, false);

    // The cabinet in profile, its cone and the sound leaving it.
    g.setColour (juce::Colour (0xff1b1b1e));
    g.fillRoundedRectangle (44.0f, 510.0f, 78.0f, 158.0f, 3.0f);
    g.setColour (juce::Colour (0xff2c2c30));
    g.drawRoundedRectangle (44.0f, 510.0f, 78.0f, 158.0f, 3.0f, 1.2f);
    g.setColour (juce::Colour (0xff3a3a3f));
    g.fillRect (118, 512, 4, 154);
    juce::Path cone;
    cone.startNewSubPath (118.0f, 543.0f);
    cone.lineTo (96.0f, 564.0f);
    cone.lineTo (84.0f, 564.0f);
    cone.lineTo (84.0f, 582.0f);
    cone.lineTo (96.0f, 582.0f);
    cone.lineTo (118.0f, 603.0f);
    cone.closeSubPath();
    g.setColour (juce::Colour (0xff4a4a50));
    g.fillPath (cone);
    g.setColour (juce::Colour (0xff626268));
    g.strokePath (cone, juce::PathStrokeType (1.0f));
    // Radii grow by 22 while the alpha falls, as if the sound thinned out on its way.
    const std::pair<float, int> rings[] { { 30.0f, 0x10 }, { 52.0f, 0x0f }, { 74.0f, 0x0d }, { 96.0f, 0x0c },
                                          { 118.0f, 0x0a }, { 140.0f, 0x09 }, { 162.0f, 0x07 }, { 184.0f, 0x06 } };
    const float pi = juce::MathConstants<float>::pi;
    for (auto [r, alpha] : rings)
    {
        juce::Path ring;
        // The angle counts clockwise from straight up around (126, 573), so the arcs open to the
        // right, away from the cab. The capture copies r because a structured binding cannot be
        // captured directly before C++20.
        const auto at = [r = r] (float a) { return juce::Point<float> (126.0f + r * std::sin (a), 573.0f - r * std::cos (a)); };
        ring.startNewSubPath (at (0.18f * pi));
        // 2.576106 is 0.82 pi, the end of the arc. Steps of 0.05 rarely hit it, so the exact end
        // point is added after the loop.
        for (float a = 0.18f * pi + 0.05f; a < 2.576106f; a += 0.05f)
            ring.lineTo (at (a));
        ring.lineTo (at (0.82f * pi));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
        g.strokePath (ring, juce::PathStrokeType (1.0f));
    }
    g.setColour (juce::Colour (0xff2a2a2e));
    g.fillRect (40, 668, 464, 2);

    // The ruler, scaled by mic 1's distance range.
    if (auto* dist = processor.apvts.getParameter (pid::micS (cab, 0, "Dist")))
    {
        const std::pair<float, const char*> marks[] { { 0.0f, "GRILLE" }, { 2.0f, "2 in" }, { 4.0f, "4 in" },
                                                      { 6.0f, "6 in" },   { 8.0f, "8 in" },   { 12.0f, "12 in" } };
        for (auto [d, label] : marks)
        {
            // The marks go through the parameter's own range, so they stand where the mic stands
            // at that distance even if the range is not linear.
            const float v = dist->convertTo0to1 (d);
            const float x = v < 0.0f ? 126.0f : 126.0f + 362.0f * juce::jmin (v, 1.0f);
            g.setColour (withAlphaByte (colours::dim, 0x80));
            g.fillRect (juce::Rectangle<float> (x - 0.5f, 671.0f, 1.0f, 5.0f));
            drawLabel (g, label, { (int) x - 27, 678, 54, 12 }, 8.5f, withAlphaByte (colours::dim, 0xd9),
                       juce::Justification::centred, false);
        }
    }

    // Both mics on their stands.
    for (int i = 0; i < 2; ++i)
    {
        const bool on = getParam (pid::micS (cab, i, "On")) > 0.5f;
        const auto k = on ? micColourOf (i) : withAlphaByte (colours::dim, 0x99);
        const auto P = sideMic (i);
        // Different body lengths put the two stands at different offsets, 18 and 15.6 units behind
        // the mic's position.
        const float L = i == 0 ? 30.0f : 26.0f;
        g.setColour (juce::Colour (0xff6a6a70));
        g.fillRect (juce::Rectangle<float> (P.x + 0.6f * L, P.y + 4.0f, 2.0f, 668.0f - P.y - 4.0f));
        g.fillRect (juce::Rectangle<float> (P.x + 0.6f * L - 9.0f, 666.0f, 20.0f, 2.0f));
        const int v = (int) getParam (gmid (i, "Voice"));
        // These four voices are drawn with a flat, slotted head, the others with a round one on a
        // longer body.
        if (v == 1 || v == 3 || v == 5 || v == 7)
        {
            g.setColour (juce::Colour (0xff3c3c42));
            g.fillRoundedRectangle (P.x + 8.0f, P.y - 3.0f, L - 6.0f, 6.0f, 2.0f);
            g.setColour (juce::Colour (0xffc8c8cc));
            g.fillRoundedRectangle (P.x - 1.0f, P.y - 8.0f, 12.0f, 16.0f, 2.0f);
            g.setColour (juce::Colour (0xff6a6a70));
            for (int j = 0; j < 4; ++j)
                g.fillRect (juce::Rectangle<float> (P.x + 1.0f, P.y - 6.0f + 4.0f * (float) j, 8.0f, 1.0f));
        }
        else
        {
            g.setColour (juce::Colour (0xff3c3c42));
            g.fillRoundedRectangle (P.x + 6.0f, P.y - 3.5f, L, 7.0f, 3.0f);
            g.setColour (juce::Colour (0xffb8b8be));
            g.fillEllipse (P.x - 1.0f, P.y - 5.0f, 10.0f, 10.0f);
        }
        g.setColour (k);
        g.drawEllipse (P.x - 7.0f, P.y - 11.0f, 22.0f, 22.0f, 1.4f);
        juce::Path wedge;
        wedge.startNewSubPath (126.0f, 563.0f);
        wedge.lineTo (P.x - 2.0f, P.y - 1.5f);
        wedge.lineTo (P.x - 2.0f, P.y + 1.5f);
        wedge.lineTo (126.0f, 583.0f);
        wedge.closeSubPath();
        g.setColour (k.withAlpha ((juce::uint8) 0x14));
        g.fillPath (wedge);

        const float d = distIn (i);
        const float bx = sideBubbleLeft (P.x);
        // Mic 1's bubble sits above it at 528 and mic 2's below it at 600, so they do not cover
        // each other when both mics have the same distance.
        const float by = i == 0 ? P.y - 32.0f : P.y + 14.0f;
        g.setColour (juce::Colour (0xe0101012));
        g.fillRoundedRectangle (bx, by, 96.0f, 16.0f, 8.0f);
        // For a mic that is off, k is already translucent, so its alpha is scaled here and not
        // replaced.
        g.setColour (k.withMultipliedAlpha ((float) 0xe6 / 255.0f));
        g.drawRoundedRectangle (bx, by, 96.0f, 16.0f, 8.0f, 1.0f);
        const int lx = eqmic::roundEven (bx), ly = eqmic::roundEven (by);
        drawLabel (g, juce::String (d, 1) + " in" + kMidDot + distText (d), { lx, ly, 80, 16 }, 9.5f, k, juce::Justification::centred, true);
        g.setColour (k);
        g.drawEllipse (bx + 81.0f, by + 2.0f, 12.0f, 12.0f, 1.0f);
        drawLabel (g, juce::String (i + 1), { lx + 81, ly + 2, 12, 12 }, 8.5f, k, juce::Justification::centred, true);
    }
}

void CabPage::drawDualCab (juce::Graphics& g)
{
    // The smart-bypass note lies over everything this view draws, whichever way it ends.
    struct CapNote
    {
        juce::Graphics& g;
        bool on;
        // Runs when the function's scope ends, after the last draw call, so the note comes out on
        // top without a call at each way out.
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
    g.setColour (juce::Colour (bOn ? 0xb2e8a33a : 0x4ce8a33a));
    g.drawRoundedRectangle (34.0f, 486.0f, 486.0f, 214.0f, 5.0f, 1.3f);
    drawLabel (g, "CAB B", { 44, 492, 50, 18 }, 12.0f, bOn ? amberB : colours::dim, juce::Justification::centredLeft, true);

    juce::String name;
    const auto file = hasIr (1, 0) ? irFile (1, 0) : juce::File();
    if (hasIr (1, 0))
        name = eqmic::irSourceName (file.getFileNameWithoutExtension());
    else
        name = "VORN built-in " + cabTypes()[juce::jlimit (0, 2, (int) getParam ("cabBType"))] + kMidDot
               + micModelName (getParam ("cabBVoice"));
    // A file name from which no source name can be drawn is shown as it is, rather than leaving
    // the field empty.
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    drawLabel (g, name, { 168, 522, 214, 24 }, 10.0f, withAlphaByte (colours::text, 0xd9), juce::Justification::centredLeft, false);

    const float pan = getParam ("cabBPan");
    // Order and count must match kCaptions below and the knob table in the constructor, since the
    // three meet by position alone.
    const juce::String values[6] { eqmic::positionText (getParam ("cabBPos")), eqmic::dualAngleText (getParam ("cabBAngle")),
                                   juce::String (getParam ("cabBDist"), 1) + " in", eqmic::dualLevelText (getParam ("cabBLevel")),
                                   eqmic::panText (pan), eqmic::dualAlignText (getParam ("cabBAlign")) };
    static const char* const kCaptions[6] { "POSITION", "ANGLE", "DISTANCE", "LEVEL", "PAN", "ALIGN" };
    for (int k = 0; k < 6; ++k)
    {
        const int x = 35 + 80 * k;
        drawLabel (g, kCaptions[k], { x, 604, 76, 12 }, 9.0f, colours::dim, juce::Justification::centred, true);
        drawLabel (g, values[k], { x, 617, 76, 14 }, 10.5f, bOn ? colours::text : colours::dim, juce::Justification::centred, false);
    }

    // The last analysis read whole (see the stamp), never field by field.
    const auto settings = processor.dualCabSettings();
    // The status line is built from the analysis that stateStamp() last took over, together with
    // the present settings, so text and stamp rest on the same measurement.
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
    const juce::Colour green (0xff4cd964);
    drawLabel (g, "CAB BLEND", { 540, 490, 120, 16 }, 10.5f, colours::text, juce::Justification::centredLeft, true);
    drawLabel (g, "CAB A", { 534, 564, 56, 12 }, 9.0f, green, juce::Justification::centred, true);
    drawLabel (g, "A", { 540, 614, 16, 18 }, 12.0f, green, juce::Justification::centred, true);
    drawLabel (g, "B", { 760, 614, 16, 18 }, 12.0f, amberB, juce::Justification::centred, true);
    drawLabel (g, eqmic::blendText (getParam ("cabBBlend")), { 540, 638, 232, 14 }, 11.0f, colours::text,
               juce::Justification::centred, true);

    // Measured values need cab B on and a valid analysis. Before the first result the panel says
    // that it is measuring, and with cab B off it says what to do.
    if (bOn && analysis.valid)
    {
        // One test decides both on the colour of the meter and on the line of advice, so red
        // numbers do not appear without a hint.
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
//==============================================================================
// Editing the IR EQ handles.

std::pair<int, int> CabPage::eqHitTest (juce::Point<float> p, bool touch) const
{
    // Returns mic and band, or -1 for both when nothing is hit. The two panels lie at x 34 to 396
    // and 410 to 772, and the gap between them belongs to neither. Outside the IR EQ view nothing
    // is hit, since the handles are not drawn.
    if (view != 1 || p.y < 486.0f || p.y >= 700.0f)
        return { -1, -1 };
    const int m = p.x >= 34.0f && p.x < 396.0f ? 0 : p.x >= 410.0f && p.x < 772.0f ? 1 : -1;
    if (m < 0 || ! toneOf (m).eqOn)
        return { -1, -1 };
    // The radius shrinks to the distance of the best hit so far, so the nearest handle wins where
    // several overlap; at equal distance the lower band keeps it. Fingers get almost twice the
    // reach of a mouse.
    float r = touch ? 22.0f : 12.0f;
    std::pair<int, int> hit { -1, -1 };
    for (int b = 0; b < 5; ++b)
    {
        juce::Point<float> h;
        eqHandlePos (m, b, h);
        const float d = h.getDistanceFrom (p);
        if (d < r)
        {
            hit = { m, b };
            r = d;
        }
    }
    return hit;
}

void CabPage::eqSet (int mic, const char* field, float plain)
{
    // The cuts have no gain or Q, which their ids give as null, so a caller can pass a band's
    // field on without a test. The value is in plain units such as Hz or dB.
    if (field == nullptr)
        return;
    const auto id = pid::micS (shownCab(), mic, field);
    if (auto* q = processor.apvts.getParameter (id))
        writeNorm (id, q->convertTo0to1 (plain));
}

void CabPage::eqGesture (int mic, int band, bool begin)
{
    // Opens or closes the gestures of all parameters the band has, since one drag can change
    // frequency and gain, and a pinch the Q. Begin and end have to be called for the same mic and
    // band.
    const auto& ids = eqmic::bandIds (band);
    for (const char* field : { ids.freq, ids.gain, ids.q })
        if (field != nullptr)
            (begin ? beginGesture (pid::micS (shownCab(), mic, field)) : endGesture (pid::micS (shownCab(), mic, field)));
}

// Goes to the next point on the scale: from 3 in the wheel leads to 2 towards the grille and to 4
// away from it. The tolerance of 0.0001 makes a value that is a hair off 2 count as 2, so a step
// is not lost on rounding.
float CabPage::wheelStepInches (float inches, bool towards)
{
    static constexpr float kPoints[] { 0.0f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 12.0f };
    inches = juce::jlimit (0.0f, 12.0f, inches);
    if (towards)
    {
        for (int i = 6; i >= 0; --i)
            if (kPoints[i] < inches - 1.0e-4f)
                return kPoints[i];
        return 0.0f;
    }
    for (float point : kPoints)
        if (point > inches + 1.0e-4f)
            return point;
    return 12.0f;
}

void CabPage::repaintEqStrip (int mic)
{
    // The strip is the mic's EQ panel with 4 units on each side: 362 + 8 by 214 + 8. Redrawing it
    // alone leaves the stage with its photographs untouched during a drag.
    repaint (juce::Rectangle<int> (30 + 376 * juce::jlimit (0, 1, mic), 482, 370, 222).getIntersection (getLocalBounds()));
}

CabPage::EqPointer CabPage::eqPointer (const juce::MouseEvent& e)
{
    return { e.position, e.source.getIndex(), e.source.isTouch(), e.mods };
}

bool CabPage::eqMouseDown (const EqPointer& e)
{
    const auto p = e.p;
    const int src = e.source;
    // With a gesture under way, a second finger on the MID handle starts a pinch, and further
    // pointers are swallowed so that they cannot grab a mic. True means that the press is dealt
    // with here.
    if (eqDrag.mic >= 0)
    {
        if (src == eqDrag.source)
            return false;
        if (e.touch && eqDrag.handle == 2 && eqDrag.pinchSource < 0)
        {
            eqDrag.pinchSource = src;
            eqDrag.pinchPoint = p;
            // The finger distance is held at 8 or more, here and in the drag, so that the ratio of
            // the two cannot run away when the fingers meet.
            eqDrag.pinchDist = juce::jmax (8.0f, eqDrag.last.getDistanceFrom (p));
            eqDrag.pinchQ = getParam (pid::micS (shownCab(), eqDrag.mic, "EqQ"));
        }
        return true;
    }
    const auto [m, b] = eqHitTest (p, e.touch);
    if (m < 0)
        return false;
    const auto& ids = eqmic::bandIds (b);
    const int cab = shownCab();
    // The values at the press are kept, and the drag computes from them and the whole way since
    // then. Rounding or snapping on the way therefore does not add up.
    eqDrag = {};
    eqDrag.mic = m;
    eqDrag.handle = b;
    eqDrag.source = src;
    eqDrag.start = eqDrag.last = p;
    eqDrag.startHz = eqmic::handleHz (toneOf (m), b);
    eqDrag.startGain = ids.gain != nullptr ? getParam (pid::micS (cab, m, ids.gain)) : 0.0f;
    eqDrag.startQ = ids.q != nullptr ? getParam (pid::micS (cab, m, ids.q)) : 0.0f;
    // Command, or Ctrl on Windows and Linux, turns the vertical drag into a change of Q for a band
    // that has one. The choice is made at the press and holds until the release.
    eqDrag.qMode = ids.q != nullptr && e.mods.isCommandDown();
    eqGesture (m, b, true);
    repaintEqStrip (m);
    return true;
}

void CabPage::eqMouseDrag (const EqPointer& e)
{
    const auto p = e.p;
    const int src = e.source;
    const int m = eqDrag.mic;
    const auto& ids = eqmic::bandIds (eqDrag.handle);
    if (eqDrag.pinchSource < 0)
    {
        if (src != eqDrag.source)
            return;
        eqDrag.last = p;
        const float dy = p.y - eqDrag.start.y;
        // Equal ways change the Q by equal factors: 35 units up multiply it by e to the 0.7, about
        // 2. The limits are 0.3 and 6.
        if (eqDrag.qMode)
            eqSet (m, ids.q, juce::jlimit (0.3f, 6.0f, eqDrag.startQ * std::exp (-0.02f * dy)));
        else
        {
            const float x0 = 44.0f + 376.0f * (float) m;
            // The start frequency is turned into a place, the pointer's way is added, and the next
            // line reads the frequency back, the inverse of eqX(). 114 units to the right are thus
            // ten times the frequency.
            const float x = eqX (x0, eqDrag.startHz) + (p.x - eqDrag.start.x);
            float f = std::exp (std::log (20.0f) + std::log (1000.0f) * (x - x0) / 342.0f);
            // The cuts snap to the ends of the axis: the high cut goes to 20 kHz from 19 kHz up
            // and the low cut to 20 Hz from 22 Hz down. Other values are held inside the range of
            // the parameter.
            if (eqDrag.handle == 4 && f >= 19000.0f)
                f = 20000.0f;
            else if (eqDrag.handle == 0 && f <= 22.0f)
                f = 20.0f;
            else if (auto* q = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (pid::micS (shownCab(), m, ids.freq))))
                f = q->getNormalisableRange().getRange().clipValue (f);
            eqSet (m, ids.freq, f);
            if (ids.gain != nullptr)
            {
                // 3 units are 1 dB, as in eqY(), so a drag of 18 up adds 6 dB. Near the middle the
                // gain catches at 0 within 0.25 dB, and Alt switches that off.
                float g = juce::jlimit (-12.0f, 12.0f, eqDrag.startGain - dy / 3.0f);
                if (std::abs (g) < 0.25f && ! e.mods.isAltDown())
                    g = 0.0f;
                eqSet (m, ids.gain, g);
            }
        }
    }
    else
    {
        if (src == eqDrag.pinchSource)
            eqDrag.pinchPoint = p;
        else
            eqDrag.last = p;
        const float spread = juce::jmax (8.0f, eqDrag.last.getDistanceFrom (eqDrag.pinchPoint));
        // Spreading the fingers lowers the Q and so widens the band: from 100 to 200 units apart
        // it halves. Moving the handle is suspended during a pinch.
        eqSet (m, "EqQ", juce::jlimit (0.3f, 6.0f, eqDrag.pinchQ * eqDrag.pinchDist / spread));
    }
    repaintEqStrip (m);
}

void CabPage::eqMouseUp (const EqPointer& e)
{
    const int src = e.source;
    const int m = eqDrag.mic;
    if (eqDrag.pinchSource >= 0 && src == eqDrag.pinchSource)
    {
        // The first finger goes on from where it is, without a jump.
        const auto& ids = eqmic::bandIds (eqDrag.handle);
        // Rebases the drag on the finger that stays. Without this the way it covered during the
        // pinch would be applied in one go at its next move.
        eqDrag.pinchSource = -1;
        eqDrag.start = eqDrag.last;
        eqDrag.startHz = eqmic::handleHz (toneOf (m), eqDrag.handle);
        eqDrag.startGain = ids.gain != nullptr ? getParam (pid::micS (shownCab(), m, ids.gain)) : 0.0f;
        return;
    }
    if (src != eqDrag.source)
        return;
    // The gesture is closed before eqDrag is cleared, because its handle says which parameters
    // were opened. Releasing the first finger ends everything, even with the second one still
    // down.
    eqGesture (m, eqDrag.handle, false);
    eqDrag = {};
    repaintEqStrip (m);
}

void CabPage::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto hit = eqHitTest (p, false);
    // Repaints just when the hovered handle changes, and then both the strip it left and the one
    // it entered, which may belong to different mics.
    if (hit.first != eqHover.mic || hit.second != eqHover.handle)
    {
        const int before = eqHover.mic;
        eqHover = { hit.first, hit.second };
        if (before >= 0)
            repaintEqStrip (before);
        if (hit.first >= 0)
            repaintEqStrip (hit.first);
        setMouseCursor (hit.first >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
    // Runs on each move over the dual stage, since the cursor depends on the place alone. The
    // areas, with 6 units of margin and the caption, are those that mouseDown() accepts.
    if (hit.first < 0 && getParam ("cabBOn") > 0.5f)
    {
        // Over the other cab of the dual stage, a click edits it.
        const int other = 1 - editCab;
        const bool caption = other == 1 ? juce::Rectangle<float> (510.0f, 406.0f, 184.0f, 22.0f).contains (p)
                                        : juce::Rectangle<float> (122.0f, 406.0f, 184.0f, 22.0f).contains (p);
        setMouseCursor (inCabArt (other, p, 6.0f) || caption ? juce::MouseCursor::PointingHandCursor
                                                             : juce::MouseCursor::NormalCursor);
    }
}

void CabPage::mouseExit (const juce::MouseEvent&)
{
    if (eqHover.mic < 0)
        return;
    // The strip is remembered before the hover is cleared, so the handle that was lit can be
    // redrawn as a plain one.
    const int before = eqHover.mic;
    eqHover = {};
    repaintEqStrip (before);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CabPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto [m, b] = eqHitTest (e.position, e.source.isTouch());
    if (m < 0)
        return;
    eqGesture (m, b, true);
    const auto& ids = eqmic::bandIds (b);
    // Puts back each parameter the band has, so a cut returns to its frequency and a bell also to
    // its gain and Q. The gesture around it lets the host record the reset as one edit.
    for (const char* field : { ids.freq, ids.gain, ids.q })
        if (field != nullptr)
            if (auto* q = processor.apvts.getParameter (pid::micS (shownCab(), m, field)))
                q->setValueNotifyingHost (q->getDefaultValue());
    eqGesture (m, b, false);
    repaintEqStrip (m);
}

void CabPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    // Undoes the system's reversed scrolling, so that a positive v means the same turn of the
    // wheel on either setting.
    const float v = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const int cab = shownCab();

    // 1. The MID band's Q, over its handle or while it is dragged.
    int m = -1;
    if (eqDrag.mic < 0)
    {
        const auto hit = eqHitTest (p, false);
        if (hit.second == 2)
            m = hit.first;
    }
    else if (eqDrag.handle == 2)
        m = eqDrag.mic;
    // The wheel changes the Q by a factor: a v of 0.5 multiplies it by e to the 0.6, about 1.8.
    if (m >= 0)
    {
        const auto id = pid::micS (cab, m, "EqQ");
        if (processor.apvts.getParameter (id) != nullptr)
        {
            const float q0 = getParam (id);
            // During a drag of the MID handle its gesture is open already and covers the Q, so a
            // second begin is made just for a free wheel turn.
            if (eqDrag.mic < 0)
                beginGesture (id);
            eqSet (m, "EqQ", juce::jlimit (0.3f, 6.0f, q0 * std::exp (1.2f * v)));
            if (eqDrag.mic < 0)
                endGesture (id);
        }
        // Marks the handle as hovered, so its info box shows the new Q even if the mouse has not
        // moved since.
        eqHover = { m, 2 };
        repaintEqStrip (m);
        return;
    }

    // 2. Another band or a microphone being dragged: not the page's.
    if (eqDrag.mic >= 0 || dragMic >= 0)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    // 3. The distance of the microphone under the pointer on the photograph, mic 2 first.
    int hitMic = -1;
    for (int i : { 1, 0 })
    {
        if (cab == 1 && i == 1 && getParam (pid::micS (1, 1, "On")) < 0.5f)
            continue;
        const float k = geoK();
        // The same way from aim point to body as in bodyPoint(), with wider circles of 26 and 16
        // than micHit() uses and without looking at the picture. A change to the curve there has
        // to be repeated here.
        const float u = juce::jlimit (0.0f, 1.0f, shownU (i));
        const float ext = u * (1.35f - 0.35f * u);
        const float g = bassArt() ? 0.85f : 1.0f;
        const auto c = micPoint (i);
        const auto body = c + juce::Point<float> (26.0f, 96.0f) * (k * g * ext);
        if (body.getDistanceFrom (p) < 26.0f * k || c.getDistanceFrom (p) < 16.0f * k)
        {
            hitMic = i;
            break;
        }
    }
    const auto id = hitMic >= 0 ? pid::micS (cab, hitMic, "Dist") : juce::String();
    auto* q = hitMic >= 0 ? processor.apvts.getParameter (id) : nullptr;
    // Away from both mics the wheel goes to the base class, so a surrounding view can still
    // scroll.
    if (q == nullptr)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }
    const float cur = getParam (id);
    const bool towards = v > 0.0f;
    float n;
    // With Alt the mic moves by 0.1 in, rounded to tenths so that small errors do not pile up;
    // without it the wheel jumps between the fixed points. A positive turn brings the mic closer
    // to the grille.
    if (e.mods.isAltDown())
        n = std::round (juce::jlimit (0.0f, 12.0f, cur + (towards ? -0.1f : 0.1f)) * 10.0f) / 10.0f;
    else
        n = wheelStepInches (cur, towards);
    // A wheel step has no press and release, so it opens and closes its own gesture around the one
    // change.
    beginGesture (id);
    q->setValueNotifyingHost (q->convertTo0to1 (n));
    endGesture (id);
    repaint();
}
} // namespace vorn::ui
