// libFuzzer target: each input is the content of one ".nam" file, written to a file, loaded
// through a capture pedal's slot as a dropped file is, then played. (The amp-capture slot runs
// the same loader plus level probes that multiply the work per input; the unit test that replays
// the findings runs both.) A crash, a sanitizer report, an input that runs past libFuzzer's
// -timeout, an allocation past -malloc_limit_mb, a load that neither refuses nor succeeds, or a
// non-finite output sample is a finding.

#include "support/CapturePlaythrough.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{
/** The file each input is written to, in a private folder per fuzzing process (libFuzzer's
    -jobs run several at once); the folder goes when the process ends. */
struct InputFile
{
    InputFile()
    {
        folder.createDirectory();
    }
    ~InputFile() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vorn-fuzz-" + juce::String ((int) ::getpid()));
    const juce::File file = folder.getChildFile ("input.nam");
};

const juce::File& inputFile()
{
    static const InputFile input;
    return input.file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    {
        std::ofstream out (inputFile().getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    }

    const auto result = vorn::test::loadAndPlay (inputFile(), vorn::test::SlotRole::pedal);
    if (result.fault.isNotEmpty())
    {
        std::fprintf (stderr, "capture-loader fuzz: %s\n", result.fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
