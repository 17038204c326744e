#pragma once

#include "AppliedRigChecks.h"
#include "ContentDirScope.h"
#include "ProcessorTestSupport.h"
#include "UserDirScope.h"

/** What replaying an engine fuzz target's seeds in the ordinary build needs, as the fuzzer sets
    it up: the player's folders and the factory content in a scratch folder, the rig files the
    seeds name, and the test's processor prepared for 48 kHz blocks of 128, with a block buffer
    and the test signal's phase. */
struct FuzzReplay
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 128;

    FuzzReplay()
    {
        vorntest::writeRigFiles (scope.root.getChildFile ("home/rig-files"), juce::File (VORN_TESTDATA_DIR));
        auto& p = sharedProcessor();
        p.setPlayConfigDetails (2, 2, kRate, kBlock);
        p.prepareToPlay (kRate, kBlock);
        processor = &p;
    }

    UserDirScope scope;
    ContentDirScope content { scope.root.getChildFile ("content") };
    vorn::VornProcessor* processor = nullptr;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    double phase = 0.0;
};
