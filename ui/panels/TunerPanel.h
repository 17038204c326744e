#pragma once

#include "engine/VornProcessor.h"
#include "ui/panels/RackButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vorn::ui
{

/** The tuner overlay (760 x 300): finds the pitch of the live guitar input in the processor's
    tuner ring, shows the nearest note, its deviation in cents and the frequency, as a strobe
    (three rows of bands that stand still in tune) or as a chromatic rack meter; offers MUTE and
    the reference pitch. The audio thread only fills the ring; every analysis runs here, 30 times
    a second while the panel is visible. Message thread only. */
class TunerPanel : public juce::Component, public juce::Timer
{
public:
    explicit TunerPanel (VornProcessor& processor);
    ~TunerPanel() override;

    /** Switches between the rack meter (true) and the strobe, sets the two mode buttons without
        notification, stores "tunerMode" in the state tree when it changes, and repaints. */
    void setChromatic (bool on);

    /** One analysis of the newest 8,192 ring samples at `sampleRate` (Hz), counted as 1/30 s:
        pitch detection, then note tracking, spring and strobe. */
    void analyseNow (double sampleRate);

    /** The pitch (Hz) of the newest 8,192 ring samples, or a value <= 0 for none. Fills `window`. */
    double detectPitch (double sampleRate);

    /** The note window's texts: the note name ("-" without a note); the cents with one decimal,
        a "+" when not negative and the cent sign; "OCT " + octave + two blanks + the shown
        frequency with one decimal + " Hz". */
    juce::String noteText() const;
    juce::String centsText() const;
    juce::String detailText() const;
    /** The note window's line without a note: "PLAY A STRING"; "NO AUDIO DEVICE" while no audio
        runs, else "INPUT MUTED" while the standalone application's feedback guard mutes the input
        (a missing device is said first: unmuting would not help). */
    juce::String idleText() const;
    /** The line under the display: how to read the view, or where to pick a device or unmute the
        input while either keeps the guitar away. */
    juce::String hintText() const;

    void visibilityChanged() override;
    /** analyseNow at the processor's sample rate, then a repaint (every 33 ms while visible). */
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int kWindow = 8192;

    // Display state, read by paint.
    std::array<float, kWindow> window {};   // the last analysed input samples
    bool chromatic = false;
    int note = -1;                 // MIDI note shown; -1 none
    float displayCents = 0.0f;     // -50..+50
    double displayHz = -1.0;       // frequency of the shown pitch; -1 none
    double smoothedCents = 0.0;
    double springPos = 0.0;        // cents
    double springVel = 0.0;        // cents per second
    int candidateNote = -1;        // a different note seen but not yet accepted
    double candidateTime = 0.0;    // seconds it has been seen in a row
    bool inTune = false;
    double silenceTime = 99.0;     // seconds since the last detected pitch
    double lastRef = 440.0;        // Hz
    std::array<double, 3> strobePhase {};

    juce::TextButton muteButton { "MUTE" }, downButton { "-" }, upButton { "+" }, closeButton { "CLOSE" };
    RackButton chromaticButton { "CHROMATIC" }, strobeButton { "STROBE" };

    std::function<void()> onClose;
    /** True while no audio runs, as the window's NO AUDIO watch says (the editor sets it); unset,
        audio counts as running. */
    std::function<bool()> noAudioSource;

private:
    bool noAudio() const { return noAudioSource != nullptr && noAudioSource(); }
    void track (double pitchHz, double reference);
    void stepReference (float deltaHz);
    void paintNoteWindow (juce::Graphics& g, float scale, juce::Colour stateColour, juce::Colour noteColour);
    void paintStrobe (juce::Graphics& g, float scale, juce::Colour stateColour);
    void paintMeter (juce::Graphics& g, float scale, juce::Colour stateColour);
    void paintLamps (juce::Graphics& g, float scale);

    VornProcessor& processor;
    juce::Image plate1x, plate2x;
    std::array<float, kWindow / 4> decimated {};
    std::array<float, kWindow / 8> cmnd {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerPanel)
};

} // namespace vorn::ui
