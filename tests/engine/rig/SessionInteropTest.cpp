// Sessions between this program and another encoder: a chunk that Python wrote
// (tools/make_session_fixture.py) restores with its file rebuilt byte for byte, and a chunk of
// ours is left for that script to decode (CTest runs it on what the second test writes).

#include "engine/rig/SessionRestore.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace session_interop_test
{
using vorn::SessionRestore;
using vorn::VornProcessor;

namespace
{
juce::File sessionData (const char* name)
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("session").getChildFile (name);
}
} // namespace

TEST (SessionInterop, AnotherEncodersSessionRestores)
{
    UserDirScope scope;
    VornProcessor p (false);
    juce::MemoryBlock chunk, ir;
    ASSERT_TRUE (sessionData ("python-encoded.vornsession").loadFileAsData (chunk));
    ASSERT_TRUE (sessionData ("python-cab.wav").loadFileAsData (ir));
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // The IR's folder exists on no machine: the file comes back from its copy, byte for byte.
    const juce::File rebuilt (p.irPaths[0]);
    EXPECT_EQ (rebuilt.getFileName(), "Python Cab.wav");
    EXPECT_TRUE (rebuilt.isAChildOf (SessionRestore::recoveredFilesDir())) << p.irPaths[0];
    juce::MemoryBlock bytes;
    ASSERT_TRUE (rebuilt.loadFileAsData (bytes));
    EXPECT_TRUE (bytes == ir);

    const std::pair<const char*, float> params[] = {
        { "outGain", -7.5f }, { "gateThresh", -55.5f }, { "ampModel", 1.0f }, { "ampGain", 6.25f },
        { "ampBass", 3.5f },  { "eq3", -3.5f },         { "slMix", 0.125f },
    };
    for (const auto& [id, value] : params)
        EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), value) << id;
    EXPECT_EQ (p.apvts.state["rigName"].toString(), "PYTHON RIG");
    EXPECT_EQ (p.ccMap[7].load(), p.codeOf ("outGain", false));
    EXPECT_EQ (p.ccMap[80].load(), p.codeOf ("hzOn", false));
    EXPECT_EQ (p.ccMap[81].load(), -1);
}

TEST (SessionInterop, OurSessionForAnotherDecoder)
{
    // CTest names the folder for the Python decoder that runs next; alone, a scratch folder.
    cabtest::TempDir scratch;
    const char* exportDir = std::getenv ("VORN_SESSION_EXPORT_DIR");
    const auto dir = exportDir != nullptr ? juce::File (exportDir) : scratch.dir;
    ASSERT_TRUE (dir.createDirectory());

    UserDirScope scope;
    VornProcessor p (false);
    const auto made = scratch.wav ("Exported Cab.wav", { cabtest::shortIr (700, 4), cabtest::shortIr (700, 5) }, 44100.0, 24);
    const auto ir = dir.getChildFile ("Exported Cab.wav");
    ASSERT_TRUE (made == ir || made.copyFileTo (ir));
    ASSERT_EQ (p.loadIr (0, ir), "");

    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    ASSERT_TRUE (dir.getChildFile ("exported.vornsession").replaceWithData (chunk.getData(), chunk.getSize()));
}
} // namespace session_interop_test
