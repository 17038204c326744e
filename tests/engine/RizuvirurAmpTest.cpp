#include "engine/RizuvirurAmp.h"
#include "support/RizuvirurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rizuvirur_amp_test
{
using vorn::RizuvirurAmp;
using vorn::test::LadderFixture;

namespace
{
// Fake capture gains by slot (g010, pre, g025, g050, g075, g100): every capture is told apart by level.
const std::vector<float> kGains { 0.5f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f };

double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (RizuvirurAmp, NamesGiveBankAndSlot)
{
    struct Case { const char* name; bool ok; int bank; int slot; };
    const Case cases[] = {
        { "rizuvirur_blast2_g075", true, 4, 4 },
        { "HighGain2 - 75%", true, 4, 4 },
        { "rizuvirur_lurvo", true, 4, 1 },
        { "Clean1 Pre", true, 0, 1 },
        { "/captures/Rizuvirur_Crunch_G010.nam", true, 2, 0 },
        { "clean2_g050_take2.nam", true, 1, 3 },
        { "Blast sweet", true, 3, 1 },
        { "hot1 10", true, 3, 0 },
        { "chunk 100", true, 4, 5 },
        { "chunk.100", true, 4, 1 },     // ".100" is the extension: the bank name alone is the preset
        { "Clean-1 Pre", false, 0, -1 }, // "1_pre" holds no slot
        { "foo_g050", false, -1, -1 },
        { "clean1_g060", false, 0, -1 },
        { "__.nam", false, -1, -1 },
        { "", false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        int bank = 99, slot = 99;
        EXPECT_EQ (vorn::parseRizuvirurModelName (c.name, bank, slot), c.ok) << c.name;
        EXPECT_EQ (bank, c.bank) << c.name;
        EXPECT_EQ (slot, c.slot) << c.name;
    }

    EXPECT_EQ (vorn::rizuvirurBankName (0), "CLEAN 1");
    EXPECT_EQ (vorn::rizuvirurBankName (4), "BLAST 2");
    EXPECT_EQ (vorn::rizuvirurBankName (5), "");
    EXPECT_EQ (vorn::rizuvirurBankName (-1), "");
}

TEST (RizuvirurAmp, ResolveBankFallsBackToTheFirstCompleteBank)
{
    struct Case { unsigned complete; int channel; int voicing; int expected; };
    const Case cases[] = {
        { 0b11101, 0, 1, 3 },  // CLEAN 2 incomplete: BLAST 1 comes first
        { 0b11111, 0, 1, 1 },
        { 0b11111, 0, 0, 0 },
        { 0b11111, 1, 1, 2 },
        { 0b11111, 2, 0, 3 },
        { 0b11111, 2, 1, 4 },
        { 0b11111, -3, 0, 0 }, // channels are clamped to 0..2
        { 0b11111, 7, 1, 4 },
        { 0b00010, 2, 0, 1 },  // the fallback order ends with CLEAN 2
        { 0b00100, 0, 0, 2 },
        { 0b00000, 0, 0, -1 },
    };
    for (const auto& c : cases)
    {
        RizuvirurAmp amp;
        for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
            for (int s = 0; s < RizuvirurAmp::kSlotsPerBank; ++s)
                amp.loaded[b][s] = ((c.complete >> b) & 1u) != 0 && s != RizuvirurAmp::kPreSlot;
        EXPECT_EQ (amp.resolveBank (c.channel, c.voicing), c.expected) << c.complete << " " << c.channel << " " << c.voicing;
    }

    // Only the five ladder captures make a bank complete; the voicing preset is not needed.
    RizuvirurAmp amp;
    for (int s : { 0, 2, 3, 4 })
        amp.loaded[0][s] = true;
    amp.loaded[0][1] = true;
    EXPECT_FALSE (amp.bankComplete (0));
    amp.loaded[0][5] = true;
    amp.loaded[0][1] = false;
    EXPECT_TRUE (amp.bankComplete (0));
}

TEST (RizuvirurAmp, EveryBankIsEmbedded)
{
    for (int b = 0; b < RizuvirurAmp::kBanks; ++b)
        EXPECT_TRUE (RizuvirurAmp::bankEmbedded (b)) << b;
    EXPECT_FALSE (RizuvirurAmp::bankEmbedded (-1));
    EXPECT_FALSE (RizuvirurAmp::bankEmbedded (5));
}

TEST (RizuvirurAmp, LevelTablesSetTrimsOfTheSlotsTheyMay)
{
    auto table = [] (std::initializer_list<std::pair<const char*, juce::var>> entries)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& e : entries)
            o->setProperty (e.first, e.second);
        return juce::var (o);
    };
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { juce::var table; int bank; unsigned mask; int slot; float expected; };
    const Case cases[] = {
        { table ({ { "g050", 2.5 } }), 3, 0x3f, 3, -2.5f },       // loudness in, trim out: negated
        { table ({ { "gpre", -7.0 } }), 0, 0x3f, 1, 7.0f },
        { table ({ { "g010", 8.69 } }), 2, 0x3f, 0, -8.69f },
        { table ({ { "g100", 40.0 } }), 1, 0x3f, 5, -24.0f },      // held to +-24 dB
        { table ({ { "g100", -100 } }), 1, 0x3f, 5, 24.0f },
        { table ({ { "g025", inf } }), 4, 0x3f, 2, 1.5f },         // not finite: kept
        { table ({ { "g025", std::nan ("") } }), 4, 0x3f, 2, 1.5f },
        { table ({ { "g025", "3" } }), 4, 0x3f, 2, 1.5f },          // not a number: kept
        { table ({ { "g025", 3.0 } }), 4, 0x3f & ~(1u << 2), 2, 1.5f }, // slot not in the mask: kept
        { table ({ { "g025", 3.0 } }), 4, 1u << 2, 2, -3.0f },
        { table ({ { "g025", 3.0 } }), -1, 0x3f, 2, 1.5f },        // no bank
        { juce::var (3.0), 4, 0x3f, 2, 1.5f },                     // not an object
        { table ({ { "g075x", 3.0 }, { "volume", 1.0 } }), 4, 0x3f, 4, 1.5f }, // keys that name no slot
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        RizuvirurAmp amp;
        const int bank = c.bank < 0 ? 0 : c.bank;
        for (auto& trim : amp.levelTrimDb[bank])
            trim = 1.5f;
        amp.applyLevelMeta (c.table, c.bank, c.mask);
        EXPECT_NEAR (amp.levelTrimDb[bank][c.slot].load(), c.expected, 1e-5f) << "case " << i;
        for (int s = 0; s < RizuvirurAmp::kSlotsPerBank; ++s)
            EXPECT_TRUE (s == c.slot || amp.levelTrimDb[bank][s].load() == 1.5f) << "case " << i << " slot " << s;
    }
}

TEST (RizuvirurAmp, LadderPicksAndBlendsTheCaptures)
{
    struct Case
    {
        const char* what;
        float gain;
        bool moved;             // the knob arrived here within the last 0.3 s
        int missingSlot;        // -1: the whole bank is there
        float weights[5];
        double levelDb;         // output over input
    };
    const double g010 = db (0.5), g025 = db (1.0), g100 = db (4.0);
    const double blend = db (std::sqrt (0.8 * 1.0 + 0.2 * 4.0)); // the captures' mean power, not the sum of amplitudes
    const Case cases[] = {
        { "gain 0: g010 12 dB down", 0.0f, false, -1, { 1, 0, 0, 0, 0 }, g010 - 12.0 },
        { "gain 0.5: g010 6 dB down", 0.5f, false, -1, { 1, 0, 0, 0, 0 }, g010 - 6.0 },
        { "gain 1: g010", 1.0f, false, -1, { 1, 0, 0, 0, 0 }, g010 },
        { "gain 10: g100", 10.0f, false, -1, { 0, 0, 0, 0, 1 }, g100 },
        { "gain 2.6: g025 alone", 2.6f, true, -1, { 0, 1, 0, 0, 0 }, g025 },
        { "gain 3 at rest: g025", 3.0f, false, -1, { 0, 1, 0, 0, 0 }, g025 },
        { "gain 3 moving: g025 0.8 + g050 0.2", 3.0f, true, -1, { 0, 0.8f, 0.2f, 0, 0 }, blend },
        { "gain 4.5 at rest: g050", 4.5f, false, -1, { 0, 0, 1, 0, 0 }, db (2.0) },
        { "g050 missing: gain 5 falls to g025", 5.0f, false, 3, { 0, 1, 0, 0, 0 }, g025 },
        { "g050 missing: blend plays g025 in full", 3.0f, true, 3, { 0, 1, 0, 0, 0 }, g025 },
        { "g010 missing: gain 0 plays g025 12 dB down", 0.0f, false, 0, { 0, 1, 0, 0, 0 }, g025 - 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LadderFixture f;
        auto gains = kGains;
        if (c.missingSlot >= 0)
            gains[(size_t) c.missingSlot] = 0.0f;
        f.installBank (0, gains);
        f.adoptAndSettle();
        f.amp.legacyTrims = true; // CLEAN 1's legacy trim is 0 dB

        if (c.moved)
            f.playDb (0, LadderFixture::knob (c.gain - 0.3f));
        double level = 0.0;
        for (int i = 0; i < 100; ++i) // 200 ms: weights and blend statistics settled, still within 0.3 s
            level = f.playDb (0, LadderFixture::knob (c.gain));
        for (int p = 0; p < 5; ++p)
            EXPECT_NEAR (f.amp.weights[p], c.weights[p], 1e-4f) << "position " << p;
        EXPECT_NEAR (level, c.levelDb, 0.1);
    }
}

TEST (RizuvirurAmp, BlendSettlesOnTheNearerCaptureAfterTheKnobRests)
{
    LadderFixture f;
    f.installBank (0, kGains);
    f.adoptAndSettle();
    f.playDb (0, LadderFixture::knob (3.5f));
    int blocksBlending = 0;
    for (int i = 0; i < 250; ++i) // 0.5 s at 3.9, first moving, then at rest
    {
        f.playDb (0, LadderFixture::knob (3.9f));
        if (f.amp.weights[2] > 0.0f && f.amp.weights[1] > 0.0f)
            ++blocksBlending;
    }
    EXPECT_NEAR (blocksBlending, 150 + 6, 1) << "0.3 s of blending, then the glide to the upper capture";
    EXPECT_EQ (f.amp.weights[1], 0.0f);
    EXPECT_EQ (f.amp.weights[2], 1.0f) << "t = 0.56 settles on the upper capture";
}

TEST (RizuvirurAmp, KnobMovesGlideButBankChangesJump)
{
    LadderFixture f;
    f.installBank (0, kGains);
    f.installBank (3, { 0.25f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f });
    f.adoptAndSettle();

    for (int i = 0; i < 50; ++i)
        f.playDb (0, LadderFixture::knob (5.0f));

    // Within a bank, a jump of the knob from 5 to 0 glides the weights and the input gain.
    const double firstSameBank = f.playDb (0, LadderFixture::knob (0.0f));
    EXPECT_GT (firstSameBank, db (2.0) - 12.0 + 3.0) << "the first block is still near the old capture";

    // A bank change lands on the new bank's capture, input gain and trim at once.
    for (int i = 0; i < 50; ++i)
        f.playDb (0, LadderFixture::knob (5.0f));
    const double expected = db (0.25) - 12.0 + RizuvirurAmp::curveTrimDb (3, 0.0f);
    EXPECT_NEAR (f.playDb (3, LadderFixture::knob (0.0f)), expected, 0.05);
    EXPECT_FLOAT_EQ (f.amp.weights[0], 1.0f);
    EXPECT_NEAR (f.playDb (3, LadderFixture::knob (0.0f)), expected, 0.05);
}

TEST (RizuvirurAmp, TrimsFollowTheTrimVersion)
{
    struct Case { bool legacy; bool curve; float gain; double trimDb; };
    const Case cases[] = {
        { true, true, 5.0f, -5.4 },   // anTrimV 1: legacy bank trims
        { false, false, 5.0f, -3.4 }, // anTrimV 2: plain bank trims
        { false, true, 5.0f, -3.02 }, // anTrimV 3: the trim curve
        { false, true, 7.5f, -1.89 }, // the curve is linear between knob steps
        { false, true, 10.0f, -0.88 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.legacy << c.curve << " gain " << c.gain);
        LadderFixture f;
        f.installBank (3, { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f });
        f.adoptAndSettle();
        f.amp.legacyTrims = c.legacy;
        f.amp.trimCurve = c.curve;
        double level = 0.0;
        for (int i = 0; i < 20; ++i)
            level = f.playDb (3, LadderFixture::knob (c.gain));
        EXPECT_NEAR (level, c.trimDb, 0.02);
    }

    EXPECT_FLOAT_EQ (RizuvirurAmp::curveTrimDb (0, -3.0f), 4.47f) << "the knob is held to 0..10";
    EXPECT_FLOAT_EQ (RizuvirurAmp::curveTrimDb (4, 12.0f), -1.59f);
    EXPECT_FLOAT_EQ (RizuvirurAmp::curveTrimDb (2, 1.5f), (-0.42f + 2.51f) / 2.0f);
    EXPECT_EQ (RizuvirurAmp::curveTrimDb (5, 5.0f), 0.0f);
}

TEST (RizuvirurAmp, CurveTrimRampsOverAChunkWhenTheKnobMoves)
{
    LadderFixture f;
    f.installBank (3, { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    f.adoptAndSettle();
    for (int i = 0; i < 20; ++i)
        f.playDb (3, LadderFixture::knob (5.0f));
    EXPECT_FLOAT_EQ (f.amp.lastTrimGain, std::pow (10.0f, -3.02f / 20.0f));

    // g050 plays on at 5.1 (within the ladder's snap), so only the trim moves: a ramp, not a step.
    auto in = f.tone();
    auto out = in;
    f.amp.process (out.data(), f.blockSize, LadderFixture::knob (5.1f), 3, false);
    const double startGain = out[12] / in[12], endGain = out[(size_t) f.blockSize - 12] / in[(size_t) f.blockSize - 12];
    EXPECT_NEAR (db (startGain), -3.02, 0.03);
    EXPECT_NEAR (db (endGain), RizuvirurAmp::curveTrimDb (3, 5.1f), 0.03);
}

TEST (RizuvirurAmp, EmptyBankIsSilentAndABadCallChangesNothing)
{
    LadderFixture f;
    f.installBank (0, kGains);
    f.adoptAndSettle();
    EXPECT_LT (f.playDb (1, LadderFixture::knob (5.0f)), -200.0) << "a bank with nothing loaded plays silence";

    auto in = f.tone();
    for (int bank : { -1, 5 })
    {
        auto out = in;
        f.amp.process (out.data(), f.blockSize, LadderFixture::knob (5.0f), bank, false);
        EXPECT_EQ (out, in);
    }
    auto out = in;
    f.amp.process (out.data(), 0, LadderFixture::knob (5.0f), 0, false);
    f.amp.process (nullptr, f.blockSize, LadderFixture::knob (5.0f), 0, false);
    EXPECT_EQ (out, in);
}

TEST (RizuvirurAmp, LongBlocksRunInChunksOfThePreparedSize)
{
    // A host block longer than the prepared one is cut into chunks; the level holds throughout.
    LadderFixture f (96);
    f.installBank (0, kGains);
    f.adoptAndSettle();
    f.amp.legacyTrims = true;
    for (int i = 0; i < 20; ++i)
        f.playDb (0, LadderFixture::knob (4.5f));
    std::vector<float> in (96 * 7), out;
    for (auto& x : in)
        x = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (f.t++) / 48000.0);
    out = in;
    f.amp.process (out.data(), (int) out.size(), LadderFixture::knob (4.5f), 0, false);
    EXPECT_NEAR (db (LadderFixture::rms (out) / LadderFixture::rms (in)), db (2.0), 0.05);
}

TEST (RizuvirurAmp, QueuedModelsWaitForTheSwapWindow)
{
    LadderFixture f;
    f.installBank (0, kGains);
    EXPECT_TRUE (f.amp.anyPending());
    f.amp.applyPending (false);
    EXPECT_TRUE (f.amp.anyPending()) << "outside the swap window nothing is adopted";
    EXPECT_FALSE (f.amp.slots[0][3].liveLoaded.load());
    f.amp.applyPending (true);
    EXPECT_FALSE (f.amp.anyPending());
    EXPECT_TRUE (f.amp.slots[0][3].liveLoaded.load());

    f.amp.slots[0][3].setLite (true); // no slimmable model: nothing to change
    EXPECT_FALSE (f.amp.anyPending());
}

TEST (RizuvirurAmp, AStoppedCaptureIsKeptWarmOnSilence)
{
    LadderFixture f;
    auto g050 = std::make_shared<vorn::test::ModelLog>();
    f.installBank (0, { 0.5f, 0.0f, 1.0f, 0.0f, 3.0f, 4.0f });
    f.install (0, 3, std::make_unique<vorn::test::FakeModel> (g050, 2.0f));
    f.adoptAndSettle();
    f.amp.legacyTrims = true;
    for (int i = 0; i < 20; ++i)
        f.playDb (0, LadderFixture::knob (5.0f));

    // To g100: g050 glides out over 30 ms, then runs on silence until 20480 samples have passed,
    // unheard, so that it comes back settled.
    int warmBlocks = 0;
    for (int i = 0; i < 400; ++i)
    {
        const long before = g050->frames.load();
        const double level = f.playDb (0, LadderFixture::knob (10.0f));
        if (i > 20)
        {
            EXPECT_NEAR (level, db (4.0), 0.05) << "block " << i;
            warmBlocks += g050->frames.load() > before ? 1 : 0;
        }
    }
    const int glideBlocks = 15; // 30 ms at 96 samples a block
    EXPECT_NEAR (warmBlocks, (20480 + 95) / 96 - (20 - glideBlocks), 1);
    EXPECT_LE (f.amp.keepWarm[2], 0);
}
} // namespace rizuvirur_amp_test
