#pragma once

#include "dsp/time/PlayerTrack.h"
#include "ui/PageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vorn::ui
{

/** The PRACTICE page: three plates side by side for the looper (ECLIPSE), the metronome
    (KEPLER) and the slow-down player (PARALLAX).

    The page owns no audio. Its buttons exchange single-shot commands into the looper's and the
    player's command atomics, TAP and the one-BPM steps exchange the shared tempo, and its paint
    shows what the audio thread publishes. The file actions move audio between files, the
    looper and the player: the looper's store is written only while the looper is EMPTY, the
    player gets whole tracks through setTrack. Message thread only. */
class PracticePage : public PageBase, private juce::Timer
{
public:
    PracticePage (VornProcessor& processorToEdit, EditorServices& editorServices);
    /** The window ticks this page with the others: the page's own timer rests, and each tick
        follows the device's rate as the timer did. */
    void takeWindowTicks();
    ~PracticePage() override;

    juce::int64 stateStamp() override;
    void refresh() override;
    bool handleFileDrop (const juce::File& file, juce::Point<int> point) override;
    void paint (juce::Graphics& g) override;

    /** Reads a song (its first 15 minutes) into the player at the processor's rate (at least
        8 kHz) and toasts its name and length, or why it could not be read. */
    void loadTrack (const juce::File& file);

    /** The file actions behind their buttons. */
    void saveLoop();
    void loadLoop();
    void loopToPlayer();
    void loadSong();
    void unloadSong();
    /** One TAP: the mean interval of the last taps (at most five, a gap over 2 s starts anew). */
    void tap();
    /** Tempo one whole BPM up (+1) or down (-1), within 30..300. */
    void stepTempo (int direction);

    /** When the device rate moved 0.5 Hz or more away from the rate of the track the page gave
        the player, converts that track from memory and hands it over again (which stops it and
        clears its A-B loop). Called by the timer, shown or not. */
    void followDeviceRate();

    /** The rate songs are converted to: the processor's, but at least 8 kHz. */
    double songRate() const;

    /** The user's music folder's "VORN Loops". */
    static juce::File loopFolder();
    /** The chooser patterns for these extensions, in lower and upper case. */
    static juce::String patterns (const juce::StringArray& extensions);
    /** The extensions a song may have (a dropped file too). */
    static const juce::StringArray& songExtensions();
    static const juce::StringArray& loopExtensions();

    // The controls (owned by the page) that refresh changes; read by tests.
    juce::TextButton* recButton = nullptr;
    juce::TextButton* loopPlayButton = nullptr;
    juce::TextButton* undoButton = nullptr;
    juce::TextButton* loopClearButton = nullptr;
    juce::TextButton* saveLoopButton = nullptr;
    juce::TextButton* loadLoopButton = nullptr;
    juce::TextButton* toPlayerButton = nullptr;
    juce::TextButton* metronomeButton = nullptr;
    juce::TextButton* tapButton = nullptr;
    juce::TextButton* tempoDownButton = nullptr;
    juce::TextButton* tempoUpButton = nullptr;
    juce::TextButton* loadSongButton = nullptr;
    juce::TextButton* songPlayButton = nullptr;
    juce::TextButton* restartButton = nullptr;
    juce::TextButton* setLoopButton = nullptr;
    juce::TextButton* unloadButton = nullptr;

    juce::Array<double> tapTimes;                     // ms, oldest first, at most 5
    juce::String songName;                            // the player's track title; empty with none
    std::shared_ptr<const dsp::PlayerTrack> track;    // the track the page last gave the player

    /** How long LOAD LOOP waits for the audio thread to empty the looper: polls and their gap. */
    static constexpr int kClearPolls = 50, kClearPollMs = 5;
    /** The audio thread counts as stopped when the looper has not run for this long (ms). */
    static constexpr int kStalledMs = 100;

private:
    /** REC: refused with a word while no audio runs; a recording of a muted input is said. */
    void recPressed();
    bool windowTicks = false;   // a window ticks the page; its own timer rests
    /** Runs `action` on the message thread once the hi-res millisecond counter reaches `dueMs`. */
    static void callNoSoonerThan (double dueMs, std::function<void()> action);
    void timerCallback() override;
    void saveLoopTo (const juce::File& chosen);
    void loadLoopFrom (const juce::File& file);
    void installTrack (std::shared_ptr<dsp::PlayerTrack> newTrack);
    /** What never changes: the backdrop, the three plates with their texts and the knob captions. */
    void paintFixedArt (juce::Graphics& g);
    void paintPlate (juce::Graphics& g, int x, const char* title, const char* subtitle, const char* description);
    void paintLooper (juce::Graphics& g);
    void paintMetronome (juce::Graphics& g);
    void paintPlayer (juce::Graphics& g);

    // The fixed art rendered once per physical pixel scale (and label scale), then copied.
    juce::Image fixedArt;
    float fixedArtScale = 0.0f, fixedArtLabelScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticePage)
};

} // namespace vorn::ui
