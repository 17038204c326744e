// Which device the standalone application plays through at start-up: the player's device while it
// opens, else a running JACK server, else ALSA's default device, over fake ALSA and JACK types.

#include "support/FakeAudioDevice.h"
#include "ui/editor/DeviceChoice.h"

#include <gtest/gtest.h>

namespace device_choice_test
{
using testui::FakeAudioDeviceType;
using testui::FakeDeviceState;
using vorn::ui::DeviceChoice;

// The case in which the interface refuses to open passes 256 as rejectSize, the buffer size stored
// in savedUsb. The default of -1 is no real buffer size.
std::shared_ptr<FakeDeviceState> device (const char* name, int rejectSize = -1)
{
    auto s = std::make_shared<FakeDeviceState>();
    s->name = name;
    s->rejectSize = rejectSize;
    return s;
}

/** A device manager over an ALSA type (its default device and a USB interface, when plugged in)
    and a JACK type that lists the server's ports only while a server runs, initialised from a
    saved setup as the standalone holder does. */
struct Machine
{
    // Both types are added before initialise, because a manager that already has types does not
    // create the platform's own. The names "ALSA" and "JACK" must match deviceType in the saved
    // setups and the expected devices.
    Machine (bool jackRunning, bool usbPluggedIn, const char* savedXml, int usbRefuses = -1)
    {
        std::vector<std::shared_ptr<FakeDeviceState>> alsa { alsaDefault };
        if (usbPluggedIn)
            alsa.push_back (device ("USB Box", usbRefuses));
        std::vector<std::shared_ptr<FakeDeviceState>> jack;
        if (jackRunning)
            jack.push_back (jackSystem);
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (alsa, "ALSA"));
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (jack, "JACK"));
        if (savedXml != nullptr)
            saved = juce::parseXML (savedXml);
        // The last argument lets the manager fall back to a default device when the saved one
        // cannot be opened, so some cases have a device open before the rule is applied.
        manager.initialise (2, 2, saved.get(), true);
        // Forgets what initialise opened, so a test sees just the openings that
        // DeviceChoice::apply causes.
        alsaDefault->opens.clear();
    }

    // What is open now, in the form the rule uses. The current device is checked first, so that
    // names in the setup are not reported while nothing is open.
    DeviceChoice::Device open()
    {
        if (manager.getCurrentAudioDevice() == nullptr)
            return {};
        const auto setup = manager.getAudioDeviceSetup();
        return { manager.getCurrentAudioDeviceType(), setup.inputDeviceName, setup.outputDeviceName };
    }

    // Shared with the fake types, so a test can still read the openings recorded here after the
    // manager has taken the types over.
    std::shared_ptr<FakeDeviceState> alsaDefault = device ("default");
    std::shared_ptr<FakeDeviceState> jackSystem = device ("system");
    // Kept after initialise because apply needs the same setup, and the tests compare it with what
    // the manager stores later.
    std::unique_ptr<juce::XmlElement> saved;
    juce::AudioDeviceManager manager;
};

const char* const savedNone = R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName=""/>)";
// The buffer size matters: a device that rejects 256 is still listed but cannot be opened as
// saved.
const char* const savedUsb = R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="USB Box" audioInputDeviceName="USB Box" audioDeviceBufferSize="256"/>)";
const char* const savedJack = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)";

TEST (DeviceChoice, PlaysThroughThePlayersDeviceElseJackElseAlsasDefault)
{
    const DeviceChoice::Device jack { "JACK", "system", "system" };
    const DeviceChoice::Device alsaDefault { "ALSA", "default", "default" };
    const DeviceChoice::Device usb { "ALSA", "USB Box", "USB Box" };
    struct Case
    {
        const char* what;
        bool jackRunning, usbPluggedIn;
        const char* saved;
        int usbRefuses;
        DeviceChoice::Device expected;
        // What apply returns: true when it had to open a device, false when the expected one was
        // already open after initialise. With the interface unplugged and no JACK, the manager has
        // already fallen back to ALSA's default, hence false; with 'no device' saved nothing is
        // open, so the same expected device gives true.
        bool changed;
    };
    const Case cases[] = {
        { "first start, JACK running", true, true, nullptr, -1, jack, true },
        { "first start, no JACK", false, true, nullptr, -1, alsaDefault, false },
        { "'no device' saved, JACK running", true, false, savedNone, -1, jack, true },
        { "'no device' saved, no JACK", false, false, savedNone, -1, alsaDefault, true },
        { "the player's interface opens", true, true, savedUsb, -1, usb, false },
        { "the player's interface is unplugged, JACK running", true, false, savedUsb, -1, jack, true },
        { "the player's interface is unplugged, no JACK", false, false, savedUsb, -1, alsaDefault, false },
        { "the player's interface refuses to open", true, true, savedUsb, 256, jack, true },
        { "JACK saved and running", true, true, savedJack, -1, jack, false },
        { "JACK saved, server gone", false, true, savedJack, -1, alsaDefault, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new machine for each case, so no open device or stored choice carries over.
        Machine m (c.jackRunning, c.usbPluggedIn, c.saved, c.usbRefuses);
        EXPECT_EQ (DeviceChoice::apply (m.manager, m.saved.get(), 44100.0, 512), c.changed);
        const auto open = m.open();
        EXPECT_EQ (open.type, c.expected.type);
        EXPECT_EQ (open.output, c.expected.output);
        EXPECT_EQ (open.input, c.expected.input);

        // A device the rule opened is not stored as the player's choice: what is stored still
        // names the player's device (or nothing).
        const auto stored = m.manager.createStateXml();
        // On a first start nothing was chosen, so there must be no stored state even after the
        // rule has switched to JACK.
        EXPECT_EQ (stored != nullptr, c.saved != nullptr);
        // Compares the device names and not the whole XML. On a first start both sides are null,
        // which savedDevice accepts.
        EXPECT_EQ (DeviceChoice::savedDevice (stored.get()), DeviceChoice::savedDevice (m.saved.get()));
    }
}

TEST (DeviceChoice, TheRulesDeviceOpensAtTheStartRateAndBlock)
{
    Machine m (false, false, savedNone);
    // Shows that initialise left nothing open, so the device found below was opened by apply.
    ASSERT_EQ (m.manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (DeviceChoice::apply (m.manager, m.saved.get(), 44100.0, 512));
    ASSERT_NE (m.manager.getCurrentAudioDevice(), nullptr);
    // One opening at the requested block size, with no earlier try at another size.
    EXPECT_EQ (m.alsaDefault->opens, std::vector<int> { 512 });
    EXPECT_EQ (m.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
}

TEST (DeviceChoice, NothingToOpenLeavesNoDevice)
{
    juce::AudioDeviceManager manager;
    // Both types exist but list no devices, so even the manager's own fallback has nothing to
    // open.
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (std::vector<std::shared_ptr<FakeDeviceState>> {}, "ALSA"));
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (std::vector<std::shared_ptr<FakeDeviceState>> {}, "JACK"));
    manager.initialise (2, 2, nullptr, true);
    EXPECT_TRUE (DeviceChoice::candidates (manager.getAvailableDeviceTypes(), {}, {}, false).empty());
    // Having no candidate is a normal result: apply returns false and the manager stays without a
    // device.
    EXPECT_FALSE (DeviceChoice::apply (manager, nullptr, 44100.0, 512));
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST (DeviceChoice, ReadsBothFormsOfASavedDevice)
{
    // The single audioDeviceName stands for both directions, so "Box" is read as input and output
    // alike; the other form names them separately.
    const auto one = juce::parseXML (R"(<DEVICESETUP deviceType="ALSA" audioDeviceName="Box"/>)");
    const auto two = juce::parseXML (savedUsb);
    EXPECT_EQ (DeviceChoice::savedDevice (one.get()), (DeviceChoice::Device { "ALSA", "Box", "Box" }));
    EXPECT_EQ (DeviceChoice::savedDevice (two.get()), (DeviceChoice::Device { "ALSA", "USB Box", "USB Box" }));
    // No saved setup and a saved 'no device' both yield a Device that names none, so callers need
    // not test for null first.
    EXPECT_FALSE (DeviceChoice::savedDevice (nullptr).namesDevice());
    const auto none = juce::parseXML (savedNone);
    EXPECT_FALSE (DeviceChoice::savedDevice (none.get()).namesDevice());
}

} // namespace device_choice_test
