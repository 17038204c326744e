// The practice page without a window: its captions and enabling for every looper and player
// state, tap tempo and the one-BPM steps, the state stamp, the beat LEDs, and the file actions
// (loops in and out of the looper, songs into the player, unload) with the looper's chunks run
// by the test, as the audio thread would.

#include "support/FifoFile.h"
#include "support/ResourceLimit.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "ui/editor/DeviceAccess.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/pages/PracticeAudioFile.h"
#include "ui/pages/PracticePage.h"

#include "support/SharedProcessorSuite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace practice_page_test
{
using vorn::VornProcessor;
using vorn::dsp::Looper;
using vorn::ui::PracticeAudioFile;
using vorn::ui::PracticePage;

/** Services that hold the chooser's and the confirmation's callbacks for the test to answer. */
struct Services : testui::StubServices
{
    std::function<void (const juce::File&)> chosen;
    juce::String chooserTitle, chooserFilters;
    juce::File chooserStart;
    bool chooserSaves = false;
    std::function<void()> confirmed;
    juce::String confirmPrompt;

    void chooseFileAt (const juce::String& title, const juce::File& start, const juce::String& filters, bool forSaving,
                       std::function<void (const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        chooserStart = start;
        chooserFilters = filters;
        chooserSaves = forSaving;
        chosen = std::move (onChosen);
    }
    void confirm (const juce::String&, const juce::String& prompt, const juce::String&, std::function<void()> onOk) override
    {
        confirmPrompt = prompt;
        confirmed = std::move (onOk);
    }
    std::string lastToast() const { return toasts.isEmpty() ? std::string() : toasts[toasts.size() - 1].toStdString(); }
    bool noAudio = false;
    bool audioMissing() const override { return noAudio; }
};

/** Writes `frames` of a constant `level` (both channels) with the format's own writer. */
juce::File writeAudio (const juce::File& file, juce::AudioFormat& format, double rate, int frames, float level = 0.5f,
                       int channels = 2, int bits = 16)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, format.getQualityOptions().size() > 4 ? 4 : 0));
    if (writer == nullptr)
    {
        ADD_FAILURE() << "no writer for " << file.getFileName();
        return file;
    }
    stream.release();
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), level, frames);
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

juce::File writeWav (const juce::File& file, double rate, int frames, float level = 0.5f, int channels = 2)
{
    juce::WavAudioFormat wav;
    return writeAudio (file, wav, rate, frames, level, channels);
}

/** Runs the looper's chunks of 256 samples on a thread of its own, as the audio thread does,
    while the test calls the page. */
struct AudioThread
{
    VornProcessor& p;
    std::atomic<bool> running { true };
    std::thread thread;
    explicit AudioThread (VornProcessor& processor) : p (processor)
    {
        thread = std::thread ([this]
                              {
                                  std::vector<float> l (256), r (256);
                                  while (running.load())
                                  {
                                      std::fill (l.begin(), l.end(), 0.0f);
                                      std::fill (r.begin(), r.end(), 0.0f);
                                      float* io[] { l.data(), r.data() };
                                      p.looper.process (io, 2, 256, 0.0f);
                                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                  }
                              });
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
    }
};

/** One chunk of the looper on this thread (silence in). */
void looperChunk (Looper& looper, int n = 256, float in = 0.0f)
{
    std::vector<float> l ((size_t) n, in), r ((size_t) n, in);
    float* io[] { l.data(), r.data() };
    looper.process (io, 2, n, 0.0f);
}

/** The toasts as one text, "|" between them (readable in a failure). */
std::string shown (const juce::StringArray& toasts) { return toasts.joinIntoString ("|").toStdString(); }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** One processor for the whole suite (building one loads its captures); every test starts from an
    empty looper at 48 kHz, no track, 120 BPM and the practice parameters' defaults. */
struct PracticePageTest : SharedProcessorSuite
{
    VornProcessor& p = *shared;
    Services services;
    std::unique_ptr<PracticePage> page;
    juce::File folder;

    void SetUp() override
    {
        setRate (48000.0);
        p.player.setTrack (nullptr);
        p.looper.command = Looper::clear;
        looperChunk (p.looper);
        p.looper.heartbeat = 0;
        p.tempoBpm = 120.0;
        p.metronome.beat = -1;
        for (const char* id : { "lpLevel", "mtOn", "mtGroove", "mtSub", "mtVol", "ppSpeed", "ppVol" })
            if (auto* q = p.apvts.getParameter (id))
                q->setValueNotifyingHost (q->getDefaultValue());
        folder = userDir->root.getChildFile ("files");
        folder.deleteRecursively();
        folder.createDirectory();
        page = std::make_unique<PracticePage> (p, services);
    }
    void TearDown() override
    {
        page.reset();   // a pending unload then finds the page gone and does nothing
        p.player.setTrack (nullptr);
    }

    /** The processor's and the looper's rate (the looper re-prepares only on a change). */
    void setRate (double rate)
    {
        p.setRateAndBufferSizeDetails (rate, 256);
        if (rate > 0.0)
        {
            p.looper.prepare (rate);
            p.player.prepare (rate);
        }
    }

    /** A loop of `seconds` recorded at a constant level; the looper is PLAYING afterwards. */
    void recordLoop (double seconds, float level = 0.25f)
    {
        p.looper.command = Looper::clear;
        looperChunk (p.looper);
        p.looper.command = Looper::rec;
        const int total = (int) (seconds * p.looper.rate);
        for (int done = 0; done < total; done += 480)
            looperChunk (p.looper, juce::jmin (480, total - done), level);
        p.looper.command = Looper::rec;
        looperChunk (p.looper, 1);
    }

    void setParam (const char* id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
};

//==============================================================================
TEST_F (PracticePageTest, LooperCaptionsAndEnablingFollowTheState)
{
    struct Case
    {
        int state;
        bool undoReady;
        const char* rec;
        bool recLit;
        const char* play;
        bool playAndClear, save, toPlayer;
    };
    const Case cases[] = {
        { Looper::empty, false, "REC", false, "PLAY", false, false, false },
        { Looper::recording, false, "CLOSE LOOP", true, "PLAY", true, false, false },
        { Looper::playing, true, "OVERDUB", false, "STOP", true, true, true },
        { Looper::overdub, false, "END DUB", true, "STOP", true, false, true },
        { Looper::stopped, true, "OVERDUB", false, "PLAY", true, true, true },
    };
    for (const auto& c : cases)
    {
        p.looper.state = c.state;
        p.looper.undoAvailable = c.undoReady;
        page->refresh();
        SCOPED_TRACE (c.rec + juce::String ("/") + c.play);
        EXPECT_EQ (page->recButton->getButtonText(), c.rec);
        EXPECT_EQ (page->recButton->getToggleState(), c.recLit);
        EXPECT_EQ (page->loopPlayButton->getButtonText(), c.play);
        EXPECT_EQ (page->loopPlayButton->isEnabled(), c.playAndClear);
        EXPECT_EQ (page->loopClearButton->isEnabled(), c.playAndClear);
        EXPECT_EQ (page->saveLoopButton->isEnabled(), c.save);
        EXPECT_EQ (page->toPlayerButton->isEnabled(), c.toPlayer);
        EXPECT_EQ (page->undoButton->isEnabled(), c.undoReady);
        for (auto* always : { page->loadLoopButton, page->tapButton, page->tempoDownButton, page->tempoUpButton })
            EXPECT_TRUE (always->isEnabled());
    }
}

TEST_F (PracticePageTest, RecSaysWhenThereIsNoInputToRecord)
{
    const char* const noDevice = "No audio is running: pick a device in Options > Audio/MIDI Settings, then REC";
    const char* const mutedInput = "Recording silence: the input is muted. Unmute it in Options > Audio/MIDI Settings";
    juce::Value muted (false);
    vorn::ui::DeviceAccess::setMuteInput (&muted);
    struct Case
    {
        int state;
        bool noAudio, muted;
        bool sent;            // the press reached the looper
        const char* toast;    // empty: nothing said
    };
    const Case cases[] = {
        { Looper::empty, false, false, true, "" },
        { Looper::empty, true, true, false, noDevice },   // no device first: a waiting press would record later
        { Looper::stopped, true, false, false, noDevice },
        { Looper::empty, false, true, true, mutedInput },
        { Looper::playing, false, true, true, mutedInput },   // an overdub takes the input too
        { Looper::recording, true, true, true, "" },          // closing a loop takes nothing
        { Looper::overdub, false, true, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.state) + " " + juce::String ((int) c.noAudio) + juce::String ((int) c.muted));
        p.looper.state = c.state;
        p.looper.command = Looper::none;
        services.noAudio = c.noAudio;
        muted = c.muted;
        services.toasts.clear();
        page->recButton->onClick();
        EXPECT_EQ (p.looper.command.load(), c.sent ? Looper::rec : Looper::none);
        EXPECT_EQ (services.lastToast(), c.toast);
    }
    p.looper.command = Looper::none;
    p.looper.state = Looper::empty;
    vorn::ui::DeviceAccess::setMuteInput (nullptr);
}

TEST_F (PracticePageTest, PlayerCaptionsAndEnablingFollowTheTrack)
{
    struct Case
    {
        float length, a, b;
        bool playing;
        const char* play;
        const char* loop;
    };
    const Case cases[] = {
        { 0.0f, -1.0f, -1.0f, false, "PLAY", "SET LOOP A" },
        { 30.0f, -1.0f, -1.0f, true, "PAUSE", "SET LOOP A" },
        { 30.0f, 2.0f, -1.0f, false, "PLAY", "SET LOOP B" },
        { 30.0f, 2.0f, 5.0f, true, "PAUSE", "CLEAR A-B LOOP" },
    };
    for (const auto& c : cases)
    {
        p.player.lengthSeconds = c.length;
        p.player.loopA = c.a;
        p.player.loopB = c.b;
        p.player.playing = c.playing;
        page->refresh();
        SCOPED_TRACE (c.loop);
        EXPECT_EQ (page->songPlayButton->getButtonText(), c.play);
        EXPECT_EQ (page->setLoopButton->getButtonText(), c.loop);
        const bool loaded = c.length > 0.0f;
        for (auto* b : { page->songPlayButton, page->setLoopButton, page->unloadButton })
            EXPECT_EQ (b->isEnabled(), loaded);
        EXPECT_TRUE (page->restartButton->isEnabled());
        EXPECT_TRUE (page->loadSongButton->isEnabled());
    }
    p.player.playing = false;
    p.player.lengthSeconds = 0.0f;
}

TEST_F (PracticePageTest, TapTempoTakesTheMeanOfTheLastFiveTapsWithinTwoSeconds)
{
    struct Case
    {
        std::vector<double> gapsMs;   // before each tap after the first
        double bpm;
    };
    const Case cases[] = {
        { { 500.0, 500.0, 500.0 }, 120.0 },
        { { 100.0, 100.0 }, 300.0 },                          // 600 BPM is clamped
        { { 1000.0, 1000.0, 1000.0, 1000.0, 200.0 }, 75.0 },   // the sixth tap drops the first: 4 x 60000 / 3200
        { { 500.0, 2500.0 }, 120.0 },                          // a new series after the gap: one tap, no change
        { { 500.0, 2500.0, 400.0 }, 150.0 },
    };
    for (const auto& c : cases)
    {
        vorn::ui::UiClock::Stepped clock;
        page->tapTimes.clear();
        p.tempoBpm = 90.0;
        page->tapButton->onClick();
        for (double gap : c.gapsMs)
        {
            clock.step (gap);
            page->tapButton->onClick();
        }
        EXPECT_NEAR (p.tempoBpm.load(), c.bpm, 1e-9) << c.gapsMs.size() + 1 << " taps";
    }
}

TEST_F (PracticePageTest, TempoStepsRoundToWholeBeatsWithinThirtyToThreeHundred)
{
    struct Case
    {
        double before;
        juce::TextButton* PracticePage::*button;
        double after;
    };
    const Case cases[] = {
        { 120.4, &PracticePage::tempoUpButton, 121.0 },   { 120.5, &PracticePage::tempoDownButton, 120.0 },
        { 30.0, &PracticePage::tempoDownButton, 30.0 },   { 300.0, &PracticePage::tempoUpButton, 300.0 },
        { 99.6, &PracticePage::tempoDownButton, 99.0 },
    };
    for (const auto& c : cases)
    {
        p.tempoBpm = c.before;
        ((*page).*(c.button))->onClick();
        EXPECT_DOUBLE_EQ (p.tempoBpm.load(), c.after) << c.before;
    }
}

TEST_F (PracticePageTest, TheStampChangesWithEveryValueItFolds)
{
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "lpLevel", [&] { setParam ("lpLevel", -3.0f); } },
        { "mtOn", [&] { setParam ("mtOn", 1.0f); } },
        { "mtGroove", [&] { setParam ("mtGroove", 2.0f); } },
        { "mtSub", [&] { setParam ("mtSub", 1.0f); } },
        { "mtVol", [&] { setParam ("mtVol", -20.0f); } },
        { "ppSpeed", [&] { setParam ("ppSpeed", 80.0f); } },
        { "ppVol", [&] { setParam ("ppVol", 0.0f); } },
        { "state", [&] { p.looper.state = Looper::stopped; } },
        { "phase 1/400", [&] { p.looper.position = 1.0f / 400.0f + 1e-6f; } },
        { "undoReady", [&] { p.looper.undoAvailable = true; } },
        { "lengthSec 0.1", [&] { p.looper.lengthSeconds = 0.1f + 1e-6f; } },
        { "beat", [&] { p.metronome.beat = 2; } },
        { "tempo 0.1", [&] { p.tempoBpm = p.tempoBpm.load() + 0.1001; } },
        { "positionSec 0.1", [&] { p.player.positionSeconds = 0.1f + 1e-6f; } },
        { "playing", [&] { p.player.playing = true; } },
        { "loopA", [&] { p.player.loopA = 1.0f; } },
        { "loopB", [&] { p.player.loopB = 2.0f; } },
    };
    for (const auto& [name, change] : changes)
    {
        const auto before = page->stateStamp();
        EXPECT_EQ (page->stateStamp(), before) << name;
        change();
        EXPECT_NE (page->stateStamp(), before) << name;
    }
    p.player.playing = false;
    p.player.loopA = p.player.loopB = -1.0f;
    p.player.positionSeconds = 0.0f;
}

TEST_F (PracticePageTest, TheThreeFourClickShowsThreeBeatLeds)
{
    // The fourth LED's place (442 + 54 + 3 x 46, 238 on the page) is bare well for "Click 3/4".
    const auto fourthLed = [&] (float groove)
    {
        setParam ("mtGroove", groove);
        page->setBounds (0, 0, 1280, 720);
        return testui::paintOf (*page).getPixelAt (634, 238);
    };
    const auto threeFour = fourthLed (1.0f);
    for (float groove : { 0.0f, 2.0f, 7.0f })
        EXPECT_NE (fourthLed (groove), threeFour) << groove;
}

//==============================================================================
TEST_F (PracticePageTest, LoadLoopFillsTheLooperOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        double looperRate, fileRate;
        int fileFrames;
        int loopLength;       // 0: nothing loaded
        const char* toast;
    };
    const Case cases[] = {
        { "ten seconds converted", 48000.0, 44100.0, 441000, 480000, "Loop loaded: press PLAY" },
        { "63 samples", 48000.0, 48000.0, 63, 0, "That file is too short for a loop" },
        { "two minutes: the first 60 s", 8000.0, 8000.0, 960000, 480000, "Loop loaded: press PLAY" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRate (c.looperRate);
        recordLoop (0.5);   // an old loop that a refused load keeps
        ASSERT_EQ (p.looper.state.load(), Looper::playing);
        services.toasts.clear();

        const auto file = writeWav (folder.getChildFile ("loop.wav"), c.fileRate, c.fileFrames);
        page->loadLoopButton->onClick();
        EXPECT_EQ (services.chooserTitle, "Load a loop");
        EXPECT_EQ (services.chooserFilters, "*.wav;*.aif;*.aiff;*.flac;*.WAV;*.AIF;*.AIFF;*.FLAC");
        {
            AudioThread audio (p);
            services.chosen (file);
            for (int i = 0; i < 500 && c.loopLength > 0 && p.looper.state.load() != Looper::stopped; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (shown (services.toasts), std::string (c.toast));
        if (c.loopLength == 0)
        {
            EXPECT_EQ (p.looper.state.load(), Looper::playing);
            EXPECT_EQ (p.looper.length, (int) (0.5 * c.looperRate));
            continue;
        }
        EXPECT_EQ (p.looper.state.load(), Looper::stopped);
        EXPECT_EQ (p.looper.length, c.loopLength);
        EXPECT_NEAR (p.looper.lengthSeconds.load(), c.loopLength / c.looperRate, 1e-4);

        // 2 ms linear fades at both ends: 96 samples at 48 kHz.
        const int fade = (int) (c.looperRate * 0.002);
        const auto& left = p.looper.loop->left;
        const int end = c.loopLength - 1;
        EXPECT_EQ (left[0], 0.0f);
        EXPECT_EQ (left[(size_t) end], 0.0f);
        EXPECT_NEAR (left[(size_t) (end - fade / 2)], 0.25f, 0.01f);
        EXPECT_NEAR (left[(size_t) (end - fade)], 0.5f, 0.01f);
    }

    // A pipe named like a loop is refused at once, the looper keeping its loop.
    FifoFile pipe (folder.getChildFile ("pipe.wav"));
    ASSERT_TRUE (pipe.made);
    services.toasts.clear();
    page->loadLoopButton->onClick();
    services.chosen (pipe.file);
    EXPECT_EQ (shown (services.toasts), "Can't read pipe.wav (WAV, AIFF, FLAC, MP3, OGG)");
    EXPECT_FALSE (pipe.someoneBlocked());
    EXPECT_EQ (p.looper.length, cases[2].loopLength);
}

TEST_F (PracticePageTest, LoadLoopWithoutAudioEmptiesTheLooperAfterAHundredMilliseconds)
{
    recordLoop (0.2);
    looperChunk (p.looper);   // the audio thread ran just now, then stopped
    const auto file = writeWav (folder.getChildFile ("short.wav"), 48000.0, 4800);
    page->loadLoopButton->onClick();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    services.chosen (file);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_GE (waited, 95.0);
    EXPECT_LT (waited, 400.0);
    EXPECT_EQ (services.lastToast(), "Loop loaded: press PLAY");
    EXPECT_EQ (p.looper.state.load(), Looper::empty);
    looperChunk (p.looper);
    EXPECT_EQ (p.looper.state.load(), Looper::stopped);
    EXPECT_EQ (p.looper.length, 4800);
}

TEST_F (PracticePageTest, LoadLoopGivesUpOnALooperThatRunsButDoesNotEmpty)
{
    // The audio thread stamps its heartbeat but never gets to the command (a stalled chunk):
    // after 50 polls of 5 ms the page gives up, having asked for the clear.
    recordLoop (0.2);
    const auto file = writeWav (folder.getChildFile ("loop.wav"), 48000.0, 4800);
    page->loadLoopButton->onClick();
    std::atomic<bool> stop { false };
    p.looper.heartbeat = 0;
    std::thread alive ([&] {
        while (! stop.load())
        {
            p.looper.heartbeat = (int) juce::Time::getMillisecondCounter();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    // The stand-in audio thread has run once before the page looks at it.
    while (p.looper.heartbeat.load() == 0)
        std::this_thread::yield();
    services.chosen (file);
    stop = true;
    alive.join();
    EXPECT_EQ (shown (services.toasts), "The looper is busy; try again");
    EXPECT_EQ (p.looper.command.load(), Looper::clear);
    EXPECT_EQ (p.looper.state.load(), Looper::playing);
    EXPECT_EQ (p.looper.length, 9600);
}

TEST_F (PracticePageTest, SaveLoopWritesATwentyFourBitStereoWavThroughATemporaryFile)
{
    recordLoop (0.25);
    const int length = p.looper.length;
    const auto readBack = [] (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (f));
    };

    // Proposed in the music folder's "VORN Loops", which the press creates.
    page->saveLoopButton->onClick();
    EXPECT_EQ (services.chooserTitle, "Save the loop as a WAV");
    EXPECT_TRUE (services.chooserSaves);
    EXPECT_EQ (services.chooserStart.getParentDirectory(), PracticePage::loopFolder());
    EXPECT_TRUE (PracticePage::loopFolder().isDirectory());
    EXPECT_TRUE (services.chooserStart.getFileName().matchesWildcard ("Loop ????-??-?? ??.??.??.wav", false))
        << services.chooserStart.getFileName();

    struct Case
    {
        const char* chosen;
        bool oldWavThere, asked, agreed, written;
        const char* toast;
    };
    const Case cases[] = {
        { "take1.wav", false, false, false, true, "Saved the loop: take1.wav" },
        { "take2.wav", true, false, false, true, "Saved the loop: take2.wav" },   // the chooser warned already
        { "take3.aif", false, false, false, true, "Saved the loop: take3.wav" },
        { "take4.aif", true, true, false, false, nullptr },                          // declined: the old file stays
        { "take5.aif", true, true, true, true, "Saved the loop: take5.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto chosen = folder.getChildFile (c.chosen);
        const auto target = chosen.withFileExtension ("wav");
        if (c.oldWavThere)
            target.replaceWithText ("an old take");
        services.toasts.clear();
        services.confirmed = nullptr;
        page->saveLoopButton->onClick();
        services.chosen (chosen);
        EXPECT_EQ (services.confirmed != nullptr, c.asked);
        if (c.agreed)
            services.confirmed();
        EXPECT_EQ (shown (services.toasts), std::string (c.toast == nullptr ? "" : c.toast));
        if (! c.written)
        {
            EXPECT_EQ (target.loadFileAsString(), "an old take");
            continue;
        }
        auto reader = readBack (target);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, length);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_FALSE (chosen.withFileExtension ("aif").existsAsFile());
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0);

    // A write that fails leaves what the name held: here a folder the temporary cannot replace.
    const auto blocked = folder.getChildFile ("take6.wav");
    blocked.createDirectory();
    blocked.getChildFile ("keep").replaceWithText ("kept");
    services.toasts.clear();
    page->saveLoopButton->onClick();
    services.chosen (folder.getChildFile ("take6.aif"));
    ASSERT_NE (services.confirmed, nullptr);
    services.confirmed();
    EXPECT_EQ (shown (services.toasts), ("Couldn't write " + blocked.getFullPathName() + ": a folder has that name").toStdString());
    EXPECT_EQ (blocked.getChildFile ("keep").loadFileAsString(), "kept");
}

TEST_F (PracticePageTest, SaveLoopRefusesWhileRecordingOrWithoutALoop)
{
    const auto chosen = folder.getChildFile ("x.wav");
    const std::pair<int, const char*> cases[] = {
        { Looper::empty, "Nothing to save yet: record a loop first" },
        { Looper::recording, "Finish recording first, then save the loop" },
        { Looper::overdub, "Finish recording first, then save the loop" },
    };
    for (const auto& [state, toast] : cases)
    {
        p.looper.state = state;
        services.toasts.clear();
        page->saveLoopButton->onClick();
        services.chosen (chosen);
        EXPECT_EQ (shown (services.toasts), std::string (toast));
        EXPECT_FALSE (chosen.exists());
    }
    p.looper.state = Looper::empty;
}

TEST_F (PracticePageTest, ToParallaxCopiesTheLoopAsItIsEvenDuringAnOverdub)
{
    const std::pair<int, const char*> refused[] = {
        { Looper::recording, "Close the loop first" },
        { Looper::empty, "Record a loop first" },
    };
    for (const auto& [state, toast] : refused)
    {
        p.looper.state = state;
        page->toPlayerButton->onClick();
        EXPECT_EQ (services.lastToast(), toast);
        EXPECT_EQ (p.player.track, nullptr);
    }
    p.looper.state = Looper::empty;

    recordLoop (0.5);
    const int length = p.looper.length;
    p.looper.command = Looper::rec;   // overdub while the page copies
    {
        AudioThread audio (p);
        for (int i = 0; i < 200 && p.looper.state.load() != Looper::overdub; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_EQ (p.looper.state.load(), Looper::overdub);
        page->toPlayerButton->onClick();
    }
    ASSERT_NE (p.player.track, nullptr);
    EXPECT_EQ (p.player.track->trackBuffer.getNumSamples(), length);
    EXPECT_EQ (p.player.track->trackName, "ECLIPSE LOOP");
    EXPECT_EQ (page->songName, "ECLIPSE LOOP");
    EXPECT_EQ (services.lastToast(), "The loop is in PARALLAX: turn SPEED down to practise it slower (pitch kept)");
}

TEST_F (PracticePageTest, SongsAreConvertedToThePlayersRate)
{
    struct Case
    {
        double fileRate;
        int frames;
        double processorRate;
        int trackFrames;
    };
    const Case cases[] = {
        { 44100.0, 44100, 48000.0, 48000 + 64 },
        { 44100.0, 30000, 48000.0, (int) (48000.0 * 30000 / 44100.0) + 64 },
        { 48000.0, 30000, 48000.0, 30000 },
        { 44100.0, 44100, 0.0, 8000 + 64 },   // no rate yet: 8 kHz
    };
    for (const auto& c : cases)
    {
        setRate (c.processorRate);
        const auto file = writeWav (folder.getChildFile ("My Song.wav"), c.fileRate, c.frames, 0.5f, 1);
        services.toasts.clear();
        EXPECT_TRUE (page->handleFileDrop (file, {}));
        ASSERT_NE (p.player.track, nullptr);
        EXPECT_EQ (p.player.track->trackBuffer.getNumSamples(), c.trackFrames) << c.frames;
        EXPECT_EQ (p.player.track->trackBuffer.getNumChannels(), 2);
        EXPECT_EQ (page->songName, "My Song");
        const auto expectedLength = (float) (c.trackFrames / juce::jmax (8000.0, c.processorRate));
        EXPECT_FLOAT_EQ (p.player.lengthSeconds.load(), expectedLength);
        EXPECT_EQ (shown (services.toasts), ("PLAYER: My Song  (" + PracticeAudioFile::mmss (expectedLength) + ")").toStdString());
    }
}

TEST_F (PracticePageTest, EveryReadableFormatLoadsAndOthersAreRefused)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto mp3 = juce::File (VORN_TESTDATA_DIR).getChildFile ("practice/tone.mp3");
    const auto upperMp3 = folder.getChildFile ("TONE.MP3");
    mp3.copyFileTo (upperMp3);
    const juce::File files[] = {
        writeAudio (folder.getChildFile ("a.wav"), wav, 48000.0, 9600),
        writeAudio (folder.getChildFile ("a.aiff"), aiff, 48000.0, 9600),
        writeAudio (folder.getChildFile ("a.flac"), flac, 48000.0, 9600),
        writeAudio (folder.getChildFile ("a.ogg"), ogg, 48000.0, 9600),
        mp3,
        upperMp3,
    };
    for (const auto& file : files)
    {
        p.player.setTrack (nullptr);
        services.toasts.clear();
        EXPECT_TRUE (page->handleFileDrop (file, {})) << file.getFileName();
        EXPECT_GT (p.player.lengthSeconds.load(), 0.19f) << file.getFileName();
        EXPECT_EQ (services.lastToast().rfind (("PLAYER: " + file.getFileNameWithoutExtension()).toStdString(), 0), 0u)
            << services.lastToast();
    }

    // Not a song: the drop is not taken, the player keeps its track.
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("la la");
    EXPECT_FALSE (page->handleFileDrop (text, {}));
    EXPECT_NE (p.player.track, nullptr);

    // Unreadable, or a header rate outside 8-384 kHz: refused before anything is allocated.
    const auto junk = folder.getChildFile ("junk.wav");
    junk.replaceWithText ("not audio at all");
    const auto withRate = [&] (const char* name, juce::uint32 rate)
    {
        const auto f = writeWav (folder.getChildFile (name), 48000.0, 4800);
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto fmt = std::search (data, data + bytes.getSize(), "fmt ", "fmt " + 4) - data;
        bytes.copyFrom (&rate, (size_t) fmt + 12, 4);   // the format chunk's sample rate
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    };
    // A pipe and a device named like audio would block the window for good: refused at once.
    FifoFile pipe (folder.getChildFile ("pipe.wav"));
    ASSERT_TRUE (pipe.made);
    const auto device = folder.getChildFile ("zero.wav");
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    for (const auto& bad : { junk, withRate ("slow.wav", 4000), withRate ("fast.wav", 768000), pipe.file, device })
    {
        const auto* before = p.player.track.get();
        services.toasts.clear();
        EXPECT_TRUE (page->handleFileDrop (bad, {}));
        EXPECT_EQ (shown (services.toasts), ("Can't read " + bad.getFileName() + " (WAV, AIFF, FLAC, MP3, OGG)").toStdString());
        EXPECT_EQ (p.player.track.get(), before);
    }

    page->loadSongButton->onClick();
    EXPECT_EQ (services.chooserTitle, "Load a song to practise with");
    EXPECT_EQ (services.chooserStart, juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    EXPECT_EQ (services.chooserFilters,
               "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.WAV;*.AIF;*.AIFF;*.FLAC;*.MP3;*.OGG");
    services.toasts.clear();
    services.chosen (pipe.file);
    EXPECT_EQ (shown (services.toasts), "Can't read pipe.wav (WAV, AIFF, FLAC, MP3, OGG)");
    EXPECT_FALSE (pipe.someoneBlocked());
}

TEST_F (PracticePageTest, UnloadStopsAtOnceAndEmptiesThePlayerSixtyMillisecondsLater)
{
    const auto file = writeWav (folder.getChildFile ("song.wav"), 48000.0, 9600);
    page->loadTrack (file);
    p.player.playing = true;
    page->unloadButton->onClick();
    EXPECT_FALSE (p.player.playing.load());
    EXPECT_NE (p.player.track, nullptr);
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    pump (40);
    EXPECT_NE (p.player.track, nullptr);
    ASSERT_TRUE ([&] {
        for (int i = 0; i < 100 && p.player.track != nullptr; ++i)
            pump (5);
        return p.player.track == nullptr;
    }());
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - pressed, 59.0);
    EXPECT_EQ (page->songName, "");
    EXPECT_EQ (p.player.lengthSeconds.load(), 0.0f);
    EXPECT_FALSE (page->unloadButton->isEnabled());
}

TEST_F (PracticePageTest, ADeviceRateChangeConvertsTheTrackAgain)
{
    const auto file = writeWav (folder.getChildFile ("song.wav"), 48000.0, 48000);
    page->loadTrack (file);
    p.player.loopA = 0.2f;
    p.player.loopB = 0.6f;
    p.player.playing = true;

    setRate (48000.3);   // less than half a hertz: kept
    page->followDeviceRate();
    EXPECT_EQ (p.player.track->trackBuffer.getNumSamples(), 48000);
    EXPECT_TRUE (p.player.playing.load());

    setRate (44100.0);
    page->followDeviceRate();
    EXPECT_EQ (p.player.track->trackBuffer.getNumSamples(), 44100 + 64);
    EXPECT_EQ (p.player.track->trackRate, 44100.0);
    EXPECT_EQ (p.player.track->trackName, "song");
    EXPECT_FALSE (p.player.playing.load());
    EXPECT_EQ (p.player.loopA.load(), -1.0f);

    // Ticked by a window, hidden or shown, the page follows the rate on the window's tick.
    page->takeWindowTicks();
    setRate (48000.0);
    page->tick (false);
    EXPECT_EQ (p.player.track->trackRate, 48000.0);
}

TEST (PracticeAudioFile, ALoopSavedOnANearlyFullDiskKeepsTheOldLoopAndSaysSo)
{
    const auto folder = juce::File::createTempFile ("practice-full");
    folder.createDirectory();
    const auto target = folder.getChildFile ("take.wav");
    juce::AudioBuffer<float> audio (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, audio.getNumSamples());
    ASSERT_EQ (PracticeAudioFile::writeWav (audio, 4800, 48000.0, target), "");
    juce::MemoryBlock old;
    target.loadFileAsData (old);
    const auto probe = folder.getChildFile ("probe.wav");
    ASSERT_EQ (PracticeAudioFile::writeWav (audio, 48000, 48000.0, probe), "");
    const auto newSize = (rlim_t) probe.getSize();
    probe.deleteFile();

    // Short of room by a little (the last buffer and the header written again) or by much.
    for (const rlim_t shortBy : { (rlim_t) 2 * 1024, (rlim_t) 18 * 1024, newSize - 16 })
    {
        juce::String status;
        {
            ResourceLimit disk (RLIMIT_FSIZE, newSize - shortBy);
            status = PracticeAudioFile::writeWav (audio, 48000, 48000.0, target);
        }
        EXPECT_EQ (status, "Couldn't write " + target.getFullPathName() + ": the file is larger than the disk allows") << shortBy;
        juce::MemoryBlock after;
        target.loadFileAsData (after);
        EXPECT_EQ (after, old) << shortBy;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << shortBy << ": no temporary left behind";
    }
    folder.deleteRecursively();
}

TEST (PracticeAudioFile, MinutesAndSeconds)
{
    const std::pair<double, const char*> cases[] = { { 0.0, "0:00" }, { 65.9, "1:05" }, { 3600.0, "60:00" }, { 59.99, "0:59" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PracticeAudioFile::mmss (seconds), text) << seconds;
}

} // namespace practice_page_test
