// MIDI control of the main instance: the default CC map and its text, control changes through
// the ring to the parameters, the ring's capacity, learn, reading stored maps, and program
// changes to factory and user rigs.

#include "support/ProcessorTestSupport.h"
#include "engine/MidiControl.h"
#include "engine/factory/RigPresets.h"
#include "store/RigStore.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <climits>

namespace midi_control_test
{
using vorn::MidiControl;
using vorn::VornProcessor;

namespace
{
juce::MidiBuffer controllers (std::initializer_list<std::pair<int, int>> events)
{
    juce::MidiBuffer midi;
    int time = 0;
    for (const auto& [cc, value] : events)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), time++);
    return midi;
}

/** Queues the events as the audio thread does, then drains them as the async update does. */
void play (VornProcessor& p, const juce::MidiBuffer& midi)
{
    MidiControl::produce (p, midi);
    p.drainMidi();
}

float normalised (VornProcessor& p, const char* id)
{
    return p.apvts.getParameter (id)->getValue();
}

void setNormalised (VornProcessor& p, const char* id, float v)
{
    p.apvts.getParameter (id)->setValueNotifyingHost (v);
}

/** Puts the shared processor's map and the parameters a test touched back. */
struct MapRestore
{
    VornProcessor& p;
    std::vector<std::pair<juce::String, float>> saved;
    MapRestore (VornProcessor& proc, std::initializer_list<const char*> ids) : p (proc)
    {
        for (auto* id : ids)
            saved.emplace_back (id, normalised (p, id));
    }
    ~MapRestore()
    {
        for (const auto& [id, v] : saved)
            p.apvts.getParameter (id)->setValueNotifyingHost (v);
        p.learnTarget = -1;
        p.onMidiStatus = nullptr;
        p.drainMidi();
        p.resetMidiMapToDefaults();
    }
};
} // namespace

TEST (MidiControl, DefaultMapBindsTheSwitchesOfChainA)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, {});
    p.resetMidiMapToDefaults();
    EXPECT_EQ (p.apvts.state.getProperty ("midiMap").toString(),
               "80=hzOn;81=puOn;82=quOn;83=orOn;84=cpOn;85=mgOn;86=ncOn;87=eqOn;88=tlOn;89=slOn;90=vlOn;"
               "91=tunerOn;92=rtFast;93=ecOn;");
    EXPECT_EQ (p.ccMap[80].load(), p.codeOf ("hzOn", false));
    EXPECT_GE (p.ccMap[80].load(), 0);
    EXPECT_EQ (p.ccMap[94].load(), -1);
    EXPECT_EQ (p.codeOf ("outGain", true), 10000 + p.codeOf ("outGain", false));
    EXPECT_EQ (p.codeOf ("noSuchParameter", false), -1);
}

TEST (MidiControl, ControlChangesMoveTheirParameters)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, { "ecOn", "ncOn", "ampGain", "hzOn" });
    p.ccMap[7] = p.codeOf ("ampGain", false);

    struct Case { int cc, value; const char* id; float before, after; };
    const Case cases[] = {
        { 93, 127, "ecOn", 0.0f, 1.0f },     // a default binding
        { 86, 64, "ncOn", 0.0f, 1.0f },      // 64/127 is at least half: on
        { 86, 63, "ncOn", 1.0f, 0.0f },      // below half: off
        { 7, 127, "ampGain", 0.2f, 1.0f },   // a float parameter takes the value as it is
        { 7, 0, "ampGain", 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        setNormalised (p, c.id, c.before);
        play (p, controllers ({ { c.cc, c.value } }));
        EXPECT_FLOAT_EQ (normalised (p, c.id), c.after) << "CC " << c.cc << " = " << c.value;
    }

    // An unbound controller queues nothing.
    MidiControl::produce (p, controllers ({ { 94, 127 } }));
    EXPECT_EQ (p.midiFifo.getNumReady(), 0);
}

TEST (MidiControl, RingHolds255EventsAndDropsTheNext)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, { "hzOn" });
    juce::MidiBuffer many;
    for (int i = 0; i < 256; ++i)
        many.addEvent (juce::MidiMessage::controllerEvent (1, 80, i % 2 == 0 ? 0 : 127), i);
    MidiControl::produce (p, many);
    EXPECT_EQ (p.midiFifo.getNumReady(), 255);

    p.drainMidi();
    EXPECT_EQ (p.midiFifo.getNumReady(), 0);
    EXPECT_FLOAT_EQ (normalised (p, "hzOn"), 0.0f);   // the 255th (off) was the last: the 256th (on) was dropped
    MidiControl::produce (p, controllers ({ { 80, 127 } }));
    EXPECT_EQ (p.midiFifo.getNumReady(), 1);
    p.drainMidi();
    EXPECT_FLOAT_EQ (normalised (p, "hzOn"), 1.0f);
}

TEST (MidiControl, LearnBindsTheNextControllerAndReportsIt)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, {});
    juce::StringArray reports;
    p.onMidiStatus = [&reports] (const juce::String& text) { reports.add (text); };

    // Bank select never binds, not even while learning: the target stays armed.
    const int outGainB = p.codeOf ("outGain", true);
    p.learnTarget = outGainB;
    play (p, controllers ({ { 0, 5 }, { 32, 5 } }));
    EXPECT_EQ (p.learnTarget.load(), outGainB);
    EXPECT_TRUE (reports.isEmpty());

    play (p, controllers ({ { 7, 100 } }));
    EXPECT_EQ (p.learnTarget.load(), -1);
    EXPECT_EQ (p.ccMap[7].load(), outGainB);
    EXPECT_TRUE (p.apvts.state.getProperty ("midiMap").toString().contains ("7=B:outGain;"));
    ASSERT_EQ (reports.size(), 1);
    EXPECT_EQ (reports[0], "MIDI CC 7 " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " B: "
                               + p.chainB->apvts.getParameter ("outGain")->getName (40));

    // Learning a parameter that was on CC 80 onto CC 20 frees CC 80.
    p.learnTarget = p.codeOf ("hzOn", false);
    play (p, controllers ({ { 20, 0 } }));
    EXPECT_EQ (p.ccMap[20].load(), p.codeOf ("hzOn", false));
    EXPECT_EQ (p.ccMap[80].load(), -1);
}

TEST (MidiControl, StoredMapsAreReadByTheirRules)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, {});
    const int hz = p.codeOf ("hzOn", false), tl = p.codeOf ("tlOn", false), sl = p.codeOf ("slOn", false);
    struct Case { const char* text; std::vector<std::pair<int, int>> bound; };   // (cc, code); all else -1
    const Case cases[] = {
        { "none", {} },
        { "", { { 80, hz }, { 81, p.codeOf ("puOn", false) } } },          // the defaults (first two checked)
        { "200=hzOn;-1=hzOn;", {} },                                          // out of range
        { "x=hzOn;", { { 0, hz } } },                                         // no digits read as 0
        { " +12=hzOn", { { 12, hz } } },                                      // blanks and a sign
        { "99999999999999999999=hzOn;", {} },                                 // saturates, does not wrap
        { "5=tlOn;5=slOn;6=tlOn", { { 5, sl }, { 6, tl } } },                  // later wins; several CCs per parameter
        { "9=B:ampGain;10=nothing;11", { { 9, p.codeOf ("ampGain", true) } } },
    };
    for (const auto& c : cases)
    {
        p.readMidiMap (c.text);
        const bool defaults = juce::String (c.text).isEmpty();
        for (int cc = 0; cc < 128; ++cc)
        {
            int expected = -1;
            for (const auto& [boundCc, code] : c.bound)
                if (boundCc == cc)
                    expected = code;
            if (defaults && expected < 0)
                continue;
            EXPECT_EQ (p.ccMap[(size_t) cc].load(), expected) << "\"" << c.text << "\" CC " << cc;
        }
    }

    EXPECT_EQ (MidiControl::leadingInt ("-2147483649"), INT_MIN);
    EXPECT_EQ (MidiControl::leadingInt ("2147483647x"), INT_MAX);

    p.readMidiMap ("none");
    p.writeMidiMapToState();
    EXPECT_EQ (p.apvts.state.getProperty ("midiMap").toString(), "none");
}

TEST (MidiControl, ProcessBlockQueuesAndTheAsyncUpdateApplies)
{
    auto& p = sharedProcessor();
    MapRestore restore (p, { "ecOn" });
    setNormalised (p, "ecOn", 0.0f);
    p.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    auto midi = controllers ({ { 93, 127 } });
    p.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());   // the processor produces no MIDI
    pumpUntil ([&] { return normalised (p, "ecOn") == 1.0f; });
    EXPECT_FLOAT_EQ (normalised (p, "ecOn"), 1.0f);
}

TEST (MidiControl, ProgramChangesLoadFactoryRigsThenThePlayersOwn)
{
    UserDirScope scope;
    VornProcessor p (false);
    juce::StringArray reports;
    p.onMidiStatus = [&reports] (const juce::String& text) { reports.add (text); };
    const auto program = [&p] (int number)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, number), 0);
        play (p, midi);
    };
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const int factory = (int) vorn::rigPresets().size();

    // Two rigs of the player's, saved from edited sounds, and one file that is no rig at all.
    const auto rigs = vorn::RigStore::rootDir().getChildFile ("Rigs");
    auto* outGain = p.apvts.getParameter ("outGain");
    const auto outGainDb = [&p] { return p.apvts.getRawParameterValue ("outGain")->load(); };
    outGain->setValueNotifyingHost (outGain->convertTo0to1 (-10.0f));
    ASSERT_TRUE (vorn::RigStore::save (rigs, "A QUIET ONE", ".vornrig", p.makeRigTree ("A QUIET ONE"), true).isEmpty());
    outGain->setValueNotifyingHost (outGain->convertTo0to1 (2.0f));
    ASSERT_TRUE (vorn::RigStore::save (rigs, "B LOUD ONE", ".vornrig", p.makeRigTree ("B LOUD ONE"), true).isEmpty());
    ASSERT_TRUE (rigs.getChildFile ("C broken.vornrig").replaceWithText ("not a rig"));
    const auto users = vorn::RigStore::list (rigs, ".vornrig");
    ASSERT_EQ (users.size(), 3);
    const int quiet = factory + users.indexOf ("A QUIET ONE");
    const int loud = factory + users.indexOf ("B LOUD ONE");
    const int broken = factory + users.indexOf ("C broken");

    // Program 1 is the second factory rig, which brings no files.
    p.apvts.state.setProperty ("rigEdited", true, nullptr);
    program (1);
    const auto secondRig = juce::String::fromUTF8 (vorn::rigPresets()[1].name);
    EXPECT_EQ (p.apvts.state["rigName"].toString(), secondRig);
    EXPECT_EQ (p.apvts.state["rigKind"].toString(), "factory");
    EXPECT_FALSE ((bool) p.apvts.state["rigEdited"]);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_EQ (reports[0], "PROGRAM 1" + dot + secondRig);

    program (quiet);
    EXPECT_FLOAT_EQ (outGainDb(), -10.0f);
    program (loud);
    EXPECT_FLOAT_EQ (outGainDb(), 2.0f);
    EXPECT_EQ (p.apvts.state["rigName"].toString(), "B LOUD ONE");
    EXPECT_EQ (p.apvts.state["rigKind"].toString(), "user");
    ASSERT_EQ (reports.size(), 3);
    EXPECT_EQ (reports[2], "PROGRAM " + juce::String (loud) + dot + "B LOUD ONE");

    // A file that cannot be read changes nothing; a number past the last rig says how many there are.
    program (broken);
    EXPECT_EQ (reports[3], "Couldn't read rig \"C broken\"");
    EXPECT_EQ (p.apvts.state["rigName"].toString(), "B LOUD ONE");
    program (factory + 3);
    EXPECT_EQ (reports[4], "PROGRAM " + juce::String (factory + 3) + ": no rig at that number (" + juce::String (factory + 3)
                               + " rigs)");
    EXPECT_FLOAT_EQ (outGainDb(), 2.0f);
}
} // namespace midi_control_test
