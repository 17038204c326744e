// The tuner overlay on synthetic input rings: pitch and note texts, the spring and smoothing, the
// 0.15 s note change, in-tune hysteresis, the silence hold, the lowest pitch per device rate,
// and its buttons driven by mouse and key events.

#include "support/ProcessorTestSupport.h"
#include "support/UiEvents.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/panels/TunerPanel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tuner_panel_test
{
using vorn::ui::TunerPanel;

/** Fills the whole processor ring with a sine of `hz` at `rate` (0 Hz: silence), its write
    index at an arbitrary place so that the panel's copy wraps around the ring's end. */
void fillRing (vorn::VornProcessor& p, double hz, double rate, float amplitude = 0.3f)
{
    const int size = (int) p.tunerRing.size();
    const int write = 5000;
    for (int age = 1; age <= size; ++age)
    {
        const double phase = -2.0 * juce::MathConstants<double>::pi * hz * age / rate;
        p.tunerRing[(size_t) ((write - age) & vorn::VornProcessor::kTunerRingMask)].store (
            amplitude * (float) std::sin (phase));
    }
    p.tunerRingWrite.store (write);
}

void setReference (vorn::VornProcessor& p, float hz)
{
    auto* ref = p.apvts.getParameter ("tunerRef");
    ref->setValueNotifyingHost (ref->convertTo0to1 (hz));
}

double hzAtCents (double cents, double reference = 440.0) { return reference * std::pow (2.0, cents / 1200.0); }

void analyse (TunerPanel& panel, int times, double rate = 48000.0)
{
    for (int i = 0; i < times; ++i)
        panel.analyseNow (rate);
}

juce::Colour pixelAt (TunerPanel& panel, int x, int y) { return testui::paintOf (panel).getPixelAt (x, y); }

struct Tuner : ::testing::Test
{
    vorn::VornProcessor& processor = sharedProcessor();
    TunerPanel panel { processor };
    void SetUp() override { setReference (processor, 440.0f); }
};

TEST_F (Tuner, SteadyA440IsInTuneAndTheStrobeStandsStill)
{
    fillRing (processor, 440.0, 48000.0);
    analyse (panel, 60);
    EXPECT_EQ (panel.note, 69);
    EXPECT_EQ (panel.noteText(), "A");
    EXPECT_EQ (panel.centsText(), juce::String (juce::CharPointer_UTF8 ("+0.0\xc2\xa2")));
    EXPECT_EQ (panel.detailText(), "OCT 4  440.0 Hz");
    EXPECT_TRUE (panel.inTune);
    for (double phase : panel.strobePhase)
        EXPECT_EQ (phase, 0.0);

    // The chromatic meter lights the centre segment green (v = 0 at x 396, y 112).
    panel.setChromatic (true);
    EXPECT_EQ (pixelAt (panel, 396, 112), juce::Colour (0xff28ff6e));
}

TEST_F (Tuner, A442SettlesNearPlus7Point9CentsInAmber)
{
    fillRing (processor, 442.0, 48000.0);
    analyse (panel, 90);
    EXPECT_EQ (panel.note, 69);
    EXPECT_NEAR (panel.displayCents, 7.85, 0.1);
    // 7.85 cents: the last hundredth of a cent decides the printed tenth.
    EXPECT_TRUE (panel.centsText() == juce::String (juce::CharPointer_UTF8 ("+7.9\xc2\xa2"))
                 || panel.centsText() == juce::String (juce::CharPointer_UTF8 ("+7.8\xc2\xa2")))
        << panel.centsText();
    EXPECT_FALSE (panel.inTune);
    EXPECT_GT (panel.strobePhase[0], 0.0);
    EXPECT_DOUBLE_EQ (panel.strobePhase[2], 4.0 * panel.strobePhase[0]);

    // The lit segment nearest the deviation (v = 7.5 at x 420, y 112) is amber.
    panel.setChromatic (true);
    EXPECT_EQ (pixelAt (panel, 420, 112), juce::Colour (0xffff9614));
}

TEST_F (Tuner, AChangedReferenceRestartsFromTheNewCentsAtOnce)
{
    fillRing (processor, 442.0, 48000.0);
    analyse (panel, 90);
    setReference (processor, 442.0f);
    analyse (panel, 1);
    EXPECT_NEAR (panel.displayCents, 0.0, 0.1);
    EXPECT_TRUE (panel.inTune);
    EXPECT_NEAR (panel.displayHz, 442.0, 0.05);
}

TEST_F (Tuner, ANewNoteTakesFiveAnalysesAndAStrayOneChangesNothing)
{
    fillRing (processor, 440.0, 48000.0);
    analyse (panel, 10);
    const double aSharp = hzAtCents (100.0);

    // One stray A#, then A again: the candidate is dropped.
    fillRing (processor, aSharp, 48000.0);
    analyse (panel, 1);
    EXPECT_EQ (panel.candidateNote, 70);
    fillRing (processor, 440.0, 48000.0);
    analyse (panel, 1);
    EXPECT_EQ (panel.note, 69);
    EXPECT_EQ (panel.candidateNote, -1);

    fillRing (processor, aSharp, 48000.0);
    for (int i = 1; i <= 4; ++i)
    {
        analyse (panel, 1);
        EXPECT_EQ (panel.note, 69) << "analysis " << i;
    }
    analyse (panel, 1);
    EXPECT_EQ (panel.note, 70);
    EXPECT_EQ (panel.noteText(), "A#");
}

TEST_F (Tuner, InTuneTurnsOnBelowTwoCentsAndOffAboveThree)
{
    struct Step
    {
        double cents;
        bool inTune;
    };
    // Each step holds long enough for the spring to settle on the new deviation.
    const Step steps[] = { { 2.5, false }, { 1.0, true }, { 2.5, true }, { 2.9, true }, { 3.5, false },
                           { 2.5, false }, { 2.1, false }, { 1.5, true }, { -2.5, true }, { -3.4, false } };
    for (const auto& step : steps)
    {
        fillRing (processor, hzAtCents (step.cents), 48000.0);
        analyse (panel, 150);
        EXPECT_NEAR (panel.displayCents, step.cents, 0.1);
        EXPECT_EQ (panel.inTune, step.inTune) << step.cents << " cents";
    }
}

TEST_F (Tuner, SilenceHoldsTheNoteDimmedThenClearsAfterTwoAndAHalfSeconds)
{
    fillRing (processor, 442.0, 48000.0);
    analyse (panel, 30);
    const auto phase = panel.strobePhase;

    // A pixel of the top strobe row inside both an unlit cell and a lit band.
    const double o = std::fmod (phase[0] * 48.0, 48.0);
    int x = 212;
    auto inside = [] (double v, double period) { const double m = std::fmod (v + 2.0 * period, period); return m > 1.5 && m < 22.5; };
    while (x < 580 && ! (inside (x + 0.5 - 188.0, 24.0) && inside (x + 0.5 - 164.0 - o, 48.0)))
        ++x;
    ASSERT_LT (x, 580);
    const juce::Colour amber (0xffff9614), unlit (0xff141c36);
    EXPECT_EQ (pixelAt (panel, x, 78), amber);

    fillRing (processor, 0.0, 48000.0);
    analyse (panel, 74);   // 2.47 s
    EXPECT_EQ (panel.note, 69);
    EXPECT_EQ (panel.noteText(), "A");
    EXPECT_EQ (panel.strobePhase, phase);
    const auto half = unlit.overlaidWith (amber.withMultipliedAlpha (0.5f));
    const auto dimmed = pixelAt (panel, x, 78);
    EXPECT_NEAR (dimmed.getRed(), half.getRed(), 2);
    EXPECT_NEAR (dimmed.getGreen(), half.getGreen(), 2);
    EXPECT_NEAR (dimmed.getBlue(), half.getBlue(), 2);

    analyse (panel, 2);    // 2.53 s
    EXPECT_EQ (panel.note, -1);
    EXPECT_EQ (panel.displayHz, -1.0);
    EXPECT_FALSE (panel.inTune);
    EXPECT_EQ (panel.noteText(), "-");
    EXPECT_EQ (pixelAt (panel, x, 78), unlit);
}

TEST_F (Tuner, LowestPitchFollowsTheDeviceRate)
{
    // The lag search ends at 1,023 decimated samples (fs / 4,092 Hz) or at fs / 4 / 28: about
    // 47 Hz at 192 kHz and 28 Hz at 48 kHz. Just below, the refinement still reaches a little
    // further; well below, there is no pitch at all.
    struct Case
    {
        double rate, lowestHz;
    };
    for (const Case c : { Case { 192000.0, 47.0 }, Case { 48000.0, 28.0 } })
    {
        SCOPED_TRACE (c.rate);
        fillRing (processor, c.lowestHz, c.rate);
        EXPECT_NEAR (panel.detectPitch (c.rate), c.lowestHz, 0.01);
        fillRing (processor, c.lowestHz * 0.88, c.rate);
        EXPECT_LE (panel.detectPitch (c.rate), 0.0);
    }
}

TEST_F (Tuner, OctavesCountFromCAndTheLowestNotesSitInOctaveMinusOne)
{
    panel.displayHz = 100.0;
    for (const auto& [n, text] : { std::pair { 0, "OCT -1  100.0 Hz" }, std::pair { 11, "OCT -1  100.0 Hz" },
                                   std::pair { 12, "OCT 0  100.0 Hz" }, std::pair { 59, "OCT 3  100.0 Hz" },
                                   std::pair { 60, "OCT 4  100.0 Hz" } })
    {
        panel.note = n;
        EXPECT_EQ (panel.detailText(), text) << n;
    }
}

/** A press and release on the button, as a mouse click delivers them. */
void click (juce::Button& b)
{
    const auto at = b.getLocalBounds().getCentre().toFloat();
    juce::Component& c = b;
    c.mouseDown (testui::mouseUpAt (b, at.x, at.y, false));
    c.mouseUp (testui::mouseUpAt (b, at.x, at.y, false));
}

float plain (vorn::VornProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

TEST_F (Tuner, ReferenceButtonsStepOneHertzWithinTheRange)
{
    struct Case
    {
        float from;
        bool up;
        float to;
    };
    for (const Case c : { Case { 440.0f, true, 441.0f }, Case { 440.0f, false, 439.0f }, Case { 430.0f, false, 430.0f },
                          Case { 450.0f, true, 450.0f } })
    {
        setReference (processor, c.from);
        click (c.up ? panel.upButton : panel.downButton);
        EXPECT_EQ (plain (processor, "tunerRef"), c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST_F (Tuner, ShowingReadsMuteAndModeAndRunsTheTimer)
{
    processor.apvts.state.setProperty ("tunerMode", "chromatic", nullptr);
    panel.setVisible (true);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_TRUE (panel.chromatic);
    EXPECT_TRUE (panel.chromaticButton.getToggleState());
    EXPECT_FALSE (panel.strobeButton.getToggleState());
    EXPECT_EQ (panel.muteButton.getToggleState(), plain (processor, "tunerMute") > 0.5f);

    // MUTE writes the parameter both ways.
    const bool was = panel.muteButton.getToggleState();
    click (panel.muteButton);
    EXPECT_EQ (plain (processor, "tunerMute"), was ? 0.0f : 1.0f);
    click (panel.muteButton);
    EXPECT_EQ (plain (processor, "tunerMute"), was ? 1.0f : 0.0f);

    panel.setVisible (false);
    EXPECT_FALSE (panel.isTimerRunning());

    // A new panel starts in the stored mode.
    TunerPanel again (processor);
    EXPECT_TRUE (again.chromatic);
}

TEST_F (Tuner, ModeButtonsSwitchTheViewStoreTheModeAndLightTheirLamp)
{
    const juce::Colour litBody (0xffffaa28), unlitBody (0xff46240e);
    struct Step
    {
        bool pressChromatic, chromatic;
        const char* stored;
    };
    // STROBE pressed while it is the mode keeps it.
    for (const Step step : { Step { true, true, "chromatic" }, Step { false, false, "strobe" },
                             Step { false, false, "strobe" } })
    {
        click (step.pressChromatic ? panel.chromaticButton : panel.strobeButton);
        EXPECT_EQ (panel.chromatic, step.chromatic);
        EXPECT_EQ (processor.apvts.state.getProperty ("tunerMode").toString(), step.stored);
        EXPECT_NE (panel.chromaticButton.getToggleState(), panel.strobeButton.getToggleState());
        const auto image = testui::paintOf (panel);
        EXPECT_EQ (image.getPixelAt (624 - 5, 66), step.chromatic ? litBody : unlitBody);
        EXPECT_EQ (image.getPixelAt (680 - 5, 66), step.chromatic ? unlitBody : litBody);
    }
}

TEST_F (Tuner, CloseByMouseAndByReturnKey)
{
    int closes = 0;
    click (panel.closeButton);   // nothing set yet: nothing happens
    panel.onClose = [&closes] { ++closes; };
    click (panel.closeButton);
    EXPECT_EQ (closes, 1);

    juce::Component& close = panel.closeButton;
    EXPECT_TRUE (close.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);   // the key's click is posted
    EXPECT_EQ (closes, 2);
}

TEST_F (Tuner, AMissingDeviceThenAMutedInputIsSaidWithWhereToMendIt)
{
    juce::Value muted (false);
    bool noAudio = false;
    vorn::ui::DeviceAccess::setMuteInput (&muted);
    panel.noAudioSource = [&noAudio] { return noAudio; };
    const char* const pickDevice = "No audio is running: pick a device in Options > Audio/MIDI Settings.";
    const char* const unmute = "Input muted: unmute it in Options > Audio/MIDI Settings.";
    struct Case
    {
        bool noAudio, muted, chromatic;
        const char* idle;
        const char* hint;
    };
    const Case cases[] = {
        { false, false, false, "PLAY A STRING", "Bands stand still when you're in tune." },
        { false, false, true, "PLAY A STRING", "Lit bar on the triangle + green = in tune." },
        { false, true, false, "INPUT MUTED", unmute },
        { false, true, true, "INPUT MUTED", unmute },
        { true, false, false, "NO AUDIO DEVICE", pickDevice },
        { true, true, true, "NO AUDIO DEVICE", pickDevice },   // unmuting would not help yet
    };
    for (const auto& c : cases)
    {
        noAudio = c.noAudio;
        muted = c.muted;
        panel.setChromatic (c.chromatic);
        EXPECT_EQ (panel.idleText(), c.idle);
        EXPECT_EQ (panel.hintText(), c.hint);
    }
    vorn::ui::DeviceAccess::setMuteInput (nullptr);
    panel.noAudioSource = nullptr;
    EXPECT_EQ (panel.idleText(), "PLAY A STRING");
}

TEST_F (Tuner, ANoteLeftInTheRingByAStoppedDeviceFadesAsSilenceDoes)
{
    // The ring keeps the last A it was given; with no audio running it is no longer played.
    fillRing (processor, 440.0, 48000.0);
    analyse (panel, 10);
    ASSERT_EQ (panel.note, 69);
    bool noAudio = true;
    panel.noAudioSource = [&noAudio] { return noAudio; };
    for (int i = 0; i < 74; ++i)   // held, dimmed, for 2.5 s
        panel.timerCallback();
    EXPECT_EQ (panel.note, 69);
    EXPECT_GT (panel.silenceTime, 0.0);
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_EQ (panel.note, -1);
    EXPECT_EQ (panel.idleText(), "NO AUDIO DEVICE");
    noAudio = false;
    EXPECT_EQ (panel.idleText(), "PLAY A STRING");
    panel.noAudioSource = nullptr;
}

} // namespace tuner_panel_test
