/*
 * Pins down the processor's parameter layout and the helper functions that build its ids, read and
 * write its texts and list its choices. The layout tests go through one processor held by the test
 * support code, looking parameters up by id or by position and comparing them with tables written
 * out here. Since that processor is shared, tests that read current values depend on the state it
 * was left in, while those that read ranges, labels or defaults do not. One test builds a second
 * processor to compare the two layouts, and the last tests call the free functions directly.
 */
#include "dsp/eq/TenEq.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

namespace params_test
{
namespace
{
// Holds a reference, so making or copying one costs nothing and every instance sees the same
// parameters and the same current values.
struct Layout
{
    vorn::VornProcessor& processor = sharedProcessor();

    // Yields null for an unknown id, which is why most callers assert on the result before using
    // it.
    juce::RangedAudioParameter* byId (const juce::String& id) const
    {
        return processor.apvts.getParameter (id);
    }
    // The returned reference points into the processor, not into this struct, so a range-for over
    // layout().all() stays valid after the temporary Layout is gone.
    const juce::Array<juce::AudioProcessorParameter*>& all() const { return processor.getParameters(); }
};

Layout layout()
{
    return {};
}

// The cast result is used unchecked: the parameter must be non-null and derive from
// AudioProcessorParameterWithID, which the first test asserts for the whole layout.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
}
} // namespace

TEST (ParamLayout, HasExactly420ParametersOfEachKindWithDistinctIds)
{
    int floats = 0, bools = 0, choices = 0, ints = 0;
    // A set drops repeats, so a duplicated id would leave it smaller than the 420 entries walked.
    std::set<juce::String> ids;
    for (auto* p : layout().all())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        // ASSERT leaves the test here, so the dereferences below never see a null.
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
        EXPECT_TRUE (withId->getParameterID().isNotEmpty());
        ids.insert (withId->getParameterID());
        // Each parameter adds to one counter at most. The expected counts 256 + 120 + 39 + 5 make
        // 420, so a parameter of some other type would leave the sum short.
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) ++floats;
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) ++bools;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) ++choices;
        else if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) ++ints;
    }
    EXPECT_EQ (layout().all().size(), 420);
    EXPECT_EQ (ids.size(), 420u);
    EXPECT_EQ (floats, 256);
    EXPECT_EQ (bools, 120);
    EXPECT_EQ (choices, 39);
    EXPECT_EQ (ints, 5);
}

TEST (ParamLayout, PositionsAreBinding)
{
    // Indexes count through the flat parameter list. One extra parameter inserted between 15 and
    // 87 would push pcap1On to 88 and fail that row and the later ones. Row 419 is the last of the
    // 420.
    const struct { int index; const char* id; } cases[] = {
        { 0, "inGain" },   { 14, "bDelay" },   { 15, "hzOn" },    { 87, "pcap1On" }, { 99, "ampModel" },
        { 130, "eqOn" },   { 162, "vlOn" },    { 198, "fxLoop" }, { 239, "cabBOn" }, { 305, "mtSub" },
        { 349, "teqOn" },  { 416, "transpose" }, { 417, "anOn" }, { 419, "anVoicing" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (idOf (layout().all()[c.index]), c.id) << "index " << c.index;
}

// With a plain skew, mid-travel lies at 0.5^(1/skew) of the range. For bxXover, 0.460845 gives 2/9
// of the way up; for outGain, 2.40942 gives 3/4, so a skew above 1 puts the centre in the upper
// half.
TEST (ParamLayout, SkewsFollowTheMidTravelRule)
{
    // id, skew as tabulated (six significant digits), value at mid-travel
    const struct { const char* id; float skew; float centre; } cases[] = {
        { "outGain", 2.40942f, 0.0f },     { "bxXover", 0.460845f, 120.0f }, { "eqHpf", 0.449966f, 80.0f },
        { "teqF1", 0.229905f, 1000.0f },   { "slDecay", 0.289065f, 2.0f },   { "teqQ1", 0.304377f, 1.5f },
        { "mic1EqHc", 0.566401f, 8000.0f }, { "tlHiCut", 0.40974f, 4500.0f }, { "teqLpf", 0.519211f, 6000.0f },
    };
    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (layout().byId (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        // The tolerance scales with the skew because the table keeps six significant digits.
        EXPECT_NEAR (p->range.skew, c.skew, 5e-6f * c.skew) << c.id;
        // Relative to the centre, but never tighter than 0.001: outGain's centre of 0 would
        // otherwise demand an exact match, while eqHpf at 80 gets 0.08.
        EXPECT_NEAR (p->range.convertFrom0to1 (0.5f), c.centre, 1e-3f * std::max (1.0f, std::abs (c.centre))) << c.id;
        // A symmetric skew bends both halves around the middle of the range, and the mid-travel
        // formula would no longer hold.
        EXPECT_FALSE (p->range.symmetricSkew) << c.id;
    }

    // The two Binary spreads use plain skew factors, not a mid-travel value.
    const struct { const char* id; float skew; float min; float max; } plain[] = {
        { "dbSpread", 0.6f, 6.0f, 30.0f }, { "dbSpr2", 0.5f, 0.5f, 30.0f } };
    // For dbSpr2, 0.5^(1/0.5) is 0.25, so mid-travel falls at 0.5 + 29.5 * 0.25 = 7.875, a result
    // of the skew and not a chosen centre.
    for (const auto& c : plain)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (layout().byId (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_FLOAT_EQ (p->range.skew, c.skew);
        EXPECT_FLOAT_EQ (p->range.start, c.min);
        EXPECT_FLOAT_EQ (p->range.end, c.max);
    }
}

TEST (ParamLayout, ChoiceDefaultsAndEntries)
{
    // getIndex below reads the current choice, not the stored default, so this reset has to come
    // first.
    startFromLayoutDefaults (sharedProcessor()); // the start rig has moved the choices
    const struct { const char* id; int index; const char* text; int count; } cases[] = {
        { "oversample", 1, "2x", 3 },        { "ampModel", 2, "RIVAVOVORA", 5 }, { "cabType", 0, "4x12", 3 },
        { "cabBType", 1, "2x12", 3 },        { "tlNote", 6, "1/8D", 12 },        { "slAlgo", 0, "HALL", 5 },
        { "vlKey", 4, "E", 12 },             { "vlScale", 1, "MINOR", 9 },        { "qbFreq", 2, "800", 5 },
        { "qbChannel", 1, "DRIVE", 2 },      { "mic1Voice", 0, "DYNAMIC 57", 9 }, { "mic2Voice", 1, "RIBBON 160", 9 },
        { "cabBVoice", 1, "RIBBON 160", 9 }, { "cabBm2Voice", 0, "DYNAMIC 57", 9 }, { "cabSpkSrc", 0, "AUTO", 8 },
        { "cabSpk2", 0, "STOCK", 8 },        { "auVoice", 0, "VADUDA LEAD", 14 }, { "miDiv", 6, "1/8", 9 },
        { "syCircuit", 2, "MUFF", 6 },       { "capQuality", 1, "LITE", 2 },     { "mtSub", 0, "Quarter", 4 },
        { "anVoicing", 0, "1", 2 },          { "wmInterval", 0, "+1 OCT", 8 },    { "cabBOhms", 1, "8 OHM", 3 },
    };
    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (layout().byId (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getIndex(), c.index) << c.id;
        EXPECT_EQ (p->getCurrentChoiceName(), c.text) << c.id;
        EXPECT_EQ (p->choices.size(), c.count) << c.id;
    }

    // auVoice already passed the null check in the loop above; cabBm2SpkSrc is not in that table
    // and needs its own. Index 13 is the last of the 14 voices.
    auto* voices = dynamic_cast<juce::AudioParameterChoice*> (layout().byId ("auVoice"));
    EXPECT_EQ (voices->choices[2], "VOX");
    EXPECT_EQ (voices->choices[13], "SOLO VIOLIN");
    auto* irSpk = dynamic_cast<juce::AudioParameterChoice*> (layout().byId ("cabBm2SpkSrc"));
    ASSERT_NE (irSpk, nullptr);
    EXPECT_EQ (irSpk->choices[2], "EVM12L");
}

TEST (ParamLayout, HarmonyVoiceRowsAndIntegerTexts)
{
    const struct { bool on; int step; float level; float pan; } voices[] = {
        { true, 2, 0.8f, -0.45f }, { true, 4, 0.75f, 0.45f }, { true, 7, 0.6f, 0.0f }, { false, -7, 0.6f, 0.0f } };
    // The builder takes a zero-based voice, while ids and display names count from 1.
    for (int i = 0; i < 4; ++i)
    {
        auto* on = dynamic_cast<juce::AudioParameterBool*> (layout().byId (vorn::pid::voice (i, "On")));
        auto* step = dynamic_cast<juce::AudioParameterInt*> (layout().byId (vorn::pid::voice (i, "Step")));
        auto* level = dynamic_cast<juce::AudioParameterFloat*> (layout().byId (vorn::pid::voice (i, "Level")));
        auto* pan = dynamic_cast<juce::AudioParameterFloat*> (layout().byId (vorn::pid::voice (i, "Pan")));
        ASSERT_TRUE (on && step && level && pan) << "voice " << i;
        // get() returns the current value, so these rows hold while the shared processor carries
        // its defaults.
        EXPECT_EQ (on->get(), voices[i].on);
        EXPECT_EQ (step->get(), voices[i].step);
        EXPECT_FLOAT_EQ (level->get(), voices[i].level);
        EXPECT_FLOAT_EQ (pan->get(), voices[i].pan);
        EXPECT_EQ (step->getRange().getStart(), -14);
        EXPECT_EQ (step->getRange().getEnd(), 14);
        EXPECT_TRUE (step->getLabel().isEmpty());
        EXPECT_EQ (step->getName (64), "Voice " + juce::String (i + 1) + " Interval");
    }
    // Voice intervals read as plain numbers; transpose carries its own sign and unit.
    auto* v1 = layout().byId ("v1Step");
    // getText expects a normalised value, hence the conversion from the plain interval first.
    EXPECT_EQ (v1->getText (v1->convertTo0to1 (5.0f), 16), "5");
    EXPECT_EQ (v1->getText (v1->convertTo0to1 (-3.0f), 16), "-3");
    auto* transpose = layout().byId ("transpose");
    EXPECT_EQ (transpose->getLabel(), "st");
    EXPECT_EQ (transpose->getText (transpose->convertTo0to1 (5.0f), 16), "+5 st");
    // getValueForText returns a normalised value, so it is converted back. The text asks for -30,
    // but the result stops at -12.
    EXPECT_FLOAT_EQ (transpose->convertFrom0to1 (transpose->getValueForText ("-30 st")), -12.0f);
}

TEST (ParamLayout, LabelsAndTenEqFrequencyDefaults)
{
    EXPECT_EQ (layout().byId ("inCal")->getLabel(), "dBu");
    EXPECT_EQ (layout().byId ("slDecay")->getLabel(), "s");
    EXPECT_EQ (layout().byId ("aPan")->getLabel(), "");
    // The label's bytes lie above 127, so they must be wrapped as UTF-8; juce::String's plain char
    // constructor expects ASCII.
    for (auto* id : { "mic1Angle", "mic2Angle", "cabBAngle", "cabBm2Angle" })
        EXPECT_EQ (layout().byId (id)->getLabel(), juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"))) << id;

    for (int band = 0; band < 10; ++band)
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (layout().byId (vorn::pid::teq ("F", band)));
        ASSERT_NE (f, nullptr);
        EXPECT_FLOAT_EQ (f->get(), vorn::dsp::TenEq::kGraphicHz[band]);
        EXPECT_EQ (f->getLabel(), "Hz");
    }

    int labelled = 0;
    for (auto* p : layout().all())
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr && p->getLabel().isNotEmpty())
            ++labelled;
    // Adding a unitless float raises both numbers, 257 - 123, and leaves 134 labelled; adding one
    // with a unit raises only the first.
    EXPECT_EQ (labelled, 256 - 122); // unitless floats have an empty label
}

TEST (ParamLayout, SecondLayoutEqualsTheFirst)
{
    vorn::VornProcessor chainB (true);
    const auto& a = layout().all();
    const auto& b = chainB.getParameters();
    // Equal sizes must be settled first, because the loop indexes both arrays with one counter.
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (idOf (a[i]), idOf (b[i]));
        EXPECT_EQ (a[i]->getName (128), b[i]->getName (128));
        // Compares stored defaults, so settings moved on the shared processor have no effect here.
        EXPECT_EQ (a[i]->getDefaultValue(), b[i]->getDefaultValue());
        EXPECT_EQ (a[i]->getNumSteps(), b[i]->getNumSteps());
    }
}

TEST (ParamIds, BuildersMakeTheLayoutsIdentifiers)
{
    // Builders add 1 to the index without clamping: -1 gives pcap0On and -3 gives pcap-2On. For
    // micB's first mic the field decides the prefix, case included: Pos gives cabBPos, but On
    // gives cabBm1On and pos gives cabBm1pos. In micS a first argument of 1 selects the cabB
    // names, while 0 and 2 both give mic1.
    const struct { juce::String made; const char* expected; } cases[] = {
        { vorn::pid::pcap (0, "On"), "pcap1On" },       { vorn::pid::pcap (3, "Level"), "pcap4Level" },
        { vorn::pid::mic (1, "Pos"), "mic2Pos" },       { vorn::pid::voice (3, "Step"), "v4Step" },
        { vorn::pid::eqBand (0), "eq1" },               { vorn::pid::eqBand (8), "eq9" },
        { vorn::pid::qbEq (0), "qbEq1" },               { vorn::pid::teq ("Thr", 2), "teqThr3" },
        { vorn::pid::teq ("Dyn", 9), "teqDyn10" },      { vorn::pid::micB (0, "Pos"), "cabBPos" },
        { vorn::pid::micB (0, "IrOn"), "cabBIrOn" },    { vorn::pid::micB (0, "Voice"), "cabBVoice" },
        { vorn::pid::micB (0, "On"), "cabBm1On" },      { vorn::pid::micB (1, "Pos"), "cabBm2Pos" },
        { vorn::pid::micB (0, "pos"), "cabBm1pos" },    { vorn::pid::micB (1, "SpkSrc"), "cabBm2SpkSrc" },
        { vorn::pid::micS (1, 0, "Angle"), "cabBAngle" }, { vorn::pid::micS (0, 0, "Angle"), "mic1Angle" },
        { vorn::pid::micS (2, 0, "Dist"), "mic1Dist" }, { vorn::pid::micS (1, 0, "Dist"), "cabBDist" },
        { vorn::pid::pcap (-1, "On"), "pcap0On" },      { vorn::pid::pcap (-3, "On"), "pcap-2On" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.made, c.expected);

    // Every builder result that names a slot of its family is a parameter of the layout.
    for (int i = 0; i < 4; ++i)
        for (auto* f : { "On", "In", "Level" })
            EXPECT_NE (layout().byId (vorn::pid::pcap (i, f)), nullptr);
    for (int m = 0; m < 2; ++m)
        for (auto* f : { "On", "Level", "Pos", "IrOn", "Dist", "Voice", "Angle", "EqOn", "EqQ", "SpkSrc" })
            EXPECT_NE (layout().byId (vorn::pid::micB (m, f)), nullptr) << vorn::pid::micB (m, f);
    for (int b = 0; b < 9; ++b)
    {
        EXPECT_NE (layout().byId (vorn::pid::eqBand (b)), nullptr);
        EXPECT_NE (layout().byId (vorn::pid::qbEq (b)), nullptr);
    }
    for (auto* id : vorn::pid::cabSpkSrc)
        EXPECT_NE (layout().byId (id), nullptr) << id;
}

TEST (ParamText, SemitoneTextAndValue)
{
    // Zero carries no sign. The 2 passed below does not shorten the text: "+12 st" comes back
    // whole.
    const struct { int value; const char* text; } texts[] = {
        { 0, "0 st" }, { 7, "+7 st" }, { -7, "-7 st" }, { 12, "+12 st" }, { 5, "+5 st" } };
    for (const auto& t : texts)
        EXPECT_EQ (vorn::semitoneText (t.value, 2), t.text);

    // Leading spaces are skipped and reading stops at the first non-digit, so "12abc" gives 12.
    // Text without digits gives 0, and a number too large for an int saturates at INT_MAX.
    const struct { const char* text; int value; } reads[] = {
        { "+7 st", 7 }, { "-3", -3 }, { "  4 st", 4 }, { "st", 0 }, { "", 0 }, { "12abc", 12 },
        { "99999999999999", INT_MAX } };
    for (const auto& r : reads)
        EXPECT_EQ (vorn::semitoneValue (r.text), r.value) << r.text;
}

TEST (ParamLists, SharedListsAndCompanionTables)
{
    // These names are longer than the choice entries: the cabBm2SpkSrc parameter shows just
    // "EVM12L" at the same index.
    EXPECT_EQ (vorn::speakerNames()[2], "EVM12L 200 W");
    EXPECT_EQ (vorn::speakerNames().size(), 8);
    EXPECT_EQ (vorn::noteNames()[6], "1/8D");
    EXPECT_EQ (vorn::keyNames()[1], "C#");
    EXPECT_EQ (vorn::qbFreqNames()[3], "1.6k");
    // The entries are C strings, so STREQ compares their text where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ (vorn::micModelNames[2], "DYN");

    ASSERT_EQ (vorn::noteBeats().size(), 12u);
    // Beats are quarter notes: a dotted eighth is 0.5 * 1.5 = 0.75. Entries line up by index with
    // noteNames, so both must change together.
    EXPECT_DOUBLE_EQ (vorn::noteBeats()[6], 0.75);
    EXPECT_DOUBLE_EQ (vorn::noteBeats()[1], 1.0 / 6.0);

    const auto& scales = vorn::scaleIntervals();
    ASSERT_EQ (scales.size(), 9u);
    EXPECT_TRUE (scales[8].empty());
    // Stops before the ninth scale, which is empty and has no first element to read. The others
    // hold seven semitone offsets starting at the root.
    for (size_t i = 0; i < 8; ++i)
    {
        ASSERT_EQ (scales[i].size(), 7u);
        EXPECT_EQ (scales[i][0], 0);
    }
    EXPECT_EQ (scales[6], (std::vector<int> { 0, 2, 3, 5, 7, 8, 11 }));
}
} // namespace params_test
