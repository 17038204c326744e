#include "support/FakeAudioDevice.h"
#include "ui/editor/DeviceReturn.h"

#include <gtest/gtest.h>

#include <functional>

namespace device_return_test
{
using testui::FakeAudioDevice;
using testui::FakeAudioDeviceType;
using testui::FakeDeviceState;
using vorn::ui::DeviceReturn;

/** A device manager over one fake interface the player chose at 256 samples and 44.1 kHz with
    one input and two outputs, a block counter the test moves as the audio callback would, and
    the watch on it. */
struct Rig
{
    Rig()
    {
        auto owned = std::make_unique<FakeAudioDeviceType> (std::vector<std::shared_ptr<FakeDeviceState>> { device });
        type = owned.get();
        manager.addAudioDeviceType (std::move (owned));
        manager.initialise (2, 2, nullptr, false);
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = 256;
        setup.sampleRate = 44100.0;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels = 1;
        setup.outputChannels = 3;
        EXPECT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
        choice = storedChoice();
        device->opens.clear();
    }

    /** The device plays for `ms`: the counter moves on every check. */
    void play (double ms)
    {
        for (double end = now + ms; now < end; now += 500.0)
        {
            blocks += 20;
            watch.check (now);
        }
    }
    /** Nothing comes from the audio callback for `ms`. */
    void silence (double ms)
    {
        for (double end = now + ms; now < end; now += 500.0)
            watch.check (now);
    }

    FakeAudioDevice* current() { return dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice()); }
    juce::String storedChoice()
    {
        const auto xml = manager.createStateXml();
        return xml != nullptr ? xml->toString() : juce::String();
    }

    std::shared_ptr<FakeDeviceState> device = std::make_shared<FakeDeviceState>();
    FakeAudioDeviceType* type = nullptr;
    juce::AudioDeviceManager manager;
    std::int64_t blocks = 0;
    double now = 1000.0;
    DeviceReturn watch { manager, [this] { return blocks; }, [this]
                         {
                             // The processor is told while nothing plays, before the device opens.
                             EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
                             ++toldBeforeOpening;
                         } };
    juce::String choice;
    int toldBeforeOpening = 0;
};

TEST (DeviceReturn, ALostDeviceIsOpenedAgainAsItWasOnceItIsBack)
{
    struct Case
    {
        const char* what;
        std::function<void (Rig&)> lose;
        double noticedWithinMs;
        double playedMs = 3000.0;   // before the loss
    };
    const Case cases[] = {
        // As a JACK server that stops: the device is closed from under the manager.
        { "closed from under the manager", [] (Rig& r) { r.current()->close(); }, 1000.0 },
        { "closed right after the first check", [] (Rig& r) { r.current()->close(); }, 1000.0, 500.0 },
        // The server tears the connections down first, and a check may fall into that moment:
        // the channels to connect again are still the ones the device played with.
        { "closed just after its ports were disconnected", [] (Rig& r)
          {
              r.current()->disconnectAll();
              r.type->listChanged();
              r.play (500.0);
              r.current()->close();
          },
          1000.0 },
        // As a pulled ALSA card: the device stays open, its callback stops.
        { "open with its callback stopped", [] (Rig&) {}, DeviceReturn::kStallMs + 1000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig r;
        r.play (c.playedMs);
        ASSERT_FALSE (r.watch.waiting());

        r.device->unplugged = true;
        c.lose (r);
        r.silence (c.noticedWithinMs);
        EXPECT_TRUE (r.watch.waiting());
        EXPECT_EQ (r.manager.getCurrentAudioDevice(), nullptr);   // the dead device went

        // Away for a while: attempts keep failing, and the watch keeps waiting.
        r.silence (10000.0);
        EXPECT_TRUE (r.watch.waiting());
        EXPECT_FALSE (r.device->opens.empty());
        EXPECT_LE (r.device->opens.size(), 10u);   // an attempt every second or two, not a busy loop

        // Back: the same device with the same rate, buffer and channels, within a few seconds,
        // and the player's stored choice untouched.
        r.device->unplugged = false;
        r.device->opens.clear();
        const int told = r.toldBeforeOpening;
        r.silence (DeviceReturn::kRetryMs + 500.0);
        EXPECT_FALSE (r.watch.waiting());
        EXPECT_EQ (r.toldBeforeOpening, told + 1);
        ASSERT_NE (r.current(), nullptr);
        EXPECT_TRUE (r.current()->isOpen());
        EXPECT_TRUE (r.current()->isPlaying());
        EXPECT_EQ (r.device->opens, std::vector<int> { 256 });
        EXPECT_EQ (r.current()->getCurrentSampleRate(), 44100.0);
        EXPECT_EQ (r.current()->getActiveInputChannels(), juce::BigInteger (1));
        EXPECT_EQ (r.current()->getActiveOutputChannels(), juce::BigInteger (3));
        EXPECT_EQ (r.storedChoice(), r.choice);

        // Playing again it is watched again: a second loss is brought back too.
        r.play (2000.0);
        r.current()->close();
        r.silence (1000.0 + DeviceReturn::kRetryMs + 500.0);
        ASSERT_NE (r.current(), nullptr);
        EXPECT_TRUE (r.current()->isOpen());
    }
}

TEST (DeviceReturn, TheWatchLeavesThePlayersOwnChoicesAlone)
{
    {
        SCOPED_TRACE ("a device the player closes stays closed");
        Rig r;
        r.play (2000.0);
        r.manager.closeAudioDevice();
        r.silence (10000.0);
        EXPECT_FALSE (r.watch.waiting());
        EXPECT_EQ (r.manager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (r.device->opens.empty());
    }
    {
        SCOPED_TRACE ("a player who picks no device while it is away ends the wait");
        Rig r;
        r.play (2000.0);
        r.device->unplugged = true;
        r.current()->close();
        r.silence (1000.0);
        ASSERT_TRUE (r.watch.waiting());
        auto none = r.manager.getAudioDeviceSetup();
        none.inputDeviceName = none.outputDeviceName = {};
        r.manager.setAudioDeviceSetup (none, true);   // "<< none >>" in the settings
        r.device->unplugged = false;
        r.device->opens.clear();
        r.silence (10000.0);
        EXPECT_FALSE (r.watch.waiting());
        EXPECT_EQ (r.manager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (r.device->opens.empty());
    }
    {
        SCOPED_TRACE ("a device that pauses for less than the stall time is not touched");
        Rig r;
        r.play (2000.0);
        auto* before = r.current();
        r.silence (DeviceReturn::kStallMs - 600.0);
        r.play (1000.0);
        EXPECT_EQ (r.current(), before);
        EXPECT_TRUE (r.device->opens.empty());
    }
}

} // namespace device_return_test
