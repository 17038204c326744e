// The A/B mixer strip: its controls bound to the mix parameters, the LINK text following
// `dualLink` within one tick, and the PHASE B key's lit, pressed and narrow faces.

#include "support/ProcessorTestSupport.h"
#include "support/StubServices.h"
#include "support/UiEvents.h"
#include "ui/Switches.h"
#include "ui/rigbar/DualMixer.h"

#include <gtest/gtest.h>

#include <map>

namespace dual_mixer_test
{
namespace
{
// Drives a live mixer and checks it through parameter values, child bounds and pixels of
// off-screen paints. A click from triggerClick is posted, not run at once, so pump() must run the
// message loop before its effect is read. The link line is painted and examined only after a
// further mixer.tick(). The tests that toggle a parameter click twice and end with it back at 0.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

// Converts the normalised value to the parameter's own units. The ID must exist, because the
// lookup gives null for an unknown one.
float plain (vorn::VornProcessor& p, const char* id)
{
    auto* q = p.apvts.getParameter (id);
    return q->convertFrom0to1 (q->getValue());
}

// Member order matters: the mixer is built from the processor reference and the services, so it
// comes after them and is destroyed before the services.
struct DualMixer : ::testing::Test
{
    vorn::VornProcessor& processor = sharedProcessor();
    testui::StubServices services;
    vorn::ui::DualMixer mixer { processor, services };

    // Child bounds are relative to the mixer, so the 490 offset does not enter the coordinates
    // expected below.
    void SetUp() override { mixer.setBounds (0, 490, 1280, 334); }

    // Returns the first direct child of type T, or null if there is none, so callers assert before
    // using it.
    template <typename T>
    T* child()
    {
        for (auto* c : mixer.getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                return t;
        return nullptr;
    }

    /** Pixels of the LINKED colour (amber) in the link state line under the lever. */
    int amberInLinkLine()
    {
        const auto image = testui::paintOf (mixer);
        int n = 0;
        for (int y = 246; y < 260; ++y)
            for (int x = 480; x < 580; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The blue limit keeps white or grey text out: (255, 170, 40) counts, (255, 255,
                // 255) does not.
                n += (p.getRed() > 180 && p.getGreen() > 100 && p.getBlue() < 110) ? 1 : 0;
            }
        return n;
    }
};
} // namespace

TEST_F (DualMixer, KnobsSitOnTheirParametersAndOnlyPansAreBipolar)
{
    std::map<juce::String, std::pair<juce::Point<int>, bool>> knobs;
    for (auto* c : mixer.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (c))
            knobs[s->getProperties()["pid"].toString()] = { s->getBounds().getCentre(), (bool) s->getProperties()["bipolar"] };
    // The map is keyed by parameter ID, so two knobs sharing an ID would collapse into one entry
    // and fail here.
    ASSERT_EQ (knobs.size(), 5u);
    const std::pair<const char*, int> expected[] = { { "aLevel", 280 }, { "aPan", 380 }, { "bLevel", 680 }, { "bPan", 780 },
                                                     { "bDelay", 880 } };
    for (const auto& [id, x] : expected)
    {
        ASSERT_EQ (knobs.count (id), 1u) << id;
        // One pixel of slack covers the integer halving in getCentre().
        EXPECT_NEAR (knobs[id].first.x, x, 1) << id;
        EXPECT_NEAR (knobs[id].first.y, 186, 1) << id;
        EXPECT_EQ (knobs[id].second, juce::String (id).contains ("Pan")) << id;
    }
}

TEST_F (DualMixer, TheLinkLeverSwitchesDualLinkAndTheTextFollowsWithinOneTick)
{
    auto* lever = child<vorn::ui::BatToggle>();
    ASSERT_NE (lever, nullptr);
    EXPECT_TRUE (lever->ortho);
    EXPECT_FALSE (lever->ledOn);
    EXPECT_EQ (lever->getBounds(), juce::Rectangle<int> (490, 124, 80, 100));

    // Tick once first, so that the stamp kept for comparison belongs to the unlinked state.
    mixer.tick();
    const auto independent = mixer.lastStamp;
    EXPECT_EQ (amberInLinkLine(), 0) << "INDEPENDENT is dim";

    lever->triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "dualLink"), 1.0f);
    mixer.tick();
    EXPECT_NE (mixer.lastStamp, independent);
    EXPECT_GT (amberInLinkLine(), 10) << "LINKED is amber";

    lever->triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "dualLink"), 0.0f);
    mixer.tick();
    // The stamp returns to its earlier value, so it has to reflect the state shown and cannot be a
    // running count.
    EXPECT_EQ (mixer.lastStamp, independent);
    EXPECT_EQ (amberInLinkLine(), 0);
}

TEST_F (DualMixer, PhaseBFlipsChainBsPolarityAndLightsWhileOn)
{
    auto* phase = child<vorn::ui::DualMixer::PhaseButton>();
    ASSERT_NE (phase, nullptr);
    EXPECT_EQ (phase->getBounds(), juce::Rectangle<int> (930, 164, 116, 38));
    // Paints afresh on each call and samples x 104 of 116, near the right edge.
    const auto faceCentre = [phase] { return testui::paintOf (*phase).getPixelAt (phase->getWidth() - 12, 18); };
    const auto unlit = faceCentre();

    phase->triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "bPhase"), 1.0f);
    const auto lit = faceCentre();
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_GT (lit.getRed() - lit.getBlue(), 100) << "the face glows amber";
    EXPECT_LT (unlit.getBrightness(), 0.25f);

    phase->triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "bPhase"), 0.0f);
}

TEST_F (DualMixer, APressedPhaseKeyDrawsItsFaceOnePixelLower)
{
    vorn::ui::DualMixer::PhaseButton key;
    key.setSize (116, 38);
    for (bool on : { false, true })
    {
        key.setToggleState (on, juce::dontSendNotification);
        const auto paintKey = [&key] (bool down)
        {
            juce::Image image (juce::Image::ARGB, 116, 38, true);
            juce::Graphics g (image);
            key.paintButton (g, false, down);
            return image;
        };
        const auto up = paintKey (false), down = paintKey (true);
        int differing = 0, unshifted = 0;
        for (int y = 5; y < 32; ++y)
            for (int x = 10; x < 100; ++x)
            {
                // Row y of the raised key must equal row y + 1 of the pressed one; the last row
                // read is 32, still inside the 38 px height.
                differing += up.getPixelAt (x, y) != down.getPixelAt (x, y + 1) ? 1 : 0;
                unshifted += up.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << "on " << on;
        // Without this check a face of one flat colour would pass the shift test above.
        EXPECT_GT (unshifted, 50) << "on " << on << ": the label and symbol moved";
    }
}

TEST_F (DualMixer, ANarrowPhaseKeyShowsNoLabel)
{
    // 42 px wide leaves the label a zero-width box; the symbol ends before x 31.
    const auto labelPixels = [] (int width)
    {
        vorn::ui::DualMixer::PhaseButton key;
        key.setSize (width, 38);
        juce::Image image (juce::Image::ARGB, width, 38, true);
        juce::Graphics g (image);
        key.paintButton (g, false, false);
        int n = 0;
        for (int y = 6; y < 32; ++y)
            for (int x = 31; x < juce::jmin (width - 4, 60); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return n;
    };
    EXPECT_EQ (labelPixels (42), 0);
    // The wide key proves that the scan can find label pixels, which gives the zero above its
    // meaning.
    EXPECT_GT (labelPixels (116), 10);
}

} // namespace dual_mixer_test
