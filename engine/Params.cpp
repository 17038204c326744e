/*
 * Turns the table of parameter rows into the layout the plug-in state is built from, and supplies
 * the choice lists, number tables and identifier builders that go with it. createParameterLayout()
 * walks kParamRows from top to bottom and adds one parameter per row; a choice row gets its
 * entries from choicesFor(), which splits inline text or looks up a named list. The public lists
 * are built on first use and then shared, while the voice and IR-speaker lists are built again for
 * each layout. List positions carry meaning, because a choice parameter's value is an index into
 * its list.
 */
#include "Params.h"

#include "dsp/synth/VoduruPatch.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn
{

namespace
{
    // Besides id, name and default, a Float row uses range, skew and unit, an Int row the minimum
    // and maximum, a Choice row its list, and a Bool row nothing more.
    enum class ParamKind { Float, Bool, Choice, Int };

    /** One row of the layout table; see tools/data/params.csv. */
    struct ParamRow
    {
        ParamKind kind;
        const char* id;
        const char* name;
        float minimum, maximum, interval;
        float skew;           // plain skew factor, used when hasCentre is false
        bool hasCentre;       // skew puts `centre` at mid-travel
        float centre;
        float defaultValue;   // in the parameter's unit; index for choices; 0/1 for bools
        const char* unit;     // UTF-8 label, empty for none
        const char* choices;  // entries joined by '|', or '@' and the name of a shared list
    };

    #include "ParamTable.inc"

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    juce::StringArray makeList (std::initializer_list<const char*> entries)
    {
        juce::StringArray list;
        for (auto* e : entries)
            list.add (e);
        return list;
    }

    // After AUTO the models stand in the same order as after STOCK in speakerNames(), so index 1
    // is the V30 in both; change the two together.
    juce::StringArray irSpeakerNames()
    {
        return makeList ({ "AUTO", "V30", "EVM12L", "ALNICO BLUE", "G12T-75", "GREENBACK",
                           "HERITAGE GREENBACK", "LEGEND V12" });
    }

    /** The synth voice choices, derived from the factory patch names every time a layout is built. */
    juce::StringArray synthVoiceNames()
    {
        juce::StringArray list;
        for (const auto& patch : dsp::voduru::factoryPatches())
        {
            // A patch without a name still gets an entry, an empty one, so a choice index stays
            // equal to the patch's position.
            auto name = juce::String (patch.name != nullptr ? patch.name : "");
            // The suffix goes first, so the two renames below see the bare name: "CHOIR ENGINE
            // TEST" becomes "CHOIR" and then "VOX". Matching is case-sensitive, as upper-casing
            // comes last.
            name = name.replace (" ENGINE TEST", "", false).trim();
            if (name == "5-17")
                name = "VADUDA LEAD";
            if (name == "CHOIR")
                name = "VOX";
            list.add (name.toUpperCase());
        }
        return list;
    }

    juce::StringArray choicesFor (const juce::String& listText)
    {
        // Inline text such as "A|B" gives choices 0 and 1. The empty last argument means no quote
        // characters, so quote marks stay part of an entry.
        if (! listText.startsWithChar ('@'))
            return juce::StringArray::fromTokens (utf8 (listText.toRawUTF8()), "|", {});

        const auto name = listText.substring (1);
        if (name == "ampNames")        return ampNames();
        if (name == "cabTypes")        return cabTypes();
        if (name == "noteNames")       return noteNames();
        if (name == "reverbAlgos")     return reverbAlgos();
        if (name == "keyNames")        return keyNames();
        if (name == "scaleNames")      return scaleNames();
        if (name == "qbFreqNames")     return qbFreqNames();
        if (name == "qbChannelNames")  return qbChannelNames();
        if (name == "speakerNames")    return speakerNames();
        if (name == "irSpeakerNames")  return irSpeakerNames();
        if (name == "synthVoiceNames") return synthVoiceNames();
        if (name == "micModelNames")
        {
            juce::StringArray list;
            for (auto* m : micModelNames)
                list.add (m);
            return list;
        }
        jassertfalse; // a list name the table uses but nobody builds
        return {};
    }

    juce::String slotNumber (int index)
    {
        return juce::String (index + 1); // decimal, minus sign for negatives, no leading zeros
    }
} // namespace

// Append new models at the end: a saved choice is an index, and a reordered table would make it
// select another microphone.
const char* const micModelNames[9] = { "DYNAMIC 57", "RIBBON 160", "DYN", "CONDENSER 414", "DYNAMIC 7B",
                                       "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };

// The extern declarations in the header give these const arrays external linkage. Band indexes
// don't carry over between the two tables: 125 Hz is index 1 here but index 2 in kQbEqHz.
const float kEqFreqs[9] = { 65.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
const float kQbEqHz[9] = { 33.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };

// The unused second parameter is there because JUCE's string-from-value callback passes a maximum
// length. Negative numbers bring their own sign, and zero gets none.
juce::String semitoneText (int value, int /*maximumLength*/)
{
    return (value > 0 ? "+" : "") + juce::String (value) + " st";
}

int semitoneValue (const juce::String& text)
{
    // strtol reads like atoi (blanks, one sign, digits) but is defined on overflow; clamp to int.
    const long v = std::strtol (text.toRawUTF8(), nullptr, 10);
    // Where long has 64 bits, "3000000000" is cut to 2147483647 here instead of wrapping in the
    // cast; where it has 32, strtol has already limited the value.
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, v);
}

const juce::StringArray& ampNames()
{
    static const auto list = makeList ({ "VADUDA", "DOZO", "RIVAVOVORA", "CAPTURE", "DIVEZI DO" });
    return list;
}

const juce::StringArray& cabTypes()
{
    static const auto list = makeList ({ "4x12", "2x12", "1x12" });
    return list;
}

// Runs from shortest to longest and pairs with noteBeats() by index, which is why "1/4T" (2/3
// beat) comes before "1/8D" (3/4 beat).
const juce::StringArray& noteNames()
{
    static const auto list = makeList ({ "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/8D", "1/4",
                                         "1/4D", "1/2", "1/2D", "1/1" });
    return list;
}

const juce::StringArray& reverbAlgos()
{
    static const auto list = makeList ({ "HALL", "ROOM", "PLATE", "SPRING", "IR" });
    return list;
}

// The index is the number of semitones above C, so "A" is 9.
const juce::StringArray& keyNames()
{
    static const auto list = makeList ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" });
    return list;
}

const juce::StringArray& scaleNames()
{
    static const auto list = makeList ({ "MAJOR", "MINOR", "DORIAN", "PHRYGIAN", "LYDIAN", "MIXOLYD",
                                         "HARM MIN", "MEL MIN", "CHROMATIC" });
    return list;
}

const juce::StringArray& qbFreqNames()
{
    static const auto list = makeList ({ "220", "450", "800", "1.6k", "3k" });
    return list;
}

const juce::StringArray& qbChannelNames()
{
    static const auto list = makeList ({ "CLEAN", "DRIVE" });
    return list;
}

const juce::StringArray& speakerNames()
{
    static const auto list = []
    {
        static const char* const models[] = { "V30", "EVM12L", "ALNICO BLUE", "G12T-75", "GREENBACK",
                                              "HERITAGE GREENBACK", "LEGEND V12" };
        static const char* const ratings[] = { "60 W", "200 W", "15 W", "75 W", "25 W", "20 W", "120 W" };
        juce::StringArray l { "STOCK" };
        // Joins the two arrays by index, so entry 1 is "V30 60 W". A new model needs a rating at
        // the same place and a higher loop limit.
        for (int i = 0; i < 7; ++i)
            l.add (juce::String (models[i]) + " " + ratings[i]);
        return l;
    }();
    return list;
}

// A triplet lasts 2/3 of the plain note and a dotted note 3/2: from 1/8 = 0.5 beats follow 1/8T =
// 1/3 and 1/8D = 0.75.
const std::vector<double>& noteBeats()
{
    static const std::vector<double> beats { 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0,
                                             0.75, 1.0, 1.5, 2.0, 3.0, 4.0 };
    return beats;
}

namespace pid
{
    // Spelled out because the first identifier has no number, which the numbering builders below
    // can't produce.
    const char* const cabSpkSrc[2] = { "cabSpkSrc", "cabSpkSrc2" };

    juce::String pcap (int index, const char* field) { return "pcap" + slotNumber (index) + field; }
    juce::String mic (int index, const char* field) { return "mic" + slotNumber (index) + field; }

    // Index 0 with "Voice" gives "cabBVoice", but with "Level" it gives "cabBm1Level", since
    // "cabBLevel" is a separate identifier of the cab itself. Index 1 takes the numbered form for
    // any field, as in "cabBm2Voice".
    juce::String micB (int index, const char* field)
    {
        // Microphone 1 of cab B keeps the short identifiers of the first dual-cab release.
        if (index == 0)
            for (auto* special : { "Voice", "Pos", "Dist", "Angle", "IrOn" })
                if (std::strcmp (field, special) == 0)
                    return juce::String ("cabB") + special;
        return "cabBm" + slotNumber (index) + field;
    }

    // Cab 1 means cab B; any other value falls to cab A.
    juce::String micS (int cab, int index, const char* field)
    {
        return cab == 1 ? micB (index, field) : mic (index, field);
    }

    juce::String eqBand (int band) { return "eq" + slotNumber (band); }
    juce::String voice (int index, const char* field) { return "v" + slotNumber (index) + field; }
    juce::String qbEq (int band) { return "qbEq" + slotNumber (band); }
    juce::String teq (const char* field, int band) { return juce::String ("teq") + field + slotNumber (band); }
} // namespace pid

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const juce::String& id, const juce::String& name,
                               juce::NormalisableRange<float> range, float defaultValue, const juce::String& unit)
    {
        // The 1 is JUCE's parameter version hint, the same for the parameters of every kind here.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (unit)));
    };
    auto addBool = [&layout] (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
    };
    auto addChoice = [&layout] (const juce::String& id, const juce::String& name,
                                const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
    };

    for (const auto& row : kParamRows)
    {
        const auto id = juce::String (row.id);
        const auto name = utf8 (row.name);
        switch (row.kind)
        {
            case ParamKind::Float:
            {
                juce::NormalisableRange<float> range (row.minimum, row.maximum, row.interval, row.skew, false);
                // JUCE maps a value's proportion p of the range to p^skew, so solving p^skew = 0.5
                // gives this quotient. For 0 to 100 with centre 25, log 0.5 / log 0.25 = 0.5, and
                // 0.25^0.5 is 0.5. The centre must lie strictly between the limits, or the
                // logarithm becomes zero or infinite.
                if (row.hasCentre)
                    // The skew that puts the centre value at mid-travel, in single precision.
                    range.skew = std::log (0.5f) / std::log ((row.centre - row.minimum) / (row.maximum - row.minimum));
                addFloat (id, name, range, row.defaultValue, utf8 (row.unit));
                break;
            }
            case ParamKind::Bool:
                addBool (id, name, row.defaultValue != 0.0f);
                break;
            case ParamKind::Choice:
                addChoice (id, name, choicesFor (row.choices), (int) row.defaultValue);
                break;
            case ParamKind::Int:
            {
                auto attributes = juce::AudioParameterIntAttributes();
                // The with... calls return changed copies, so the result has to be assigned back.
                // Other integer parameters keep JUCE's plain number text.
                if (id == "transpose")
                    attributes = attributes.withLabel ("st")
                                           .withStringFromValueFunction (semitoneText)
                                           .withValueFromStringFunction (semitoneValue);
                layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name,
                                                                       (int) row.minimum, (int) row.maximum,
                                                                       (int) row.defaultValue, attributes));
                break;
            }
        }
    }
    return layout;
}

} // namespace vorn
