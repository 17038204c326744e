// Every factory rig, loaded with the factory captures and IRs the repository ships, plays the
// DI: all its files load, the output is finite and sounds, and a capture's full-rig tag is the
// one its name promises. One suite per browse group, so each group runs in a process of its own
// with one processor for all its rigs.

#include "FactoryRigProbe.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "support/ContentDirScope.h"
#include "support/RuntimeDirScope.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace factory_rig_render_test
{
using vorn::FactoryRigProbe;
using vorn::VornProcessor;

namespace
{
// One second of the DI from 10 s on: the palm-muted chugs on guitar (the hard-gated rigs let
// nothing quieter through), the rising run on bass. Long enough for the loudness gate, short
// enough to play a whole group cheaply.
constexpr double kStart = 10.0, kSeconds = 1.0;

class FactoryRigGroup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        content = std::make_unique<ContentDirScope> (juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content"));
        processor = std::make_unique<VornProcessor> (VornProcessor::Options { false, false });
        probe = std::make_unique<FactoryRigProbe> (*processor);
    }
    static void TearDownTestSuite()
    {
        probe.reset();
        processor.reset();
        content.reset();
        userDir.reset();
        runtime.reset();
    }

    static void playGroup (int group)
    {
        int played = 0;
        for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        {
            if (vorn::factoryRigGroup (n) != group)
                continue;
            ++played;
            const auto& rig = vorn::rigPresets()[(size_t) n];
            SCOPED_TRACE (juce::String (n) + " " + rig.name);
            const auto result = probe->play (n, kSeconds, kStart);

            EXPECT_EQ (result.problems, juce::String());
            if (rig.pedalCapture != nullptr)
                EXPECT_EQ (processor->pedalCaptureFiles[0].getFileName(), juce::String (rig.pedalCapture));
            if (rig.capture != nullptr)
                EXPECT_EQ (processor->ampCaptureFullRig().declared, juce::String (rig.capture).startsWith ("Full Rig - "));
            EXPECT_TRUE (result.finite);
            EXPECT_GT (result.loudness, -50.0);
        }
        EXPECT_GT (played, 0);
    }

    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<ContentDirScope> content;
    static inline std::unique_ptr<VornProcessor> processor;
    static inline std::unique_ptr<FactoryRigProbe> probe;
};

class FactoryRigsClean : public FactoryRigGroup {};
class FactoryRigsCrunch : public FactoryRigGroup {};
class FactoryRigsHighGain : public FactoryRigGroup {};
class FactoryRigsBass : public FactoryRigGroup {};
} // namespace

TEST_F (FactoryRigsClean, EveryRigLoadsItsFilesAndSounds) { playGroup (vorn::rigGroupClean); }
TEST_F (FactoryRigsCrunch, EveryRigLoadsItsFilesAndSounds) { playGroup (vorn::rigGroupCrunch); }
TEST_F (FactoryRigsHighGain, EveryRigLoadsItsFilesAndSounds) { playGroup (vorn::rigGroupHighGain); }
TEST_F (FactoryRigsBass, EveryRigLoadsItsFilesAndSounds) { playGroup (vorn::rigGroupBass); }

} // namespace factory_rig_render_test
