/*
 * Feeds parameter values to CabTones and checks the MicTone it builds for the two mics of cab A
 * and cab B. Rig stands in for the parameter store: its lookup answers from per-test overrides or
 * the processor's defaults, and it also supplies the cabinets and the full-rig answer. The base
 * tones carry mic, EQ and speaker settings, while micTone and cabBTone add the electrical load of
 * cabinets sharing one amp tap. The tones read their values through the Rig, which must therefore
 * outlive them.
 */
#include "engine/CabTones.h"
#include "dsp/cab/SpeakerTable.h"
#include "engine/VornProcessor.h"
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace cab_tones_test
{
using vorn::CabTones;
using vorn::dsp::MicTone;

namespace
{
/** The processor whose parameter defaults the rigs start from (made once). */
const vorn::VornProcessor& defaults()
{
    static const vorn::VornProcessor processor { false };
    return processor;
}

/** The processor's parameters at their defaults, with per-test overrides and removals. */
struct Rig
{
    // Values in plain units such as inches, hertz or a menu index, not normalised 0..1.
    std::map<juce::String, float> overrides;
    // Ids listed here count as missing even when an override exists, since value() checks them
    // first.
    std::vector<juce::String> absent;
    bool fullRig = false;
    // Not owned: a cabinet assigned here must outlive the Rig and the tones made from it.
    const cabtest::CabSim* cabA = &emptyCab();
    const cabtest::CabSim* cabB = &emptyCab();

    /** A cabinet with no user IR (made once: a cabinet is costly to make). */
    static const cabtest::CabSim& emptyCab()
    {
        static const cabtest::CabSim cab;
        return cab;
    }

    std::optional<float> value (const juce::String& id) const
    {
        if (std::find (absent.begin(), absent.end(), id) != absent.end())
            return std::nullopt;
        if (auto it = overrides.find (id); it != overrides.end())
            return it->second;
        // The default is stored normalised, so it is converted to plain units to match the
        // overrides. An id the processor does not know falls through to nullopt.
        if (auto* p = defaults().apvts.getParameter (id))
            return p->convertFrom0to1 (p->getDefaultValue());
        return std::nullopt;
    }

    CabTones tones() const
    {
        // The lambdas hold this Rig, so overrides changed after the call still reach the tones.
        // The cabinets are dereferenced now, so cabA and cabB have to be set beforehand.
        return CabTones ([this] (const juce::String& id) { return value (id); }, *cabA, *cabB,
                         [this] { return fullRig; });
    }
};
} // namespace

TEST (CabTones, DefaultRigNeedsNoBake)
{
    Rig rig;
    const auto tones = rig.tones();
    for (int mic = 0; mic < 2; ++mic)
    {
        for (const auto& t : { tones.micToneBase (mic), tones.micTone (mic), tones.cabBToneBase (mic) })
        {
            // At the defaults the tones equal a default-made MicTone, so there is nothing to bake.
            // That includes micTone, as cab B adds no load here.
            EXPECT_FALSE (t.needsBake()) << mic;
            EXPECT_EQ (t, MicTone {}) << mic;
        }

        // Cab B only plays beside cab A: its own tone always shares the tap with cab A's cabinet.
        const auto b = tones.cabBTone (mic);
        EXPECT_EQ (b.otherCabOhms, 8);
        EXPECT_EQ (b.otherCabRow, 1);
        EXPECT_TRUE (b.loadActive());
    }
}

TEST (CabTones, ParametersReachTheirFields)
{
    Rig rig;
    // Index 1 is the second mic. Several values lie slightly off a step to show rounding: 120.008
    // becomes 120, 4500.09 becomes 4500, 5e-5 becomes 0, and the switch at 0.99995 counts as on.
    rig.overrides = { { "mic2Dist", 4.0f },      { "mic2EqLc", 80.0f },   { "mic2EqQ", 0.90004f },
                      { "mic2EqLowHz", 120.008f }, { "mic2EqHighHz", 4500.09f }, { "mic2Angle", 30.0f },
                      { "cabSpk2", 2.0f },       { "cabSpkSrc2", 5.0f },  { "ampModel", 0.0f },
                      { "ampTap", 2.0f },        { "cabOhms", 0.0f },     { "cabBm2EqQ", 0.90005f },
                      { "cabBm2EqFreq", 1200.1f }, { "cabBm2EqMid", 5e-5f }, { "cabBm2EqOn", 0.99995f },
                      { "cabBm2Dist", 6.0f } };
    const auto tones = rig.tones();
    const auto a = tones.micToneBase (1);
    EXPECT_EQ (a.distIn, 4.0f);
    EXPECT_EQ (a.lowCutHz, 80.0f);
    EXPECT_EQ (a.midQ, 0.9f);
    EXPECT_EQ (a.lowHz, 120.0f);
    EXPECT_EQ (a.highHz, 4500.0f);
    EXPECT_EQ (a.angleDeg, 30.0f);
    // Menu value 2 picks entry 1 of the row table, so the menu counts from 1. This field stores
    // the row plus 1, whereas irSpeaker below stores the row itself.
    EXPECT_EQ (a.speaker, vorn::kSpkMenuRows[1] + 1); // EVM12L
    EXPECT_EQ (a.irSpeaker, vorn::kSpkMenuRows[4]);   // GREENBACK
    EXPECT_EQ (a.ampZoutPct, 25);
    // Choice 2 is 16 ohms, and choice 0 on the next line is 4 ohms.
    EXPECT_EQ (a.ampTapOhms, 16);
    EXPECT_EQ (a.cabOhms, 4);

    const auto b = tones.cabBToneBase (1);
    EXPECT_EQ (b.distIn, 6.0f);
    EXPECT_EQ (b.midQ, 0.9f);
    EXPECT_EQ (b.midHz, 1200.0f); // within a float step of the start value
    EXPECT_EQ (b.midDb, 0.0f);
    EXPECT_TRUE (b.eqOn);
    EXPECT_EQ (b.ampTapOhms, 16); // cab B on its own is matched to the tap
    EXPECT_EQ (b.cabOhms, 16);
    EXPECT_EQ (b.ampZoutPct, 25);
}

TEST (CabTones, LoadFollowsTapCabinetsBassModeAndTheSmartBypass)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, float> overrides;
        std::vector<juce::String> absent;
        bool fullRig;
        // The expected impedances in ohms. An otherOhms of 0 means no second cabinet shares the
        // tap.
        int tap, cab, otherOhms;
        bool series;
    };
    // The first row is a plain mismatch, 16 ohms on an 8-ohm tap. Bass mode, a missing tap
    // parameter or a bypassed full-rig capture then report the cabinet as matched, 8 on 8. The
    // bypass needs both cabAuto on and a full-rig capture: the two rows that take one of these
    // away return to 16. With cab B on, its choice 2 appears as 16 ohms beside cab A's 8, but bass
    // mode drops it from the load.
    const Case cases[] = {
        { "8-ohm tap into 16", { { "cabOhms", 2.0f } }, {}, false, 8, 16, 0, false },
        { "bass mode", { { "cabOhms", 2.0f }, { "bassOn", 1.0f } }, {}, false, 8, 8, 0, false },
        { "no tap parameter", { { "cabOhms", 2.0f } }, { "ampTap" }, false, 8, 8, 0, false },
        { "full-rig capture with smart bypass", { { "cabOhms", 2.0f }, { "ampModel", 3.0f } }, {}, true, 8, 8, 0, false },
        { "full-rig capture, bypass off", { { "cabOhms", 2.0f }, { "ampModel", 3.0f }, { "cabAuto", 0.0f } }, {}, true, 8, 16, 0, false },
        { "capture not a full rig", { { "cabOhms", 2.0f }, { "ampModel", 3.0f } }, {}, false, 8, 16, 0, false },
        { "cab B on, series", { { "cabBOn", 1.0f }, { "cabBOhms", 2.0f }, { "cabWiring", 1.0f } }, {}, false, 8, 8, 16, true },
        { "cab B on, bass mode", { { "cabBOn", 1.0f }, { "bassOn", 1.0f } }, {}, false, 8, 8, 0, false },
        { "cab B off", { { "cabBOn", 0.0f }, { "cabBOhms", 2.0f } }, {}, false, 8, 8, 0, false },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.overrides = c.overrides;
        rig.absent = c.absent;
        rig.fullRig = c.fullRig;
        const auto t = rig.tones().micTone (0);
        EXPECT_EQ (t.ampTapOhms, c.tap) << c.what;
        EXPECT_EQ (t.cabOhms, c.cab) << c.what;
        EXPECT_EQ (t.otherCabOhms, c.otherOhms) << c.what;
        EXPECT_EQ (t.seriesWiring, c.series) << c.what;
    }

    // Cab B's tone with its own impedance shares the tap with cab A's cabinet and speaker.
    Rig rig;
    // Seen from cab B the roles swap: its own choice 0 gives 4 ohms and cab A's choice 2 gives the
    // other 16. The first mic's tone is asked for while the speaker is chosen through cabSpk2, and
    // that choice still sets the other cabinet's row.
    rig.overrides = { { "cabBOn", 1.0f }, { "cabBOhms", 0.0f }, { "cabOhms", 2.0f }, { "cabSpk2", 3.0f } };
    const auto b = rig.tones().cabBTone (0);
    EXPECT_EQ (b.ampTapOhms, 8);
    EXPECT_EQ (b.cabOhms, 4);
    EXPECT_EQ (b.otherCabOhms, 16);
    EXPECT_EQ (b.otherCabRow, vorn::kSpkMenuRows[2]); // ALNICO BLUE, cab A's chosen speaker
    EXPECT_FALSE (b.seriesWiring);
    // A missing amp model gets the same value as model 1.
    EXPECT_EQ (CabTones::ampZoutPct (std::nullopt), 200);
    EXPECT_EQ (CabTones::ampZoutPct (1.0f), 200);
    EXPECT_EQ (CabTones::ampZoutPct (4.0f), 100);
}

TEST (CabTones, UserIrNamesGiveTheIrSpeakerUnlessChosen)
{
    cabtest::TempDir tmp;
    cabtest::CabSim cabA, cabB;
    cabA.prepare (48000.0, 128);
    cabB.prepare (48000.0, 128);
    // The responses are short synthetic ones; it is the file names that decide the speaker checked
    // below.
    ASSERT_EQ (cabA.loadIr (0, tmp.wav ("Brutal DV-77 V30.wav", { cabtest::shortIr (2400, 1) }, 48000.0)), "");
    ASSERT_EQ (cabA.loadIr (1, tmp.wav ("Bass 8x10 greenback.wav", { cabtest::shortIr (2400, 2) }, 48000.0)), "");
    ASSERT_EQ (cabB.loadIr (0, tmp.wav ("silver wolf.wav", { cabtest::shortIr (2400, 3) }, 48000.0)), "");
    Rig rig;
    rig.cabA = &cabA;
    rig.cabB = &cabB;

    auto tones = rig.tones();
    EXPECT_EQ (tones.micToneBase (0).irSpeaker, 1289);
    // The name also holds "greenback", but the bass cabinet wins over the speaker name.
    EXPECT_EQ (tones.micToneBase (1).irSpeaker, -2);
    EXPECT_EQ (tones.cabBToneBase (0).irSpeaker, 8);
    EXPECT_EQ (tones.cabBToneBase (1).irSpeaker, 1); // no user IR: counts as the built-in V30

    // The IR-speaker menu overrides a guess, but never a bass cabinet.
    rig.overrides = { { "cabSpkSrc", 3.0f }, { "cabSpkSrc2", 3.0f }, { "cabBIrOn", 0.0f } };
    EXPECT_EQ (tones.micToneBase (0).irSpeaker, vorn::kSpkMenuRows[2]);
    EXPECT_EQ (tones.micToneBase (1).irSpeaker, -2);
    EXPECT_EQ (tones.cabBToneBase (0).irSpeaker, 1); // cab B's IR switched off: its guess does not count
}
} // namespace cab_tones_test
