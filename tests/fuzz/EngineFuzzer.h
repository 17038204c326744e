#pragma once

// The processor one engine fuzz target feeds: made once per fuzzing process (libFuzzer's -fork
// runs several), with its chain B, prepared for 48 kHz blocks of 32, in a sandbox of its own:
// home, settings, user data, content and working folders, and under home/rig-files the captures
// and IRs an input may name as "~/rig-files/...", so no input loads a file outside the sandbox
// by its path.

#include "engine/VornProcessor.h"
#include "support/AppliedRigChecks.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace vornfuzz
{
constexpr double kRate = 48000.0;
// Short blocks: each input plays one, and at 128 samples the amp's capture alone was a third of
// an input's time under the sanitizers.
constexpr int kBlock = 32;

[[noreturn]] inline void finding (const std::string& what)
{
    std::fprintf (stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

class EngineFuzzer
{
public:
    /** `name` tells the sandboxes of the targets apart. */
    explicit EngineFuzzer (const char* name)
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto base = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = base.getChildFile ("vorn-" + juce::String (name) + "-fuzz-" + juce::String ((int) ::getpid()));
        root.deleteRecursively();
        for (const char* sub : { "home/rig-files", "config", "data", "state", "runtime", "user/Rigs", "content/captures",
                                 "content/irs" })
            root.getChildFile (sub).createDirectory();
        const auto set = [this] (const char* variable, const char* sub)
        { ::setenv (variable, root.getChildFile (sub).getFullPathName().toRawUTF8(), 1); };
        set ("HOME", "home");
        set ("XDG_CONFIG_HOME", "config");
        set ("XDG_DATA_HOME", "data");
        set ("XDG_STATE_HOME", "state");
        set ("XDG_RUNTIME_DIR", "runtime");
        set ("VORN_USER_DIR", "user");
        set ("VORN_CONTENT_DIR", "content");
        ::setenv ("VORN_NO_CABLOG", "1", 1);
        vorntest::writeRigFiles (root.getChildFile ("home/rig-files"), juce::File (VORN_TESTDATA_DIR));

        processor = std::make_unique<vorn::VornProcessor> (false);
        processor->setPlayConfigDetails (2, 2, kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
        buffer.setSize (2, kBlock);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File root;
    std::unique_ptr<vorn::VornProcessor> processor;
    juce::AudioBuffer<float> buffer;
    double phase = 0.0;
};
} // namespace vornfuzz

/** A target's one fuzzer, `fuzzer()`, and libFuzzer's start-up hook that makes it before the first
    input. Never destroyed: JUCE's own statics may be gone by the time static destructors run at
    exit. The run script empties the sandbox's parent folder before each run. */
#define VORN_ENGINE_FUZZER(sandboxName)                                                              \
    namespace                                                                                        \
    {                                                                                                \
    vornfuzz::EngineFuzzer& fuzzer()                                                                 \
    {                                                                                                \
        static auto* f = new vornfuzz::EngineFuzzer (sandboxName);                                   \
        return *f;                                                                                   \
    }                                                                                                \
    }                                                                                                \
    extern "C" int LLVMFuzzerInitialize (int*, char***)                                              \
    {                                                                                                \
        fuzzer();                                                                                    \
        return 0;                                                                                    \
    }
