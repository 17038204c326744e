// libFuzzer target for restoring a session: the input is a chunk as a host hands it back, given
// to the restore of one processor (with its chain B), made once per fuzzing process and prepared
// for 48 kHz blocks of 128, in a sandbox of its own; the loudness match's background
// re-measurement is stood in for, and the rebuilt files ("Recovered Files") are removed after each
// input. After every input each parameter of both chains must be finite and inside 0..1, one block
// of a test signal must come out finite, and the processor's own chunk must restore into it again
// with the same parameters. A crash, a sanitizer report, an input slower than -timeout or a
// broken check is a finding.

#include "engine/VornProcessor.h"
#include "engine/rig/SessionRestore.h"
#include "support/AppliedRigChecks.h"
#include "support/RestoredSessionChecks.h"

#include <juce_events/juce_events.h>

#include <climits>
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
    content and working folders of its own, and under home/rig-files the captures and IRs a seed
    may name as "~/rig-files/...", so no input loads a file outside the sandbox by its path. */
struct Sandbox
{
    Sandbox()
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("VORN_FUZZ_INPUT_DIR", {});
        const auto base = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = base.getChildFile ("vorn-session-restore-fuzz-" + juce::String ((int) ::getpid()));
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
    if (size > (size_t) INT_MAX)
        return 0;
    auto& f = fuzzer();
    const auto problem = vorntest::restoredSessionProblem (*f.processor, data, (int) size, f.buffer, kRate, f.phase);
    vorn::SessionRestore::recoveredFilesDir().deleteRecursively();
    if (problem.isNotEmpty())
        finding (problem.toStdString());
    return 0;
}
