// The board's controls, built once: the page's constructor, its control factories and the menus they open.
#include "ui/pages/prefx/PreFxPage.h"

#include "dsp/modulation/Mira.h"
#include "dsp/pitch/Whammy.h"
#include "ui/Colours.h"
#include "ui/KnobSprites.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/prefx/BoardGeometry.h"
#include "ui/pages/prefx/PedalArt.h"
#include "ui/pages/prefx/PedalTips.h"
#include "ui/pages/prefx/PreFxPageGrip.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"
#include "ui/pages/prefx/SingKnob.h"
#include "ui/pages/prefx/SpriteKnobs.h"

#include <cmath>

namespace vorn::ui
{

using namespace prefxpage;

//==============================================================================
juce::Button* PreFxPage::addFootswitch (float footX, float footY, float footR, juce::Rectangle<float> rect,
                                        const juce::String& onId, const juce::String& tooltip)
{
    // Art positions are given in the photograph's own units, 660 by 346 for a face wider than tall
    // and 330 by 471 otherwise. A square rect counts as upright.
    const bool wide = rect.getHeight() < rect.getWidth();
    // Horizontal and vertical scales are kept apart, since a tile need not have the photograph's
    // proportions. For the stock rect of 198 by 282.6 both come to 0.6.
    const float u = rect.getWidth() / (wide ? 660.0f : 330.0f), v = rect.getHeight() / (wide ? 346.0f : 471.0f);
    auto* sw = new StompSwitch (u * footR);
    sw->setTooltip (tooltip);
    // The click box reaches 6 art units past the switch itself. Both sizes use the horizontal
    // scale alone, so the switch stays round on a stretched tile. With footR 31.9 and a scale of
    // 0.6, the switch radius is 19.14 and the box half-width 22.74.
    const float r = (footR + 6.0f) * u;
    const juce::Point<float> c (rect.getX() + footX * u, rect.getY() + footY * v);
    sw->setBounds (ni (c.x - r), ni (c.y - r), ni (2.0f * r), ni (2.0f * r));
    addToggle (onId, sw);
    return sw;
}

// Adds a round lit button to one of the second-row pedals. Unit 0 lands on tile 100, so units 0 to
// 3 are MIRA, SPINAR, STARDUST and ZAZOZUVE.
void PreFxPage::addUnitSwitch (int unit, float artX, float artY, const juce::String& id, const juce::String& tooltip)
{
    const auto c = artPoint (tile (100 + unit), artX, artY);
    // The id is captured by value because both lambdas outlive this call, while the caller's
    // string is often a temporary made from a literal. The 22 pixel box just holds the circle of
    // radius 10.8, which is 21.6 across.
    addPress (rectOf (c.x - 10.8f, c.y - 10.8f, 22.0f, 22.0f), [this, id] { flip (id); }, [this, id] { return lit (id); },
              tooltip, 10.8f, id);
}

//==============================================================================
PreFxPage::PreFxPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    // This is page state rather than an argument, and it is switched between groups of knobs
    // below. A block that is moved takes over whatever value the block before it left, so set it
    // again wherever knobs are added in a new place.
    spriteKnobs = false;

    // Art: each photograph is cut out of its ground and has its baked knobs painted away.
    auto prepare = [] (const char* photo, const Pedal* geom) { return preparedPhoto (photo, geom); };
    // Rows 0 to 4 are the stock pedals and row 5 is the face for capture pedals. Photographs,
    // unlit LED images and kPedal entries share the row number, so a new row has to go into the
    // same place in each table.
    const char* const stockPhotos[] = { "ped_horizon_jpg", "ped_pulsar_jpg", "ped_vodove_jpg", "ped_orbit_jpg", "ped_cepheid_v162_jpg", "ped_capture_jpg" };
    const char* const stockLeds[] = { "ped_horizon_ledoff_png", "ped_pulsar_ledoff_png", "ped_vodove_ledoff_png", "ped_orbit_ledoff_png", "ped_cepheid_ledoff_png", "ped_capture_ledoff_png" };
    for (int row = 0; row < 6; ++row)
    {
        stockFace[(size_t) row] = prepare (stockPhotos[row], &kPedal[(size_t) row]);
        stockLedOff[(size_t) row] = loadImage (stockLeds[row]);
    }
    // The order here is that of tiles 100 to 103, on which the footswitches and knobs of these
    // pedals are placed further down.
    const char* const rowPhotos[] = { "ped_mira_jpg", "ped_spinar_jpg", "ped_stardust_jpg", "ped_zazozuve_jpg" };
    const char* const rowLeds[] = { "ped_mira_ledoff_png", "ped_spinar_ledoff_png", "ped_stardust_ledoff_png", "ped_zazozuve_ledoff_png" };
    for (int i = 0; i < 4; ++i)
    {
        rowFace[(size_t) i] = prepare (rowPhotos[i], nullptr);
        rowLedOff[(size_t) i] = loadImage (rowLeds[i]);
    }
    singLedOn = loadImage ("ped_durevudavev_led_on_png");
    singLedOff = loadImage ("ped_durevudavev_led_off_png");
    // Images are stored by position, and the knob loop for this pedal tags its sliders with their
    // own position as singWhich. Keep this list in the order of kSingKnob.
    const char* const singSprites[] = { "kn_durevudavev_level_png", "kn_durevudavev_fuzz_png", "kn_durevudavev_tone_png", "kn_durevudavev_circuit_png",
                                        "kn_durevudavev_bias_png", "kn_durevudavev_temp_png", "kn_durevudavev_gate_png" };
    for (size_t i = 0; i < 7; ++i)
        singKnobArt[i] = loadImage (singSprites[i]);
    // JUCE does not take ownership of a LookAndFeel given to a component, so the page holds it in
    // a member. It has to exist before the knobs are handed its raw pointer, and must outlive
    // their use of it.
    singLnF = std::make_unique<SingKnobLnF>();
    // Assigned after the loading loop, when the array holds its seven images.
    singLnF->sprites = singKnobArt;

    // Stock pedals HORIZON, PULSAR, VODOVE, ORBIT, CEPHEID: knobs and footswitches.
    static const int unitOf[] = { 0, 2, 3, 5, 6 };
    static const char* const knobIds[5][3] = { { "hzThresh", "hzRelease", "hzSquash" }, { "puDrive", "puTone", "puLevel" },
                                               { "quSub", "quUp", "quDry" }, { "orRate", "orDepth", "orMix" },
                                               { "cpSpeed", "cpIntensity", "cpVolume" } };
    static const char* const footIds[] = { "hzOn", "puOn", "quOn", "orOn", "cpOn" };
    static const char* const horizonTips[] = {
        "THRESH: gate threshold. Raise it until hiss and hum stop between notes",
        "RELEASE: how fast the gate closes. Left = tight chugs, right = natural fades",
        "SUSTAIN: gentle levelling after the gate (fixed fast attack, auto make-up). Evens out notes and adds a little sustain. For real compression with ATTACK and BLEND, use NEUTRON"
    };
    // Places a knob on a top-row pedal from art coordinates: the scale is 0.6 and the face starts
    // 12 pixels down. Art point (168, 79.8) becomes X + 100.8 across and 59.88 down. The caller
    // passes the art position explicitly, so one pedal can carry knobs away from its regular knob
    // row.
    auto boardKnob = [this] (const char* id, float X, const Pedal& geom, int k, float size, float capR, float artX, float artY) {
        // These 0.6 and 12 are the same mapping that the footswitch rect gives, 198 by 282.6 at
        // top 12. Change one and the other has to follow, or knobs and footswitch drift apart on
        // the photograph.
        auto* knob = addKnob (id, { X + 0.6f * artX, 12.0f + 0.6f * artY }, size, "arc", colours::amber, false);
        useVuduri (*knob, artX, 165.0f, 165.0f, capR);
        juce::ignoreUnused (geom, k);
        return knob;
    };
    for (int row = 0; row < 5; ++row)
    {
        const auto& geom = kPedal[(size_t) row];
        // The left edge comes from the unit number, not the row: row 1, PULSAR, is unit 2.
        const float X = artLeft (unitOf[row]);
        spriteKnobs = true;
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = boardKnob (knobIds[row][k], X, geom, k, kKnobSize, kCapR, geom.knobX[k], geom.knobY);
            if (row == 0)
                knob->setTooltip (horizonTips[k]);
        }
        // HORIZON carries its own text. The others look theirs up by unit number, so passing the
        // row here would fetch the text of a different pedal from row 1 on.
        const juce::String tip = row == 0 ? juce::String ("HORIZON (noise gate): cuts hiss and hum between notes, with gentle SUSTAIN levelling to keep notes even. Footswitch: on / bypass")
                                          : fxtips::pedal (unitOf[row]) + " Footswitch: on / bypass";
        addFootswitch (geom.footX, geom.footY, geom.footR, { X, 12.0f, 198.0f, 282.6f }, footIds[row], tip);
        if (row == 0)
        {
            // The box is 24 by 36 at X + 28.8 and 192, and the point passed after it is its
            // centre: 28.8 + 12 = 40.8 and 192 + 18 = 210. Move both together.
            auto* palm = addBatToggle ("ptOn", { ni (X + 28.8f), 192, 24, 36 }, { X + 40.8f, 210.0f }, 0.54f, true, 0.0f,
                                       "PALM TIGHT (up = on, light = on): before the amp, pushes palm-muted notes down faster as they choke, so chugs stay tight. Off on every factory rig; turn it on for extra-tight chugs");
            palm->setIndicatorLed (true, true, 0.0f);
        }
    }

    // NEUTRON: ORBIT's photograph places.
    neutronFace = prepare ("ped_neutron_jpg", &kPedal[3]);
    neutronLedOff = loadImage ("ped_neutron_ledoff_png");
    {
        // Entry 3 is also the one used to prepare this face above, so the knobs and the footswitch
        // land on the same places as the photograph's.
        const auto& geom = kPedal[3];
        // Unit 1 is the first of the two gaps in unitOf.
        const float X = artLeft (1);
        spriteKnobs = true;
        static const char* const ids[] = { "ncSqueeze", "ncAttack", "ncLevel" };
        static const char* const tips[] = {
            "SQUEEZE: how hard it compresses (threshold down + ratio up together). Left = gentle levelling, right = country-chicken-picking squash",
            "ATTACK: left = fast (clamps the pick), right = slow (lets the pick click through, then holds the note)",
            "LEVEL: output volume, -12..+12 dB around unity (make-up is automatic)"
        };
        for (int k = 0; k < 3; ++k)
            boardKnob (ids[k], X, geom, k, kKnobSize, kCapR, geom.knobX[k], geom.knobY)->setTooltip (tips[k]);
        addFootswitch (geom.footX, geom.footY, geom.footR, { X, 12.0f, 198.0f, 282.6f }, "ncOn",
                       "NEUTRON: full dynamics compressor (SQUEEZE, ATTACK, LEVEL, parallel BLEND). Use it for pick attack control, country squash or studio levelling. For gating plus light sustain, HORIZON is enough");
        // The fourth knob is smaller and sits off the knob row: art (68, 334) lands at X + 40.8
        // and 212.4 down, low on the left of the face.
        boardKnob ("ncBlend", X, geom, 0, 12.144f, 0.0f, 68.0f, 334.0f)
            ->setTooltip ("BLEND: parallel compression. Left = dry only, right = fully compressed. Halfway keeps your pick attack with a sustained body");
        spriteKnobs = false;
    }

    // CRESCENT.
    crescentFace = prepare ("ped_eclipse_jpg", &kEcGeom);
    crescentLedOff = loadImage ("ped_eclipse_ledoff_png");
    {
        // Unit 4 is the other gap in unitOf. Its geometry comes from kEcGeom rather than from the
        // kPedal table.
        const float X = artLeft (4);
        spriteKnobs = true;
        boardKnob ("ecSpeed", X, kEcGeom, 0, kKnobSize, kCapR, 168.0f, 79.8f)
            ->setTooltip ("SPEED: sweep rate, 0.1 Hz (slow swoosh) to 10 Hz (fast warble)");
        addFootswitch (kEcGeom.footX, kEcGeom.footY, kEcGeom.footR, { X, 12.0f, 198.0f, 282.6f }, "ecOn",
                       "CRESCENT (phaser): a four-stage phaser, a slow swirl or a fast sweep through your tone. Footswitch: on / bypass");
        // The lever's centre is passed as a float next to its whole-pixel box. The box centre
        // would be 155 + 18 = 173, while the lever is told 172.8, so it keeps the fraction the box
        // cannot hold.
        addBatToggle ("ecBlock", { ni (X + 76.2f), 155, 24, 36 }, { X + 88.2f, 172.8f }, 0.54f, true, 0.0f,
                      "CRESCENT voicing: up = BLOCK (feedback: deeper, sharper sweep), down = SCRIPT (no feedback: warmer, subtler)");
        // Same size and height as BLOCK, 40.2 pixels further right. The two 24 pixel boxes
        // therefore leave about 16 pixels between them and do not compete for clicks.
        addBatToggle ("ecScoop", { ni (X + 116.4f), 155, 24, 36 }, { X + 128.4f, 172.8f }, 0.54f, true, 0.0f,
                      "LOW SCOOP: up = on: the sweep reaches lower, a deeper low throb and a gentle dip in the mids. Down = the standard CRESCENT");
    }

    // PULSAR's TIGHT, CEPHEID's levers, ORBIT's VOICE, CRESCENT's STEREO.
    {
        spriteKnobs = true;
        // Takes the same art point as NEUTRON's BLEND, (68, 334), this time measured from unit 2.
        boardKnob ("puTight", artLeft (2), kPedal[1], 0, 12.672f, 0.0f, 68.0f, 334.0f)
            ->setTooltip ("TIGHT: cuts the lows before the amp (80-250 Hz) for tight palm mutes without losing gain");
        spriteKnobs = false;
        const float cx = artLeft (6);
        // This lever is drawn larger, at 0.96 against 0.54, so its box is 32 by 48. The box starts
        // at 163 and DEEP's at 169, which puts both centres at 187 and both levers at 186.6.
        addBatToggle ("cpChorus", { ni (cx + 82.4f), 163, 32, 48 }, { cx + 98.4f, 186.6f }, 0.96f, true, 0.0f,
                      "CEPHEID mode: up = CHORUS (dry + wet), down = VIBRATO (wet only)");
        addBatToggle ("cpDeep", { ni (cx + 116.4f), 169, 24, 36 }, { cx + 128.4f, 186.6f }, 0.54f, true, 0.0f,
                      "DEEP: up = on: a deeper, slower low throb with a springy pulse, like the original vintage vibe. Down = the standard CEPHEID");
        const float ox = artLeft (5);
        // The toggle needs a reference to the parameter, so without orVoice it is left out
        // altogether and the rest of the page is still built.
        if (auto* parameter = processor.apvts.getParameter ("orVoice"))
        {
            auto* voice = new ThreeWayToggle (*parameter, { ox + 99.0f, 191.4f }, 0.54f);
            // Three positions get a box 40 high instead of 36. Its centre is ox + 99 across and
            // 191 down, against the 191.4 given to the lever.
            voice->setBounds (ni (ox + 87.0f), 171, 24, 40);
            voice->setTooltip ("ORBIT VOICE: up = MODERN (three-voice ensemble), centre = CLASSIC (single bucket-brigade chorus, gentle and warm), down = DIMENSION (two anti-phase delays, wide and almost no pitch wobble; best in stereo / FX LOOP)");
            // The toggle is built directly on the parameter rather than through one of the page's
            // add helpers, so the edit is passed on to the processor here.
            voice->onChange = [this] { processor.linkEdit ("orVoice", 1, false); };
            // addAndMakeVisible makes the toggle a child but takes no ownership, so the pointer is
            // also kept in controls.
            controls.add (voice);
            addAndMakeVisible (voice);
        }
        const float ex = artLeft (4);
        addPress ({ ni (ex + 126.0f), 185, 14, 14 }, [this] { flip ("ecStereo"); }, [this] { return lit ("ecStereo"); },
                  "STEREO: in the FX LOOP the right channel sweeps a quarter-cycle behind the left (wide, still mono-safe). No effect in PRE",
                  7.2f, "ecStereo");
    }

    // Capture pedals: built against each slot's tile now, moved onto their tiles by the row layout.
    static const char* const zoneTips[] = { "PREVIOUS capture in this folder", "NEXT capture in this folder",
                                            "Pick any capture in this folder, or load one from a file",
                                            "FULL: this capture's full-size network (best detail, more CPU)",
                                            "LITE: this capture's lighter network (less CPU, nearly the same sound)" };
    for (int i = 0; i < 4; ++i)
    {
        const auto R = tile (i);
        // Keeps the tile these controls were measured against. Together with captureHomeBounds
        // below it records the starting layout of the slot.
        captureRefRect[(size_t) i] = R;
        // The two scales are separate, so a knob keeps its place on the photograph even if the
        // tile's proportions differ from the art's.
        const float u = artScaleX (R), v = artScaleY (R);
        spriteKnobs = true;
        // Parameter ids are made per slot with pcap, so the four slots share this code but not
        // their values.
        auto* in = addKnob (pid::pcap (i, "In"), { R.getX() + 95.5f * u, R.getY() + 189.0f * v }, kKnobSize, "arc", colours::amber, false);
        useVuduri (*in, 95.5f, 165.0f, 165.0f, kCapR);
        auto* level = addKnob (pid::pcap (i, "Level"), { R.getX() + 231.5f * u, R.getY() + 189.0f * v }, kKnobSize, "arc", colours::amber, false);
        useVuduri (*level, 231.5f, 165.0f, 165.0f, kCapR);
        auto* foot = addFootswitch (164.5f, 354.5f, 31.9f, R, pid::pcap (i, "On"),
                                    "CAPTURE pedal: plays a NAM capture of a real pedal (a drive, fuzz or boost) in front of the amp. Footswitch: on / bypass");
        // The label is code point 0x00d7, the multiplication sign, which serves as a closing
        // cross. The 26 by 22 button starts 30 pixels in from the right edge, so 4 pixels stay
        // free beside it, as they do above it.
        auto* remove = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7),
                                  { ni (R.getX() + R.getWidth() - 30.0f), ni (R.getY() + 4.0f), 26, 22 },
                                  [this, i] { removeCapture (i); });
        remove->setTooltip ("Remove this capture pedal");
        captureRemoveButtons[(size_t) i] = remove;

        const float sx = R.getWidth() / 330.0f, sy = R.getHeight() / 471.0f;
        // Opposite corners of the capture's display window in art units, (47.5, 50) and (285,
        // 139). The click zones are cut out of this window.
        const juce::Point<float> P1 (R.getX() + 47.5f * sx, R.getY() + 50.0f * sy), P2 (R.getX() + 285.0f * sx, R.getY() + 139.0f * sy);
        // The window is inset by 2 pixels on each side, hence the 4 taken off its width and height
        // next. Taking the smaller coordinate makes the order of the corners irrelevant.
        const float ax = juce::jmin (P1.x, P2.x) + 2.0f, ay = juce::jmin (P1.y, P2.y) + 2.0f;
        // Clamped so that a very small tile gives empty zones instead of negative sizes. At a
        // scale of 0.6, W is 237.5 * 0.6 - 4 = 138.5 and H is 89 * 0.6 - 4 = 49.4.
        const float W = juce::jmax (std::abs (P2.x - P1.x) - 4.0f, 0.0f), H = juce::jmax (std::abs (P2.y - P1.y) - 4.0f, 0.0f);
        // Previous and next are strips 18 wide at the two ends, and the name area fills the top 28
        // pixels between them. FULL and LITE are 30 by 15 on either side of the middle with a gap
        // of 2, from 31 to 46 below the top. The order must match zoneTips, and the position is
        // also the number sent to captureZoneAction.
        const juce::Rectangle<float> zones[] = { { ax, ay, 18.0f, H }, { ax + W - 18.0f, ay, 18.0f, H },
                                                 { ax + 18.0f, ay, juce::jmax (W - 36.0f, 0.0f), 28.0f },
                                                 { ax + W / 2.0f - 31.0f, ay + 31.0f, 30.0f, 15.0f },
                                                 { ax + W / 2.0f + 1.0f, ay + 31.0f, 30.0f, 15.0f } };
        // The list starts with four controls and the loop adds the five zones, so a slot ends up
        // with nine. Their order is what ties them to captureHomeBounds.
        captureControls[(size_t) i] = { in, level, foot, remove };
        for (size_t k = 0; k < 5; ++k)
        {
            const auto& z = zones[k];
            // The slot and zone numbers are captured by value, because the loop variables are gone
            // by the time a zone is clicked.
            captureZones[(size_t) i][k] = addInvisible (rectOf (z.getX(), z.getY(), z.getWidth(), z.getHeight()),
                                                        [this, i, k] { captureZoneAction (i, (int) k); }, zoneTips[k]);
            captureControls[(size_t) i].push_back (captureZones[(size_t) i][k]);
        }
    }
    // Home bounds are read back from the finished controls, in the same order as captureControls.
    // Entry 0 of a slot is thus the home of its In knob, and anything added to one list has to be
    // added to the other.
    for (size_t i = 0; i < 4; ++i)
        for (auto* c : captureControls[i])
            captureHomeBounds[i].push_back (c->getBounds());
    // Starts with empty bounds, so it cannot be clicked until it is given a size.
    addCaptureArea = addInvisible ({}, [this] { addToFirstFreeSlot(); }, "Add a NAM pedal capture (.nam)");

    const juce::String loopTip =
        "FX LOOP. PRE: VODOVE, CRESCENT, ORBIT and CEPHEID sit in front of the amp (classic guitar order). In BASS MODE VODOVE always tracks the clean DI before the amp (cleanest octave), in both positions. LOOP: they run after the amp and cab, on the whole signal (in BASS MODE including the clean lows and DI), like an amp's effects loop, in the board's left-to-right order. Saved per rig; bass rigs ship in LOOP. Drives (PULSAR, NEUTRON, HORIZON, capture pedals) always stay in front. Drag the dots above a pedal to change the order";
    {
        const auto F = fxLoopRect;
        // The two halves set fixed values instead of flipping: the left writes 0 for PRE and the
        // right 1 for LOOP. Clicking the half that is already chosen changes nothing.
        fxLoopHalves[0] = addClickArea (rectOf (F.getX(), F.getY(), juce::jmax (F.getWidth() / 2.0f, 0.0f), F.getHeight()),
                                        [this] (juce::Component&) { setParam ("fxLoop", 0.0f); }, loopTip);
        // The right half runs from the middle to the rect's own right edge, so the two areas meet
        // without a gap or an overlap before they are turned into whole pixels.
        const float mid = F.getX() + F.getWidth() / 2.0f;
        fxLoopHalves[1] = addClickArea (rectOf (mid, F.getY(), juce::jmax (F.getRight() - mid, 0.0f), F.getHeight()),
                                        [this] (juce::Component&) { setParam ("fxLoop", 1.0f); }, loopTip);
        // The press helper is given the parameter id as its last argument, but addClickArea has no
        // such argument here, so the property is set by hand. Both halves stand for the same
        // parameter.
        for (auto* half : fxLoopHalves)
            half->getProperties().set ("pid", "fxLoop");
    }

    // MAGNETAR.
    magnetarFace = prepare ("ped_magnetar_jpg", &kPedal[6]);
    magnetarLedOff = loadImage ("ped_magnetar_ledoff_png");
    spriteKnobs = true;
    {
        // Tile -1 is MAGNETAR's, and the kPedal entry that goes with it is 6.
        const auto T = tile (-1);
        static const char* const ids[] = { "mgRate", "mgDepth", "mgManual", "mgRegen", "mgMix", "mgWidth" };
        for (int k = 0; k < 6; ++k)
        {
            // All six knobs share the art height 55.7 and take their horizontal place from the
            // kPedal entry.
            auto* knob = addKnob (ids[k], artPoint (T, kPedal[6].knobX[k], 55.7f), kKnobSize, "arc", juce::Colour (0xff7fa8ff), false);
            useVuduri (*knob, kPedal[6].knobX[k], 330.0f, 330.0f, kCapR);
        }
        // An art x of 412.5 lies beyond the 330 units of an upright face. It relies on this tile
        // being wider than tall, which makes addFootswitch measure in 660 by 346.
        addFootswitch (412.5f, 266.5f, 25.7f, T, "mgOn", fxtips::post (0) + " Footswitch: on / bypass");
        const auto rc = artPoint (T, 75.0f, 258.0f);
        // The box is built around the lever's centre, 12 to each side and 18 up and down, so the
        // two cannot get out of step when the tile moves.
        addBatToggle ("mgRegenNeg", rectOf (rc.x - 12.0f, rc.y - 18.0f, 24.0f, 36.0f), rc, 0.54f, false, 0.0f,
                      "REGEN polarity: up = + (positive feedback, metallic), down = - (negative, hollow)");
        // Builds a three-way lever in the same art row, 258, as the REGEN lever. The tile is
        // captured by value, and the caller supplies just the horizontal place.
        auto addUnitLever = [this, T] (const char* id, float artX, const juce::String& tip) {
            auto* parameter = processor.apvts.getParameter (id);
            // Without the parameter the lever is skipped, as with ORBIT's VOICE.
            if (parameter == nullptr)
                return;
            const auto c = artPoint (T, artX, 258.0f);
            auto* lever = new ThreeWayToggle (*parameter, c, 0.54f);
            lever->setBounds (rectOf (c.x - 12.0f, c.y - 20.0f, 24.0f, 40.0f));
            lever->setTooltip (tip);
            // The callback lives as long as the lever, so it gets a String of its own instead of
            // the bare character pointer passed in.
            const juce::String pidText (id);
            lever->onChange = [this, pidText] { processor.linkEdit (pidText, 1, false); };
            controls.add (lever);
            addAndMakeVisible (lever);
        };
        addUnitLever ("mgMode", 142.0f, "MODE: up = NORMAL, centre = FILTER MATRIX (sweep stopped, MANUAL places the comb), down = THROUGH-ZERO (tape flange)");
        addUnitLever ("mgShape", 290.0f, "LFO SHAPE: up = TRIANGLE, centre = SINE, down = RANDOM (smoothed sample & hold)");
        const auto sc = artPoint (T, 203.0f, 264.0f);
        // The radius is given to the button as it is, while the box is rounded up to 28 pixels to
        // hold the full circle of about 27.77.
        constexpr float half = 13.884972f;
        addPress (rectOf (sc.x - half, sc.y - half, 28.0f, 28.0f), [this] { flip ("mgSync"); }, [this] { return lit ("mgSync"); },
                  "SYNC: lock RATE to the host / tap tempo (RATE then picks 8 bars .. 1/8)", half, "mgSync");
    }

    // Footswitches of MIRA, SPINAR, STARDUST, ZAZOZUVE, then DUREVUDAVEV.
    {
        // Entry 1 is PULSAR's geometry, and its footswitch position serves these four faces as
        // well.
        const auto& foot = kPedal[1];
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (100), "miOn",
                       "MIRA tremolo footswitch: on / bypass. After the cab (stereo). OPTICAL = lamp + photocell throb, BIAS = choppy power-tube wobble, HARMONIC = lows and highs pulse in opposite phase. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (101), "sgOn",
                       "SPINAR rotary speaker footswitch: on / bypass. After the cab (stereo, like a real rotary miked in stereo). Same rotor engine as KEYS mode. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (102), "sdOn",
                       "STARDUST bit crusher footswitch: on / bypass. After the cab. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (103), "wmOn",
                       "ZAZOZUVE expression pitch footswitch: on / bypass. First in the chain (before the drives and amp). TREADLE: heel = normal pitch, toe = the chosen interval (map it to an expression pedal / MIDI CC in your host). Off on every rig");

        const auto T = tile (104);
        const float sx = T.getWidth() / 330.0f;
        const float k = durevudavevScale (T);
        // O is where the corner of this pedal's large photograph falls on the page. It is chosen
        // so that photograph point (864, 1113) lands in the middle of the tile: 165 * sx is half
        // the tile's width. A photograph point p is then drawn at O + k * p.
        const juce::Point<float> O (T.getX() + 165.0f * sx - 864.0f * k, T.getCentreY() - 1113.0f * k);
        const juce::Point<float> F (O.x + k * kSingFoot[0], O.y + k * kSingFoot[1]);
        const float r = k * kSingFoot[2];
        // The switch radius and the click box are separate measures in photograph pixels, both
        // scaled by k: 103.74 for the switch and kSingFoot[2] for the box.
        auto* sw = new StompSwitch (k * 103.74f);
        sw->setTooltip ("DUREVUDAVEV fuzz footswitch: on / bypass. Six circuits (GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED). First in the drive chain so your guitar volume cleans it up. Off on every rig. Old rigs that had PLASMA on still play PLASMA.");
        sw->setBounds (rectOf (F.x - r, F.y - r, 2.0f * r, 2.0f * r));
        addToggle ("syOn", sw);
        // The footswitch shares the array with the knobs and takes slot 7, after their seven. The
        // knob loop below must not reach that slot.
        singKnobs[7] = sw;
        spriteKnobs = true;
    }

    // Knobs of MIRA, SPINAR, STARDUST and ZAZOZUVE.
    {
        // First index is the unit, counted from tile 100, and the second the column from left to
        // right. The tooltips use the same two indexes.
        static const char* const ids[3][3] = { { "miRate", "miDepth", "miShape" }, { "sgDrive", "sgBal", "sgWidth" }, { "sdBits", "sdRate", "sdMix" } };
        static const char* const tips[3][3] = {
            { "RATE: 0.5 .. 12 Hz (with SYNC: the note value, tap the mode name to pick it)",
              "DEPTH: how deep the volume dips (the average loudness stays the same)",
              "SHAPE: smooth sine (left) to hard square chop (right)" },
            { "DRIVE: the rotary amp's tube grit (0 = clean)", "BALANCE: bass drum (left) <-> treble horn (right)",
              "WIDTH: mono (left) to the two mics fully apart (right)" },
            { "BITS: 16 bits (left) down to 2 bits (right), continuous", "RATE: sample rate, 48 kHz (left) down to 1 kHz (right)",
              "MIX: dry (left) to fully crushed (right)" } };
        // Three columns shared by the three pedals, in units of the 330 wide art. ZAZOZUVE below
        // uses the same places but in another order.
        static const float xs[] = { 79.1f, 168.1f, 257.5f };
        for (int unit = 0; unit < 3; ++unit)
        {
            const auto T = tile (100 + unit);
            for (int k = 0; k < 3; ++k)
            {
                auto* knob = addKnob (ids[unit][k], artPoint (T, xs[k], 98.2f), kKnobSize, "arc", colours::amber, false);
                useVuduri (*knob, xs[k], 165.0f, 165.0f, kCapR);
                knob->setTooltip (tips[unit][k]);
            }
        }
        const auto T = tile (103);
        // TREADLE comes first in the list but sits in the middle column, with RISE to its left and
        // FALL to its right. The tooltips follow this list, not the order on the face.
        const std::pair<const char*, float> wm[] = { { "wmTreadle", 168.1f }, { "wmRise", 79.1f }, { "wmFall", 257.5f } };
        static const char* const wmTips[] = {
            "TREADLE: heel (left) = normal pitch, toe (right) = the interval. Glides smoothly; automate it or map an expression pedal. In MOMENTARY / LATCH mode: the depth the pitch glides to",
            "RISE (MOMENTARY / LATCH): how long the pitch takes to glide up to the TREADLE depth, 10 ms .. 3 s",
            "FALL (MOMENTARY / LATCH): how long the pitch takes to glide back to normal, 10 ms .. 3 s" };
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = addKnob (wm[k].first, artPoint (T, wm[k].second, 98.2f), kKnobSize, "arc", colours::amber, false);
            useVuduri (*knob, wm[k].second, 165.0f, 165.0f, kCapR);
            knob->setTooltip (wmTips[k]);
        }
    }

    // DUREVUDAVEV knobs: the photograph's own knobs, turned whole.
    spriteKnobs = false;
    {
        const auto T = tile (104);
        const float sx = T.getWidth() / 330.0f;
        const float k = durevudavevScale (T);
        // The same mapping as for the footswitch above. The two have to stay equal, or the knobs
        // shift against the footswitch.
        const juce::Point<float> O (T.getX() + 165.0f * sx - 864.0f * k, T.getCentreY() - 1113.0f * k);
        for (size_t i = 0; i < kSingKnob.size(); ++i)
        {
            const auto& row = kSingKnob[i];
            // The radius is half the width of the knob's own box in the photograph, scaled by k,
            // so the control is as large as the knob it stands for.
            auto* knob = addKnob (row.id, { O.x + k * row.cx, O.y + k * row.cy }, k * (float) (row.x1 - row.x0) / 2.0f, "arc",
                                  colours::amber, false);
            knob->setLookAndFeel (singLnF.get());
            // The knob comes from the common factory and is drawn by its own LookAndFeel instead,
            // so properties meant for the usual drawing are taken off. Removing one that was not
            // set does no harm.
            knob->getProperties().remove ("sprite");
            knob->getProperties().remove ("knurl");
            knob->getProperties().set ("singWhich", (int) i);
            const float pi = juce::MathConstants<float>::pi;
            if (row.stepped)
            {
                // JUCE measures rotary angles clockwise from twelve o'clock. 1.5 pi to 2.5 pi is
                // the upper half turn, from nine to three o'clock.
                knob->setRotaryParameters (1.5f * pi, 2.5f * pi, true);
                // Whole steps from 0 to 5 give six positions. Spread over the half turn they lie
                // 36 degrees apart.
                knob->setRange (0.0, 5.0, 1.0);
            }
            else
            {
                // Continuous knobs turn through 270 degrees, from half past seven to half past
                // four. As with the stepped one, the middle of the travel points straight up at 2
                // pi.
                knob->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
            }
            knob->setTooltip (row.tooltip);
            singKnobs[i] = knob;
        }
        // Called once the knobs and the footswitch from the earlier block are stored in singKnobs.
        layoutDurevudavev();
    }

    // Lit push buttons.
    addUnitSwitch (0, 76.0f, 330.0f, "miSync", "SYNC: lock the rate to the host tempo (tap the mode name for the note value)");
    // The first number picks the pedal, so this is a second button on MIRA. Art point (252, 300)
    // is used by all four pedals, and SYNC sits apart from it at (76, 330).
    addUnitSwitch (0, 252.0f, 300.0f, "miStereo", "STEREO (HARMONIC mode): lows and highs swap sides between left and right. The mono sum stays steady");
    addUnitSwitch (1, 252.0f, 300.0f, "sgFast", "SLOW / FAST: the rotors speed up and slow down with their real inertia (horn ~1 s, drum ~4 s)");
    addUnitSwitch (2, 252.0f, 300.0f, "sdAA", "AA: anti-alias filter before the sample-rate reducer (smoother vintage-sampler sound instead of digital sparkle)");
    addUnitSwitch (3, 252.0f, 300.0f, "wmHarmony", "HARMONY: your dry note plus the shifted one (off = shifted only, classic whammy)");

    // MIRA mode menu, ZAZOZUVE interval and mode menu, HOLD / TAP pad.
    {
        // Art x 165 is the middle of the 330 wide face. The click area of 92 by 16 is laid evenly
        // around that point, over the mode name.
        const auto mc = artPoint (tile (100), 165.0f, 292.0f);
        miraModeArea = addClickArea (rectOf (mc.x - 46.0f, mc.y - 8.0f, 92.0f, 16.0f), [this] (juce::Component& c) { showMiraMenu (c); },
                                     "MIRA mode: OPTICAL / BIAS / HARMONIC, and the SYNC note value");
        miraModeArea->getProperties().set ("pid", "miMode");
        const auto T = tile (103);
        const auto zc = artPoint (T, 165.0f, 292.0f);
        zazozuveMenuArea = addClickArea (rectOf (zc.x - 46.0f, zc.y - 8.0f, 92.0f, 16.0f), [this] (juce::Component& c) { showZazozuveMenu (c); },
                                         "ZAZOZUVE interval at the toe: +1 OCT, +2 OCT, -1 OCT, DIVE (-2 OCT), +5TH, +4TH, -5TH, DETUNE (5..25 cents). MODE: TREADLE (the knob / an expression pedal), MOMENTARY (hold HOLD: glide up over RISE, release: back over FALL), LATCH (TAP toggles)");
        // One area opens a menu for two parameters, but it carries a single id, that of the
        // interval.
        zazozuveMenuArea->getProperties().set ("pid", "wmInterval");

        // The pad gets functions rather than values, so it can ask for the current state whenever
        // it needs it. Relaxed ordering is enough because the flag is read by itself and no other
        // data is expected to become visible with it.
        auto engagedQuery = [this] { return processor.zazozuveState.load (std::memory_order_relaxed); };
        // Clamped to the three modes 0 to 2, so the pad is not handed a number outside them.
        auto modeQuery = [this] { return juce::jlimit (0, 2, na (getParam ("wmMode"))); };
        holdTapPad = new HoldTapPad (engagedQuery, modeQuery);
        // Two opposite corners of the pad in art units. The bounds take the smaller coordinates
        // and the absolute distances, so the order of the corners does not matter.
        const auto a = artPoint (T, 62.0f, 172.0f), b = artPoint (T, 268.0f, 214.0f);
        holdTapPad->setBounds (rectOf (juce::jmin (a.x, b.x), juce::jmin (a.y, b.y), std::abs (b.x - a.x), std::abs (b.y - a.y)));
        holdTapPad->setTooltip ("HOLD / TAP: MOMENTARY mode = hold it and the pitch glides to the TREADLE depth over RISE, let go and it glides back over FALL. LATCH mode = each tap toggles. (TREADLE mode: not used; pick the mode by tapping the interval name.) Automatable; right-click: MIDI learn (a footswitch CC: 64+ = pressed)");
        holdTapPad->getProperties().set ("pid", "wmTrig");
        controls.add (holdTapPad);
        addAndMakeVisible (holdTapPad);
        // Remembers the last press seen by the callback. It is shared because a std::function may
        // be copied, and the copies must agree on one value.
        auto lastSent = std::make_shared<bool> (false);
        holdTapPad->onStateChange = [this, lastSent] {
            const bool pressed = holdTapPad->getState() == juce::Button::buttonDown;
            // JUCE reports hovering through the same callback, so anything that is not a change
            // between up and down stops here. Moving onto the pad, pressing, releasing and leaving
            // sends exactly two values, 1 and then 0.
            if (pressed == *lastSent)
                return;
            *lastSent = pressed;
            const auto mods = juce::ModifierKeys::getCurrentModifiers();
            if (pressed && (mods.isCtrlDown() || mods.isRightButtonDown()))
            {
                // That click belongs to the MIDI-learn menu, not to the pitch.
                *lastSent = false;
                return;
            }
            setParam ("wmTrig", pressed ? 1.0f : 0.0f);
        };
    }

    // NEUTRON's CLASSIC (OTA) voice button.
    addPress ({ ni (slotX (1) + (float) na (slideOffset[1]) + 16.4f), 178, 32, 14 }, [this] { flip ("ncClassic"); },
              [this] { return lit ("ncClassic"); },
              "OTA: the CLASSIC 70s one-knob OTA compressor voice (fast attack, slow ~1 s bloom, a touch darker). Off = MODERN", 3.0f,
              "ncClassic");

    // VODURU strip.
    {
        // Most of the strip's controls are offsets from this corner. The PRE / POST lever's box
        // and the two toggle buttons use page coordinates instead, so a move of voduruRect has to
        // be carried over to them by hand.
        const auto A = voduruRect.getPosition();
        auto* sw = new StompSwitch (20.0f);
        sw->setTooltip ("VODURU footswitch: on / bypass. A synth that follows the notes you play (melody + chord tones) and joins the guitar after the cab (POST) or before the amp (PRE). Off on every rig");
        // The box reaches 26 pixels from the centre and the switch 20, which leaves a margin of 6
        // pixels that still takes clicks.
        sw->setBounds (rectOf (A.x + 46.0f - 26.0f, A.y + 60.0f - 26.0f, 52.0f, 52.0f));
        addToggle ("auOn", sw);
        // The lit query is constantly false because an arrow has no state of its own to show. Both
        // arrows carry the id of the voice parameter they step through.
        addPress (rectOf (A.x + 178.0f, A.y + 64.0f, 40.0f, 26.0f), [this] { stepVoduruVoice (-1); }, [] { return false; }, "Previous VODURU voice", 4.0f,
                  "auVoice");
        addPress (rectOf (A.x + 262.0f, A.y + 64.0f, 40.0f, 26.0f), [this] { stepVoduruVoice (1); }, [] { return false; }, "Next VODURU voice", 4.0f,
                  "auVoice");
        voduruList = addClickArea (rectOf (A.x + 178.0f, A.y + 16.0f, 124.0f, 42.0f), [this] (juce::Component& c) { showVoduruMenu (c); },
                                   "VODURU voice: tap for the list, or step with the arrows");
        voduruList->getProperties().set ("pid", "auVoice");
        spriteKnobs = true;
        const std::pair<const char*, float> knobs[] = { { "auLevel", 357.0f }, { "auChorus", 400.0f }, { "auSustain", 443.0f } };
        // Kept by position, since the tooltips further down are given out by index: 0 is BLEND, 1
        // CHORUS and 2 SUSTAIN.
        std::array<juce::Slider*, 3> made {};
        for (size_t i = 0; i < 3; ++i)
        {
            made[i] = addKnob (knobs[i].first, { A.x + knobs[i].second, A.y + 44.0f }, 15.8f, "arc", colours::amber, false);
            useVuduri (*made[i], knobs[i].second, 400.0f, 86.0f, 0.0f);
        }
        for (auto* knob : made)
        {
            // The ring and glow settings are made after the knob has been built and sized, so its
            // bounds are worked out anew below to make room for them.
            auto& props = knob->getProperties();
            props.set ("ringPad", 2.75);
            props.set ("ringTh", 1.3);
            props.set ("glowScale", 0.12);
            props.set ("knobPov", 0);
            props.set ("voduruMount", true);
            // An opaque component must paint its whole area. The enlarged bounds take in strip
            // artwork around the knob, which has to show through.
            knob->setOpaque (false);
            // The knob's real centre on the page, from its position plus the stored offset. It is
            // read before the bounds change, and everything after is arranged to keep it in place.
            const juce::Point<float> c ((float) knob->getX() + (float) (double) props.getWithDefault ("cOffX", 0.0),
                                        (float) knob->getY() + (float) (double) props.getWithDefault ("cOffY", 0.0));
            const float skirt = (float) (double) props.getWithDefault ("skirt", 0.0);
            // Reach of the drawing from the centre: the skirt, the ring's padding, 2 spare pixels
            // and half the ring's thickness widened by the glow. Without the skirt this is 2.75 +
            // 2 + 0.7592 = 5.5092. The 2.75, 1.3 and 0.12 repeat the properties set above and must
            // change with them.
            const float E = skirt + 2.75f + 2.0f + 1.3f * (1.0f + 1.4f * 0.12f) / 2.0f;
            // Rounded outwards on both sides so that no edge is cut. With a centre at 100.3 and a
            // reach of 21.31, the box runs from 78 to 122 and is 44 wide.
            const int l = (int) std::floor (c.x - E), t = (int) std::floor (c.y - E);
            juce::Rectangle<int> b (l, t, juce::jmax (1, (int) std::ceil (c.x + E) - l), juce::jmax (1, (int) std::ceil (c.y + E) - t));
            // The new box is joined with the old one, so the knob never loses area it already had.
            if (! knob->getBounds().isEmpty())
                b = b.getUnion (knob->getBounds());
            knob->setBounds (b);
            // The corner has moved, so the offset to the centre is stored again. In the example
            // above it becomes 100.3 - 78 = 22.3, and the knob does not jump.
            props.set ("cOffX", (double) (c.x - (float) b.getX()));
            props.set ("cOffY", (double) (c.y - (float) b.getY()));
        }
        made[0]->setTooltip ("BLEND: guitar and synth, at an even loudness (0 % = guitar only, 100 % = synth only)");
        made[1]->setTooltip ("CHORUS: stereo chorus on the synth only");
        made[2]->setTooltip ("SUSTAIN: 0 = the synth fades with the string. Higher = it holds the note's attack level longer; full = it holds while the note rings. Pick again (same note or a new one) and the held note stops at once; mute or stop to release");
        spriteKnobs = false;
        auto* lever = addBatToggle ("auPre", { 1090, 613, 26, 40 }, { A.x + 317.0f, A.y + 35.0f }, 0.6f, true, 0.0f,
                                    "PRE / POST (up = PRE, down = POST; the lit label shows where VODURU joins). PRE: the synth goes in before the amp, so the drive and modulation pedals, the amp and the cab shape it with the guitar. POST: it joins after the cab, so the FX LOOP, MAGNETAR, EQ and TIME LAB / DUZOZ UDU process it");
        lever->setIndicatorLed (true, true, 16.0f);
        // Set as a plain member, which does not trigger any drawing by itself, hence the explicit
        // repaint.
        lever->ledAlwaysLit = true;
        lever->repaint();
        auto* glide = new juce::ToggleButton ("GLIDE");
        glide->setBounds (872, 662, 90, 17);
        glide->setTooltip ("GLIDE on: slides, bends, whammy dives and vibrato bend the synth smoothly, like a pitch wheel (no note-by-note steps). A new pick attack still lands cleanly on the new note. Off: the synth jumps note to note");
        addToggle ("auGlide", glide);
        glide->getProperties().set ("amberRing", true);
        auto* tune = new juce::ToggleButton ("GTR TUNE");
        tune->setBounds (872, 680, 92, 17);
        tune->setTooltip ("GTR TUNE. Lit = FOLLOW GUITAR: the synth tunes itself to your guitar. If the guitar sits a little flat or sharp of A440, VODURU learns that from your steady, held notes over a few seconds and slides onto it smoothly (bends and vibrato are ignored, up to 50 cents either way). Off = A440: the synth stays at standard pitch");
        addToggle ("auTune", tune);
        tune->getProperties().set ("amberRing", true);
    }

    // The controls that travel with each stock pedal, taken from the factory layout.
    for (auto* child : getChildren())
    {
        // This pass sorts the children by where they stand, so it has to run after the pedals'
        // controls are in place and before the grips are added, or the grips could be picked up as
        // controls too.
        const auto b = child->getBounds();
        const float cx = (float) b.getX() + (float) b.getWidth() / 2.0f, cy = (float) b.getY() + (float) b.getHeight() / 2.0f;
        // The top row spans 12 to 12 + 282.6 = 294.6. A control whose centre lies outside it
        // belongs to another row and is skipped. PALM TIGHT, centred at 210, passes.
        if (cy < 12.0f || cy >= 294.6f)
            continue;
        for (int u = 0; u < 7; ++u)
        {
            const float left = drawnLeft (u);
            // The left edge counts as inside and the right edge does not, so a control on a shared
            // border goes to one pedal. The break also keeps it from being listed twice if two
            // bodies overlap.
            if (cx >= left && cx < left + bodyWidth (u))
            {
                // Stores the bounds as they are now, as the home position of the control together
                // with its unit number. The child pointer is a plain reference to a component held
                // elsewhere.
                movers.push_back ({ child, u, b, 0 });
                break;
            }
        }
    }
    for (int i = 0; i < 7; ++i)
    {
        // One grip for each of the seven units, appended in unit order so that the position in
        // grips is the unit number.
        auto* grip = new Grip (*this, i);
        controls.add (grip);
        addAndMakeVisible (grip);
        grips.push_back (grip);
    }
    // These two calls come last because the board's controls and grips have all been created by
    // then.
    collectPostMovers();
    refresh();
}

//==============================================================================
void PreFxPage::stepVoduruVoice (int step)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice"));
    // An empty list has to be caught here, because its size is the divisor in the wrap below.
    if (choice == nullptr || choice->choices.isEmpty())
        return;
    const int n = choice->choices.size();
    const int cur = na (getParam ("auVoice"));
    // Wraps at both ends. In C++ the remainder of a negative number is negative, so n is added
    // before the second remainder. With 12 voices, stepping back from 0 gives -1, then 11, and
    // stepping on from 11 gives 0.
    setParam ("auVoice", (float) (((cur + step) % n + n) % n));
}

// Item numbers carry the meaning of a choice: modes start at 1 and note values at 101. Zero stays
// free because JUCE reports it when a menu is dismissed. The scheme holds for up to 100 modes, and
// miraMenuResult has to be changed along with it.
juce::PopupMenu PreFxPage::miraMenu() const
{
    juce::PopupMenu menu;
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miMode"));
    if (mode == nullptr)
        return menu;
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem (i + 1, mode->choices[i], true, i == mode->getIndex());
    // The note values are optional: without miDiv the menu still offers the modes.
    if (auto* div = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miDiv")))
    {
        juce::PopupMenu notes;
        for (int i = 0; i < div->choices.size(); ++i)
            notes.addItem (101 + i, div->choices[i], true, i == div->getIndex());
        menu.addSeparator();
        menu.addSubMenu ("SYNC NOTE", notes);
    }
    return menu;
}

// Undoes the numbering of miraMenu. The higher range is tested first, since a note value would
// also pass the test for a mode. A result of 0 changes nothing.
void PreFxPage::miraMenuResult (int r)
{
    if (r >= 101)
    {
        // Result 103 is the third note value, index 2. Picking a note value also switches SYNC on,
        // so the choice takes effect at once.
        setParam ("miDiv", (float) (r - 101));
        setParam ("miSync", 1.0f);
    }
    else if (r >= 1)
    {
        setParam ("miMode", (float) (r - 1));
    }
}

// Two choices in one list: intervals are numbered from 1 and modes from 201, with the current
// entry of each ticked. If either parameter is absent the menu comes back empty, which
// showZazozuveMenu takes as the sign not to open it.
juce::PopupMenu PreFxPage::zazozuveMenu() const
{
    juce::PopupMenu menu;
    auto* interval = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("wmInterval"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("wmMode"));
    if (interval == nullptr || mode == nullptr)
        return menu;
    for (int i = 0; i < interval->choices.size(); ++i)
        menu.addItem (i + 1, interval->choices[i], true, i == interval->getIndex());
    menu.addSeparator();
    menu.addSectionHeader ("MODE");
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem (201 + i, mode->choices[i], true, i == mode->getIndex());
    return menu;
}

// The inverse of zazozuveMenu, again with the upper range first. Result 202 sets mode 1, result 3
// sets interval 2, and 0 leaves both alone.
void PreFxPage::zazozuveMenuResult (int r)
{
    if (r >= 201)
        setParam ("wmMode", (float) (r - 201));
    else if (r >= 1)
        setParam ("wmInterval", (float) (r - 1));
}

// Voices are numbered from 1, leaving 0 for a dismissed menu. Without the parameter the menu is
// empty.
juce::PopupMenu PreFxPage::voduruMenu() const
{
    juce::PopupMenu menu;
    if (auto* voice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")))
        for (int i = 0; i < voice->choices.size(); ++i)
            menu.addItem (i + 1, voice->choices[i], true, i == voice->getIndex());
    return menu;
}

// Takes the 1 off again, so result 1 selects voice 0.
void PreFxPage::voduruMenuResult (int r)
{
    if (r > 0)
        setParam ("auVoice", (float) (r - 1));
}

// Shows a menu without blocking and later passes the chosen number to the given member function.
// The three show methods share it, each with its own answer method.
void PreFxPage::openMenu (const juce::PopupMenu& menu, juce::Component& target, void (PreFxPage::*answer) (int))
{
    // The answer may arrive after the page has been closed and deleted. SafePointer turns null in
    // that case, and the result is dropped.
    juce::Component::SafePointer<PreFxPage> self (this);
    auto onResult = [self, answer] (int r) {
        if (self != nullptr)
            (self.getComponent()->*answer) (r);
    };
    // When presentMenu is set it takes over the display and receives the same callback, so answers
    // take one path either way. The fallback shows a temporary copy, because the menu arrives as
    // const and showMenuAsync is not a const method.
    if (presentMenu != nullptr)
        presentMenu (menu, target, onResult);
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), onResult);
}

// Opens the menu just when the mode parameter exists, the same condition under which miraMenu
// returns a filled one.
void PreFxPage::showMiraMenu (juce::Component& target)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miMode")) != nullptr)
        openMenu (miraMenu(), target, &PreFxPage::miraMenuResult);
}

void PreFxPage::showZazozuveMenu (juce::Component& target)
{
    // Built first and then checked for entries, which covers both parameters the menu depends on
    // in one test.
    auto menu = zazozuveMenu();
    if (menu.getNumItems() > 0)
        openMenu (menu, target, &PreFxPage::zazozuveMenuResult);
}

// Checks for the voice parameter first, so a tap does nothing when there is no list to show.
void PreFxPage::showVoduruMenu (juce::Component& target)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")) != nullptr)
        openMenu (voduruMenu(), target, &PreFxPage::voduruMenuResult);
}

} // namespace vorn::ui
