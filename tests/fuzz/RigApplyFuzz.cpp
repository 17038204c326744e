// libFuzzer target for opening a rig file: the input is written as the player's rig file, read by
// RigStore::load and applied with loadUserRigTree to one processor (with its chain B), made once
// per fuzzing process and prepared for 48 kHz blocks of 128. After every input each parameter of
// both chains must be finite and inside 0..1, every file the processor records must be a regular
// file or none, and one block of a test signal played through it must come out finite. A crash,
// a sanitizer report, an input slower than -timeout or a broken check is a finding.

#include "engine/VornProcessor.h"
#include "store/RigStore.h"
#include "support/AppliedRigChecks.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

[[noreturn]] void finding (const std::string& what)
{
    std::fprintf (stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

/** The sandbox of one fuzzing process (libFuzzer's -fork runs several): home, settings, user data,
    content and working folders of its own, and under home/rig-files the captures and IRs the
    seeds name as "~/rig-files/...", so a seed's files load without leaving the sandbox. */
struct Sandbox
{
    Sandbox()
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto base = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = base.getChildFile ("vorn-rig-apply-fuzz-" + juce::String ((int) ::getpid()));
        root.deleteRecursively();
        for (const char* sub : { "home/rig-files", "config", "data", "state", "runtime", "user/Rigs", "content/Captures",
                                 "content/IRs" })
            root.getChildFile (sub).createDirectory();
        const auto set = [this] (const char* name, const char* sub)
        { ::setenv (name, root.getChildFile (sub).getFullPathName().toRawUTF8(), 1); };
        set ("HOME", "home");
        set ("XDG_CONFIG_HOME", "config");
        set ("XDG_DATA_HOME", "data");
        set ("XDG_STATE_HOME", "state");
        set ("XDG_RUNTIME_DIR", "runtime");
        set ("VORN_USER_DIR", "user");
        set ("VORN_CONTENT_DIR", "content");
        ::setenv ("VORN_NO_CABLOG", "1", 1);

        vorntest::writeRigFiles (root.getChildFile ("home/rig-files"), juce::File (VORN_TESTDATA_DIR));
    }

    juce::File root;
};

/** Never destroyed: JUCE's own statics may be gone by the time static destructors run at exit.
    The run script empties the sandbox's parent folder before each run. */
struct Fuzzer
{
    Fuzzer()
    {
        processor = std::make_unique<vorn::VornProcessor> (false);
        processor->setPlayConfigDetails (2, 2, kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
        buffer.setSize (2, kBlock);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Sandbox sandbox;
    std::unique_ptr<vorn::VornProcessor> processor;
    juce::AudioBuffer<float> buffer;
    double phase = 0.0;
};

Fuzzer& fuzzer()
{
    static Fuzzer* f = new Fuzzer();
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& f = fuzzer();
    auto& p = *f.processor;
    const auto rigs = f.sandbox.root.getChildFile ("user/Rigs");
    if (! rigs.getChildFile ("Input.vornrig").replaceWithData (data, size))
        finding ("could not write the input file");

    const auto rig = vorn::RigStore::load (rigs, "Input", ".vornrig");
    if (rig.isValid())
        p.loadUserRigTree (rig);

    if (const auto problem = vorntest::appliedRigProblem (p); problem.isNotEmpty())
        finding (problem.toStdString());
    if (const auto problem = vorntest::playedBlockProblem (p, f.buffer, kRate, f.phase); problem.isNotEmpty())
        finding (problem.toStdString());
    return 0;
}
