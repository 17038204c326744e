/*
 * Runs a device watcher against a fake audio device held by a real juce::AudioDeviceManager and
 * checks three results: the buffer size it picks, the latency readout it returns and the log lines
 * it writes. Each rig publishes its manager and settings through DeviceAccess, which is where the
 * watcher finds them, so a rig has to exist before a tick can see a device. A tick returns the
 * readout and may reopen the device; the fake records those reopenings in its opens list. Tests
 * clear that list after their own setup, so that what remains was caused by the call under test.
 */
#include "support/FakeAudioDevice.h"
#include "support/StateDirScope.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/DeviceWatch.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>

namespace device_watch_test
{
using testui::FakeAudioDevice;
using testui::FakeAudioDeviceType;
using testui::FakeDeviceState;
using vorn::ui::DeviceAccess;
using vorn::ui::DeviceWatch;

// The mark that a device has had its attempt: a fixed prefix, the device type's name and the
// device's name, joined by colons.
const juce::String deviceKey = "buf128:Fake:Fake Interface";

/** A device manager over one fake device, in-memory settings and a private log folder, all
    reachable by the editor's duties while it lives. */
struct DeviceRig
{
    // The state is taken by value and moved into shared ownership, so a caller's own copy keeps
    // its starting values. A settings object passed in is only pointed to and must outlive the
    // rig.
    explicit DeviceRig (FakeDeviceState s = {}, juce::PropertySet* settingsToUse = nullptr)
        : device (std::make_shared<FakeDeviceState> (std::move (s)))
    {
        // Added before initialise, because a manager without any type creates the platform's own
        // ones there and would open real hardware.
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (
            std::vector<std::shared_ptr<FakeDeviceState>> { device }));
        manager.initialise (2, 2, nullptr, false);
        // Initialising opens the device itself; dropping that entry leaves the list to the calls
        // under test.
        device->opens.clear();
        DeviceAccess::set (&manager, settingsToUse != nullptr ? settingsToUse : &settings);
    }
    // Takes the pointers back before the members they point to are destroyed.
    ~DeviceRig() { DeviceAccess::set (nullptr, nullptr); }
    DeviceRig (const DeviceRig&) = delete;
    DeviceRig& operator= (const DeviceRig&) = delete;

    /** The user picks a buffer size (and rate) in the audio settings. */
    void choose (int size, double rate = 0.0)
    {
        // Starts from the running setup so that the device names, channels and, with a rate of 0,
        // the sample rate stay as they are.
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = size;
        if (rate > 0.0)
            setup.sampleRate = rate;
        // A failed ASSERT returns from this helper only; the calling test runs on, though it is
        // marked as failed.
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
        device->opens.clear();
    }

    // Null when the manager holds no device, which runningSize turns into -1, a value no real
    // buffer size can equal.
    FakeAudioDevice* current() { return dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice()); }
    int runningSize() { return current() != nullptr ? current()->getCurrentBufferSizeSamples() : -1; }

    // Splits at LF only, so each line keeps its CR at the end, and expectations on a line's end
    // have to include "\r". The empty piece after the last LF is removed, so the count equals the
    // number of log entries.
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addTokens (DeviceWatch::logFile().loadFileAsString(), "\n", {});
        lines.removeEmptyStrings();
        return lines;
    }

    // Declared first, so the private folder is in place before the watch is built and is released
    // after the watch is gone.
    StateDirScope state;
    // Shared with the fake device type, so a test can read the opens or change the driver's state
    // while the manager owns the device.
    std::shared_ptr<FakeDeviceState> device;
    juce::AudioDeviceManager manager;
    juce::PropertySet settings;
    DeviceWatch watch;
};

// Builds a device that offers the given sizes and both starts and defaults to one of its own
// choosing, so an unchanged size is easy to tell from an applied one.
FakeDeviceState deviceWith (juce::Array<int> sizes, int size)
{
    FakeDeviceState s;
    s.bufferSizes = std::move (sizes);
    s.defaultBufferSize = size;
    s.bufferSize = size;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Buffer default per device

TEST (DeviceWatchBufferDefault, EachDeviceGetsOneAttemptAtTheShortBuffer)
{
    struct Case
    {
        const char* what;
        FakeDeviceState state;
        int expected;
        std::vector<int> opens;  // sizes the device was opened at by the tick
    };
    // This driver reports no error for 128 but does not run at it. The device therefore survives
    // the refusal and 256 can still be tried, unlike in ADeviceThatFailsIsNotRetried.
    auto quietRefusal = deviceWith ({ 64, 128, 256, 512 }, 512);
    quietRefusal.rejectSize = 128;
    quietRefusal.rejectQuietly = true;

    // 128 is preferred, then 256, then the size stays. An empty opens list shows that a device
    // already at its target was not interrupted: with 256 and 512 offered and 256 running, nothing
    // is opened.
    const Case cases[] = {
        { "64..1024 at 512 goes to 128", deviceWith ({ 64, 128, 256, 512, 1024 }, 512), 128, { 128 } },
        { "256 and 512 only: 256", deviceWith ({ 256, 512 }, 512), 256, { 256 } },
        { "already at 128: not reopened", deviceWith ({ 64, 128, 256 }, 128), 128, {} },
        { "256 offered and running: not reopened", deviceWith ({ 256, 512 }, 256), 256, {} },
        { "neither offered: unchanged", deviceWith ({ 480, 960 }, 480), 480, {} },
        { "128 quietly ignored: falls back to 256", quietRefusal, 256, { 128, 256 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig for each case, with fresh settings, so no case inherits the mark of the one
        // before.
        DeviceRig rig (c.state);
        const auto r = rig.watch.tick (0);
        EXPECT_EQ (rig.runningSize(), c.expected);
        EXPECT_EQ (r.bufferSize, c.expected);
        EXPECT_EQ (rig.device->opens, c.opens);
        // The mark is set in every case, also where nothing was opened or neither size was
        // offered: having been looked at counts as the attempt.
        EXPECT_TRUE (rig.settings.getBoolValue (deviceKey, false));
    }
}

// The first tick uses up the device's one attempt, so a size picked afterwards has to survive any
// number of ticks.
TEST (DeviceWatchBufferDefault, TheUsersLaterChoiceStays)
{
    DeviceRig rig (deviceWith ({ 64, 128, 256, 512, 1024 }, 512));
    rig.watch.tick (0);
    ASSERT_EQ (rig.runningSize(), 128);

    rig.choose (512);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.watch.tick (0).bufferSize, 512);
    EXPECT_TRUE (rig.device->opens.empty());

    // The key belongs to the settings, not to the watch: a new window leaves the device alone too.
    DeviceWatch newWindow;
    EXPECT_EQ (newWindow.tick (0).bufferSize, 512);
    EXPECT_TRUE (rig.device->opens.empty());
}

TEST (DeviceWatchBufferDefault, AnEmptySizeListIsAskedFor128)
{
    // A driver that lists no sizes runs at what its own panel says (512 here). The manager
    // replaces a size the driver does not list by the driver's default (480), so each ask shows
    // as one reopen at 480: first for 128, then, as it does not run at 128, for 256.
    auto s = deviceWith ({}, 480);
    DeviceRig rig (s);
    // Moves the device to 512 behind the manager's back, as a driver's own panel would, so the
    // reopenings at 480 stand out from the size it was running at.
    rig.current()->restart (48000.0, 512);
    rig.device->opens.clear();

    EXPECT_EQ (rig.watch.tick (0).bufferSize, 480);
    EXPECT_EQ (rig.device->opens, (std::vector<int> { 480, 480 }));
    EXPECT_TRUE (rig.settings.getBoolValue (deviceKey, false));
}

// A loud refusal costs the device itself: 128 is tried once, the open fails and the tick reports
// no device with size 0. The mark is set all the same, or reopening the device would start the
// same failure again.
TEST (DeviceWatchBufferDefault, ADeviceThatFailsIsNotRetried)
{
    auto s = deviceWith ({ 64, 128, 256, 512 }, 512);
    s.rejectSize = 128;
    DeviceRig rig (s);

    // The manager drops a device it could not open, so there is nothing left to try 256 on.
    const auto r = rig.watch.tick (0);
    EXPECT_FALSE (r.hasDevice);
    EXPECT_EQ (r.bufferSize, 0);
    EXPECT_EQ (rig.device->opens, std::vector<int> { 128 });
    EXPECT_TRUE (rig.settings.getBoolValue (deviceKey, false));
    // Nor is "no device" recorded as the user's choice, which the application would keep.
    EXPECT_EQ (rig.manager.createStateXml(), nullptr);

    // The user opens it again at 512: it stays there.
    auto setup = rig.manager.getAudioDeviceSetup();
    // Both names are filled in because the manager has no open device left to take them from. The
    // rig received a copy of s, so s.name is still intact.
    setup.outputDeviceName = setup.inputDeviceName = s.name;
    setup.bufferSize = 512;
    ASSERT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());
    rig.device->opens.clear();
    EXPECT_EQ (rig.watch.tick (0).bufferSize, 512);
    EXPECT_TRUE (rig.device->opens.empty());
}

TEST (DeviceWatchBufferDefault, KeysArePerDeviceTypeAndName)
{
    DeviceRig rig (deviceWith ({ 128, 512 }, 512));
    // Each decoy differs from the real key in one part, first the type, then the name. If either
    // part were ignored, the device would count as done and stay at 512.
    rig.settings.setValue ("buf128:Other:Fake Interface", true);
    rig.settings.setValue ("buf128:Fake:Other Interface", true);
    EXPECT_EQ (rig.watch.tick (0).bufferSize, 128);
}

// Without settings there is nowhere to record the attempt, and applying it anyway would override
// the user on each start. The device is still reported, at its unchanged 512.
TEST (DeviceWatchBufferDefault, WithoutSettingsNothingIsApplied)
{
    DeviceRig rig (deviceWith ({ 128, 512 }, 512));
    DeviceAccess::set (&rig.manager, nullptr);
    const auto r = rig.watch.tick (0);
    EXPECT_TRUE (r.hasDevice);
    EXPECT_EQ (r.bufferSize, 512);
    EXPECT_TRUE (rig.device->opens.empty());
}

TEST (DeviceWatchBufferDefault, ASettingsFileIsSavedAtOnce)
{
    juce::TemporaryFile scratch (".xml");
    const auto path = scratch.getFile();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;  // only an explicit save writes
    juce::PropertiesFile file (path, options);

    // The file is declared before the rig and so outlives it, as the rig keeps only a pointer.
    DeviceRig rig (deviceWith ({ 128, 512 }, 512), &file);
    rig.watch.tick (0);

    // A second object loads what is on disk while the first is still alive. The first would save
    // pending changes in its destructor, so reading now shows that the tick itself saved.
    juce::PropertiesFile reread (path, options);
    EXPECT_TRUE (reread.getBoolValue (deviceKey, false));
}

TEST (DeviceWatchBufferDefault, NoManagerOrNoDeviceReportsNoDevice)
{
    DeviceAccess::set (nullptr, nullptr);
    DeviceWatch watch;
    const auto r = watch.tick (64);
    EXPECT_FALSE (r.hasDevice);
    EXPECT_FALSE (r.labelChanged);
    EXPECT_EQ (r.bufferSize, 0);

    // The second half has a manager but no open device, which must give the same answer as no
    // manager at all. Nothing is logged either, so the rig's private folder holds no log file.
    DeviceRig rig;
    rig.manager.closeAudioDevice();
    EXPECT_FALSE (rig.watch.tick (64).hasDevice);
    EXPECT_FALSE (DeviceWatch::logFile().exists());
}

// ---------------------------------------------------------------------------------------------
// Readout: round trip, label, log

TEST (DeviceWatchReadout, ADeviceThatGoesTakesItsRoundTripWithIt)
{
    // One way of losing a device and the matching way of getting it back, with the callback state
    // handed to tick while it is away.
    struct Case
    {
        const char* what;
        std::function<void (DeviceRig&)> lose, bringBack;
        bool callbackRunning;   // while it is away
    };
    const Case cases[] = {
        { "closed by the manager", [] (DeviceRig& r) { r.manager.closeAudioDevice(); },
          [] (DeviceRig& r) { r.manager.restartLastAudioDevice(); }, true },
        // A JACK server that stops closes the device under the manager, which keeps it.
        { "closed under the manager", [] (DeviceRig& r) { r.current()->close(); },
          [] (DeviceRig& r)
          {
              // restartLastAudioDevice does nothing while the manager still holds a device, even a
              // closed one, so the manager has to let go of it first.
              r.manager.closeAudioDevice();
              r.manager.restartLastAudioDevice();
          },
          true },
        // A pulled card leaves the device open with its callback stopped.
        { "open with its callback stopped", [] (DeviceRig&) {}, [] (DeviceRig&) {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceRig rig;
        EXPECT_TRUE (rig.watch.tick (0).labelChanged);
        c.lose (rig);
        // All figures fall to zero together, so no latency of the lost device is left standing
        // beside the "NO AUDIO DEVICE" label.
        const auto gone = rig.watch.tick (0, c.callbackRunning);
        EXPECT_FALSE (gone.hasDevice);
        EXPECT_EQ (gone.bufferSize, 0);
        EXPECT_EQ (gone.roundTripSamples, 0);
        EXPECT_EQ (gone.roundTripMs, 0.0);
        EXPECT_TRUE (gone.labelChanged);
        EXPECT_EQ (gone.labelText, "NO AUDIO DEVICE");
        EXPECT_FALSE (rig.watch.tick (0, c.callbackRunning).labelChanged);   // said once

        // The same device back: shown and logged afresh.
        c.bringBack (rig);
        ASSERT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
        const auto back = rig.watch.tick (0);
        EXPECT_TRUE (back.hasDevice);
        EXPECT_TRUE (back.labelChanged);
        EXPECT_TRUE (back.labelText.startsWith ("RTL "));
        // One line from the first tick and one from the return. The loss itself writes none, and
        // the return is logged although the device's values are the same as before.
        EXPECT_EQ (rig.logLines().size(), 2);
    }
}

TEST (DeviceWatchReadout, LabelAndTooltipDescribeTheRoundTrip)
{
    auto s = deviceWith ({ 128, 256 }, 128);
    s.inputLatency = 32;
    s.outputLatency = 64;
    DeviceRig rig (s);

    // 32 input + 64 output + 130 passed to tick = 226 samples, and 226 / 48 = 4.708, shown with
    // one decimal as 4.7.
    const auto r = rig.watch.tick (130);  // 226 samples at 48 kHz = 4.708 ms
    EXPECT_TRUE (r.hasDevice);
    EXPECT_EQ (r.bufferSize, 128);
    EXPECT_NEAR (r.roundTripMs, 226.0 * 1000.0 / 48000.0, 1e-9);
    EXPECT_EQ (r.roundTripSamples, 226);
    EXPECT_TRUE (r.labelChanged);
    EXPECT_EQ (r.labelText, "RTL 4.7 ms");
    EXPECT_EQ (r.tooltip, "Round trip 226 smp @ 48000 Hz: input 32 + output 64 (device + safety offset + "
                          "stream latency + 128-smp buffers) + VORN 130  [Fake Interface]");

    // The same input again: the label is not flagged as changed, but the numbers are filled in as
    // before, so a caller can read them on any tick.
    const auto again = rig.watch.tick (130);
    EXPECT_FALSE (again.labelChanged);
    EXPECT_NEAR (again.roundTripMs, r.roundTripMs, 1e-12);  // still reported every tick

    // The processor's own latency is part of the state: a new value relabels.
    const auto moved = rig.watch.tick (0);
    EXPECT_TRUE (moved.labelChanged);
    EXPECT_EQ (moved.labelText, "RTL 2.0 ms");
}

TEST (DeviceWatchReadout, ARateOfZeroGivesZeroMilliseconds)
{
    auto s = deviceWith ({ 128 }, 128);
    s.inputLatency = 10;
    s.outputLatency = 20;
    DeviceRig rig (s);
    // Set after the rig has opened the device, so that the open itself still runs at a valid rate.
    rig.device->sampleRate = 0.0;  // a driver between configurations

    const auto r = rig.watch.tick (5);
    // The milliseconds are a division by the rate, so a rate of 0 has to be caught and give 0. The
    // sample count does not depend on it and stays 10 + 20 + 5 = 35.
    EXPECT_EQ (r.roundTripMs, 0.0);
    EXPECT_EQ (r.labelText, "RTL 0.0 ms");
    EXPECT_TRUE (r.tooltip.startsWith ("Round trip 35 smp @ 0 Hz: input 10 + output 20"));
    ASSERT_EQ (rig.logLines().size(), 1);
    EXPECT_TRUE (rig.logLines()[0].contains (" sr 0 inLat 10 outLat 20 vorn 5"));
}

TEST (DeviceWatchReadout, OneLogLinePerChangeOfTheDevice)
{
    auto s = deviceWith ({ 128, 256, 512 }, 128);
    s.inputLatency = 32;
    s.outputLatency = 64;
    DeviceRig rig (s);

    rig.watch.tick (0);
    ASSERT_EQ (rig.logLines().size(), 1);  // the first tick with a device always logs
    // Compared from the end because the line starts with the current time; the CR is there because
    // logLines splits at LF.
    EXPECT_TRUE (rig.logLines()[0].endsWith ("  device 'Fake Interface' buffer 128 sr 48000 inLat 32 outLat 64 vorn 0\r"));

    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (rig.watch.tick (0).labelChanged);
    EXPECT_EQ (rig.logLines().size(), 1);  // an unchanged device writes nothing

    // The same size at another rate is a change too. The second tick after it adds nothing, so the
    // count goes from 1 to 2 and not to 3.
    rig.choose (128, 44100.0);
    const auto r = rig.watch.tick (0);
    EXPECT_TRUE (r.labelChanged);
    EXPECT_TRUE (r.tooltip.contains ("@ 44100 Hz"));
    rig.watch.tick (0);
    ASSERT_EQ (rig.logLines().size(), 2);
    EXPECT_TRUE (rig.logLines()[1].endsWith (" buffer 128 sr 44100 inLat 32 outLat 64 vorn 0\r"));

    // No rate is given, so 44100 carries over into the third line.
    rig.choose (512);
    rig.watch.tick (0);
    rig.watch.tick (0);
    ASSERT_EQ (rig.logLines().size(), 3);
    EXPECT_TRUE (rig.logLines()[2].contains (" buffer 512 sr 44100 "));
}

TEST (DeviceWatchReadout, TheLogIsAppendedAsUtf8WithCrLf)
{
    auto s = deviceWith ({ 128 }, 128);
    // The literal is split before the 2 because a hex escape takes in all hex digits that follow
    // it, and would read \x962 as one character.
    s.name = juce::String (juce::CharPointer_UTF8 ("Ger\xc3\xa4t \xe2\x84\x96" "2"));
    DeviceRig rig (s);
    // The file is seeded before the watch has written anything, so its folder may not exist yet.
    DeviceWatch::logFile().getParentDirectory().createDirectory();
    // The two false flags write plain UTF-8 without a byte-order mark, and the null line ending
    // leaves the CR LF as given.
    DeviceWatch::logFile().replaceWithText ("earlier line\r\n", false, false, nullptr);

    rig.watch.tick (0);
    // Going from 0 to 7 counts as a change, so the two ticks append two lines to the seeded one.
    rig.watch.tick (7);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (DeviceWatch::logFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("earlier line\r\n"));  // appended, not replaced
    // Each CR LF pair is two characters, so 3 lines x 2 = 6. The next check then finds no LF that
    // lacked its CR.
    EXPECT_EQ (text.length() - text.replace ("\r\n", "").length(), 6);  // three CR LF pairs
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_NE (bytes.toString().indexOf ("device '" + s.name + "'"), -1);
    EXPECT_EQ (static_cast<unsigned char> (bytes[0]), 'e');  // no byte-order mark
}

TEST (DeviceWatchReadout, AnUnwritableLogFolderStillUpdatesTheLabel)
{
    DeviceRig rig (deviceWith ({ 128 }, 128));
    const auto blocker = rig.state.root.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    StateDirScope::point (blocker);  // the log folder would have to live inside a plain file

    // Logging fails here, yet the tick goes on to return a changed label, and the plain file in
    // the way keeps its content.
    const auto r = rig.watch.tick (0);
    EXPECT_TRUE (r.labelChanged);
    EXPECT_EQ (r.labelText, "RTL 0.0 ms");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST (DeviceWatchLogLine, FormatsTimeAndRate)
{
    struct Case
    {
        juce::Time time;
        double rate;
        const char* expected;
    };
    // juce::Time counts months from 0, so 2 is March and 11 is December. The hour is written
    // without a leading zero, while midnight and noon both read 12, told apart by am and pm. A
    // whole rate is written without decimals and 22050.5 keeps its fraction.
    const Case cases[] = {
        { juce::Time (2025, 2, 9, 19, 5, 9, 0, true), 48000.0,
          "9 Mar 2025 7:05:09pm  device 'Dev' buffer 128 sr 48000 inLat 32 outLat 64 vorn 0" },
        { juce::Time (2025, 0, 1, 0, 0, 0, 0, true), 44100.0,
          "1 Jan 2025 12:00:00am  device 'Dev' buffer 128 sr 44100 inLat 32 outLat 64 vorn 0" },
        { juce::Time (2024, 11, 31, 12, 0, 5, 0, true), 96000.0,
          "31 Dec 2024 12:00:05pm  device 'Dev' buffer 128 sr 96000 inLat 32 outLat 64 vorn 0" },
        { juce::Time (2025, 5, 15, 9, 7, 30, 0, true), 22050.5,
          "15 Jun 2025 9:07:30am  device 'Dev' buffer 128 sr 22050.5 inLat 32 outLat 64 vorn 0" },
        { juce::Time (2025, 5, 15, 23, 59, 59, 0, true), 0.0,
          "15 Jun 2025 11:59:59pm  device 'Dev' buffer 128 sr 0 inLat 32 outLat 64 vorn 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DeviceWatch::logLine (c.time, "Dev", 128, c.rate, 32, 64, 0), c.expected);
}

// ---------------------------------------------------------------------------------------------
// The constructor's once-per-settings-file default

TEST (DeviceWatchStartDefault, AppliedOncePerSettingsFile)
{
    // Unlike the tick's mark, "bufferDefaulted" names no device, so one settings file gets this
    // default once, whatever device is in use.
    struct Case
    {
        const char* what;
        FakeDeviceState state;
        int expected;
    };
    const Case cases[] = {
        { "128 offered", deviceWith ({ 64, 128, 256, 512, 1024 }, 512), 128 },
        { "128 not offered: 256", deviceWith ({ 256, 512 }, 512), 256 },
        { "already at the target: not reopened", deviceWith ({ 128, 512 }, 128), 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceRig rig (c.state);
        DeviceWatch::applyStartDefault (true);
        EXPECT_EQ (rig.runningSize(), c.expected);
        EXPECT_TRUE (rig.settings.getBoolValue ("bufferDefaulted", false));
        // The rig works on a copy, so c.state still holds the starting size. From 512 to 128 takes
        // one open; a start at 128 takes none.
        EXPECT_EQ (rig.device->opens.size(), c.state.bufferSize == c.expected ? 0u : 1u);

        // A later window leaves the user's choice alone.
        rig.choose (512);
        DeviceWatch::applyStartDefault (true);
        EXPECT_EQ (rig.runningSize(), 512);
        EXPECT_TRUE (rig.device->opens.empty());
    }
}

TEST (DeviceWatchStartDefault, OutsideTheStandaloneAppNothingHappens)
{
    DeviceRig rig (deviceWith ({ 128, 512 }, 512));
    // The argument says whether this is the standalone application. With false, neither the device
    // nor the settings are touched.
    DeviceWatch::applyStartDefault (false);
    EXPECT_EQ (rig.runningSize(), 512);
    EXPECT_FALSE (rig.settings.containsKey ("bufferDefaulted"));

    DeviceAccess::set (&rig.manager, nullptr);
    DeviceWatch::applyStartDefault (true);
    EXPECT_EQ (rig.runningSize(), 512);

    // With settings but no manager no attempt can be made, so none may be recorded.
    DeviceAccess::set (nullptr, &rig.settings);
    DeviceWatch::applyStartDefault (true);
    EXPECT_FALSE (rig.settings.containsKey ("bufferDefaulted"));
}

// The mark records the attempt and not its success, so a driver that refuses 128 is not asked
// again at the next start.
TEST (DeviceWatchStartDefault, ARefusedSizeStillCountsAsDone)
{
    auto s = deviceWith ({ 128, 512 }, 512);
    s.rejectSize = 128;
    DeviceRig rig (s);
    DeviceWatch::applyStartDefault (true);
    EXPECT_EQ (rig.device->opens, std::vector<int> { 128 });
    EXPECT_TRUE (rig.settings.getBoolValue ("bufferDefaulted", false));
}

TEST (DeviceWatchStartDefault, ASettingsFileIsSavedAtOnce)
{
    juce::TemporaryFile scratch (".xml");
    const auto path = scratch.getFile();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile file (path, options);

    DeviceRig rig (deviceWith ({ 128, 512 }, 512), &file);
    DeviceWatch::applyStartDefault (true);
    // Read from disk while the first object is still alive, before its destructor could save the
    // change itself.
    EXPECT_TRUE (juce::PropertiesFile (path, options).getBoolValue ("bufferDefaulted", false));
}

} // namespace device_watch_test
