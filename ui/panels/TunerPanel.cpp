/*
 * Turns the processor's latest input samples into a note, a cents reading and either a bar meter
 * or three strobe bands. Each timer tick runs detectPitch, then track, then a repaint; without
 * audio it hands track a zero pitch instead. track keeps the steady note, eased cents and strobe
 * phases in members, and the paint methods draw from them. It counts time in fixed steps of a
 * thirtieth of a second, so calling it at another rate changes every delay and speed. Mute and
 * mode live in the processor's state and are read again when the panel is shown.
 */
#include "TunerPanel.h"

#include "VornArt.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/DeviceAccess.h"

#include <cmath>

namespace vorn::ui
{

static const juce::Rectangle<int> kNoteWin (62, 44, 122, 156);
static const juce::Rectangle<int> kMainWin (212, 44, 368, 156);
// The lamp centres match the middles of the two mode buttons placed in resized(): 600 + 24 and 656
// + 24. Move them together.
static constexpr std::array<float, 2> kLedX { 624.0f, 680.0f };
static const juce::Colour kAmber (0xffff9614);
static const juce::Colour kGreen (0xff28ff6e);
static const juce::Colour kIce (0xffaaf0ff);
static const juce::Colour kSilk (0xffe1e8f8);
static const juce::Colour kSilkDim (0xff7884a2);
static const juce::Colour kUnlitSeg (0xff141c36);
static const char* const kNotes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

namespace
{
constexpr double kStep = 1.0 / 30.0;   // every analysis counts as one frame of the 30 Hz timer
constexpr int kModeGroup = 31249;

/** The rectangle with each edge on the nearest physical pixel of a context of that scale. */
juce::Rectangle<float> snapped (juce::Rectangle<float> r, float scale)
{
    // Rounding the edges rather than the width lets rectangles that share an edge still meet
    // exactly. At scale 1.5 an edge at 25 is physical 37.5, which rounds to 38 and comes back as
    // 25.33.
    auto edge = [scale] (float v) { return std::round (v * scale) / scale; };
    const float x0 = edge (r.getX()), y0 = edge (r.getY()), x1 = edge (r.getRight()), y1 = edge (r.getBottom());
    return { x0, y0, x1 - x0, y1 - y0 };
}

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float size, bool bold,
           juce::Colour colour, juce::Justification just, float scale)
{
    g.setFont (VornLookAndFeel::uiFont (size, bold));
    g.setColour (colour);
    g.drawText (s, snapped (area, scale), just, false);
}

// The second modulo handles negative numbers: -1 gives -1, then 11, which is "B". paintMeter asks
// for note - 1, which can be -1.
juce::String noteName (int n) { return kNotes[((n % 12) + 12) % 12]; }
} // namespace

TunerPanel::TunerPanel (VornProcessor& p) : processor (p)
{
    plate1x = juce::ImageCache::getFromMemory (VornArt::tuner_plate_1x_png, VornArt::tuner_plate_1x_pngSize);
    plate2x = juce::ImageCache::getFromMemory (VornArt::tuner_plate_2x_png, VornArt::tuner_plate_2x_pngSize);

    muteButton.setClickingTogglesState (true);
    muteButton.setTooltip ("Mute the rig while tuning (silent tuning on stage)");
    muteButton.onClick = [this]
    {
        if (auto* mute = processor.apvts.getParameter ("tunerMute"))
            mute->setValueNotifyingHost (muteButton.getToggleState() ? 1.0f : 0.0f);
    };
    downButton.setTooltip ("Reference pitch down 1 Hz");
    downButton.onClick = [this] { stepReference (-1.0f); };
    upButton.setTooltip ("Reference pitch up 1 Hz");
    upButton.onClick = [this] { stepReference (1.0f); };
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    chromaticButton.setTooltip ("Chromatic: rack meter tuner");
    strobeButton.setTooltip ("Strobe: bands stand still when in tune");
    for (auto* b : { &chromaticButton, &strobeButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kModeGroup, juce::dontSendNotification);
    }
    chromaticButton.onClick = [this]
    {
        // Only the button that is now on may set the mode, so a click callback from the one being
        // switched off can't undo the choice.
        if (chromaticButton.getToggleState())
            setChromatic (true);
    };
    strobeButton.onClick = [this]
    {
        if (strobeButton.getToggleState())
            setChromatic (false);
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &muteButton, &downButton, &upButton, &closeButton,
                                                                       &chromaticButton, &strobeButton })
        addAndMakeVisible (c);

    setSize (760, 300);
    setChromatic (processor.apvts.state.getProperty ("tunerMode").toString() == "chromatic");
}

TunerPanel::~TunerPanel() { stopTimer(); }

void TunerPanel::setChromatic (bool on)
{
    // The one place that changes the mode: it keeps the flag, both buttons and the stored property
    // in step. The buttons are set without notification so that their onClick handlers don't call
    // back in here. Callers treat any stored text other than "chromatic" as strobe, and the
    // property is then rewritten to match.
    chromatic = on;
    chromaticButton.setToggleState (on, juce::dontSendNotification);
    strobeButton.setToggleState (! on, juce::dontSendNotification);
    const juce::String mode = on ? "chromatic" : "strobe";
    if (processor.apvts.state.getProperty ("tunerMode").toString() != mode)
        processor.apvts.state.setProperty ("tunerMode", mode, nullptr);
    repaint();
}

void TunerPanel::stepReference (float deltaHz)
{
    if (auto* ref = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("tunerRef")))
    {
        // The step is made in hertz and clamped, then converted back, because the host is given
        // normalised 0..1 values. At 450 a further step up stays at 450.
        const float plain = juce::jlimit (430.0f, 450.0f, ref->convertFrom0to1 (ref->getValue()) + deltaHz);
        ref->setValueNotifyingHost (ref->convertTo0to1 (plain));
    }
    repaint();
}

void TunerPanel::visibilityChanged()
{
    if (isVisible())
    {
        startTimer (33);
        // Mute and mode may have changed while the panel was hidden, so both are taken from the
        // processor again, without notification, so that showing the panel doesn't write the mute
        // parameter.
        muteButton.setToggleState (processor.apvts.getRawParameterValue ("tunerMute")->load() > 0.5f,
                                   juce::dontSendNotification);
        setChromatic (processor.apvts.state.getProperty ("tunerMode").toString() == "chromatic");
    }
    else
    {
        stopTimer();
    }
}

void TunerPanel::timerCallback()
{
    // Without a device the ring keeps the last samples it was given: they are no longer playing.
    if (noAudio())
        track (0.0, (double) processor.apvts.getRawParameterValue ("tunerRef")->load());
    else
        analyseNow (processor.getSampleRate());
    repaint();
}

void TunerPanel::resized()
{
    muteButton.setBounds (66, 244, 80, 30);
    downButton.setBounds (440, 244, 30, 30);
    upButton.setBounds (566, 244, 30, 30);
    closeButton.setBounds (624, 244, 80, 30);
    chromaticButton.setBounds (600, 84, 48, 46);
    strobeButton.setBounds (656, 84, 48, 46);
}

//==============================================================================
double TunerPanel::detectPitch (double sampleRate)
{
    // Finds the period in two passes: a coarse search over a signal decimated by 4, then a fine
    // one at the full rate around that result. Returns 0 for silence or when no lag repeats well
    // enough. The buffers are members, so calls must not overlap.
    constexpr int N = kWindow;
    const int write = processor.tunerRingWrite.load (std::memory_order_acquire);
    double energy = 0.0;
    for (int i = 0; i < N; ++i)
    {
        // Copies the newest N samples, oldest first. The index goes negative when the write
        // position is below N, and the mask wraps it to the end of the ring.
        window[(size_t) i] = processor.tunerRing[(size_t) ((write - N + i) & VornProcessor::kTunerRingMask)]
                                 .load (std::memory_order_relaxed);
        energy += (double) window[(size_t) i] * window[(size_t) i];
    }
    // A mean square of 1e-9 is about -90 dB relative to full scale; anything quieter counts as
    // silence.
    if (energy / N < 1.0e-9)
        return 0.0;

    // Two one-pole low-passes at 1.5 kHz keep the decimation by 4 free of aliases for the lag search.
    const double fs = juce::jmax (sampleRate, 8000.0);
    // 9424.778 is 2π times 1,500, the cutoff in radians per second.
    const float a = std::exp (-9424.778f / (float) fs);
    float y1 = 0.0f, y2 = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        y1 = a * y1 + (1.0f - a) * window[(size_t) i];
        y2 = a * y2 + (1.0f - a) * y1;
        // Keeps the last of every four samples: i = 3 fills slot 0 and i = 7 fills slot 1.
        if ((i & 3) == 3)
            decimated[(size_t) (i >> 2)] = y2;
    }

    // Lags for 28 Hz .. 1,400 Hz, the longest limited by the decimated window.
    const double fsd = fs / 4.0;
    // At 48 kHz the decimated rate is 12,000, so the lags run from 8 to at most 428. The cap of N
    // / 8 - 1 keeps k + t in the difference loop inside the N / 4 decimated samples.
    const int maxLag = juce::jmin (N / 8 - 1, (int) (fsd / 28.0));
    int minLag = (int) (fsd / 1400.0);
    if (minLag < 3)
        minLag = 2;
    if (minLag > maxLag)
        return 0.0;

    // Cumulative mean normalised difference of the decimated signal.
    cmnd[0] = 1.0f;
    double running = 0.0;
    for (int t = 1; t <= maxLag; ++t)
    {
        double diff = 0.0;
        for (int k = 0; k < N / 8; ++k)
        {
            const double e = (double) decimated[(size_t) k] - decimated[(size_t) (k + t)];
            diff += e * e;
        }
        running += diff;
        // Divides each difference by the average of all differences up to that lag, which removes
        // the bias towards very short lags. A difference of 2 at lag 10 with a running sum of 100
        // gives 0.2. A constant signal has no differences at all and gets 1, meaning no match.
        cmnd[(size_t) t] = running > 0.0 ? (float) (diff * t / running) : 1.0f;
    }

    int t = minLag;
    // Takes the first lag below the threshold, not the lowest of all: multiples of the period
    // match about as well, and choosing one of them would show the note an octave or more too low.
    while (t <= maxLag && ! (cmnd[(size_t) t] < 0.12f))
        ++t;
    if (t > maxLag)
        return 0.0;
    // The threshold is crossed on the slope, so walk on down to the bottom of that dip.
    while (t < maxLag && cmnd[(size_t) t] > cmnd[(size_t) (t + 1)])
        ++t;

    // Refine at the full rate around the coarse period.
    constexpr int W = juce::jmin (N / 2, 4096);
    auto sum = [this] (int lag, int length)
    {
        double s = 0.0;
        for (int c = 0; c < length; ++c)
        {
            const double e = (double) window[(size_t) c] - window[(size_t) (c + lag)];
            s += e * e;
        }
        return s;
    };
    int best = 4 * t;
    double s0 = 1.0e300;
    // One coarse lag covers four samples, so six either side are tried. For 440 Hz at 48 kHz the
    // period is 109.09: coarse lag 27 gives 108, and the search runs from 102 to 114 and finds
    // 109. The strict j + W < N also leaves room for the sum at best + 1.
    for (int j = juce::jmax (8, 4 * t) - 6; j <= 4 * t + 6 && j + W < N; ++j)
    {
        const double s = sum (j, W);
        if (s < s0)
        {
            s0 = s;
            best = j;
        }
    }
    const double sm = sum (best - 1, juce::jmin (W, N - (best - 1)));
    const double sp = sum (best + 1, juce::jmin (W, N - (best + 1)));
    // Fits a parabola through the three sums around the best lag and takes its lowest point as a
    // fraction of a sample. Sums of 4, 1 and 2 give q = 4 and an offset of 0.25, towards the
    // smaller neighbour. A nearly flat curve gets no offset, which avoids dividing by almost zero.
    const double q = sm + sp - 2.0 * s0;
    const double offset = std::abs (q) > 1.0e-12 ? 0.5 * (sm - sp) / q : 0.0;
    return fs / (best + offset);
}

void TunerPanel::analyseNow (double sampleRate)
{
    const double pitch = detectPitch (sampleRate);
    track (pitch, (double) processor.apvts.getRawParameterValue ("tunerRef")->load());
}

void TunerPanel::track (double pitchHz, double reference)
{
    // Written as a negation so that a NaN pitch is treated as silence too.
    if (! (pitchHz > 0.0))
    {
        // The last note stays (dimmed) for 2.5 s after the string stops, then the display clears.
        silenceTime += kStep;
        if (silenceTime > 2.5)
        {
            // With no note held, the next pitch is shown at once instead of waiting out the delay
            // for a change of note.
            displayHz = -1.0;
            note = -1;
            candidateNote = -1;
            inTune = false;
            springVel = 0.0;
        }
        return;
    }

    silenceTime = 0.0;
    // Note numbers put the reference at 69 with 12 to the octave. 445 Hz against 440 gives 69.196,
    // so the note is 69 and the reading 19.6 cents sharp.
    const double m = 69.0 + 12.0 * std::log2 (pitchHz / reference);
    const int n = (int) std::lround (m);
    const double cents = (m - n) * 100.0;

    auto smooth = [&]
    {
        lastRef = reference;
        // 1 - e^(-1/9): a 0.3 s time constant at 30 analyses a second.
        smoothedCents += (cents - smoothedCents) * 0.10516068318563021;
        // A critically damped spring at 9 rad/s follows the smoothed cents.
        springVel += kStep * (81.0 * (smoothedCents - springPos) - 18.0 * springVel);
        springPos += springVel / 30.0;
    };
    // Starts the new note at its own cents, with no glide from the old one. inTune is judged
    // afresh at the 2 cent limit, so the new note doesn't inherit the wider 3 cent limit of the
    // one before.
    auto switchTo = [&]
    {
        note = n;
        springPos = smoothedCents = cents;
        springVel = 0.0;
        candidateNote = -1;
        candidateTime = 0.0;
        inTune = std::abs (cents) < 2.0;
        smooth();
    };

    // A changed reference skips the waiting time, because the held cents were measured against the
    // old one. Each branch below therefore has to leave lastRef equal to the current reference, or
    // the next tick would switch at once.
    if (note >= 0 && reference == lastRef)
    {
        if (n == note)
        {
            candidateNote = -1;
            candidateTime = 0.0;
            smooth();
        }
        else if (n != candidateNote)
        {
            // A new note has to be seen for 0.15 s before it replaces the shown one.
            candidateNote = n;
            candidateTime = kStep;
            lastRef = reference;
        }
        else
        {
            candidateTime += kStep;
            // The first sighting counts as one step, so the fifth in a row, at 0.167 s, makes the
            // switch. Until then the old note and its eased cents stay as they were.
            if (candidateTime < 0.15)
                lastRef = reference;
            else
                switchTo();
        }
    }
    else
    {
        switchTo();
    }

    const double s = juce::jlimit (-50.0, 50.0, springPos);
    displayCents = (float) s;
    // The frequency shown is rebuilt from the eased cents, not taken from the raw pitch, so the
    // two readings agree: note 69 at +10 cents with a 440 Hz reference reads 442.5 Hz.
    displayHz = std::pow (2.0, (s / 100.0 + note - 69) / 12.0) * reference;

    // In tune from below 2 cents until above 3: the bands freeze and the lamp stays lit.
    double step = 0.0;
    // This test uses the old inTune and is the exact opposite of the update below it, so the bands
    // move only in ticks that end out of tune. At 2.5 cents the previous state is kept. The update
    // has to come second.
    if (inTune ? std::abs (s) > 3.0 : std::abs (s) >= 2.0)
        step = s * 0.35 / 30.0;
    inTune = inTune ? std::abs (s) <= 3.0 : std::abs (s) < 2.0;
    // Phases count whole band periods, and each band's period is half as wide as the one before.
    // Doubling the step therefore moves all three by the same distance: at +10 cents, about 5.6
    // units to the right per tick.
    strobePhase[0] += step;
    strobePhase[1] += 2.0 * step;
    strobePhase[2] += 4.0 * step;
}

//==============================================================================
juce::String TunerPanel::noteText() const { return note < 0 ? juce::String ("-") : noteName (note); }

juce::String TunerPanel::centsText() const
{
    // juce::String supplies the minus sign itself, so only the plus has to be added.
    return (displayCents >= 0.0f ? "+" : "") + juce::String (displayCents, 1)
           + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
}

juce::String TunerPanel::detailText() const
{
    // Octaves count from C, and notes 0..11 sit in octave -1.
    const int octave = (int) std::floor (note / 12.0) - 1;
    return "OCT " + juce::String (octave) + "  " + juce::String (displayHz, 1) + " Hz";
}

void TunerPanel::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (0xff1a1b1e));
    // The larger plate is used above a scale of 1.25, falling back to the smaller one; if neither
    // image loads, a flat grey stands in.
    const juce::Image& plate = scale > 1.25f && plate2x.isValid() ? plate2x : plate1x;
    if (plate.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (plate, snapped (bounds, scale));
    }
    else
    {
        g.fillAll (juce::Colour (0xffa8a8ae));
    }

    // A held note that has gone quiet is drawn at half strength.
    const float alpha = note >= 0 && silenceTime > 0.0 ? 0.5f : 1.0f;
    const juce::Colour base = inTune ? kGreen : kAmber;
    const juce::Colour stateColour = base.withMultipliedAlpha (alpha);
    const juce::Colour noteColour = note < 0 ? kSilkDim.withAlpha ((juce::uint8) 0x80)
                                             : (inTune ? kGreen : kIce).withMultipliedAlpha (alpha);

    paintNoteWindow (g, scale, stateColour, noteColour);
    if (chromatic)
        paintMeter (g, scale, stateColour);
    else
        paintStrobe (g, scale, stateColour);
    paintLamps (g, scale);

    const float ref = processor.apvts.getRawParameterValue ("tunerRef")->load();
    text (g, "A = " + juce::String (juce::roundToInt (ref)) + " Hz", { 470, 244, 96, 30 }, 12.0f, true, kSilk,
          juce::Justification::centred, scale);
    g.setFont (VornLookAndFeel::uiFont (11.0f, false));
    g.setColour (noAudio() || DeviceAccess::inputMuted() ? kAmber : kSilkDim);
    g.drawFittedText (hintText(), snapped ({ 156, 244, 280, 30 }, scale).toNearestInt(), juce::Justification::centredLeft, 2);
}

juce::String TunerPanel::idleText() const
{
    // Tested before the mute because unmuting wouldn't help while no audio runs.
    if (noAudio())
        return "NO AUDIO DEVICE";
    return DeviceAccess::inputMuted() ? "INPUT MUTED" : "PLAY A STRING";
}

juce::String TunerPanel::hintText() const
{
    // No device, or the feedback guard, feeds the tuner silence: say so, and where it is lifted.
    if (noAudio())
        return "No audio is running: pick a device in Options > Audio/MIDI Settings.";
    if (DeviceAccess::inputMuted())
        return "Input muted: unmute it in Options > Audio/MIDI Settings.";
    return chromatic ? "Lit bar on the triangle + green = in tune." : "Bands stand still when you're in tune.";
}

void TunerPanel::paintNoteWindow (juce::Graphics& g, float scale, juce::Colour stateColour, juce::Colour noteColour)
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (kNoteWin);
    text (g, noteText(), { 62, 54, 122, 80 }, 72.0f, true, noteColour,
          juce::Justification::centred, scale);
    if (note < 0)
    {
        text (g, idleText(), { 62, 150, 122, 26 }, 11.0f, true, noAudio() || DeviceAccess::inputMuted() ? kAmber : kSilkDim,
              juce::Justification::centred, scale);
        return;
    }
    text (g, centsText(), { 62, 150, 122, 26 }, 18.0f, true, stateColour, juce::Justification::centred, scale);
    text (g, detailText(), { 62, 178, 122, 16 }, 10.0f, true, kSilkDim, juce::Justification::centred, scale);
}

void TunerPanel::paintStrobe (juce::Graphics& g, float scale, juce::Colour stateColour)
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (kMainWin);
    const float left = (float) kMainWin.getX(), right = (float) kMainWin.getRight();
    for (int r = 0; r < 3; ++r)
    {
        const float top = 44.0f + 12.0f + 44.0f * r + 5.0f, bottom = 44.0f + 12.0f + 44.0f * (r + 1) - 5.0f;
        // The segment widths are 24, 12 and 6 from the top row down.
        const float c = 24.0f / (float) (1 << r);
        g.setColour (kUnlitSeg);
        for (float x = left - 2.0f * c; x < right; x += c)
            g.fillRect (snapped ({ x + 1.0f, top, c - 2.0f, bottom - top }, scale));
        if (note < 0)
            continue;
        // fmod keeps the sign of its input, so a flat note needs the correction: a phase of -0.25
        // in the first row gives -12, then 36.
        double o = std::fmod (strobePhase[(size_t) r] * 2.0 * c, 2.0 * c);
        if (o < 0.0)
            o += 2.0 * c;
        g.setColour (stateColour);
        // Lit segments cover every second slot. Starting one full period left of the window means
        // that a shifted pattern still fills the left edge.
        for (float x = left - 2.0f * c + (float) o; x < right; x += 2.0f * c)
            g.fillRect (snapped ({ x + 1.0f, top, c - 2.0f, bottom - top }, scale));
    }
}

void TunerPanel::paintMeter (juce::Graphics& g, float scale, juce::Colour stateColour)
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (kMainWin);
    // p places -50 cents at x = 234, 0 at 396 and +50 at 558; arc is 1 in the middle and 0 at both
    // ends, which bends the row upwards at its centre.
    auto p = [] (float v) { return 234.0f + 324.0f * (v + 50.0f) / 100.0f; };
    auto arc = [] (float v) { return 1.0f - (v / 50.0f) * (v / 50.0f); };

    for (int i = 0; i <= 40; ++i)
    {
        const float v = -50.0f + 2.5f * i;
        const float d = note < 0 ? 99.0f : std::abs (v - displayCents);
        // The bars stand 2.5 cents apart, so a limit of 1.25 always lights at least one while a
        // note is held. At +4 cents the bar at 5 is fully lit, those at 2.5 and 7.5 are partly
        // lit, and the one at 0 stays dark.
        g.setColour (d <= 1.25f ? stateColour : d <= 3.75f ? kUnlitSeg.interpolatedWith (stateColour, 0.45f) : kUnlitSeg);
        const juce::Rectangle<float> seg (p (v) - 3.5f, 118.0f - 6.0f * arc (v) - 8.0f, 7.0f, 16.0f);
        g.fillRoundedRectangle (snapped (seg, scale), 1.0f);
    }

    for (int v = -50; v <= 50; v += 5)
    {
        const float x = p ((float) v), y = 88.0f - 6.0f * arc ((float) v);
        const bool major = v % 10 == 0;
        g.setColour (major ? kSilk : kSilkDim);
        const float w = major ? 2.0f : 1.0f, h = major ? 7.0f : 3.0f;
        g.fillRect (snapped ({ x - w / 2.0f, y - h, w, h }, scale));
        if (major)
            text (g, v > 0 ? "+" + juce::String (v) : juce::String (v), { x - 20.0f, y - 22.0f, 40.0f, 13.0f }, 11.0f,
                  true, kSilk, juce::Justification::centred, scale);
    }

    juce::Path pointer;
    pointer.addTriangle (396.0f, 125.0f, 390.0f, 134.0f, 402.0f, 134.0f);
    g.setColour (kSilk);
    g.fillPath (pointer);
    g.setColour (inTune ? stateColour : juce::Colour (0xff122028));
    g.fillEllipse (snapped ({ 392.0f, 147.0f, 8.0f, 8.0f }, scale));

    if (note >= 0)
    {
        const float span0 = p (-50.0f), span = 324.0f;
        // The neighbours sit at 10% and 90% of the scale, with the flat sign on the low side:
        // around an A they read "G# ♭" and "♯ A#".
        text (g, noteName (note - 1) + juce::String (juce::CharPointer_UTF8 (" \xe2\x99\xad")),
              { span0 + 0.1f * span - 30.0f, 129.0f, 60.0f, 16.0f }, 12.0f, true, kSilk, juce::Justification::centred,
              scale);
        text (g, juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaf ")) + noteName (note + 1),
              { span0 + 0.9f * span - 30.0f, 129.0f, 60.0f, 16.0f }, 12.0f, true, kSilk, juce::Justification::centred,
              scale);
    }
}

void TunerPanel::paintLamps (juce::Graphics& g, float scale)
{
    for (size_t i = 0; i < kLedX.size(); ++i)
    {
        const float x = kLedX[i];
        // The first lamp is lit in chromatic mode and the second in strobe mode, so exactly one is
        // on.
        const bool lit = (i == 0) == chromatic;
        auto circle = [&] (float left, float top, float size, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (snapped ({ left, top, size, size }, scale));
        };
        if (lit)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x55ff9628), x, 66.0f, juce::Colour (0x00ff9628),
                                                     x + 26.0f, 66.0f, true));
            g.fillEllipse (snapped ({ x - 26.0f, 40.0f, 52.0f, 52.0f }, scale));
            // The circles share a centre at y = 66 and shrink from rim to core, so they must be
            // drawn in this order; the small highlight sits off centre and goes last.
            circle (x - 10.0f, 56.0f, 20.0f, juce::Colour (0xff969699));
            circle (x - 8.0f, 58.0f, 16.0f, juce::Colour (0xff1a1a1d));
            circle (x - 6.0f, 60.0f, 12.0f, juce::Colour (0xffffaa28));
            circle (x - 3.0f, 63.0f, 6.0f, juce::Colour (0xffffecbe));
            circle (x - 4.0f, 61.0f, 3.0f, juce::Colours::white);
        }
        else
        {
            circle (x - 6.0f, 60.0f, 12.0f, juce::Colour (0xff46240e));
            circle (x - 4.0f, 61.0f, 3.0f, juce::Colour (0xffa08c82));
        }
    }
}

} // namespace vorn::ui
