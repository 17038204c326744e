/*
 * Binds MIDI controllers to parameters and program numbers to rigs, with the work split between
 * two threads. On the audio thread, produce looks controllers up in ccMap, takes a pending learn
 * target and queues small events. On the message thread, drain hands these to handle, which sets
 * parameters, loads rigs or saves a learnt binding. ccMap holds parameter codes in atomics that
 * both sides use, while its text form, written by mapText and read by readMapText, holds
 * identifiers.
 */
#include "MidiControl.h"

#include "VornProcessor.h"
#include "engine/factory/RigPresets.h"
#include "store/RigStore.h"

#include <climits>

namespace vorn
{

namespace
{
constexpr int kChainBCode = 10000;   // codes from here on name chain B's parameters

/** The controllers a fresh rig answers to: CC 80 upwards, one switch each, all of chain A. */
const std::array<const char*, 14>& defaultMidiMap()
{
    // The first row is CC 80 and the last CC 93; a row inserted in the middle would shift the
    // controllers of those after it.
    static const std::array<const char*, 14> table { "hzOn", "puOn", "quOn", "orOn", "cpOn", "mgOn", "ncOn",
                                                    "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
    return table;
}
constexpr int kFirstDefaultCc = 80;

juce::String idOf (const juce::AudioProcessorParameter* param)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (param))
        return withId->getParameterID();
    return {};
}

int indexOf (const VornProcessor& p, const juce::String& id)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (params[i]))
            if (withId->getParameterID() == id)
                return i;
    return -1;
}

/** The parameter a code names (chain B for codes from 10000), or null when it does not resolve. */
juce::AudioProcessorParameter* resolve (const VornProcessor& p, int code)
{
    if (code < 0)
        return nullptr;
    const VornProcessor* target = &p;
    // 10003 names parameter 3 of chain B, so chain A's parameter indices must stay below 10000. A
    // chain B code resolves to null while there is no chain B.
    if (code >= kChainBCode)
    {
        target = p.chainB.get();
        code -= kChainBCode;
    }
    if (target == nullptr || code >= target->getParameters().size())
        return nullptr;
    return target->getParameters()[code];
}

void report (VornProcessor& p, const juce::String& text)
{
    if (p.onMidiStatus)
        p.onMidiStatus (text);
}

// Belongs to the thread that runs produce, as juce::AbstractFifo allows one writer. The event is
// stored before finishedWrite makes it visible to drain.
bool push (VornProcessor& p, int kind, int number, float value) noexcept
{
    int start1, size1, start2, size2;
    p.midiFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false; // full: the newest event is dropped
    p.midiRing[(size_t) (size1 > 0 ? start1 : start2)] = { kind, number, value };
    p.midiFifo.finishedWrite (1);
    return true;
}

void stampRig (VornProcessor& p, const juce::String& name, const char* kind)
{
    auto& state = p.apvts.state;
    state.setProperty ("rigName", name, nullptr);
    state.setProperty ("rigKind", kind, nullptr);
    state.setProperty ("rigEdited", false, nullptr);
}

/** Program p: the factory rigs first, then the player's own rigs in the store's list order. */
void programChange (VornProcessor& p, int program)
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const int factory = (int) rigPresets().size();
    if (program >= 0 && program < factory)
    {
        const auto name = juce::String::fromUTF8 (rigPresets()[(size_t) program].name);
        const auto text = p.loadFactoryRigFull (program);
        stampRig (p, name, "factory");
        report (p, text.isNotEmpty() ? text : "PROGRAM " + juce::String (program) + dot + name);
        return;
    }

    const auto folder = RigStore::rootDir().getChildFile ("Rigs");
    const auto users = RigStore::list (folder, ".vornrig");
    // The numbers continue from the factory table: with 30 factory rigs, program 32 is users[2].
    // The folder is listed anew for each such program change, so the numbers follow its present
    // contents.
    const int user = program - factory;
    if (user < 0 || user >= users.size())
    {
        report (p, "PROGRAM " + juce::String (program) + ": no rig at that number (" + juce::String (factory + users.size())
                       + " rigs)");
        return;
    }
    const auto name = users[user];
    const auto tree = RigStore::load (folder, name, ".vornrig");
    if (! tree.isValid())
    {
        report (p, "Couldn't read rig \"" + name + "\"");
        return;
    }
    const auto text = p.loadUserRigTree (tree);
    stampRig (p, name, "user");
    report (p, text.isNotEmpty() ? text : "PROGRAM " + juce::String (program) + dot + name);
}

void handle (VornProcessor& p, const VornProcessor::MidiEvt& e)
{
    switch (e.kind)
    {
        case 0:
        {
            auto* param = resolve (p, e.number);
            if (param == nullptr)
                return;
            float v = e.value;
            // Two-state parameters get a plain 0 or 1: controller value 64 gives 0.504 and
            // switches on, 63 gives 0.496 and switches off.
            if (param->isBoolean() || param->getNumSteps() == 2)
                v = e.value >= 0.5f ? 1.0f : 0.0f;
            const auto id = idOf (param);
            const bool fromB = e.number >= kChainBCode;
            // The link needs phase 0 before the value moves, because it records both knobs'
            // starting values then; phase 1 moves the follower by the difference and phase 2 ends
            // its gesture.
            p.linkEdit (id, 0, fromB);
            param->beginChangeGesture();
            param->setValueNotifyingHost (v);
            param->endChangeGesture();
            p.linkEdit (id, 1, fromB);
            p.linkEdit (id, 2, fromB);
            return;
        }
        case 1:
            programChange (p, e.number);
            return;
        case 2:
        {
            p.writeMidiMapToState(); // the audio thread has already changed the map
            const int code = p.ccMap[(size_t) juce::jlimit (0, 127, e.number)].load();
            if (auto* param = resolve (p, code))
                report (p, "MIDI CC " + juce::String (e.number) + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"))
                               + " " + (code >= kChainBCode ? "B: " : "") + param->getName (40));
            return;
        }
        default:
            return;
    }
}
} // namespace

//==============================================================================
int MidiControl::codeOf (const VornProcessor& p, const juce::String& id, bool chainB)
{
    if (! chainB)
        return indexOf (p, id);
    if (p.chainB == nullptr)
        return -1;
    // A failed search must not get the offset added: 9999 would be taken for a parameter of chain
    // A.
    const int i = indexOf (*p.chainB, id);
    return i < 0 ? -1 : kChainBCode + i;
}

void MidiControl::resetToDefaults (VornProcessor& p)
{
    for (auto& entry : p.ccMap)
        entry.store (-1);
    const auto& table = defaultMidiMap();
    for (size_t row = 0; row < table.size(); ++row)
    {
        const int code = indexOf (p, table[row]);
        if (code >= 0)
            p.ccMap[(size_t) kFirstDefaultCc + row].store (code);
    }
    p.writeMidiMapToState();
}

// Gives text such as "80=hzOn;81=B:puOn;". Identifiers are written because codes are list
// positions, which move when parameters are added. A map without bindings becomes "none":
// readMapText takes empty text for the defaults, but "none", having no "=", leaves all controllers
// unbound.
juce::String MidiControl::mapText (const VornProcessor& p)
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const int code = p.ccMap[(size_t) cc].load();
        const auto id = idOf (resolve (p, code));
        if (id.isEmpty())
            continue;
        text << cc << "=" << (code >= kChainBCode ? "B:" : "") << id << ";";
    }
    return text.isEmpty() ? juce::String ("none") : text;
}

int MidiControl::leadingInt (const juce::String& text) noexcept
{
    auto c = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*c))
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = (c.getAndAdvance() == '-');
    long long value = 0;
    for (; juce::CharacterFunctions::isDigit (*c); ++c)
    {
        value = value * 10 + (int) (*c - '0');
        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1; // saturate: later digits cannot bring it back
    }
    if (negative)
        value = -value;
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

void MidiControl::readMapText (VornProcessor& p, const juce::String& text)
{
    if (text.isEmpty())
    {
        resetToDefaults (p);
        return;
    }
    for (auto& entry : p.ccMap)
        entry.store (-1);
    for (const auto& piece : juce::StringArray::fromTokens (text, ";", {}))
    {
        const int eq = piece.indexOfChar ('=');
        if (eq < 0)
            continue;
        const int cc = leadingInt (piece.substring (0, eq));
        const auto rest = piece.substring (eq + 1);
        // An identifier that is not found gives -1 and its piece is skipped; when a controller
        // appears twice, the later piece wins.
        const int code = rest.startsWith ("B:") ? codeOf (p, rest.substring (2), true) : codeOf (p, rest, false);
        if (cc >= 0 && cc <= 127 && code >= 0)
            p.ccMap[(size_t) cc].store (code);
    }
}

void MidiControl::produce (VornProcessor& p, const juce::MidiBuffer& midi) noexcept
{
    bool news = false;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 2)
            continue;
        const auto* bytes = meta.data;
        // The channel bits are masked off, so a binding answers on all sixteen channels.
        const int status = bytes[0] & 0xf0;
        if (status == 0xb0 && meta.numBytes >= 3)
        {
            const int cc = bytes[1];
            if (cc == 0 || cc == 32 || cc > 127)
                continue; // bank select is never bound, not even while learning
            // Taking the target also resets it, so one learn request binds one controller. This
            // has to stay below the bank-select check, or a bank select would use the request up.
            const int target = p.learnTarget.exchange (-1);
            if (target >= 0)
            {
                for (auto& entry : p.ccMap)
                {
                    // Set anew for each entry, because a failed exchange overwrites it with that
                    // entry's own code. Clearing the old holders first leaves the learnt parameter
                    // on one controller.
                    int expected = target;
                    entry.compare_exchange_strong (expected, -1);
                }
                // Stored before the event is queued, since handle reads the code back from the
                // map. The controller's value is not applied to the parameter while learning.
                p.ccMap[(size_t) cc].store (target);
                push (p, 2, cc, 0.0f);
                news = true;
            }
            else if (const int code = p.ccMap[(size_t) cc].load(); code >= 0)
            {
                push (p, 0, code, (float) bytes[2] / 127.0f);
                news = true;
            }
        }
        else if (status == 0xc0)
        {
            push (p, 1, bytes[1], 0.0f);
            news = true;
        }
    }
    // The message thread notices the queued events within 10 ms (AudioThreadNews): posting a
    // message from here would lock and may allocate.
    juce::ignoreUnused (news);
}

void MidiControl::drain (VornProcessor& p)
{
    const int ready = p.midiFifo.getNumReady();
    if (ready <= 0)
        return;
    int start1, size1, start2, size2;
    // Takes the events counted at the start, in arrival order; the second span is the part that
    // wrapped round to the ring's beginning.
    p.midiFifo.prepareToRead (ready, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        handle (p, p.midiRing[(size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        handle (p, p.midiRing[(size_t) (start2 + i)]);
    // The places are freed after the handling, so produce cannot overwrite an event that is still
    // being read.
    p.midiFifo.finishedRead (size1 + size2);
}

} // namespace vorn
