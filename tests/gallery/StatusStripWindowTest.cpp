// The header's round trip and the status strip in the standalone window, as the screen shows them:
// a change of the audio device or of the amp is drawn at the next tick, not at the next full
// repaint, the strip's LAT and milliseconds agree with the header's RTL, and LAT stays clear of the
// resize grip at every window size.

#include "EditorWindowFixture.h"
#include "support/FakeAudioDevice.h"
#include "support/StateDirScope.h"
#include "ui/UiClock.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/HeaderPainter.h"
#include "ui/editor/HeaderReadouts.h"
#include "ui/editor/VornEditor.h"

#include <gtest/gtest.h>

#include <functional>

namespace status_strip_window_test
{
using editor_window_test::EditorWindow;
using editor_window_test::pump;
using editor_window_test::setPlain;
using vorn::VornEditor;
using vorn::VornProcessor;

/** What the screen shows of a component: a whole picture at first, then only the areas the
    window was asked to repaint are drawn again, as the window system does. Installed as the
    component's cached image, it hears every repaint of the component and its children. */
class ScreenCopy : public juce::CachedComponentImage
{
public:
    explicit ScreenCopy (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        dirty.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return true;
    }
    void releaseResources() override {}

    /** Draws the areas asked for since the last call afresh; returns the screen. */
    const juce::Image& refresh()
    {
        const auto fresh = gallery::snapshot (owner, 1.0f);
        if (screen.isNull())
            screen = juce::Image (juce::Image::ARGB, fresh.getWidth(), fresh.getHeight(), true);
        juce::Graphics g (screen);
        for (const auto& r : dirty)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (r);
            g.drawImageAt (fresh, 0, 0);
        }
        dirty.clear();
        return screen;
    }

    juce::Component& owner;
    juce::Image screen;
    juce::RectangleList<int> dirty;
};

/** The part of the holder's player that matters here: a device that starts prepares the
    processor at its rate and buffer size. */
struct Preparer : juce::AudioIODeviceCallback
{
    explicit Preparer (VornProcessor& p) : processor (p) {}
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override
    {
        processor.prepareToPlay (d->getCurrentSampleRate(), d->getCurrentBufferSizeSamples());
    }
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
    }
    VornProcessor& processor;
};

/** The standalone window over a fake interface whose audio callback prepares the processor, as
    the holder's player does, with the interface clock stopped. */
struct StandaloneWindow : ::testing::Test
{
    gallery::Scope scope;
    StateDirScope stateDir;   // the audio log
    vorn::ui::UiClock::Stepped clock;
    std::unique_ptr<VornProcessor> processor;
    std::shared_ptr<testui::FakeDeviceState> device = std::make_shared<testui::FakeDeviceState>();
    juce::AudioDeviceManager manager;
    std::unique_ptr<Preparer> player;
    juce::PropertySet settings;
    std::unique_ptr<VornEditor> editor;
    ScreenCopy* screen = nullptr;

    void SetUp() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VornProcessor> (false);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        device->inputLatency = 32;
        device->outputLatency = 64;
        manager.addAudioDeviceType (std::make_unique<testui::FakeAudioDeviceType> (
            std::vector<std::shared_ptr<testui::FakeDeviceState>> { device }));
        manager.initialise (2, 2, nullptr, false);
        player = std::make_unique<Preparer> (*processor);
        manager.addAudioCallback (player.get());
        vorn::ui::DeviceAccess::set (&manager, &settings);

        editor = std::make_unique<VornEditor> (*processor);
        editor->stopTimer();
        editor->rigBar->stopTimer();
        processor->undoHistory->stopTimer();
        editor->setSize (1280, 840);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (100);
        editor->timerCallback();   // the device's first readout

        screen = new ScreenCopy (*editor->root);
        editor->root->setCachedComponentImage (screen);
        screen->refresh();
    }

    void TearDown() override
    {
        editor = nullptr;
        manager.removeAudioCallback (player.get());
        vorn::ui::DeviceAccess::set (nullptr, nullptr);
    }

    /** One tick of the window's timer, then the screen against a fresh picture where the round
        trip and the status strip are drawn: they must already be up to date. */
    juce::Image tickAndLook()
    {
        pump();
        editor->timerCallback();
        const auto& shown = screen->refresh();
        const auto fresh = gallery::snapshot (*editor->root, 1.0f);
        for (const auto area : { juce::Rectangle<int> (0, 824, 1280, 16), editor->latencyLabel->getBounds() })
            EXPECT_EQ (gallery::compare (fresh.getClippedImage (area), shown.getClippedImage (area)).differing, 0)
                << "stale on screen: " << area.toString();

        // The picture: the header band over the status strip.
        juce::Image both (juce::Image::ARGB, 1280, 120, true);
        juce::Graphics g (both);
        g.drawImage (shown, 0, 0, 1280, 104, 0, 0, 1280, 104);
        g.drawImage (shown, 0, 104, 1280, 16, 0, 824, 1280, 16);
        return both;
    }

    juce::String status() const { return vorn::ui::HeaderPainter::statusText (editor->headerValues()); }
    vorn::ui::HeaderReadouts readouts() const { return vorn::ui::HeaderReadouts::of (editor->headerValues()); }
};

TEST_F (StandaloneWindow, ADeviceChangeShowsInTheStatusStripAtOnceAndLatAgreesWithRtl)
{
    // The player picks 44.1 kHz and 256 samples in the audio settings.
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    setup.bufferSize = 256;
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    const auto picture = tickAndLook();

    const int samples = 32 + 64 + processor->getLatencySamples();
    const auto ms = juce::String (samples * 1000.0 / 44100.0, 1);
    EXPECT_EQ (editor->latencyLabel->getText(), "RTL " + ms + " ms");
    EXPECT_TRUE (status().endsWith (juce::String (juce::CharPointer_UTF8 ("44.1 kHz  \xc2\xb7  BUF 256  \xc2\xb7  ")) + ms + " ms"))
        << status();
    EXPECT_EQ (vorn::ui::HeaderPainter::latencyText (editor->headerValues()), "LAT " + juce::String (samples) + " smp");
    editor_window_test::expectImageLooksLike (picture, "editor-status-device");
}

TEST_F (StandaloneWindow, AClosedDeviceShowsNoRateBufferOrLatency)
{
    struct Case
    {
        const char* what;
        std::function<void (StandaloneWindow&)> lose, bringBack;
    };
    const Case cases[] = {
        { "unplugged: the manager closes it", [] (StandaloneWindow& w) { w.manager.closeAudioDevice(); },
          [] (StandaloneWindow& w) { w.manager.restartLastAudioDevice(); } },
        // A JACK server that stops closes the device under the manager, which keeps it.
        { "closed under the manager", [] (StandaloneWindow& w) { w.manager.getCurrentAudioDevice()->close(); },
          [] (StandaloneWindow& w)
          {
              w.manager.closeAudioDevice();
              w.manager.restartLastAudioDevice();
          } },
        // A pulled card's device stays open, its callback stops: half a second without a block.
        { "its callback stops", [] (StandaloneWindow& w) { w.clock.step (600.0); },
          [] (StandaloneWindow& w) { w.processor->processedBlocks.fetch_add (1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The last levels the audio thread published before the device went.
        processor->inputPeak.store (1.0f);
        processor->outputPeak.store (0.5f);
        tickAndLook();
        ASSERT_EQ (readouts().inLeds, 9);
        ASSERT_TRUE (status().contains ("kHz")) << status();

        // The processor keeps its last rate and levels, the window must not.
        c.lose (*this);
        tickAndLook();
        EXPECT_EQ (editor->latencyLabel->getText(), "NO AUDIO DEVICE");
        EXPECT_TRUE (status().endsWith (juce::String (juce::CharPointer_UTF8 ("BPM  \xc2\xb7  NO AUDIO DEVICE")))) << status();
        EXPECT_EQ (vorn::ui::HeaderPainter::latencyText (editor->headerValues()), "LAT --");
        EXPECT_EQ (readouts().cpuText, "NO AUDIO");
        EXPECT_LT (readouts().inLeds, 9);   // falling from the first tick
        for (int i = 0; i < 12; ++i)
            tickAndLook();
        EXPECT_EQ (readouts().inLeds, 0);
        EXPECT_EQ (readouts().outLeds, 0);

        // Back again, the device's figures and levels return at the next tick. A device opened
        // again starts its meters from nothing, and its first blocks publish the levels anew.
        c.bringBack (*this);
        processor->inputPeak.store (1.0f);
        processor->outputPeak.store (0.5f);
        tickAndLook();
        EXPECT_TRUE (status().contains ("kHz")) << status();
        EXPECT_TRUE (editor->latencyLabel->getText().startsWith ("RTL ")) << editor->latencyLabel->getText();
        EXPECT_EQ (readouts().inLeds, 9);
        EXPECT_NE (readouts().cpuText, "NO AUDIO");
    }
}

TEST_F (StandaloneWindow, AnAmpChangeShowsInTheStatusStripAtOnce)
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    setPlain (*processor, "anOn", 1.0f);
    tickAndLook();
    EXPECT_TRUE (status().startsWith ("RIZUVIRUR" + dot)) << status();

    setPlain (*processor, "anOn", 0.0f);
    setPlain (*processor, "ampModel", 0.0f);
    const auto picture = tickAndLook();
    EXPECT_TRUE (status().startsWith ("VADUDA  " + dot)) << status();
    editor_window_test::expectImageLooksLike (picture, "editor-status-amp");
}

TEST_F (EditorWindow, TheLatencyTextClearsTheResizeGripAtEverySize)
{
    juce::ResizableCornerComponent* grip = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            grip = corner;
    ASSERT_NE (grip, nullptr);

    const struct
    {
        int w, h;
    } sizes[] = { { VornEditor::kMinW, VornEditor::kMinH }, { 1280, 840 }, { 1400, 919 }, { 2560, 1680 } };
    for (const auto& size : sizes)
    {
        editor->setSize (size.w, size.h);
        pump();
        ASSERT_TRUE (grip->isVisible());
        ASSERT_EQ (grip->getBounds().getBottomRight(), juce::Point<int> (size.w, size.h));
        // The text's box on the canvas, as the window shows it: the grip must not cover any of it.
        const auto box = editor->getLocalArea (editor->root.get(),
                                               vorn::ui::HeaderPainter::latencyArea (editor->canvasH));
        const auto grip0 = grip->getBounds().toFloat();
        EXPECT_LT (box.getRight(), grip0.getX()) << size.w << " x " << size.h;
        EXPECT_GT (box.getBottom(), grip0.getY()) << size.w << " x " << size.h;   // side by side, on one line
    }
}

} // namespace status_strip_window_test
