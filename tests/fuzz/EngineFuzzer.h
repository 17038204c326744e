#pragma once

// The processor one engine fuzz target feeds: made once per fuzzing process (libFuzzer's -fork
// runs several), with its chain B, prepared for 48 kHz blocks of 32, in a sandbox of its own:
// home, settings, user data, content and working folders, and under home/rig-files the captures
// and IRs an input may name as "~/rig-files/...", so no input loads a file outside the sandbox
// by its path.

#include "PeriodicLeakCheck.h"
#include "engine/NamSlot.h"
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
        writeShortSlimmableCapture (root.getChildFile ("home/rig-files/capture-3.nam"));

        processor = std::make_unique<vorn::VornProcessor> (false);
        processor->setPlayConfigDetails (2, 2, kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
        buffer.setSize (2, kBlock);
    }

    /** Counts an input for the periodic leak check (PeriodicLeakCheck.h): with one processor
        carried from input to input nearly every input allocates more than it frees, and
        libFuzzer's own check after each of them walked the whole processor's memory, which made
        the rig apply twenty times slower. */
    void countInput()
    {
        if (leaks.leakedAfterInput())
            finding ("memory leaked within the last " + std::to_string (PeriodicLeakCheck::kInputs) + " inputs (report above)");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File root;
    std::unique_ptr<vorn::VornProcessor> processor;
    juce::AudioBuffer<float> buffer;
    double phase = 0.0;
    PeriodicLeakCheck leaks;

private:
    /** The slimmable test capture with its ten dilations (up to 512) cut to the first two: a
        capture pedal's load warms the model up through its whole receptive field, and that warm-up
        took a third of a rig apply's time. The loader and its lite size see the same kind of
        model; the capture loader's own target fuzzes the loading itself. The weights are the
        input mix, then per layer the dilated convolution with its bias, the condition mix and the
        1x1 with its bias, then the head and the head scale. */
    static void writeShortSlimmableCapture (const juce::File& file)
    {
        auto doc = juce::JSON::parse (file);
        auto* layer = doc["config"]["layers"][0].getDynamicObject();
        const auto* weights = doc["weights"].getArray();
        if (layer == nullptr || weights == nullptr)
            finding ("the slimmable test capture is not as expected");
        const int channels = layer->getProperty ("channels");
        const int kernel = layer->getProperty ("kernel_size");
        const int condition = layer->getProperty ("condition_size");
        const int input = layer->getProperty ("input_size");
        const int head = layer->getProperty ("head_size");
        const int layers = layer->getProperty ("dilations").size();
        const int perLayer = channels * channels * kernel + channels + condition * channels + channels * channels + channels;
        const int inputMix = channels * input, tail = channels * head + 1;
        if (weights->size() != inputMix + layers * perLayer + tail)
            finding ("the slimmable test capture's weights are not laid out as expected");
        constexpr int kept = 2;
        juce::Array<juce::var> cut;
        for (int i = 0; i < inputMix + kept * perLayer; ++i)
            cut.add (weights->getReference (i));
        for (int i = weights->size() - tail; i < weights->size(); ++i)
            cut.add (weights->getReference (i));
        layer->setProperty ("dilations", juce::Array<juce::var> { 1, 2 });
        doc.getDynamicObject()->setProperty ("weights", cut);
        if (! file.replaceWithText (juce::JSON::toString (doc, true)))
            finding ("could not write the short slimmable capture");
        vorn::NamSlot slot;
        slot.prepare (kRate, kBlock);
        if (const auto error = slot.prepareLoad (file).error; error.isNotEmpty())
            finding ("the short slimmable capture is refused: " + error.toStdString());
    }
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
