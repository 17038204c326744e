// The amp page's state stamp and refresh: which controls show, where each face puts them, their tooltips.
#include "AmpPage.h"

#include "AmpUi.h"
#include "RoswellRadioZone.h"
#include "ui/ArtGeometry.h"
#include "ui/UiClock.h"
#include "ui/panels/CaptureBrowser.h"

#include <cmath>

namespace vorn::ui
{

using namespace ampui;

namespace
{
// Indexed by face 0 to 3 only. Face 4 hides the amp knobs, and refresh() must keep its f != 4 test
// before reading this table.
const char* const kGainTips[4] {
    "GAIN: how hard the clean preamp is pushed: low = glassy clean, high = warm edge",
    "GAIN: from edge-of-breakup to full tweed crunch (roll your guitar's volume back to clean up)",
    "GAIN: saturation, from tight crunch to full high-gain lead",
    "GAIN: drive into the loaded capture (5 = the capture as it was recorded)",
};

// BASS .. OUTPUT; GAIN's text depends on the face.
const char* const kKnobTips[6] {
    "BASS: low end around 110 Hz (\xc2\xb1" "12 dB)",
    "MID: midrange around 700 Hz (\xc2\xb1" "10 dB): cut for a scooped sound, boost to cut through a band",
    "TREBLE: highs from 2.5 kHz up (\xc2\xb1" "12 dB)",
    "MASTER: the amp's level (\xc2\xb1" "6 dB around 5)",
    "PRESENCE: top-end air above 5 kHz (\xc2\xb1" "8 dB)",
    "OUTPUT: overall amp volume into the cab (\xc2\xb1" "12 dB around 5)",
};

// Rounds alpha to a whole step of 1/255 before setting it, so 0.35 becomes 89/255. Values outside
// 0 to 1 are clamped.
void setAlphaByte (juce::Component& c, float alpha)
{
    const int byte = juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
    c.setAlpha ((float) byte / 255.0f);
}

// centre is a page position, not an offset inside box. The same box goes to both baseBounds and
// the component, so the two agree after each placement.
void placeLever (BatToggle& lever, juce::Point<float> centre, float scale, juce::Rectangle<int> box, bool frontView)
{
    lever.lever = centre;
    lever.size = scale;
    lever.ortho = frontView;
    lever.baseBounds = box;
    lever.setBounds (box);
    lever.repaint();   // the lever is drawn again for its new place
}
} // namespace

// A non-zero skin turns model 4 into face 2, so a private skin never gets face 4. Otherwise the
// model is truncated and clamped: 3.9 gives 3, and 7 with skin 0 gives 4. The step for skins 1 to
// 3 and the RIZUVIRUR step in refresh() both rely on knob faces 0 to 3 here.
int AmpPage::faceFor (float ampModel, int skin)
{
    if (skin != 0 && ampModel >= 4.0f)
        return 2;
    return juce::jlimit (0, 4, (int) ampModel);
}

int AmpPage::face() const
{
    return faceFor (getParam ("ampModel"), privateSkin());
}

// Full for the first 2.1 seconds after keys mode starts, then a straight fade to nothing at 2.5:
// at 2.3 seconds the level is (2.5 - 2.3) / 0.4 = 0.5. A start time in the future also gives 0.
float AmpPage::keysBannerLevel() const
{
    if (getParam ("keysOn") <= 0.5f)
        return 0.0f;
    const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
    if (t < 0.0 || t >= 2.5)
        return 0.0f;
    return t <= 2.1 ? 1.0f : (float) ((2.5 - t) / 0.4);
}

//==============================================================================
juce::int64 AmpPage::stateStamp()
{
    if (getParam ("keysOn") > 0.5f)
    {
        // Only the change from off to on starts the banner clock. keysWasOn remembers the last
        // call, so this function has a side effect and must keep being called for the banner to
        // appear. It runs before keysBannerLevel() below, which reads the new start time.
        if (! keysWasOn)
            keysBannerStartMs = UiClock::nowMs();
        keysWasOn = true;
    }
    else
        keysWasOn = false;
    const float level = keysBannerLevel();

    // A constant table, so that its parameters are looked up once.
    static const char* const kStamped[] { "ampOn", "ampModel", "ampBright", "qbEqOn", "capQuality", "cabAuto", "cabOn", "bassOn",
                                          "bxXover", "keysOn", "rtOn", "rtFast" };
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* value : rawValuesOf (kStamped, std::size (kStamped)))
    {
        // Values are compared in thousandths, so 0.5 enters as 500 and a smaller change than that
        // can go unnoticed. A parameter that was not found counts as 0. The cast through a signed
        // integer keeps negative values well defined.
        const auto v = (std::uint64_t) (std::int64_t) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0);
        // Multiplying after each xor makes the position count: the same values in another order
        // give another hash. Adding or moving a name in kStamped therefore changes the stamps,
        // which matters only if they are compared across builds.
        h = (h ^ v) * 0x100000001b3ull;
    }

    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const bool loaded = slot.loaded.load();
    // The capture's name is folded in as a base-101 number, so "AB" gives 65 * 101 + 66 = 6631.
    // This lets a change from one loaded capture to another show, although the loaded flag stays
    // the same.
    std::uint64_t n = 0;
    const auto name = slot.getInfo().name;
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        n = n * 101u + (std::uint64_t) *c;

    // Shifts are done on unsigned 64-bit values, so a negative input cannot make the shift
    // undefined and high bits are simply dropped.
    const auto u = [] (std::int64_t v) { return (std::uint64_t) v; };
    std::uint64_t stamp = h ^ n;
    stamp ^= u (processor.fullRigAnswer.load() + 2) << 44;
    // The added 1 maps an index of -1 to 0, so it contributes no bits.
    stamp ^= u (processor.captureFolderIndex + 1) << 22;
    stamp ^= u (processor.captureFolderFiles.size()) << 48;
    stamp ^= u (getParam ("anOn") > 0.5f ? 1 : 0) << 49;
    stamp ^= u ((int) getParam ("anChannel")) << 46;
    stamp ^= u ((int) getParam ("anVoicing")) << 45;
    stamp ^= u (processor.rizuvirur.loadedCount.load() > 0 ? 1 : 0) << 44;
    stamp ^= u (loaded ? 1 : 0) << 40;
    // During the fade the level is cut into steps, so the stamp keeps changing and the picture can
    // follow: 1.0 gives 41, 0.5 gives 21. While the banner is at full strength the value stays 41
    // and asks for nothing new. The added 1 keeps the last faint steps distinct from no banner at
    // all.
    stamp ^= level > 0.0f ? u ((int) (level * 40.0f) + 1) << 56 : 0;
    const auto now = (juce::uint32) UiClock::nowMs();
    // This bit drops when the note's time runs out, so the stamp changes then even though no
    // parameter moved.
    stamp ^= u (rizuvirurNoteUntilMs > now ? 1 : 0) << 43;
    return (juce::int64) stamp;
}

// Rebuilds all visible state from the parameters and the processor on each call. The numbered
// steps depend on their order: later ones override the bounds, visibility and knob properties set
// by earlier ones, and the nameplate step measures the controls where they finally ended up.
// Moving a step up or down can therefore change the page even if its own code is untouched.
void AmpPage::refresh()
{
    const int skin = privateSkin();
    const int f = face();
    const bool bass = getParam ("bassOn") > 0.5f;
    const bool keys = getParam ("keysOn") > 0.5f;
    // Keys mode wins when both switches are on, so the bass controls stay hidden while keys plays.
    const int mode = keys ? 2 : bass ? 1 : 0;
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const bool loaded = slot.loaded.load();
    const bool chainB = processor.isChainB;
    // Both chains show the capture buttons on the CAPTURE face only: the same amp looks the same
    // in A and in B.
    const bool captureShown = f == 3 && skin != 4;

    // 1. Radio zone: with the third private skin only.
    if (radioZone != nullptr)
    {
        radioZone->setVisible (skin == 3);
        // The false argument raises the component without giving it keyboard focus. It is used the
        // same way throughout this function, so a refresh does not pull the focus out of a control
        // in use.
        radioZone->toFront (false);
    }

    // 2.-3. Amp knobs: accent, visibility and the face's tooltips.
    for (int i = 0; i < 7; ++i)
    {
        auto* knob = ampKnobs[(size_t) i];
        knob->getProperties().set ("accent", accentText (ampAccent[(size_t) f].getARGB()));
        knob->setVisible (f != 4);
        if (f != 4)
        {
            // Knob 0 is GAIN and takes its text from the face. The other six share one table that
            // starts at BASS, hence i - 1.
            const juce::String tip = i == 0 ? kGainTips[f] : u8 (kKnobTips[i - 1]);
            knob->setTooltip (tip);
            // Only knobs that already carry a "tip0" property get it updated. It must follow the
            // face's tip, or the knob would hold the text of the face shown before.
            if (knob->getProperties().contains ("tip0"))
                knob->getProperties().set ("tip0", tip);
        }
    }

    // 4. Amp face area and the capture folder's step arrows.
    ampFaceArea->setVisible (f != 3);
    ampFaceArea->setBounds (f == 4 ? juce::Rectangle<int> (100, 78, 990, 183) : juce::Rectangle<int> (60, 70, 1160, 250));
    // The RIZUVIRUR skin sits on top of another amp's face, so the face number would give that
    // amp's text. It takes its own entry instead.
    ampFaceArea->setTooltip (skin == 4 ? u8 (kCustomAmps[3].tooltip) : u8 (kSelectorTips[f]));
    const bool folderHasFiles = processor.captureFolderFiles.size() > 0;
    prevArrow->setVisible (f == 3 && folderHasFiles);
    nextArrow->setVisible (f == 3 && folderHasFiles);

    // 5. DIVEZI DO controls.
    const bool eqOut = getParam ("qbEqOn") < 0.5f;
    for (auto* c : qbKnobs)
        c->setVisible (f == 4);
    for (auto* c : qbLevers)
        c->setVisible (f == 4);
    for (auto* c : qbFaders)
    {
        c->setVisible (f == 4);
        // A fader without the property falls back to the opposite of the wanted value, which
        // forces the first write. After that, only a real change of the EQ switch costs a repaint.
        if ((bool) c->getProperties().getWithDefault ("unlit", ! eqOut) != eqOut)
        {
            c->getProperties().set ("unlit", eqOut);
            c->repaint();
        }
    }

    // 6. BRIGHT and power levers.
    brightLever->setVisible (f != 4);
    // A first answer only. The skin steps below show the power lever again for private skins,
    // whose underlying face may be 2 or 3.
    powerLever->setVisible (f < 2);

    // 7. Selector lights; a skin without a button lights the amp buttons as skin 0 does.
    int litSkin = skin;
    // Without this, a skin whose button does not exist would leave the whole selector dark. With
    // litSkin 0 the button of the underlying face lights instead.
    if (skin >= 1 && skin <= 4 && customAmpButtons[(size_t) skin - 1] == nullptr)
        litSkin = 0;
    // The lights only mirror the state, so they are set without notification. Otherwise a refresh
    // could fire the buttons' handlers and change the very parameters it is reading.
    for (int i = 0; i < 5; ++i)
        selectorButtons[(size_t) i]->setToggleState (litSkin == 0 && f == i, juce::dontSendNotification);
    for (int k = 0; k < 4; ++k)
        if (auto* b = customAmpButtons[(size_t) k])
            b->setToggleState (litSkin != 0 && kCustomAmps[(size_t) k].skin == litSkin, juce::dontSendNotification);

    // 8. Instrument modes.
    modeButtons[0]->setToggleState (mode == 0, juce::dontSendNotification);
    modeButtons[1]->setToggleState (mode == 1, juce::dontSendNotification);
    modeButtons[2]->setToggleState (keys, juce::dontSendNotification);
    for (auto* k : bassKnobs)
        k->setVisible (mode == 1);
    bassCabButton->setVisible (mode == 1);
    for (auto* k : rotaryKnobs)
        k->setVisible (keys);
    spinarButton->setVisible (keys);
    slowFastButton->setVisible (keys);
    spinarButton->setToggleState (getParam ("rtOn") > 0.5f, juce::dontSendNotification);
    const bool fast = getParam ("rtFast") > 0.5f;
    slowFastButton->setToggleState (fast, juce::dontSendNotification);
    if (slowFastButton->getButtonText() != (fast ? "FAST" : "SLOW"))
    {
        slowFastButton->setButtonText (fast ? "FAST" : "SLOW");
        slowFastButton->repaint();
    }

    // 9. Keys mode dims the amp's controls: the amp is out of the path.
    const float keysAlpha = keys ? 0.35f : 1.0f;
    juce::Array<juce::Component*> dimmed;
    for (auto* c : ampKnobs)
        dimmed.add (c);
    for (auto* c : qbKnobs)
        dimmed.add (c);
    for (auto* c : qbFaders)
        dimmed.add (c);
    for (auto* c : qbLevers)
        dimmed.add (c);
    dimmed.add (brightLever);
    dimmed.add (powerLever);
    for (auto* c : dimmed)
    {
        c->setEnabled (! keys);
        setAlphaByte (*c, keysAlpha);
    }

    // 10. Knobs and levers where the face has them.
    if (f <= 3)
    {
        for (int i = 0; i < 7; ++i)
        {
            auto& knob = *ampKnobs[(size_t) i];
            auto& props = knob.getProperties();
            if (f == 0)
            {
                const float x = kVadudaKnobs[(size_t) i][0], y = kVadudaKnobs[(size_t) i][1];
                const juce::Rectangle<int> box (roundEven (x - 43.0f), roundEven (y - 45.0f), 86, 86);
                knob.setBounds (box);
                // The box sits on whole pixels while the knob's centre may not. Storing the centre
                // relative to the box keeps the fraction: for x = 100.3 the box starts at 57 and
                // cOffX is 43.3.
                props.set ("cOffX", (double) (x - (float) box.getX()));
                props.set ("cOffY", (double) (y - (float) box.getY()));
                props.set ("betel46", false);
                props.set ("dozoStrip", false);
                props.set ("whiteStrip", true);
                props.set ("hw", 0);
                props.set ("blackKnob", false);
                props.set ("cycKnob", false);
                props.set ("skirt", 23.0);
            }
            else if (f == 1)
            {
                placeDozoKnob (knob, { kDozoKnobs[(size_t) i][0], kDozoKnobs[(size_t) i][1] });
                props.set ("betel46", false);
            }
            else
            {
                const float x = kBetelKnobs[(size_t) i][0], y = kBetelKnobs[(size_t) i][1];
                // A sprite knob gets a half-size 1.5 times the plain one: its box is 64 pixels
                // wide against 43.
                const double s = (bool) props.getWithDefault ("sprite", false) ? 31.89375 : 21.2625;
                juce::Rectangle<int> box (roundEven (x - s), roundEven (y - s), roundEven (2.0 * s), roundEven (2.0 * s));
                knob.setBounds (box);
                props.set ("cOffX", (double) (x - (float) box.getX()));
                props.set ("cOffY", (double) (y - (float) box.getY()));
                props.set ("whiteStrip", false);
                props.set ("dozoStrip", false);
                props.set ("hw", skin == 2 ? 2 : 1);
                props.set ("blackKnob", true);
                props.set ("skirt", 19.6875);
                props.set ("betel46", f == 2);
                if (f == 2)
                {
                    // On face 2 this box replaces the one set just above. The top is fixed at 346
                    // and the centre at 50 below it, so the table's y has no effect here and all
                    // seven knobs share the line y = 396.
                    box = { roundEven (x - 50.0f), 346, 100, 100 };
                    knob.setBounds (box);
                    props.set ("cOffX", (double) (x - (float) box.getX()));
                    props.set ("cOffY", 50.0);
                    props.set ("skirt", 19.6875);
                }
            }
            knob.repaint();
        }
        if (f == 0)
        {
            placeLever (*brightLever, { 258.0f, 399.0f }, 1.4615384f, { 221, 362, 74, 74 }, true);
            placeLever (*powerLever, { 1093.0f, 396.0f }, 1.4615384f, { 1056, 359, 74, 74 }, true);
        }
        else if (f == 1)
        {
            placeLever (*brightLever, { 272.0f, 416.0f }, 1.3076923f, { 240, 384, 64, 64 }, true);
            placeLever (*powerLever, { 1088.0f, 416.0f }, 1.3076923f, { 1056, 384, 64, 64 }, true);
        }
        else
        {
            placeLever (*brightLever, { 377.6f, 396.1f }, 1.0f, { 359, 356, 40, 86 }, false);
            powerLever->setVisible (false);
        }
        // Raised in sequence, so the levers end up above the knobs where their boxes overlap.
        for (auto* knob : ampKnobs)
            knob->toFront (false);
        brightLever->toFront (false);
        powerLever->toFront (false);
    }

    // 11. Private skins.
    for (auto* knob : ampKnobs)
        knob->getProperties().set ("skinKnob", skin);
    // Runs after the face's own placement and overwrites its bounds and centre offsets, while
    // properties not set here keep the values of the underlying face. Skin also indexes kMockSkin
    // directly, so the range test must stay.
    if (skin >= 1 && skin <= 3 && f != 4)
    {
        const auto& record = kMockSkin[(size_t) skin];
        for (int i = 0; i < 7; ++i)
        {
            auto& knob = *ampKnobs[(size_t) i];
            const float x = record.knobs[(size_t) i][0], y = record.knobs[(size_t) i][1];
            const juce::Rectangle<int> box (roundEven (x - 34.0f), roundEven (y - 34.0f), 68, 68);
            knob.setBounds (box);
            auto& props = knob.getProperties();
            props.set ("cOffX", (double) (x - (float) box.getX()));
            props.set ("cOffY", (double) (y - (float) box.getY()));
            props.set ("skirt", (double) record.skirt);
            props.set ("betel46", false);
            knob.repaint();
        }
        const auto placeSkinLever = [] (BatToggle& lever, std::array<float, 2> c) {
            lever.lever = { c[0], c[1] };
            lever.size = 1.0f;
            lever.baseBounds = { roundEven (c[0] - 18.0f), roundEven (c[1] - 23.0f), 36, 46 };
            lever.setBounds (lever.baseBounds);
            lever.repaint();
            lever.setAlpha (1.0f);
        };
        placeSkinLever (*brightLever, record.bright);
        placeSkinLever (*powerLever, record.power);
        // The underlying face may have hidden this lever, as faces 2 and 3 do, but the skin has a
        // place for it.
        powerLever->setVisible (true);
    }
    else if (skin == 0 || skin == 4 || f == 4)
        for (auto* lever : { brightLever, powerLever })
            if (lever->getAlpha() == 0.0f)
                setAlphaByte (*lever, keysAlpha);

    // 12. The RIZUVIRUR face: six knobs in the DOZO manner, no BRIGHT, no OUTPUT.
    if (skin == 4)
    {
        brightLever->setVisible (false);
        for (auto* knob : ampKnobs)
        {
            knob->setVisible (false);
            knob->getProperties().set ("dozoStrip", false);
        }
        // Maps positions on the panel to knob numbers. The last two are swapped: position 4 takes
        // knob 5, PRESENCE, and position 5 takes knob 4, MASTER.
        const int order[6] { 0, 1, 2, 3, 5, 4 };   // GAIN, BASS, MID, TREBLE, PRESENCE, MASTER
        for (int j = 0; j < 6; ++j)
        {
            auto& knob = *ampKnobs[(size_t) order[j]];
            knob.getProperties().set ("betel46", false);
            placeDozoKnob (knob, { kRizuvirurKnobs[(size_t) j][0], kRizuvirurKnobs[(size_t) j][1] });
            knob.setVisible (true);
            knob.toFront (false);
        }
        placeLever (*powerLever, { 1088.0f, 416.0f }, 1.3076923f, { 1056, 384, 64, 64 }, true);
        powerLever->setVisible (true);
        setAlphaByte (*powerLever, keysAlpha);
        powerLever->toFront (false);
    }

    // 13. The CAPTURE amp's controls.
    auto plate = kCaptureNameplate;
    if (f == 3)
    {
        juce::Array<juce::Component*> over;
        for (auto* knob : ampKnobs)
            over.add (knob);
        over.add (brightLever);
        for (auto* c : over)
        {
            const auto b = c->getBounds();
            if (c->isVisible() && b.getWidth() > 0 && b.getHeight() > 0 && plate.getWidth() > 0 && plate.getHeight() > 0
                && plate.intersects (b))
            {
                // The plate is cut to end 4 pixels above a visible control it touches: a knob
                // whose top is at 300 leaves a bottom of 296. Each control is tested against the
                // plate as already trimmed, so the highest one decides.
                const int bottom = b.getY() - 4;
                if (bottom < plate.getBottom())
                {
                    // With a control above the plate's top, the plate collapses to zero height.
                    // The size tests then skip the remaining controls, and the fallback below
                    // restores the full plate.
                    if (bottom < plate.getY())
                        plate.setY (bottom);
                    plate.setBottom (bottom);
                }
            }
        }
        // A plate under 80 pixels high is given up for the full one, even though controls then
        // overlap it.
        if (plate.getHeight() < 80)
            plate = kCaptureNameplate;
    }
    nameplateArea->setBounds (plate);
    nameplateArea->setVisible (f == 3 && skin != 4);
    {
        // The whole name on hover: the plate may show a long one cut in the middle.
        const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        const auto name = slot.loaded.load() ? slot.getInfo().name : juce::String();
        const auto tip = name.isNotEmpty() ? name + "\n" + kSelectorTips[3] : juce::String (kSelectorTips[3]);
        if (nameplateArea->getTooltip() != tip)
            nameplateArea->setTooltip (tip);
    }

    if (importButton->getButtonText() != "LOAD CAPTURE")
        importButton->setButtonText ("LOAD CAPTURE");
    importButton->setVisible (captureShown);
    getCapturesButton->setVisible (captureShown);

    auditionButton->setVisible (captureShown && ! chainB);
    // Hidden with its button (another amp, or the private skin), the panel ends its audition as
    // every other close does: the rig's own capture comes back, so the rig a save writes next is
    // the player's and not the capture last heard.
    auto* panel = captureBrowser.get();
    if (panel != nullptr && panel->isVisible() && ! auditionButton->isVisible())
    {
        if (panel->snapshot.valid)
            panel->restore();
        panel->setVisible (false);
    }
    // Read after the panel may have been closed above, so the button does not stay lit for a
    // hidden panel.
    auditionButton->setToggleState (panel != nullptr && panel->isVisible(), juce::dontSendNotification);

    removeButton->setVisible (captureShown && loaded);
    removeButton->setEnabled (loaded);

    const auto info = slot.getInfo();
    // The two quality buttons need a loaded capture whose info has isA2 set. A capQuality of
    // exactly 0.5 counts as FULL.
    const bool liteShown = f == 3 && skin != 4 && loaded && info.isA2;
    fullButton->setVisible (liteShown);
    liteButton->setVisible (liteShown);
    fullButton->setToggleState (getParam ("capQuality") <= 0.5f, juce::dontSendNotification);
    liteButton->setToggleState (getParam ("capQuality") > 0.5f, juce::dontSendNotification);

    const int answer = processor.fullRigAnswer.load();
    const bool cabAuto = getParam ("cabAuto") > 0.5f;
    const bool askCab = fullRigQuestionShown();
    bypassButton->setVisible (askCab);
    keepCabButton->setVisible (askCab);
    // The button to revise an answer appears only once there is one, 0 or 1, and only for a
    // capture whose full-rig state was guessed and not declared. Turning cabAuto off hides it as
    // well.
    const bool canChange = f == 3 && loaded && info.fullRigGuessed && ! info.fullRigDeclared && (answer == 0 || answer == 1)
                           && cabAuto;
    changeButton->setVisible (canChange);
    // Placed from the trimmed plate, so it moves up with it: 12 pixels in from the right edge (86
    // - 74) and 6 up from the bottom (28 - 22).
    if (canChange)
        changeButton->setBounds (plate.getRight() - 86, plate.getBottom() - 28, 74, 22);

    if (f == 3)
    {
        for (auto* knob : ampKnobs)
            knob->toFront (false);
        brightLever->toFront (false);
        // These come after the knobs and the BRIGHT lever so that they lie over them. Hidden ones
        // are left where they are in the stacking order.
        for (juce::Component* c : { (juce::Component*) bypassButton, (juce::Component*) keepCabButton,
                                    (juce::Component*) changeButton, (juce::Component*) prevArrow, (juce::Component*) nextArrow })
            if (c->isVisible())
                c->toFront (false);
    }
    // Raised last, because everything brought to the front above would otherwise cover the open
    // panel.
    if (panel != nullptr && panel->isVisible())
        panel->toFront (false);
}
} // namespace vorn::ui
