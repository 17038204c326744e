/*
 * Shows a looper, a metronome and a slow-down song player side by side, and drives them through
 * values shared with the audio thread: presses post commands, while refresh() and the paint
 * methods read the state back. A song is built as a complete PlayerTrack and then handed over; a
 * loaded loop is copied into the looper's own store, which may be touched only while the looper is
 * empty. The page keeps a reference to the current track, so that followDeviceRate() can convert
 * it when the device rate changes. That check runs from the page's own timer, or from stateStamp()
 * once takeWindowTicks() has stopped the timer. File choosers and delayed calls answer later, so
 * their callbacks first check that the page still exists.
 */
#include "PracticePage.h"

#include "PracticeAudioFile.h"
#include "dsp/time/Metronome.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/DeviceAccess.h"

#include <cmath>

namespace vorn::ui
{
namespace
{
// These limits bound memory as well as time: 900 s at 48 kHz is 43.2 million frames, about 346 MB
// as two channels of floats.
constexpr double kSongSeconds = 15.0 * 60.0, kLoopSeconds = 60.0;
// The converter delays its output by 64 samples; songs keep that much more so their end stays.
constexpr int kSongTail = 64;
// Loops shorter than this are refused: their seam fades would meet.
constexpr int kShortestLoop = 64;
// Tapped and stepped tempos are both clamped to this range.
constexpr double kSlowestBpm = 30.0, kFastestBpm = 300.0;
// A pause longer than this starts a new tap count. It equals one beat at 30 BPM, so tapping slower
// than kSlowestBpm never gathers two taps.
constexpr double kTapGapMs = 2000.0;
// Five taps leave four intervals to average.
constexpr int kMaxTaps = 5;
// Left edges of the three plates: 396 wide with a gap of 22 gives a step of 418. The controls in
// the constructor and the knob captions use absolute positions, so moving a plate means moving
// those too.
constexpr int kPlateX[] = { 24, 442, 860 };
constexpr int kPlateW = 396, kPlateH = 650, kPlateY = 40;

const juce::Colour kRecordRed { 0xffff4a3a }, kPlayGreen { 0xff6dff9a }, kWellFloor { 0xff050506 },
    kKnobCaption { 0xffd8d6d0 };

/** The dim text lifted by 0.3: each channel c becomes 255 - (255 - c) / 1.3. */
juce::Colour stoppedColour()
{
    // A channel of 100 becomes 255 - 155 / 1.3 = 135.8, cut to 135. 0 gives 58 and 255 stays 255,
    // so the result fits a byte for any input.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) / 1.3); };
    const auto d = colours::dim;
    return juce::Colour (lift (d.getRed()), lift (d.getGreen()), lift (d.getBlue()), d.getAlpha());
}

// A state without its own case, empty among them, gets the dim text colour.
juce::Colour looperColour (int state)
{
    switch (state)
    {
        case dsp::Looper::recording: return kRecordRed;
        case dsp::Looper::playing: return kPlayGreen;
        case dsp::Looper::overdub: return colours::amber;
        case dsp::Looper::stopped: return stoppedColour();
        default: return colours::dim;
    }
}

// Leaves a caption that is already right alone, so refresh() can be called as often as needed.
void setCaption (juce::Button* button, const juce::String& text)
{
    if (button->getButtonText() != text)
        button->setButtonText (text);
}

// Centres the image on (cx, cy) and stretches it to side x side, whatever its own size. The
// resampling quality stays set on g afterwards.
void drawLed (juce::Graphics& g, const char* name, float cx, float cy, float side)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (art::img (name), { cx - side / 2.0f, cy - side / 2.0f, side, side });
}

juce::String oneDecimal (double v)
{
    return juce::String (v, 1);
}
} // namespace

// Controls are placed in the same page coordinates that the paint methods use. lp and pl are
// references to the processor's own objects, so the button lambdas that capture them stay valid
// after the constructor returns, as long as the processor outlives the page.
PracticePage::PracticePage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    auto& lp = processor.looper;
    auto& pl = processor.player;
    const auto withTip = [] (juce::TextButton* b, const char* tip)
    {
        b->setTooltip (tip);
        return b;
    };
    const auto knob = [this] (const char* id, float x, float y, const char* tip)
    {
        addKnob (id, { x, y }, 30.0f, "arc", colours::amber, false)->setTooltip (tip);
    };

    // REC goes through recPressed() because it has to look at the audio device first; PLAY, UNDO
    // and CLEAR post their command directly.
    recButton = withTip (addButton ("REC", { 46, 300, 170, 56 }, [this] { recPressed(); }),
                         "REC: record a loop. Press again to close it and play; then REC overdubs on top");
    // The command is a single value: when two presses come before the audio thread takes one, the
    // later replaces the earlier.
    loopPlayButton = withTip (addButton ("PLAY", { 228, 300, 170, 56 }, [&lp] { lp.command.exchange (dsp::Looper::play); }),
                              "PLAY / STOP the loop");
    undoButton = withTip (addButton ("UNDO", { 46, 366, 170, 46 }, [&lp] { lp.command.exchange (dsp::Looper::undo); }),
                          "UNDO the last overdub (press again to redo). Ready after one full pass of the loop");
    loopClearButton = withTip (addButton ("CLEAR", { 228, 366, 170, 46 }, [&lp] { lp.command.exchange (dsp::Looper::clear); }),
                               "CLEAR the loop");
    knob ("lpLevel", 222.0f, 486.0f, "Loop playback level");
    saveLoopButton = withTip (addButton ("SAVE LOOP", { 46, 418, 112, 34 }, [this] { saveLoop(); }),
                              "SAVE LOOP: keep this loop as a WAV file (24-bit) to load it again later");
    loadLoopButton = withTip (addButton ("LOAD LOOP", { 166, 418, 112, 34 }, [this] { loadLoop(); }),
                              "LOAD LOOP: bring back a saved loop (replaces the current one)");
    toPlayerButton = withTip (addButton ("TO PARALLAX", { 286, 418, 112, 34 }, [this] { loopToPlayer(); }),
                              "Send the loop to PARALLAX, the slow-down player, to practise it at a slower speed");

    metronomeButton = new juce::TextButton ("METRONOME");
    metronomeButton->setBounds (464, 300, 170, 56);
    addToggle ("mtOn", metronomeButton);
    metronomeButton->setTooltip ("Metronome / drum groove on-off (not recorded by the looper)");
    tapButton = withTip (addButton ("TAP", { 646, 300, 80, 56 }, [this] { tap(); }),
                         "Tap the tempo (shared with Time Lab sync). In a DAW the host tempo wins while it plays");
    tempoDownButton = withTip (addButton ("-", { 736, 300, 40, 56 }, [this] { stepTempo (-1); }), "Tempo -1 BPM");
    tempoUpButton = withTip (addButton ("+", { 780, 300, 40, 56 }, [this] { stepTempo (1); }), "Tempo +1 BPM");
    addCombo ("mtGroove", { 464, 368, 356, 40 })->setTooltip ("Groove: clicks, or a synthesised drum pattern to jam with");
    addCombo ("mtSub", { 464, 416, 356, 34 })
        ->setTooltip ("Subdivision: a softer click on the eighths, triplets or sixteenths between the beats");
    knob ("mtVol", 640.0f, 486.0f, "Metronome / drums volume");

    loadSongButton = withTip (addButton ("LOAD SONG", { 882, 300, 112, 56 }, [this] { loadSong(); }),
                              "Load an audio file (WAV, AIFF, FLAC, MP3, OGG), or drop one on this page");
    songPlayButton = addButton ("PLAY", { 1002, 300, 112, 56 }, [&pl] { pl.command.exchange (dsp::Player::playPause); });
    restartButton = withTip (addButton ("RESTART", { 1122, 300, 112, 56 }, [&pl] { pl.command.exchange (dsp::Player::restart); }),
                             "Back to the start (or to A when an A-B loop is set)");
    // One command serves all three steps; refresh() works out from loopA and loopB which step the
    // caption names.
    setLoopButton = withTip (addButton ("SET LOOP A", { 882, 368, 260, 40 }, [&pl] { pl.command.exchange (dsp::Player::loopStep); }),
                             "A-B loop: press at the start of the part (A), again at its end (B), a third time to clear");
    // Not a plain command like its neighbours: the song must stop before its track is taken away,
    // which unloadSong() spreads over time.
    unloadButton = withTip (addButton ("CLEAR", { 1150, 368, 84, 40 }, [this] { unloadSong(); }),
                            "Unload the song: stops it and clears the player");
    knob ("ppSpeed", 988.0f, 486.0f, "SPEED: 50-125 % with the pitch kept (slow a solo down to learn it)");
    knob ("ppVol", 1128.0f, 486.0f, "Song volume");

    // About 30 ticks a second. This and refresh() come last because refresh() uses the button
    // pointers set above.
    startTimer (33);
    refresh();
}

PracticePage::~PracticePage()
{
    // No tick may reach a page whose members are already going away.
    stopTimer();
}

//==============================================================================
void PracticePage::takeWindowTicks()
{
    // With the timer stopped, timerCallback() no longer runs: the rate check moves to
    // stateStamp(), and calling tick() is left to whoever took over.
    stopTimer();
    windowTicks = true;
}

// Folds the values the page shows into one number, so that a change can be noticed by comparing
// two stamps. Different states can give the same number, so equal stamps make an unchanged page
// likely but don't prove it.
juce::int64 PracticePage::stateStamp()
{
    // This makes the call more than a query: it may convert the song and install a new track.
    if (windowTicks)
        followDeviceRate();
    // A constant table, so that its parameters are looked up once.
    static const char* const kStamped[] { "lpLevel", "mtOn", "mtGroove", "mtSub", "mtVol", "ppSpeed", "ppVol" };
    juce::uint64 h = 0x14650fb0739d0383ULL;
    // Each parameter counts in thousandths, so 1.25 enters as 1250 and smaller changes can go
    // unnoticed; one that isn't found counts as 0. Multiplying after every XOR makes the order
    // matter: two parameters that swap values change the result.
    for (const auto* value : rawValuesOf (kStamped, std::size (kStamped)))
        h = (h ^ (juce::uint64) (juce::int64) std::llround ((value != nullptr ? value->load() : 0.0f) * 1000.0)) * 0x100000001b3ULL;

    const auto& lp = processor.looper;
    const auto& pl = processor.player;
    // Goes through a signed integer because converting a negative double straight to an unsigned
    // type is undefined in C++, and loopA and loopB are negative while unset. The fraction is
    // dropped, so each factor below sets how fine a change is seen.
    const auto word = [] (double v) { return (juce::uint64) (juce::int64) v; };
    h ^= word (lp.state.load()) * 1000003ULL;
    // The position is a fraction of the loop. 400 steps are finer than the 316 units of the
    // progress bar, so the bar's movement isn't missed.
    h ^= word (lp.position.load() * 400.0) << 8;
    h ^= word (lp.undoAvailable.load() ? 1 : 0) << 20;
    // Tenths of a second, as the time text shows one decimal. The tempo below is scaled by 10 for
    // the same reason.
    h ^= word (lp.lengthSeconds.load() * 10.0) << 24;
    h ^= word (processor.metronome.beat.load()) << 36;
    h ^= word (processor.tempoBpm.load() * 10.0) << 40;
    h ^= word (pl.positionSeconds.load() * 10.0) * 7919ULL;
    h ^= word (pl.playing.load() ? 1 : 0) << 60;
    h ^= word (pl.loopA.load() * 10.0 + pl.loopB.load() * 1000.0) * 31ULL;
    return (juce::int64) h;
}

void PracticePage::recPressed()
{
    auto& lp = processor.looper;
    // Read once, so that the device check and the mute notice judge the same press.
    const int state = lp.state.load();
    // A press that starts taking the input (a new loop or an overdub), not one that closes it.
    const bool takesInput = state != dsp::Looper::recording && state != dsp::Looper::overdub;
    // Only a press that starts taking input is refused: one that ends a recording or an overdub
    // still gets through with no audio running.
    if (takesInput && services.audioMissing())
    {
        // Left waiting, the command would start a recording whenever a device came back.
        services.toast ("No audio is running: pick a device in Options > Audio/MIDI Settings, then REC");
        return;
    }
    // A muted input doesn't stop the recording: the command goes out first and the notice follows.
    lp.command.exchange (dsp::Looper::rec);
    if (takesInput && DeviceAccess::inputMuted())
        services.toast ("Recording silence: the input is muted. Unmute it in Options > Audio/MIDI Settings");
}

// Sets captions and enabled states from what the looper and player report, not from which button
// was pressed, so a command the audio thread hasn't taken yet doesn't show.
void PracticePage::refresh()
{
    const int state = processor.looper.state.load();
    const bool recording = state == dsp::Looper::recording, overdub = state == dsp::Looper::overdub;
    const bool hasLoop = state != dsp::Looper::empty;
    // Overdub is left out because saveLoopTo() refuses it; the player button adds it back, as
    // loopToPlayer() can copy a loop while it is overdubbed.
    const bool holdsLoop = state == dsp::Looper::playing || state == dsp::Looper::stopped;

    setCaption (recButton, state == dsp::Looper::empty ? "REC" : recording ? "CLOSE LOOP" : overdub ? "END DUB" : "OVERDUB");
    // Without a notification, since a sent one would count as a click and run recPressed().
    recButton->setToggleState (recording || overdub, juce::dontSendNotification);
    setCaption (loopPlayButton, state == dsp::Looper::playing || overdub ? "STOP" : "PLAY");
    loopPlayButton->setEnabled (hasLoop);
    loopClearButton->setEnabled (hasLoop);
    saveLoopButton->setEnabled (holdsLoop);
    toPlayerButton->setEnabled (holdsLoop || overdub);
    undoButton->setEnabled (processor.looper.undoAvailable.load());

    const auto& pl = processor.player;
    // Asks the player, not the page's own track: followDeviceRate() may drop that one while the
    // player still holds a song.
    const bool loaded = pl.lengthSeconds.load() > 0.0f;
    setCaption (songPlayButton, pl.playing.load() ? "PAUSE" : "PLAY");
    // With A negative the next press sets A; with A at 12.5 and B negative it sets B; with both
    // set it clears them.
    setCaption (setLoopButton, pl.loopA.load() < 0.0f ? "SET LOOP A" : pl.loopB.load() < 0.0f ? "SET LOOP B" : "CLEAR A-B LOOP");
    songPlayButton->setEnabled (loaded);
    setLoopButton->setEnabled (loaded);
    unloadButton->setEnabled (loaded);
}

void PracticePage::timerCallback()
{
    // Done even while the page is hidden, because the song can be playing then and would be off
    // pitch after a rate change. Only the visual tick waits until the page shows.
    followDeviceRate();
    if (isShowing())
        tick();
}

//==============================================================================
void PracticePage::tap()
{
    const double now = UiClock::nowMs();
    // Runs before the new tap is added, so after a long pause that tap becomes the first of a new
    // count and the tempo stays as it was until the next one.
    if (! tapTimes.isEmpty() && now - tapTimes.getLast() > kTapGapMs)
        tapTimes.clear();
    tapTimes.add (now);
    // Drops the oldest taps, so the average follows a player who speeds up or slows down.
    while (tapTimes.size() > kMaxTaps)
        tapTimes.remove (0);
    if (tapTimes.size() >= 2)
    {
        // Averages from the first tap to the last: taps at 0, 500, 1000 and 1500 ms give 3 x 60000
        // / 1500 = 120 BPM. Two taps with the same time divide by zero and give infinity, which
        // the clamp turns into 300.
        const double bpm = (tapTimes.size() - 1) * 60000.0 / (tapTimes.getLast() - tapTimes.getFirst());
        processor.tempoBpm.exchange (juce::jlimit (kSlowestBpm, kFastestBpm, bpm));
    }
    repaint();
}

void PracticePage::stepTempo (int direction)
{
    // Rounds before stepping, so a tapped tempo lands on whole numbers: 120.4 goes up to 121 and
    // down to 119.
    const double whole = std::round (processor.tempoBpm.load()) + direction;
    processor.tempoBpm.exchange (juce::jlimit (kSlowestBpm, kFastestBpm, whole));
    repaint();
}

//==============================================================================
juce::File PracticePage::loopFolder()
{
    // Only names the folder; saveLoop() creates it.
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("VORN Loops");
}

juce::String PracticePage::patterns (const juce::StringArray& extensions)
{
    // Linux choosers match wildcards with case, so each extension is offered both ways.
    juce::StringArray list;
    // All lower-case patterns come first, then the upper-case ones: wav and aif give
    // "*.wav;*.aif;*.WAV;*.AIF".
    for (const auto& e : extensions)
        list.add ("*." + e.toLowerCase());
    for (const auto& e : extensions)
        list.add ("*." + e.toUpperCase());
    return list.joinIntoString (";");
}

const juce::StringArray& PracticePage::songExtensions()
{
    // Also decides which dropped files are accepted, so a format added here reaches both the
    // chooser and the drop.
    static const juce::StringArray list { "wav", "aif", "aiff", "flac", "mp3", "ogg" };
    return list;
}

const juce::StringArray& PracticePage::loopExtensions()
{
    // Narrower than the song list, but it only filters the chooser: loadLoopFrom() doesn't look at
    // the extension.
    static const juce::StringArray list { "wav", "aif", "aiff", "flac" };
    return list;
}

double PracticePage::songRate() const
{
    // The processor reports 0 until it has been prepared, and a song converted to that rate would
    // hold nothing but its tail. followDeviceRate() converts the track once a real rate is known.
    return juce::jmax (processor.getSampleRate(), PracticeAudioFile::kLowestRate);
}

bool PracticePage::handleFileDrop (const juce::File& file, juce::Point<int>)
{
    // The extensions are compared without regard to case. False leaves the drop unhandled; true
    // means the file was taken on, even if reading it then fails, since loadTrack() reports that
    // itself.
    if (! file.hasFileExtension (songExtensions().joinIntoString (";")))
        return false;
    loadTrack (file);
    return true;
}

void PracticePage::installTrack (std::shared_ptr<dsp::PlayerTrack> newTrack)
{
    // The page's reference must be taken before the move below empties newTrack. Passing nullptr
    // clears both the page's and the player's track.
    track = newTrack;
    processor.player.setTrack (std::move (newTrack));
}

void PracticePage::loadTrack (const juce::File& file)
{
    // Read once, so that the samples and the trackRate stored with them agree.
    const double rate = songRate();
    auto read = PracticeAudioFile::read (file, kSongSeconds, rate, kSongTail);
    // Returns before anything is replaced: a file that can't be read leaves the current song in
    // place.
    if (read.message.isNotEmpty())
    {
        services.toast (read.message);
        return;
    }
    // Filled completely before installTrack(), so the player isn't handed a track that is still
    // changing. trackRate is the rate converted to, not the file's own.
    auto newTrack = std::make_shared<dsp::PlayerTrack>();
    newTrack->trackBuffer = std::move (read.audio);
    newTrack->trackName = file.getFileNameWithoutExtension();
    newTrack->trackRate = rate;
    installTrack (std::move (newTrack));
    songName = file.getFileNameWithoutExtension();
    // The length comes from the player, so this has to follow installTrack().
    services.toast ("PLAYER: " + songName + "  (" + PracticeAudioFile::mmss (processor.player.lengthSeconds.load()) + ")");
    refresh();
    repaint();
}

void PracticePage::followDeviceRate()
{
    const double deviceRate = processor.getSampleRate();
    // A device rate of 0 must stop here: songRate() would turn it into 8000 Hz, and the song would
    // be converted down just because the device went away.
    if (track == nullptr || deviceRate <= 0.0)
        return;
    const double rate = songRate();
    // The same 0.5 Hz tolerance that PracticeAudioFile::read() uses to decide whether to resample.
    if (std::abs (rate - track->trackRate) < 0.5)
        return;
    // The player plays samples at the device rate: a track made for another rate would play
    // off pitch, so it is converted again from what the page kept.
    auto converted = std::make_shared<dsp::PlayerTrack>();
    // Works from the kept track, not the file, and adds the tail each time: 441000 samples at
    // 44100 Hz become 480000 + 64 at 48000 Hz.
    if (! PracticeAudioFile::resample (track->trackBuffer, track->trackRate, rate, kSongTail, converted->trackBuffer))
    {
        track.reset();   // no memory for it: the player keeps the old track, and we stop trying
        return;
    }
    converted->trackName = track->trackName;
    converted->trackRate = rate;
    installTrack (std::move (converted));
    refresh();
    repaint();
}

void PracticePage::loadSong()
{
    juce::Component::SafePointer<PracticePage> self (this);
    services.chooseFileAt ("Load a song to practise with",
                           juce::File::getSpecialLocation (juce::File::userMusicDirectory), patterns (songExtensions()),
                           false,
                           [self] (const juce::File& file)
                           {
                               // An empty choice, or a file that has gone in the meantime, is
                               // ignored without a message.
                               if (self != nullptr && file.existsAsFile())
                                   self->loadTrack (file);
                           });
}

void PracticePage::unloadSong()
{
    processor.player.playing.exchange (false);   // the audio thread stops the song at its next chunk
    juce::Component::SafePointer<PracticePage> self (this);
    // Leaves the audio thread at least 60 ms, 2880 samples at 48 kHz, to see the stop before the
    // track is removed. The page may be closed in that time, hence the SafePointer.
    callNoSoonerThan (juce::Time::getMillisecondCounterHiRes() + 60.0,
                      [self]
                      {
                          if (self == nullptr)
                              return;
                          self->installTrack (nullptr);
                          self->processor.player.positionSeconds.exchange (0.0f);
                          self->songName = {};
                          self->refresh();
                          self->repaint();
                      });
}

void PracticePage::callNoSoonerThan (double dueMs, std::function<void()> action)
{
    // JUCE's timer thread counts a new timer down from its own last wake-up, so a delayed call can
    // come up to one tick of another timer early: it waits out the rest.
    const double left = dueMs - juce::Time::getMillisecondCounterHiRes();
    // dueMs is a fixed point in time, so waiting again doesn't push it back. Woken 2.7 ms early,
    // the call waits once more; at or past the due time the action runs at once, inside this call.
    if (left <= 0.0)
    {
        action();
        return;
    }
    // Rounded up, because cutting 2.7 down to 2 would wake it early again, and at least 1 ms. The
    // lambda is mutable so that it can pass the action on by moving it.
    juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (left)),
                                 [dueMs, action = std::move (action)]() mutable { callNoSoonerThan (dueMs, std::move (action)); });
}

//==============================================================================
void PracticePage::saveLoop()
{
    const auto folder = loopFolder();
    // Made before the chooser opens, so that the proposed path lies in a folder that exists.
    folder.createDirectory();
    const auto proposed =
        folder.getChildFile ("Loop " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S") + ".wav");
    // Nothing is copied yet: what gets saved is the loop as it stands when the chooser answers,
    // not when the button was pressed.
    juce::Component::SafePointer<PracticePage> self (this);
    services.chooseFileAt ("Save the loop as a WAV", proposed, "*.wav", true,
                           [self] (const juce::File& chosen)
                           {
                               if (self != nullptr)
                                   self->saveLoopTo (chosen);
                           });
}

void PracticePage::saveLoopTo (const juce::File& chosen)
{
    // An empty path means that no file was chosen.
    if (chosen.getFullPathName().isEmpty())
        return;
    auto& lp = processor.looper;
    const int state = lp.state.load();
    if (state == dsp::Looper::recording || state == dsp::Looper::overdub)
    {
        services.toast ("Finish recording first, then save the loop");
        return;
    }
    // At least one sample, so that the buffer has valid channel pointers even when the looper is
    // empty; the count from copyLoop() then decides whether there is anything to save.
    const int size = juce::jmax (1, lp.loopLength());
    // Shared, because the write may wait for an answer to the replace question, long after this
    // method has returned. The copy is taken before asking, so later overdubs don't get into the
    // file.
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, size);
    const int length = lp.copyLoop (audio->getWritePointer (0), audio->getWritePointer (1), size);
    if (length < 1 || (state != dsp::Looper::playing && state != dsp::Looper::stopped))
    {
        services.toast ("Nothing to save yet: record a loop first");
        return;
    }

    // "take.mp3" becomes "take.wav", which can be a different file from the one chosen.
    const auto target = chosen.withFileExtension ("wav");
    // Kept by value with the copied samples, so that the file header matches them whenever the
    // write happens.
    const double rate = lp.rate;
    juce::Component::SafePointer<PracticePage> self (this);
    auto write = [self, audio, length, rate, target]
    {
        if (self == nullptr)
            return;
        const auto message = PracticeAudioFile::writeWav (*audio, length, rate, target);
        self->services.toast (message.isEmpty() ? "Saved the loop: " + target.getFileName() : message);
    };
    // The chooser warned about the name as typed; a different file that the forced ".wav" would
    // replace gets its own question.
    if (target != chosen && target.exists())
        services.confirm ("REPLACE LOOP FILE", "\"" + target.getFileName() + "\" already exists. Replace it with this loop?",
                          "REPLACE", std::move (write));
    else
        write();
}

void PracticePage::loadLoop()
{
    juce::Component::SafePointer<PracticePage> self (this);
    services.chooseFileAt ("Load a loop", loopFolder(), patterns (loopExtensions()), false,
                           [self] (const juce::File& file)
                           {
                               if (self != nullptr)
                                   self->loadLoopFrom (file);
                           });
}

void PracticePage::loadLoopFrom (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    auto& lp = processor.looper;
    // A lambda called on the spot: each way out returns its message, and one place below shows it.
    // An empty message means success.
    const auto message = [&]
    {
        // Read in full before the looper is cleared, so an unreadable or too short file leaves the
        // current loop alone. The tail is 0 because added silence would lengthen every pass: 2 s
        // at 48 kHz must stay 96000 samples, not 96064.
        auto read = PracticeAudioFile::read (file, kLoopSeconds, lp.rate, 0);
        if (read.message.isNotEmpty())
            return read.message;
        const int m = read.audio.getNumSamples();
        if (m < kShortestLoop)
            return juce::String ("That file is too short for a loop");

        // Empty the looper first: the audio thread does it at its next chunk; when it has not run
        // the looper for a while (no device, or stopped) the page does it itself.
        lp.command.exchange (dsp::Looper::clear);
        // The number of polls is bounded because each sleep holds up the message thread.
        for (int poll = 0; poll < kClearPolls && lp.state.load() != dsp::Looper::empty; ++poll)
        {
            // Unsigned subtraction stays right when the 32-bit millisecond counter wraps: a
            // heartbeat of 4294967290 and a time of 5 give 11.
            const auto sinceRun = (int) (juce::Time::getMillisecondCounter() - (juce::uint32) lp.heartbeat.load());
            if (sinceRun > kStalledMs)
            {
                // The waiting clear is withdrawn as well; left in place, it would wipe the newly
                // loaded loop when audio starts again.
                lp.command.store (dsp::Looper::none);
                lp.state.store (dsp::Looper::empty);
                break;
            }
            juce::Thread::sleep (kClearPollMs);
        }
        const int c = juce::jmin (m, lp.capacity);
        // Checked again because the polling can run out with the looper still busy. A capacity of
        // 0 must also stop here, before the store is used.
        if (lp.state.load() != dsp::Looper::empty || lp.capacity == 0 || c < kShortestLoop)
            return juce::String ("The looper is busy; try again");

        // EMPTY: the audio thread leaves the store alone until it takes the load request.
        float* channels[] = { lp.loop->left.data(), lp.loop->right.data() };
        // 2 ms, or a quarter of a short loop: at 48 kHz a long loop gets 96 samples and one of 64
        // samples gets 16, so the two fades can't overlap.
        const int fade = juce::jmin (c / 4, (int) (lp.rate * 0.002));
        for (int ch = 0; ch < 2; ++ch)
        {
            float* dst = channels[ch];
            juce::FloatVectorOperations::copy (dst, read.audio.getReadPointer (ch), c);
            for (int i = 0; i < fade; ++i)
            {
                // Starts at 0, so the first and last samples are both silent and the seam joins
                // without a step. Halfway through a fade of 96 the gain is 0.5.
                const float g = (float) i / (float) fade;
                dst[i] *= g;
                dst[c - 1 - i] *= g;
            }
        }
        // Must come after the last write to the store: from this point the audio thread may use
        // the samples.
        lp.loadRequest.exchange (c);
        return lp.capacity < m ? juce::String ("Loaded the first 60 s (the looper's limit)") : juce::String();
    }();
    services.toast (message.isEmpty() ? "Loop loaded: press PLAY" : message);
    refresh();
    repaint();
}

void PracticePage::loopToPlayer()
{
    auto& lp = processor.looper;
    const int state = lp.state.load();
    if (state == dsp::Looper::recording)
    {
        services.toast ("Close the loop first");
        return;
    }
    if (state == dsp::Looper::playing || state == dsp::Looper::overdub || state == dsp::Looper::stopped)
    {
        auto loopTrack = std::make_shared<dsp::PlayerTrack>();
        // The length stays put while the loop plays or is overdubbed; a CLEAR in between only
        // makes the copy shorter.
        const int size = juce::jmax (1, lp.loopLength());
        loopTrack->trackBuffer.setSize (2, size);
        const int n = lp.copyLoop (loopTrack->trackBuffer.getWritePointer (0), loopTrack->trackBuffer.getWritePointer (1),
                                   size);
        if (n > 0)
        {
            // Keeps the samples already copied and cuts the rest, so the track doesn't end in
            // samples that copyLoop() never wrote.
            if (n < size)
                loopTrack->trackBuffer.setSize (2, n, true);
            loopTrack->trackName = "ECLIPSE LOOP";
            // The loop keeps its own rate here; if the device runs at another, the next
            // followDeviceRate() converts it.
            loopTrack->trackRate = lp.rate;
            installTrack (std::move (loopTrack));
            songName = "ECLIPSE LOOP";
            services.toast ("The loop is in PARALLAX: turn SPEED down to practise it slower (pitch kept)");
            refresh();
            repaint();
            return;
        }
    }
    // Also reached when the loop was cleared before the copy and copyLoop() returned nothing.
    services.toast ("Record a loop first");
}

//==============================================================================
void PracticePage::paintPlate (juce::Graphics& g, int x, const char* title, const char* subtitle, const char* description)
{
    const juce::Rectangle<float> r ((float) x, (float) kPlateY, (float) kPlateW, (float) kPlateH);
    // The shadow is drawn first, 6 units lower, so that the plate covers all but its lower edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (r.translated (0.0f, 6.0f), 10.0f);
    g.setColour (juce::Colour (0xff141416));
    g.fillRoundedRectangle (r, 8.0f);
    art::drawNine (g, art::img ("plate"), r, 48, juce::jmin (0.3f * r.getHeight(), 22.0f));
    drawLabel (g, juce::String::fromUTF8 (title), { x + 22, kPlateY + 16, 200, 24 }, 18.0f, colours::text, juce::Justification::centredLeft, true);
    // Subtitles hold UTF-8 bytes, such as the middle dot in KEPLER's, which a plain const char*
    // conversion would not decode.
    drawLabel (g, juce::String::fromUTF8 (subtitle), { x + 22, kPlateY + 40, 300, 16 }, 11.0f, colours::dim, juce::Justification::centredLeft, true);
    art::drawNine (g, art::img ("well"), { (float) x + 20.0f, (float) kPlateY + 66.0f, (float) kPlateW - 40.0f, 172.0f }, 22, 7.0f);
    g.setColour (colours::dim);
    g.setFont (VornLookAndFeel::uiFont (11.5f, false));
    VornLookAndFeel::drawFitted (g, juce::String::fromUTF8 (description), { x + 24, kPlateY + kPlateH - 112, kPlateW - 48, 80 },
                                 juce::Justification::topLeft, 4);
}

void PracticePage::paintLooper (juce::Graphics& g)
{
    const int x0 = kPlateX[0], w = kPlateW;
    const auto& lp = processor.looper;
    // Clamped because it indexes the two tables below, whose five entries must stay in the order
    // of the looper's state values.
    const int state = juce::jlimit (0, 4, lp.state.load());
    const float phase = lp.position.load(), lengthSec = lp.lengthSeconds.load();
    const auto colour = looperColour (state);

    static const char* const leds[] = { "led_off", "led_on_red", "led_on", "led_on_amber", "led_off" };
    static const char* const names[] = { "EMPTY", "RECORDING", "PLAYING", "OVERDUB", "STOPPED" };
    drawLed (g, leds[state], (float) x0 + 46.0f, 140.0f, 448.0f / 31.0f);
    drawLabel (g, names[state], { x0 + 64, 124, 260, 32 }, 24.0f, colour, juce::Justification::centredLeft, true);

    const bool empty = state == dsp::Looper::empty, recording = state == dsp::Looper::recording;
    // While recording, the elapsed time is the length so far. Otherwise the position scales it: 8
    // s at 0.25 reads "2.0 / 8.0 s".
    const auto time = empty ? juce::String ("up to 60 s")
                            : oneDecimal (recording ? lengthSec : lengthSec * phase) + " / " + oneDecimal (lengthSec) + " s";
    drawLabel (g, time, { x0 + 40, 176, w - 80, 30 }, 20.0f, colours::text, juce::Justification::centredLeft, false);

    const juce::Rectangle<float> bar ((float) x0 + 40.0f, 232.0f, (float) w - 80.0f, 12.0f);
    g.setColour (kWellFloor);
    g.fillRoundedRectangle (bar, 4.0f);
    if (! empty)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        // Full width while recording, when there is no end to measure against. At least 4 units
        // wide otherwise, so that the start of a loop still shows.
        g.fillRoundedRectangle (bar.withWidth (juce::jmax (4.0f, bar.getWidth() * (recording ? 1.0f : phase))), 4.0f);
    }

    const auto undo = lp.undoAvailable.load() ? juce::String ("UNDO READY")
                    : state == dsp::Looper::overdub ? juce::String ("UNDO: after one full pass")
                                                    : juce::String();
    if (undo.isNotEmpty())
        drawLabel (g, undo, { x0 + 40, 248, 260, 16 }, 10.5f, colours::dim, juce::Justification::centredLeft, true);
}

void PracticePage::paintMetronome (juce::Graphics& g)
{
    const int x1 = kPlateX[1];
    const bool on = getParam ("mtOn") > 0.5f;
    const int groove = juce::jlimit (0, 7, (int) getParam ("mtGroove"));
    drawLabel (g, oneDecimal (processor.tempoBpm.load()), { x1 + 40, 116, 220, 64 }, 54.0f,
               on ? colours::text : colours::text.withAlpha ((juce::uint8) 0x99), juce::Justification::centredLeft, true);
    drawLabel (g, "BPM", { x1 + 248, 146, 60, 24 }, 14.0f, colours::dim, juce::Justification::centredLeft, true);
    drawLabel (g, dsp::Metronome::grooveName (groove), { x1 + 40, 186, 300, 22 }, 14.0f, colours::amber,
               juce::Justification::centredLeft, true);

    const int beat = processor.metronome.beat.load();
    // Groove 1 has three beats, so it gets three lamps.
    const int beats = groove == 1 ? 3 : 4;
    for (int k = 0; k < beats; ++k)
    {
        const bool lit = on && beat == k;
        // The first beat is amber, lit or not, so the start of the bar stands out. With the
        // metronome off no lamp is lit.
        const char* name = k == 0 ? (lit ? "led_on_amber" : "led_off_amber") : (lit ? "led_on" : "led_off");
        drawLed (g, name, (float) (x1 + 54 + 46 * k), 238.0f, 512.0f / 31.0f);
    }
}

void PracticePage::paintPlayer (juce::Graphics& g)
{
    const int x2 = kPlateX[2], w = kPlateW;
    const auto& pl = processor.player;
    // Read once, so that the length tested for zero is the same one divided by below.
    const float length = pl.lengthSeconds.load(), position = pl.positionSeconds.load();
    const bool loaded = length > 0.0f;
    const auto colour = loaded ? colours::text : colours::dim;

    drawLabel (g, loaded ? songName : juce::String ("NO SONG LOADED"), { x2 + 40, 122, w - 80, 26 }, 16.0f, colour,
               juce::Justification::centredLeft, true);
    if (loaded)
        drawLabel (g, PracticeAudioFile::mmss (position) + " / " + PracticeAudioFile::mmss (length), { x2 + 40, 158, 300, 26 },
                   20.0f, colour, juce::Justification::centredLeft, false);
    else
        drawLabel (g, "LOAD SONG or drop a file here", { x2 + 40, 158, 300, 26 }, 12.0f, colour,
                   juce::Justification::centredLeft, false);
    drawLabel (g, "SPEED " + juce::String (juce::roundToInt (getParam ("ppSpeed"))) + " %   PITCH KEPT",
               { x2 + 40, 192, 300, 18 }, 12.0f, colours::amber, juce::Justification::centredLeft, true);

    const juce::Rectangle<float> bar ((float) x2 + 40.0f, 232.0f, (float) w - 80.0f, 12.0f);
    g.setColour (kWellFloor);
    g.fillRoundedRectangle (bar, 4.0f);
    if (loaded)
    {
        const float a = pl.loopA.load(), b = pl.loopB.load();
        // Only used with a song loaded, since it divides by length. The bar runs from 900 to 1216:
        // 50 s into a 200 s song lands at 979.
        const auto at = [&] (float seconds) { return bar.getX() + bar.getWidth() * seconds / length; };
        if (a >= 0.0f)
        {
            // Until B is set after A, the range is just a mark 2 units wide at A.
            const float xA = at (a), xB = b > a ? at (b) : xA + 2.0f;
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x59));
            g.fillRect (juce::Rectangle<float> (xA, 228.0f, juce::jmax (2.0f, xB - xA), 20.0f));
        }
        g.setColour (juce::Colour (0xd96dff9a));
        // Drawn over the A-B range, which stays visible because it reaches 4 units above and below
        // the bar.
        g.fillRoundedRectangle (bar.withWidth (juce::jmax (4.0f, bar.getWidth() * position / length)), 4.0f);
    }
}

void PracticePage::paintFixedArt (juce::Graphics& g)
{
    // paint() keeps this result as an image, so only things that don't depend on the looper,
    // metronome or player belong here; anything else would go stale.
    g.fillAll (juce::Colour (0xff0d0d0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d1d21), 640.0f, 200.0f, juce::Colour (0xff09090a), 640.0f,
                                             900.0f, true));
    g.fillAll();

    paintPlate (g, kPlateX[0], "ECLIPSE", "LOOPER",
                "Records everything you play through the rig (not the metronome or the song). Map REC to a footswitch: "
                "right-click it, MIDI Learn.");
    paintPlate (g, kPlateX[1], "KEPLER", "METRONOME \xc2\xb7 DRUM GROOVES",
                "Click or synthesised drum grooves at the rig tempo (shared with Time Lab sync). In a DAW it follows the "
                "host tempo and bar position while it plays.");
    paintPlate (g, kPlateX[2], "PARALLAX", "SLOW-DOWN PLAYER",
                "Slow a song down without changing its pitch, loop the hard part with A-B and play along. Drop any audio "
                "file on this page.");

    // The box is 80 wide, so x is the knob's centre less 40: lpLevel at 222 gives 182.
    const auto caption = [&] (const char* text, int x) {
        drawLabel (g, text, { x, 532, 80, 16 }, 11.0f, kKnobCaption, juce::Justification::centred, true);
    };
    caption ("LEVEL", 182);
    caption ("VOLUME", 600);
    caption ("SPEED", 948);
    caption ("VOLUME", 1088);
}

void PracticePage::paint (juce::Graphics& g)
{
    // The backdrop and plates cover the whole page in large blended fills: rendered once at the
    // screen's pixel scale, a repaint only copies them.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negation so that NaN is caught too. Without a usable scale the art is drawn
    // directly and nothing is kept.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        paintFixedArt (g);
    else
    {
        // Rounded up so that a partly covered last pixel is included: 1001 units at 1.25 need 1252
        // pixels, not 1251.
        const int w = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale));
        const int h = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale));
        // Any change of size or screen scale makes the image again; so does the label scale.
        if (fixedArt.getWidth() != w || fixedArt.getHeight() != h || fixedArtScale != scale
            || fixedArtLabelScale != sLabelScale)
        {
            fixedArt = juce::Image (juce::Image::ARGB, w, h, true);
            juce::Graphics art (fixedArt);
            // Lets paintFixedArt() keep using page units while it fills an image in screen pixels.
            art.addTransform (juce::AffineTransform::scale (scale));
            paintFixedArt (art);
            fixedArtScale = scale;
            fixedArtLabelScale = sLabelScale;
        }
        g.saveState();
        // Image drawing follows the context's current opacity, so it is set to full here and put
        // back by restoreState().
        g.setOpacity (1.0f);
        // Undoes the screen scale, so that one image pixel lands on one screen pixel.
        g.drawImageTransformed (fixedArt, juce::AffineTransform::scale (1.0f / scale));
        g.restoreState();
    }

    // The live parts go on top of the stored art and are drawn afresh at each repaint.
    paintLooper (g);
    paintMetronome (g);
    paintPlayer (g);
}

} // namespace vorn::ui
