// The radio texture has no station material, so it never sounds: whatever the radio zone
// writes, the main instance keeps its level at 0 and adds nothing; chain B never touches it.

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace radio_egg_test
{
TEST (RadioEgg, StaysSilentWhateverTheZoneWrites)
{
    auto& p = sharedProcessor();
    p.prepareToPlay (48000.0, 128);
    EXPECT_EQ (p.radioEgg.getSampleRate(), 48000.0);

    p.radioEgg.active = true;
    p.radioEgg.position = 0.9f;
    p.radioEgg.speed = 20.0f;
    p.radioEgg.level = 0.5f;            // a stale value the zone might have painted
    p.chainB->radioEgg.level = 0.5f;

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (p.radioEgg.level.load(), 0.0f);
    EXPECT_EQ (p.chainB->radioEgg.level.load(), 0.5f);
    EXPECT_EQ (p.radioEgg.position.load(), 0.9f);   // the zone's dial is the zone's to change
    p.radioEgg.active = false;
}
} // namespace radio_egg_test
