/*
 * Pins down what moves a rig's fingerprint and what leaves it alone. The hash is checked on known
 * bytes first; then parameters, tree properties, files and the tempo are changed one at a time,
 * with the fingerprint read before and after. Chain B is reached through the shared processor,
 * whose fingerprint covers it too.
 */
#include "engine/factory/RigParamClasses.h"
#include "engine/rig/StateFingerprint.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace state_fingerprint_test
{
using vorn::StateFingerprint;
using vorn::VornProcessor;

namespace
{
/** Moves a parameter by 0.001 of its range, or by one step when it has steps. */
void nudge (juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    const float now = param.getValue();
    // Without steps the move is made on the 0 to 1 value and turns back at the top: 0.5 goes to
    // 0.501, but 0.9995 would pass 1 and goes to 0.9985.
    if (range.interval <= 0.0f)
    {
        param.setValueNotifyingHost (now + 0.001f <= 1.0f ? now + 0.001f : now - 0.001f);
        return;
    }
    // A move smaller than a step could snap back to the old value, so this one is a whole step in
    // plain units. On 0 to 4 in steps of 1, 2 goes to 3 and 4 goes down to 3.
    const float plain = range.convertFrom0to1 (now);
    const float moved = plain + range.interval <= range.end ? plain + range.interval : plain - range.interval;
    param.setValueNotifyingHost (range.convertTo0to1 (moved));
}
} // namespace

TEST (StateFingerprint, HashIsJucesStringHashOfTheBytesAndTheirHex)
{
    juce::MemoryBlock empty;
    EXPECT_EQ (StateFingerprint::hash (empty), "0");
    const char bytes[] = { 'a', '|' };
    juce::MemoryBlock block (bytes, 2);
    const auto text = juce::String ("a|") + "617c";
    // hashCode is signed, so it is made unsigned before the remainder: this text gives 2893201858,
    // negative as an int, and the result is 745718211 in hex.
    EXPECT_EQ (StateFingerprint::hash (block),
               juce::String::toHexString ((juce::int64) ((juce::uint32) text.hashCode() % 2147483647u)));
}

TEST (StateFingerprint, EveryRigParameterCountsAndSessionSettingsDoNot)
{
    auto& p = sharedProcessor();
    for (auto* chain : { &p, p.chainB.get() })
        for (auto* param : chain->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto id = ranged->getParameterID();
            const bool counts = ! VornProcessor::isSessionOnly (id)
                             && ! (chain->isChainB && vorn::isChainBForced (id));
            const auto before = p.stateFingerprint();
            const auto ownBefore = chain->stateFingerprint();
            const float value = ranged->getValue();
            nudge (*ranged);
            EXPECT_EQ (p.stateFingerprint() != before, counts) << (chain->isChainB ? "B " : "A ") << id;
            EXPECT_EQ (chain->stateFingerprint() != ownBefore, counts) << id;
            // Putting the value back must restore the old fingerprint, so the next parameter is
            // judged from the same state.
            ranged->setValueNotifyingHost (value);
            EXPECT_EQ (p.stateFingerprint(), before) << id;
        }
}

TEST (StateFingerprint, FilesAndTempoCountStatePropertiesAndCabBDoNot)
{
    cabtest::TempDir tmp;
    const auto ir = tmp.wav ("cab.wav", { cabtest::shortIr (480, 3) }, 48000.0);
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/lstm.nam");
    auto& p = sharedProcessor();
    keepEventsInMemory (p);

    // A fatal assertion inside a change leaves that change's lambda only; the second reading and
    // the comparison still run.
    const auto unchangedBy = [&p] (auto&& change)
    {
        const auto before = p.stateFingerprint();
        change();
        return p.stateFingerprint() == before;
    };
    EXPECT_TRUE (unchangedBy ([&] { p.apvts.state.setProperty ("rigTrimDb", 3.0, nullptr); }));
    EXPECT_TRUE (unchangedBy ([&] { p.apvts.state.setProperty ("pedalOrder", "hz,rs", nullptr); }));
    EXPECT_TRUE (unchangedBy ([&] { p.apvts.state.setProperty ("lrTrim", 1.0, nullptr); }));
    EXPECT_TRUE (unchangedBy ([&] { ASSERT_EQ (p.loadIrB (ir, 0), ""); }));
    EXPECT_TRUE (unchangedBy ([&] { p.clearIrB (0); }));
    // With no change at all, two readings must agree, or the checks below would pass for nothing.
    EXPECT_TRUE (unchangedBy ([] {}));

    EXPECT_FALSE (unchangedBy ([&] { ASSERT_EQ (p.loadIr (1, ir), ""); }));
    EXPECT_FALSE (unchangedBy ([&] { ASSERT_EQ (p.loadSpaceIr (ir), ""); }));
    EXPECT_FALSE (unchangedBy ([&] { ASSERT_EQ (p.loadAmpCapture (capture, false), ""); }));
    EXPECT_FALSE (unchangedBy ([&] { ASSERT_EQ (p.loadPedalCapture (3, capture), ""); }));
    // The capture goes into chain B while the fingerprint read is that of p.
    EXPECT_FALSE (unchangedBy ([&] { ASSERT_EQ (p.chainB->loadPedalCapture (0, capture), ""); }));

    // The tempo belongs to the sound in the standalone application (and wherever the wrapper is
    // unknown), not in a plug-in, whose host owns it.
    EXPECT_FALSE (unchangedBy ([&] { p.tempoBpm = p.tempoBpm.load() + 1.0; }));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    VornProcessor plugIn (false);
    // The wrapper type is taken when a processor is constructed, so it is set just before and put
    // back at once for processors made later.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    const auto before = plugIn.stateFingerprint();
    plugIn.tempoBpm = plugIn.tempoBpm.load() + 1.0;
    EXPECT_EQ (plugIn.stateFingerprint(), before);
}
} // namespace state_fingerprint_test
