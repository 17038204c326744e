// The cabinet page's spine: its controls, their places and bindings, and which of them show.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/cab/ComboTexts.h"
#include "ui/pages/cab/MenuTextCombo.h"
#include "ui/pages/cab/PhaseBtn.h"
#include "ui/pages/cab/SnapDistSlider.h"
#include "VornArt.h"

#include <cmath>

namespace vorn::ui
{
using namespace cabpage;

namespace
{
// Padded to eight digits, so a colour with a small alpha keeps its alpha digits: 0x0a336699 gives
// "0a336699", not "a336699".
juce::String hexOf (juce::uint32 argb) { return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8); }

// Touches a component only when its state really changes, so updateVis can walk over all its
// controls each time without needless visibility callbacks and repaints. A null pointer is passed
// over.
void setVisibleIfChanged (juce::Component* c, bool visible)
{
    if (c != nullptr && c->isVisible() != visible)
        c->setVisible (visible);
}

// Missing or empty data gives a null image instead of reaching the decoder. The cache shares the
// decoded picture between callers that pass the same data.
juce::Image loadArt (const char* data, int size)
{
    return data != nullptr && size > 0 ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace

// Builds both cabs' controls on top of each other, in the same places, and sorts them into
// cabControls and dualControls. updateVis then decides by those lists and by pointer comparison
// which ones show, so it is called only after the last control exists.
CabPage::CabPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices), distParams (distParamsOf (processorToEdit))
{
    // 1. The photographs.
    art[0] = loadArt (VornArt::cab_4x12_jpg, VornArt::cab_4x12_jpgSize);
    art[1] = loadArt (VornArt::cab_2x12_jpg, VornArt::cab_2x12_jpgSize);
    art[2] = loadArt (VornArt::cab_1x12_jpg, VornArt::cab_1x12_jpgSize);
    art[3] = loadArt (VornArt::cab_vodove810_jpg, VornArt::cab_vodove810_jpgSize);
    art[4] = loadArt (VornArt::cab_b410_jpg, VornArt::cab_b410_jpgSize);
    // Only the two bass pictures have a double-size version; the other entries of art2x are not
    // filled here.
    art2x[3] = loadArt (VornArt::cab_vodove810_2x_jpg, VornArt::cab_vodove810_2x_jpgSize);
    art2x[4] = loadArt (VornArt::cab_b410_2x_jpg, VornArt::cab_b410_2x_jpgSize);

    const juce::StringArray ohmsMenu { "4 ohms", "8 ohms", "16 ohms" };
    const juce::String ohmsNote =
        "Match AMP and CAB ohms for the normal sound. CAB above the AMP tap (8 on 4, 16 on 8): the power stage breaks "
        "up a little sooner and the speaker's bass bump and top end flatten (tighter, a touch darker). CAB below the "
        "tap: more sag and more bass bump and top end (looser, brighter). Strongest on amps with little negative "
        "feedback; bass rigs ignore it";

    const auto toggle = [this] (const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds) {
        auto* b = addToggle (id, new juce::ToggleButton (text));
        b->setBounds (bounds);
        return b;
    };
    // A null s asks for a plain horizontal slider; a caller with its own slider type passes it in.
    // The slider starts as bipolar, and a caller that needs a one-sided one removes the property
    // afterwards.
    const auto slider = [this] (const juce::String& id, juce::Rectangle<int> bounds, double reset, juce::Slider* s) {
        if (s == nullptr)
            s = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s->setBounds (bounds);
        controls.add (s);
        addAndMakeVisible (s);
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.apvts, id, *s));
        s->getProperties().set ("bipolar", true);
        // Set after the attachment, which installs the parameter's default as the double-click
        // value and would otherwise replace this one.
        s->setDoubleClickReturnValue (true, reset, juce::ModifierKeys::altModifier);
        return s;
    };
    const auto resetTo = [] (juce::Slider* s, double value) {
        // The value is in the parameter's plain units, not 0 to 1. The modifier makes a single
        // click with Alt reset the knob as well.
        s->setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
    };

    // 2. The cab header row and the two mic panels, for cab A then cab B.
    for (int c = 0; c < 2; ++c)
    {
        // Controls put in this list show only while their cab is the shown one. One left out would
        // stay in view for both cabs.
        auto& list = cabControls[(size_t) c];
        const auto id = [c] (int m, const char* field) { return pid::micS (c, m, field); };

        for (int i = 0; i < 3; ++i)
        {
            // Three buttons 52 wide in steps of 56 start at 830, 886 and 942, which puts the 8x10
            // button at 998. The handler copies c and i, because it runs long after the loop has
            // ended.
            auto* b = addButton (cabTypes()[i], { 830 + 56 * i, 49, 52, 28 }, [this, c, i] {
                if (c == 0)
                    cabATypeAction (i);
                else
                    setParam ("cabBType", (float) i);
            });
            cabTypeBtn[c][i] = b;
            list.push_back (b);
        }
        if (c == 0)
        {
            auto* b = addButton ("8x10", { 998, 49, 52, 28 }, [this] { vodove810(); });
            b->setTooltip ("VODOVE 810: VORN's own 8x10 bass cab (dynamic + ribbon mic IRs)");
            // Only cab A has this fourth button. updateVis falls back to it when cab B has none of
            // its own.
            cabTypeBtn[0][3] = b;
            list.push_back (b);
            // Kept out of the list on purpose of the layout: CAB ON stays in view whichever cab is
            // shown, as do SMART BYPASS and STEREO.
            toggle ("cabOn", "CAB ON", { 1054, 49, 90, 28 });
        }

        auto* spk = new MenuTextCombo();
        spk->menuTexts = speakerNames();
        // The two cabs' parameter ids follow no common pattern here, so each pair is spelled out.
        addCombo (c == 0 ? "cabSpk2" : "cabBSpeaker", { 1136, 23, 114, 22 }, spk);
        speakerCombo[c] = spk;
        list.push_back (spk);

        auto* ohms = new MenuTextCombo();
        ohms->menuTexts = ohmsMenu;
        addCombo (c == 0 ? "cabOhms" : "cabBOhms", { 986, 23, 96, 22 }, ohms);
        ohmsCombo[c] = ohms;
        list.push_back (ohms);

        if (c == 0)
        {
            // There is one output tap for both cabs, so this box is made once and stays out of the
            // cab lists; updateVis has a separate rule for it.
            ampTapCombo = new MenuTextCombo();
            ampTapCombo->menuTexts = ohmsMenu;
            addCombo ("ampTap", { 888, 23, 88, 22 }, ampTapCombo);
            ampTapCombo->setTooltip ("AMP: the amp's output tap (ohms). " + ohmsNote);
            // The closed box shows these short texts while the open menu uses ohmsMenu, so the two
            // lists must keep the same order: 4, 8, 16.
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
            // Mic 2's panel repeats mic 1's layout 245 pixels lower: ON sits at y 132 for mic 1
            // and 377 for mic 2.
            const int dy = 245 * m;
            const auto accent = hexOf (kMicColour[m]);
            const juce::String number (m + 1);
            // Registers a control with the current cab and hands it back, so creation and
            // registration fit in one expression.
            const auto add = [&list] (juce::Component* control) {
                list.push_back (control);
                return control;
            };
            // Captures by reference and is used only within this pass of the loop. The handlers
            // further down outlive the pass and therefore copy what they need.
            const auto knob = [&] (const char* field, juce::Rectangle<int> bounds, bool bipolar) {
                auto* k = addSmallKnob (id (m, field), bounds, bipolar);
                k->getProperties().set ("accent", accent);
                add (k);
                return k;
            };

            add (toggle (id (m, "On"), "ON", { 1188, 132 + dy, 70, 22 }));
            knob ("Level", { 842, 160 + dy, 56, 56 }, false);
            knob ("Pos", { 922, 160 + dy, 56, 56 }, false);

            // Only the mic is handed on; which cab is meant is not fixed when the button is made.
            // The clear button below does fix its cab.
            auto* prev = addButton ({}, { 1008, 164 + dy, 28, 28 }, [this, m] { stepIr (m, -1); });
            // The button has no text; the property gives the direction of its arrow, -1 for
            // previous and 1 for next.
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

            auto* clear = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7), { 1158, 164 + dy, 28, 28 },
                                     [this, c, m] {
                                         if (c == 1)
                                             processor.clearIrB (m);
                                         else
                                             processor.clearIr (m);
                                     });
            // Remembered because updateVis shows this button only while its mic has a loaded IR.
            clearIrBtn[c][m] = clear;
            add (clear);

            add (toggle (id (m, "IrOn"), "USE IR", { 1190, 164 + dy, 72, 28 }));

            auto* pan = knob ("Pan", { 830, 236 + dy, 46, 46 }, true);
            // Cab A's mics reset to hard left and hard right, so its stereo picture comes back
            // with a double-click; cab B resets to the centre for both mics.
            resetTo (pan, c == 1 ? 0.0 : (m == 0 ? -1.0 : 1.0));
            pan->setTooltip (c == 0 ? "PAN: where this mic sits in STEREO (mono sum unchanged). Double-click: Mic 1 left / Mic 2 right"
                                    : "PAN: moves CAB B in the STEREO mix (CAB B stays one cab; mono sum unchanged). Double-click: centre");
            auto* align = knob ("Align", { 886, 236 + dy, 46, 46 }, true);
            resetTo (align, 0.0);
            align->setTooltip ("Fine-tune Mic " + number + " timing by hand, " + juce::String::charToString ((juce::juce_wchar) 0x00b1) + "2 ms");
            auto* angle = knob ("Angle", { 942, 236 + dy, 46, 46 }, false);
            resetTo (angle, 0.0);
            angle->setTooltip (juce::CharPointer_UTF8 (
                "ANGLE: turn the mic off-axis, 0\xc2\xb0 (straight at the cone) to 90\xc2\xb0 (15-30\xc2\xb0 is subtle, as "
                "measured). Rolls off the top / cone fizz like a real angled SM57 (fitted to a real on-axis + angled "
                "capture pair). Double-click: on-axis"));

            auto* inv = toggle (id (m, "Inv"), juce::CharPointer_UTF8 ("\xc3\x98 INVERT"), { 1080, 132 + dy, 104, 22 });
            inv->setTooltip ("Flips Mic " + number + " polarity, try it if the blend sounds thin");
            add (inv);

            auto* eq = toggle (id (m, "EqOn"), "EQ", { 1008, 287 + dy, 50, 20 });
            eq->getProperties().set ("amberRing", true);
            eq->setTooltip ("IR EQ for Mic " + number + ": printed into the IR (no extra CPU, no added latency)");
            add (eq);

            auto* voice = addCombo (id (m, "Voice"), { 892, 110 + dy, 140, 24 });
            voice->getProperties().set ("micThumbs", true);
            voice->setTooltip ("Built-in mic for Mic " + number + " (a loaded IR replaces it)");
            add (voice);

            // Cab A's ids come from a table and cab B's are built by a function, so micS is not
            // used here.
            auto* src = addCombo (c == 0 ? juce::String (pid::cabSpkSrc[m]) : pid::micB (m, "SpkSrc"),
                                  { 1114, 110 + dy, 144, 20 });
            src->setTooltip ("IR speaker: the speaker this IR was recorded with. AUTO reads it from the IR name / pack "
                             "docs. If it is UNKNOWN, SPEAKER swaps are off for this mic until you set it here.");
            add (src);
        }
    }

    // 3. The drawer's view tabs.
    const char* const tabTexts[] { "MIC DISTANCE", "IR EQ", "DUAL CAB" };
    const juce::Rectangle<int> tabRects[] { { 46, 451, 132, 26 }, { 184, 451, 84, 26 }, { 274, 451, 100, 26 } };
    // k is copied into the handler and is the view number that setView stores: 0 distance, 1 IR
    // EQ, 2 dual cab.
    for (int k = 0; k < 3; ++k)
        viewTab[k] = addButton (tabTexts[k], tabRects[k], [this, k] { setView (k); });
    viewTab[2]->setTooltip ("ONE AMP INTO TWO CABS: add CAB B (its own cab, mic, position, angle) in parallel with this cab");

    // 4. The DUAL CAB view.
    const auto dual = [this] (juce::Component* control) {
        // These controls belong to the view and not to a cab: updateVis shows them on view 2
        // whichever cab is being edited.
        dualControls.push_back (control);
        return control;
    };
    const juce::String amberText = "ffe8a33a";
    for (int i = 0; i < 3; ++i)
    {
        // Writes the same cabBType as cab B's header buttons, so the two rows are two ways to one
        // setting.
        dualTypeBtn[i] = addButton (cabTypes()[i], { 96 + 52 * i, 492, 48, 22 }, [this, i] { setParam ("cabBType", (float) i); });
        dualTypeBtn[i]->getProperties().set ("accent", amberText);
        dual (dualTypeBtn[i]);
    }
    // juce::Component has no setTooltip of its own, so the cast looks for the tooltip interface. A
    // control without it is returned unchanged and simply gets no tip.
    const auto tip = [] (juce::Component* c, const juce::String& text) {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
            client->setTooltip (text);
        return c;
    };
    tip (dual (addCombo ("cabBVoice", { 264, 493, 150, 20 })), "CAB B built-in mic (a loaded IR replaces it)");
    // cabBOn also drives the DUAL CAB toggle over the photograph. Each button is bound to the
    // parameter separately, so a change in one shows in the other; cabBBlend and cabBInv are
    // doubled in the same way.
    tip (dual (toggle ("cabBOn", "CAB B ON", { 422, 492, 92, 22 })),
         "DUAL CAB: the amp also feeds CAB B, in parallel (zero added latency)");
    dualLoadIrBtn = addButton ("LOAD IR", { 44, 522, 90, 24 }, [this] { loadIrB(); });
    dualLoadIrBtn->getProperties().set ("tint", amberText);
    dualLoadIrBtn->getProperties().set ("accent", amberText);
    dual (dualLoadIrBtn);
    // Clears mic 0 of cab B, the same slot that updateVis checks before showing this button.
    dualClearIrBtn = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7), { 138, 522, 24, 24 },
                                [this] { processor.clearIrB (0); });
    dual (dualClearIrBtn);
    dual (toggle ("cabBIrOn", "USE IR", { 422, 523, 92, 22 }));

    struct BKnob
    {
        const char* id;
        bool bipolar;
        double reset;
        const char* tip;
    };
    // Each row holds the parameter id, whether the knob is drawn from its centre, the double-click
    // value in plain units and the tip. The order is the order on screen.
    const BKnob bKnobs[] {
        { "cabBPos", false, 0.35, "POSITION: centre of the cone (bright) to the edge (dark)" },
        { "cabBAngle", false, 0.0, "ANGLE: off-axis 0 to 90 degrees (rolls off the top like a real angled mic)" },
        { "cabBDist", false, 1.0, "DISTANCE from the grille, 0-12 in (proximity bass and top; time of flight is aligned)" },
        { "cabBLevel", true, 0.0, "CAB B LEVEL (on top of AUTO LEVEL)" },
        { "cabBPan", true, 0.0, "CAB B PAN in STEREO (mono sum unchanged)" },
        { "cabBAlign", true, 0.0, "ALIGN: fine timing of CAB B against CAB A, +-3 ms (+ = B later), on top of AUTO ALIGN" },
    };
    for (int k = 0; k < 6; ++k)
    {
        // Steps of 80 put the six knobs at x 50 to 450, so the last one ends at 496.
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
    // Edits the same parameter as cab A's ohms box in the header. Unlike that box, it stays
    // available when the bass art hides the header's.
    tip (dual (addCombo ("cabOhms", { 532, 584, 72, 20 })),
         "CAB A impedance (the same control as the CABINET page's CAB OHMS)");
    tip (dual (toggle ("cabBAutoAlign", "AUTO ALIGN", { 612, 512, 160, 22 })),
         "Lines CAB B up with CAB A (cross-correlation of the two IRs as they play). The earlier cab is delayed inside "
         "the cab: zero added latency");
    tip (dual (toggle ("cabBAutoLevel", "AUTO LEVEL", { 612, 536, 160, 22 })), "Matches CAB B to CAB A over 200 Hz-5 kHz");
    tip (dual (toggle ("cabBMatch", "LOUDNESS MATCH", { 612, 560, 160, 22 })),
         "CAB BLEND changes tone, not level (A alone, B alone and every blend at the same loudness)");
    tip (dual (slider ("cabBBlend", { 560, 610, 192, 26 }, 0.5, nullptr)), "CAB BLEND: A to B");

    // 5. TIME ALIGN.
    timeAlignBtn = toggle ("cabTimeAlign", "TIME ALIGN", { 630, 453, 150, 22 });
    // In neither list, so it does not follow the shown cab; updateVis ties it to the distance view
    // alone.
    timeAlignBtn->getProperties().set ("amberRing", true);
    timeAlignBtn->setTooltip ("TIME ALIGN on: moving a mic back changes its tone and level only, both mics stay in phase.\n"
                              "Off: the farther mic also arrives later (real time of flight, sound travels 1 ft per ~0.9 ms). "
                              "No added latency either way.");

    // 6. The drawer's per-mic controls and the bottom of the right column, cab A then cab B.
    const int eqKnobX[2][6] { { 51, 109, 165, 223, 279, 337 }, { 427, 485, 541, 599, 655, 713 } };
    // The order must match the columns of eqKnobX and the index test for bipolar below.
    const char* const eqFields[] { "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc" };
    for (int c = 0; c < 2; ++c)
    {
        // The second pass adds to the lists begun above, so the drawer's controls follow the shown
        // cab too.
        auto& list = cabControls[(size_t) c];
        for (int m = 0; m < 2; ++m)
        {
            const auto accent = hexOf (kMicColour[m]);
            const auto distId = pid::micS (c, m, "Dist");
            auto* dist = new eqmic::SnapDistSlider();
            // Both cabs' sliders share one place; mic 2's row lies 106 pixels below mic 1's.
            slider (distId, { 540, 522 + 106 * m, 228, 22 }, 1.0, dist);
            dist->textFromValueFunction = [] (double v) { return juce::String (v, 1) + " in"; };   // after the attachment's own
            // slider() marked it bipolar, but distance grows from one end, 0 to 12 inches.
            dist->getProperties().remove ("bipolar");
            dist->getProperties().set ("accent", accent);
            dist->getProperties().set ("pid", distId);
            dist->setTooltip ("Mic " + juce::String (m + 1)
                              + " distance from the grille, 0 to 12 in: back = less proximity bass, slightly smoother "
                                "top, lower level. Snaps to 0, 1, 2, 4, 6, 8, 12 in; hold Alt for in-between. Double-click: 1 in (as captured)");
            distSlider[c][m] = dist;
            list.push_back (dist);

            // A second switch for the EqOn parameter that the mic panel already has. This one
            // belongs to the drawer and shows only with the EQ view.
            auto* eq = toggle (pid::micS (c, m, "EqOn"), "EQ", { 338 + 376 * m, 491, 52, 20 });
            eq->getProperties().set ("amberRing", true);
            eqOnBtn[c][m] = eq;
            list.push_back (eq);

            for (int k = 0; k < 6; ++k)
            {
                // Low, mid and high can boost or cut and so are drawn from the centre. The two cut
                // filters and the mid frequency, indices 0, 5 and 3, run from one end.
                const bool bipolar = k == 1 || k == 2 || k == 4;
                auto* knob = addSmallKnob (pid::micS (c, m, eqFields[k]), { eqKnobX[m][k], 613, 42, 42 }, bipolar);
                knob->getProperties().set ("accent", accent);
                eqKnob[c][m][k] = knob;
                list.push_back (knob);
            }
        }
        auto* align = toggle (c == 0 ? "cabAutoAlign" : "cabBMicAutoAlign", "AUTO ALIGN", { 1136, 594, 126, 24 });
        align->setTooltip ("Auto Align: lines up Mic 2 with Mic 1 so the blend sounds full, not thin or phasey.");
        list.push_back (align);
        list.push_back (slider (c == 0 ? "micBlend" : "cabBMicBlend", { 890, 626, 310, 26 }, 0.5, nullptr));
    }

    // 7. STEREO and DEFAULT CAB.
    toggle ("cabStereo", "STEREO  (MIC PAN)", { 842, 670, 260, 26 });
    // Listed under cab A only, so the button goes away while cab B is shown.
    cabControls[0].push_back (addButton ("DEFAULT CAB", { 1118, 670, 134, 26 }, [this] { defaultCab(); }));

    // 8. The DUAL CAB header over the photograph.
    dualBtn = toggle ("cabBOn", "DUAL CAB", { 24, 12, 118, 26 });
    dualBtn->setTooltip ("DUAL CAB: one amp into two cabs. Click a cab to edit it; switch off to go back to one cab");
    blendSlider = slider ("cabBBlend", { 318, 14, 180, 22 }, 0.5, nullptr);
    blendSlider->setTooltip ("CAB BLEND: CAB A to CAB B (loudness matched: tone changes, not level). Double-click: 50 / 50");
    // PhaseBtn is a toggle of its own kind bound to cabBInv, so it and the B PHASE switch in the
    // drawer stay in step.
    phaseBtn = addToggle ("cabBInv", new PhaseBtn());
    phaseBtn->setBounds (700, 12, 104, 26);
    phaseBtn->setTooltip ("PHASE: click to flip CAB B's polarity against CAB A (click-free). Green = in phase, amber = "
                          "out of phase (hollow, thinner blend)");

    // 9. Start on cab A's MIC DISTANCE view.
    editCab = 0;
    view = 0;
    for (int k = 0; k < 3; ++k)
        setToggle (viewTab[k], k == 0);
    // The view and the tabs are set before this, because visibility is worked out from view.
    // refresh comes last, when every control is in place.
    updateVis();
    repaint();
    refresh();
}

CabPage::~CabPage() = default;

// Cab 1 is cab B; any other number gives cab A. The reference is to the processor's own object, so
// nothing is copied.
dsp::CabSim& CabPage::sim (int cab) const
{
    return cab == 1 ? processor.cabB.cab : processor.cabA;
}

// Without dual cab the answer is cab A whatever editCab says. editCab itself is left alone here.
int CabPage::shownCab() const
{
    return getParam ("cabBOn") > 0.5f ? editCab : 0;
}

// A drawCab of 0 or more overrides the shown cab for painting; a negative one means no override.
int CabPage::paintedCab() const
{
    return drawCab >= 0 ? drawCab : shownCab();
}

// Needs the switch on, model 3 and a loaded capture that counts as a full rig. A declared rig is
// enough by itself; a guessed one counts only with answer 1, so guessed with answer 0 gives false.
bool CabPage::smartBypassActive() const
{
    if (getParam ("cabAuto") <= 0.5f || (int) getParam ("ampModel") != 3)
        return false;
    const auto rig = processor.ampCaptureFullRig();
    return rig.hasCapture && (rig.declared || (rig.guessed && rig.answer == 1));
}

// The mic index is clamped to the two slots, so 2 reads slot 1. The flag is atomic and needs no
// lock.
bool CabPage::hasIr (int cab, int mic) const
{
    return sim (cab).hasUserIr[juce::jlimit (0, 1, mic)].load();
}

juce::File CabPage::irFile (int cab, int mic) const
{
    // A copy taken under the cabinet's lock: a load on another path may replace it meanwhile.
    const auto path = sim (cab).copyIrInfo (juce::jlimit (0, 1, mic)).path;
    // An empty or relative path gives an empty File, since juce::File expects an absolute one.
    // Callers get no sign of whether the file still exists.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// An unknown id gives 0, which a caller cannot tell from a parameter at its minimum.
float CabPage::norm (const juce::String& id) const
{
    auto* q = processor.apvts.getParameter (id);
    return q != nullptr ? q->getValue() : 0.0f;
}

// Takes a 0 to 1 value. Differences up to a millionth are dropped, so repeated writes of the same
// value do not reach the host. No gesture is opened here; a drag brackets its writes with
// beginGesture and endGesture.
void CabPage::writeNorm (const juce::String& id, float normalised)
{
    if (auto* q = processor.apvts.getParameter (id))
        if (std::abs (q->getValue() - normalised) > 1.0e-6f)
            q->setValueNotifyingHost (normalised);
}

// Tells the host that a user's change starts. Each call needs an endGesture with the same id, or
// the host takes the control as still held.
void CabPage::beginGesture (const juce::String& id)
{
    if (auto* q = processor.apvts.getParameter (id))
        q->beginChangeGesture();
}

void CabPage::endGesture (const juce::String& id)
{
    if (auto* q = processor.apvts.getParameter (id))
        q->endChangeGesture();
}

// Works out each control's visibility afresh from the shown cab, the view, the loaded IRs and the
// bass art, so it can be called again after any of them changes. It moves nothing and writes no
// parameter.
void CabPage::updateVis()
{
    const int s = shownCab();
    // The current type buttons are swapped only when the shown cab changes. Cab B's empty fourth
    // place takes cab A's button.
    if (s != visCab)
    {
        visCab = s;
        for (int i = 0; i < 4; ++i)
            curCabTypeBtn[i] = cabTypeBtn[s][i] != nullptr ? cabTypeBtn[s][i] : cabTypeBtn[0][i];
    }
    const bool guitar = ! bassArt();

    for (int c = 0; c < 2; ++c)
        for (auto* control : cabControls[(size_t) c])
        {
            // Being in the shown cab's list is the basic rule; the tests below can only hide a
            // control further, never bring one back.
            bool visible = c == s;
            // Cab A's ohms box is hidden with the bass art, while cab B's stays.
            if (visible && control == ohmsCombo[c])
                visible = c == 1 || guitar;
            // The loops stop at the first refusal. For the third EQ knob of mic 2 in the distance
            // view, mic 1 gives no match, then m 1 and k 2 match and the view test hides it.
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

    // The tap box stays for cab B even with the bass art, and for cab A only without it.
    setVisibleIfChanged (ampTapCombo, s == 1 || guitar);
    // The clear button needs an IR in cab B's first slot as well as the view.
    for (auto* control : dualControls)
        setVisibleIfChanged (control, view == 2 && (control != dualClearIrBtn || hasIr (1, 0)));
    setVisibleIfChanged (timeAlignBtn, view == 0);
    // Asked directly rather than through shownCab, which answers 0 both with dual cab off and
    // while cab A is edited with it on.
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    setVisibleIfChanged (dualBtn, dualOn);
    setVisibleIfChanged (blendSlider, dualOn);
    setVisibleIfChanged (phaseBtn, dualOn);
}

// Keeps exactly one tab lit by setting all three. view has to be stored first, because updateVis
// reads it.
void CabPage::setView (int k)
{
    view = k;
    for (int t = 0; t < 3; ++t)
        setToggle (viewTab[t], t == k);
    updateVis();
    repaint();
}

} // namespace vorn::ui
